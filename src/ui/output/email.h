#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

namespace mtr::ui::common {

// One e-mail: subject, plain-text and HTML bodies, recipients, blind copies
// and attached files, and the MIME text an SMTP client sends for it. Copies
// share their data.
class Email {
public:
  struct EmailData {
    QString subject;
    QString plainText;
    QString htmlText;
    QStringList to;
    QStringList bcc;
    // File path -> the file's content in base64, CR LF after every 76 characters.
    QHash<QString, QByteArray> attachments;
  };

  Email();

  void setSubject(const QString& subject);
  void setPlainText(const QString& text);
  void setHtmlText(const QString& text);
  // Trimmed; an address already in the list (same text) is not added again.
  void addTo(const QString& address);
  void addBcc(const QString& address);
  // Reads the whole file now; a file that cannot be read or is empty adds
  // nothing, nor does a link or anything but a regular file at the path.
  void addAttachment(const QString& path);

  const EmailData& data() const { return *d; }

  // The MIME body. `customAttachmentName` replaces the attachments' base
  // names when not empty.
  QString buildBody(const QString& customAttachmentName = QString()) const;
  // The header block, each line ending in CR LF.
  QString buildHeaders(const QString& senderName, const QString& senderEmail, const QString& host,
                       const QDateTime& now = QDateTime::currentDateTime()) const;

private:
  std::shared_ptr<EmailData> d;
};

// Standard base64 with CR LF before a group of four whenever a line holds 76
// characters (the MIME line length); no line break at the end.
QByteArray encodeBase64Lines(const QByteArray& bytes);

// "=?UTF-8?B?...?=": text for a header that must stay 7-bit.
QString encodedWord(const QString& text);

// The text as it travels after DATA: every line end CR LF, and a dot at
// the start of a line doubled, so that no line of the message can read as
// the end of the data.
QByteArray smtpDataBytes(const QString& text);

}  // namespace mtr::ui::common
