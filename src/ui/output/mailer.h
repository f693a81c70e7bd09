#pragma once

#include <QAbstractSocket>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

#include "ui/output/email.h"

namespace mtr::ui::common {

// The mail server and account the e-mail goes out through.
struct MailerSettings {
  QString senderEmail;
  QString senderName;
  QString host;
  int port = 25;
  QString username;
  QString password;  // plain text
  bool useSsl = false;
};

// Sends one e-mail over SMTP, plain or with implicit TLS, logging in with
// AUTH LOGIN. It runs on the GUI thread, driven by the socket's signals (the
// certificate probe before a TLS connection too), and never waits inside a
// call, so the window stays responsive and abort() works at every moment.
// It reports every step through the callback; each failure is reported
// once, with the server's reply or the socket's error text, and closes the
// connection.
class Mailer : public QObject {
  Q_OBJECT
public:
  enum Kind : int { Progress = 0, Done = 1, Error = 2 };
  // Progress codes 1 to 5, then Done 6.
  enum Status : int {
    StatusGreeted = 1,
    StatusUserRequested = 2,
    StatusPasswordRequested = 3,
    StatusLoggedIn = 4,
    StatusSendingData = 5,
    StatusSent = 6,
  };
  enum ErrorCode : int {
    ErrorSocket = 1,
    ErrorTls = 2,
    ErrorGreeting = 3,
    ErrorHello = 4,
    ErrorAuth = 5,
    ErrorUser = 6,
    ErrorPassword = 7,
    ErrorNoRecipient = 8,
    ErrorData = 9,
    ErrorMessage = 10,
    ErrorSender = 11,
    ErrorUnexpectedReply = 12,
  };

  struct CallbackData {
    int kind = Progress;
    int status = 0;
    int error = 0;
    QString text;
  };

  // How long the client waits for the server's next reply by default.
  static constexpr int kDefaultReplyTimeoutMs = 60000;
  // How long one send may take by default, besides the time the message
  // needs to travel over a slow line (kSlowUploadBytesPerSecond): a server
  // that answers every command just in time must not hold the dialog open
  // for ever.
  static constexpr int kDefaultSendDeadlineMs = 3 * 60 * 1000;
  static constexpr int kSlowUploadBytesPerSecond = 32 * 1024;

  Mailer(const MailerSettings* settings, std::function<void(QVariant)> callback);
  ~Mailer() override;

  // Starts sending; the outcome arrives through the callback. The message
  // is made here, from the attachment names the settings ask for.
  void send(const Email& email);
  // Starts sending `email` as `data`, its message made by messageData with
  // these settings.
  void send(const Email& email, QByteArray data);

  // The message as it travels after DATA: the header block (dated `now`),
  // the body, every line end CR LF and leading dots doubled. It reads
  // nothing but its arguments, so a message with large attachments can be
  // made on a worker; `customAttachmentName` as Email::buildBody takes it.
  static QByteArray messageData(const Email& email, const MailerSettings& settings,
                                const QString& customAttachmentName,
                                const QDateTime& now = QDateTime::currentDateTime());
  // The attachments' name the e-mail settings ask for (empty: the files'
  // own). GUI thread.
  static QString customAttachmentName();
  // Drops the connection without a report (the dialog's cancel).
  void abort();

  // An unanswered command fails with a socket error after this time.
  void setReplyTimeout(int milliseconds);
  // A send that has not ended this long after it started (plus the upload
  // time of its message) fails with a socket error.
  void setSendDeadline(int milliseconds);

private slots:
  void SlotError(QAbstractSocket::SocketError error);
  void SlotSslErrors(const QList<QSslError>& errors);
  void SlotReadReady();
  void SlotReplyTimeout();
  void SlotSendDeadline();
  void SlotProbeFinished();

private:
  void command(const QByteArray& bytes);
  void progress(int status);
  void fail(int error, const QString& text);
  void stopProbe();
  void stopTimers();
  void stateStep(const QString& reply);
  void recipientStep(const QString& reply);
  void blindCopyStep(const QString& reply);

  struct MailerImpl;
  std::unique_ptr<MailerImpl> d;
};

}  // namespace mtr::ui::common

Q_DECLARE_METATYPE(mtr::ui::common::Mailer::CallbackData)
