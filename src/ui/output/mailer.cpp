#include "ui/output/mailer.h"

#include <QPointer>
#include <QSslSocket>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <limits>

#include "ui/base/settings.h"
#include "ui/base/sslhelper.h"

namespace mtr::ui::common {

namespace {

enum State : int {
  StateGreeting = 0,
  StateHello = 1,
  StateAuth = 2,
  StateUser = 3,
  StatePassword = 4,
  StateRecipients = 5,
  StateBlindCopies = 6,
  StateBeforeData = 7,
  StateData = 8,
  StateMessage = 9,
  StateFinished = 10,
};

// A reply longer than this is no SMTP server's: the connection is dropped
// rather than the memory spent.
constexpr int kMaxReplyBytes = 64 * 1024;

const int kCallbackDataType = qRegisterMetaType<Mailer::CallbackData>("mtr::ui::common::Mailer::CallbackData");

// One line of a reply: three digits, then a space or the end of the line
// (the reply's last line) or '-' (more lines follow). Anything else is no
// SMTP reply, however much it begins like one.
enum class MailerReplyLine { Last, Continued, Malformed };

MailerReplyLine mailerReplyLineKind(const QByteArray& line) {
  if (line.size() < 3) return MailerReplyLine::Malformed;
  for (int i = 0; i < 3; ++i) {
    if (line.at(i) < '0' || line.at(i) > '9') return MailerReplyLine::Malformed;
  }
  if (line.size() == 3 || line.at(3) == ' ') return MailerReplyLine::Last;
  if (line.at(3) == '-') return MailerReplyLine::Continued;
  return MailerReplyLine::Malformed;
}

// The server's text as it can be shown: control characters (a NUL, say)
// written as \xNN.
QString mailerPrintableReply(const QString& reply) {
  QString out;
  for (const QChar c : reply) {
    if (c == QLatin1Char('\n') || (c.unicode() >= 0x20 && c.unicode() != 0x7f)) {
      out += c;
    } else {
      out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    }
  }
  return out;
}

// The address goes into MAIL FROM and two header lines as it is: a line
// break in it would start a command or a header of its own.
QString plainSenderEmail(QString address) {
  address.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
  return address;
}

}  // namespace

struct Mailer::MailerImpl {
  MailerSettings settings;
  std::function<void(QVariant)> callback;
  Email email;
  QByteArray data;  // header block and body as they travel after DATA
  bool recipientAccepted = false;
  bool heloTried = false;
  int state = StateFinished;
  QSslSocket* socket = nullptr;
  QTimer* timer = nullptr;
  QTimer* deadline = nullptr;  // the whole send's
  // The certificate probe before a TLS connection, while it runs.
  QPointer<SSLHelper> probe;
  int recipientIndex = 0;
  int blindCopyIndex = 0;
  QByteArray pending;       // received bytes not yet read as lines
  QStringList replyLines;   // the lines of the reply being read
  // Set once the message was sent or a failure reported: nothing that
  // follows (the socket's own close, a late reply) is reported again.
  bool finished = true;
  int replyTimeoutMs = Mailer::kDefaultReplyTimeoutMs;
  int sendDeadlineMs = Mailer::kDefaultSendDeadlineMs;
};

Mailer::Mailer(const MailerSettings* settings, std::function<void(QVariant)> callback)
    : d(std::make_unique<MailerImpl>()) {
  Q_UNUSED(kCallbackDataType);
  if (settings) d->settings = *settings;
  d->settings.senderEmail = plainSenderEmail(d->settings.senderEmail);
  d->callback = std::move(callback);
  // Qt 6 converts C strings and translations as UTF-8 everywhere, so the
  // application-wide text codecs of older Qt need not be set here; the
  // commands are written as UTF-8 bytes.
  d->socket = new QSslSocket(this);
  d->timer = new QTimer(this);
  d->timer->setSingleShot(true);
  d->deadline = new QTimer(this);
  d->deadline->setSingleShot(true);
  connect(d->socket, &QAbstractSocket::errorOccurred, this, &Mailer::SlotError);
  connect(d->socket, qOverload<const QList<QSslError>&>(&QSslSocket::sslErrors), this, &Mailer::SlotSslErrors);
  connect(d->socket, &QIODevice::readyRead, this, &Mailer::SlotReadReady);
  // A large attachment takes long to upload while the server stays silent:
  // the wait for its reply counts from the last byte that left.
  connect(d->socket, &QIODevice::bytesWritten, this, [this] {
    if (d->timer->isActive()) d->timer->start(d->replyTimeoutMs);
  });
  connect(d->timer, &QTimer::timeout, this, &Mailer::SlotReplyTimeout);
  connect(d->deadline, &QTimer::timeout, this, &Mailer::SlotSendDeadline);
}

Mailer::~Mailer() {
  d->finished = true;
  stopProbe();
  d->socket->blockSignals(true);
  d->socket->abort();
}

void Mailer::setReplyTimeout(int milliseconds) { d->replyTimeoutMs = milliseconds; }
void Mailer::setSendDeadline(int milliseconds) { d->sendDeadlineMs = milliseconds; }

namespace {

void reportToMailerCallback(const std::function<void(QVariant)>& callback, int kind, int status, int error,
                            const QString& text) {
  if (!callback) return;
  Mailer::CallbackData data;
  data.kind = kind;
  data.status = status;
  data.error = error;
  data.text = text;
  callback(QVariant::fromValue(data));
}

}  // namespace

QString Mailer::customAttachmentName() {
  return Settings::emailAutoGenerateFilename() ? QString() : Settings::emailCustomFilename();
}

QByteArray Mailer::messageData(const Email& email, const MailerSettings& settings,
                               const QString& customAttachmentName, const QDateTime& now) {
  const QString body = email.buildBody(customAttachmentName);
  const QString headers =
      email.buildHeaders(settings.senderName, plainSenderEmail(settings.senderEmail), settings.host, now);
  return smtpDataBytes(headers + QStringLiteral("\r\n") + body + QStringLiteral("\r\n"));
}

void Mailer::send(const Email& email) { send(email, messageData(email, d->settings, customAttachmentName())); }

void Mailer::send(const Email& email, QByteArray data) {
  abort();
  d->email = email;
  d->recipientAccepted = false;
  d->heloTried = false;
  d->recipientIndex = 0;
  d->blindCopyIndex = 0;
  d->pending.clear();
  d->replyLines.clear();
  d->data = std::move(data);

  d->finished = false;
  d->state = StateGreeting;
  d->socket->setProtocol(QSsl::AnyProtocol);
  d->timer->start(d->replyTimeoutMs);
  // The message's upload time at a slow line's pace comes on top.
  const qint64 uploadMs = qint64(d->data.size()) * 1000 / kSlowUploadBytesPerSecond;
  d->deadline->start(int(std::min<qint64>(qint64(d->sendDeadlineMs) + uploadMs, std::numeric_limits<int>::max())));
  if (d->settings.useSsl) {
    // Picks up a root certificate the system gained since start-up. The
    // probe runs on signals: the window, and its Cancel, stay alive while
    // it waits on a server that may never answer.
    d->probe = new SSLHelper(d->settings.host, d->settings.port);
    d->probe->setParent(this);
    connect(d->probe, &SSLHelper::SignalFinished, this, &Mailer::SlotProbeFinished);
    d->probe->start();
  } else {
    d->socket->connectToHost(d->settings.host, quint16(d->settings.port), QIODevice::ReadWrite);
  }
}

void Mailer::SlotProbeFinished() {
  // Emitted by the probe itself: it goes once the signal has returned.
  SSLHelper* probe = d->probe;
  d->probe = nullptr;
  if (probe) {
    probe->disconnect(this);
    probe->deleteLater();
  }
  if (d->finished) return;
  d->socket->connectToHostEncrypted(d->settings.host, quint16(d->settings.port), QIODevice::ReadWrite);
}

void Mailer::stopProbe() {
  if (!d->probe) return;
  // Never called from the probe's own signal, so it may go at once, and
  // its connection with it.
  delete d->probe.data();
  d->probe = nullptr;
}

void Mailer::stopTimers() {
  d->timer->stop();
  d->deadline->stop();
}

void Mailer::abort() {
  d->finished = true;
  d->state = StateFinished;
  stopProbe();
  stopTimers();
  d->socket->blockSignals(true);
  d->socket->abort();
  d->socket->close();
  d->socket->blockSignals(false);
}

void Mailer::SlotError(QAbstractSocket::SocketError) {
  if (d->finished) return;
  const QString text = d->socket->errorString();
  fail(ErrorSocket, text);
}

void Mailer::SlotSslErrors(const QList<QSslError>& errors) {
  if (d->finished) return;
  QStringList texts;
  for (const QSslError& error : errors) texts << error.errorString();
  fail(ErrorTls, texts.join(QLatin1Char('\n')));
}

void Mailer::SlotReplyTimeout() {
  if (d->finished) return;
  fail(ErrorSocket, tr("The email server did not answer in time."));
}

void Mailer::SlotSendDeadline() {
  if (d->finished) return;
  fail(ErrorSocket, tr("The email server took too long to take the message."));
}

void Mailer::SlotReadReady() {
  if (d->finished) {
    d->socket->readAll();
    return;
  }
  d->pending += d->socket->readAll();
  // Only whole replies are read: a reply whose lines arrive in pieces waits
  // for its final line ("250 ..." after any "250-..." lines).
  while (!d->finished) {
    const qsizetype end = d->pending.indexOf('\n');
    if (end < 0) break;
    QByteArray line = d->pending.left(end);
    d->pending.remove(0, end + 1);
    if (line.endsWith('\r')) line.chop(1);
    d->replyLines << QString::fromUtf8(line);
    const MailerReplyLine kind = mailerReplyLineKind(line);
    if (kind == MailerReplyLine::Continued) continue;
    const QString reply = d->replyLines.join(QLatin1Char('\n'));
    d->replyLines.clear();
    if (kind == MailerReplyLine::Malformed) {
      // Not an answer at all: a greeting like this means no SMTP server
      // listens there (a wrong port, say); later, the server broke off.
      const QString text = reply.isEmpty() ? tr("The email server sent an empty reply.")
                                           : tr("The email server's reply is not SMTP: \"%1\"")
                                                 .arg(mailerPrintableReply(reply));
      fail(d->state == StateGreeting ? ErrorGreeting : ErrorUnexpectedReply, text);
      break;
    }
    if (d->state == StateRecipients) {
      recipientStep(reply);
    } else {
      stateStep(reply);
    }
  }
  qsizetype held = d->pending.size();
  for (const QString& line : d->replyLines) held += line.size();
  if (!d->finished && held > kMaxReplyBytes) fail(ErrorUnexpectedReply, tr("The email server's reply is too long."));
}

void Mailer::command(const QByteArray& bytes) {
  d->socket->write(bytes);
  d->socket->flush();
  d->timer->start(d->replyTimeoutMs);
}

void Mailer::progress(int status) { reportToMailerCallback(d->callback, Progress, status, 0, QString()); }

void Mailer::fail(int error, const QString& text) {
  if (d->finished) return;
  d->finished = true;
  d->state = StateFinished;
  stopProbe();
  stopTimers();
  d->socket->blockSignals(true);
  d->socket->abort();
  d->socket->blockSignals(false);
  reportToMailerCallback(d->callback, Error, 0, error, text);
}

void Mailer::stateStep(const QString& reply) {
  const QChar first = reply.isEmpty() ? QChar() : reply.at(0);
  const bool positive = first == QLatin1Char('2');
  const bool intermediate = first == QLatin1Char('3');
  switch (d->state) {
    case StateGreeting:
      if (!positive) return fail(ErrorGreeting, reply);
      progress(StatusGreeted);
      d->state = StateHello;
      return command("EHLO user\r\n");
    case StateHello:
      if (positive) {
        d->state = StateAuth;
        return command("AUTH LOGIN\r\n");
      }
      if (d->heloTried) return fail(ErrorHello, reply);
      d->heloTried = true;
      return command("HELO user\r\n");
    case StateAuth:
      if (!intermediate) return fail(ErrorAuth, reply);
      progress(StatusUserRequested);
      d->state = StateUser;
      return command(d->settings.username.toUtf8().toBase64() + "\r\n");
    case StateUser:
      if (!intermediate) return fail(ErrorUser, reply);
      progress(StatusPasswordRequested);
      d->state = StatePassword;
      return command(d->settings.password.toUtf8().toBase64() + "\r\n");
    case StatePassword: {
      if (!positive) return fail(ErrorPassword, reply);
      progress(StatusLoggedIn);
      d->state = StateRecipients;
      QByteArray mailFrom = "MAIL FROM: <" + d->settings.senderEmail.toUtf8() + ">";
      // SIZE is an extension: a server greeted with HELO knows none.
      if (!d->heloTried) mailFrom += " SIZE=" + QByteArray::number(d->data.size());
      return command(mailFrom + "\r\n");
    }
    case StateBlindCopies:
      return blindCopyStep(reply);
    case StateBeforeData:
      d->state = StateData;
      return command("DATA\r\n");
    case StateData:
      if (!intermediate) return fail(ErrorData, reply);
      progress(StatusSendingData);
      d->state = StateMessage;
      // The message, then the end mark on its own: joined, a large message
      // would be copied once more on the GUI thread.
      d->socket->write(d->data);
      return command(".\r\n");
    case StateMessage:
      if (!positive) return fail(ErrorMessage, reply);
      d->state = StateFinished;
      d->finished = true;
      stopTimers();
      d->socket->write("QUIT\r\n");
      d->socket->flush();
      reportToMailerCallback(d->callback, Done, StatusSent, 0, QString());
      // Leaves once the QUIT is out; the server's farewell is not waited for.
      d->socket->blockSignals(true);
      d->socket->disconnectFromHost();
      d->socket->blockSignals(false);
      return;
    default:
      return fail(ErrorUnexpectedReply, reply);
  }
}

void Mailer::recipientStep(const QString& reply) {
  const bool positive = reply.startsWith(QLatin1Char('2'));
  // The first reply here answers MAIL FROM, the later ones RCPT TO.
  if (d->recipientIndex == 0 && !positive) return fail(ErrorSender, reply);
  if (d->recipientIndex > 0 && positive) d->recipientAccepted = true;
  const QStringList& to = d->email.data().to;
  if (d->recipientIndex >= to.size()) {
    d->recipientIndex = 0;
    d->state = StateBlindCopies;
    return stateStep(reply);
  }
  const QString recipient = to.at(d->recipientIndex++);
  command("RCPT TO: <" + recipient.toUtf8() + ">\r\n");
}

void Mailer::blindCopyStep(const QString& reply) {
  if (!d->recipientAccepted) return fail(ErrorNoRecipient, reply);
  const QStringList& bcc = d->email.data().bcc;
  if (bcc.isEmpty()) {
    d->state = StateBeforeData;
    return stateStep(reply);
  }
  const QString address = bcc.at(d->blindCopyIndex);
  if (d->blindCopyIndex == bcc.size() - 1) {
    d->blindCopyIndex = 0;
    d->recipientAccepted = false;
    d->state = StateBeforeData;
  } else {
    ++d->blindCopyIndex;
  }
  command("RCPT TO: <" + address.toUtf8() + ">\r\n");
}

}  // namespace mtr::ui::common
