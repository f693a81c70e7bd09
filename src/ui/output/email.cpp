#include "ui/output/email.h"

#include <QFile>
#include <QFileInfo>

#include "app/files/binaryfilereader.h"

namespace mtr::ui::common {

namespace {

const QString kCharset = QStringLiteral("UTF-8");
const QString kMixedBoundary = QStringLiteral("A9A3802DCFD747CD89A4E670891505C4");
const QString kAlternativeBoundary = QStringLiteral("993D5B4490364FE58CD4D77B0A35202D");
// The MIME limit of a base64 line.
constexpr int kBase64LineLength = 76;
// Kept as every message this program sent before carried it.
const QString kMessageIdPrefix = QStringLiteral("172562218.");
// The host's leading label ("smtp.", "mail.") stays out of the message id.
constexpr int kHostPrefixLength = 5;

QString plainTextPartHeader() {
  return QStringLiteral("Content-Type: text/plain; charset=%1\r\nContent-Transfer-Encoding: 8bit\r\n\r\n").arg(kCharset);
}

QString htmlPartHeader() {
  return QStringLiteral("Content-Type: text/html; charset=%1\r\nContent-Transfer-Encoding: 8bit\r\n\r\n").arg(kCharset);
}

QString alternativeContentType() {
  return QStringLiteral("Content-Type: multipart/alternative; boundary=\"%1\"\r\n\r\n").arg(kAlternativeBoundary);
}

// Both bodies as two alternatives, the closing delimiter without its line end.
QString alternativeParts(const Email::EmailData& data) {
  return QStringLiteral("--") + kAlternativeBoundary + QStringLiteral("\r\n") + plainTextPartHeader() +
         data.plainText + QStringLiteral("\r\n\r\n") + QStringLiteral("--") + kAlternativeBoundary +
         QStringLiteral("\r\n") + htmlPartHeader() + data.htmlText + QStringLiteral("\r\n\r\n") +
         QStringLiteral("--") + kAlternativeBoundary + QStringLiteral("--");
}

QString addressList(const QStringList& addresses) {
  QStringList enclosed;
  enclosed.reserve(addresses.size());
  for (const QString& address : addresses) enclosed << QLatin1Char('<') + address + QLatin1Char('>');
  return enclosed.join(QStringLiteral(", "));
}

bool isAscii(const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() > 0x7e || c.unicode() < 0x20) return false;
  }
  return true;
}

// A file name in a quoted header parameter: as it is when it is plain
// ASCII, else an encoded word, which mail programs decode there too.
QString parameterName(const QString& name) {
  QString plain = name;
  plain.remove(QLatin1Char('"')).remove(QLatin1Char('\\'));
  return isAscii(plain) ? plain : encodedWord(plain);
}

void appendAddress(QStringList& list, const QString& address) {
  QString trimmed = address.trimmed();
  // An address goes into SMTP commands and the To line: a line break in it
  // would start a command or a header of its own.
  trimmed.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
  if (!trimmed.isEmpty() && !list.contains(trimmed)) list << trimmed;
}

}  // namespace

Email::Email() : d(std::make_shared<EmailData>()) {}

void Email::setSubject(const QString& subject) { d->subject = subject; }
void Email::setPlainText(const QString& text) { d->plainText = text; }
void Email::setHtmlText(const QString& text) { d->htmlText = text; }
void Email::addTo(const QString& address) { appendAddress(d->to, address); }
void Email::addBcc(const QString& address) { appendAddress(d->bcc, address); }

void Email::addAttachment(const QString& path) {
  if (path.isEmpty() || d->attachments.contains(path)) return;
  // The attachment is a picture the program wrote itself: a link found in
  // its place was put there by someone else, and what it points to is not
  // sent.
  QFile file;
  if (!app::openRegularFile(file, path, QIODevice::ReadOnly, false)) return;
  const QByteArray encoded = encodeBase64Lines(file.readAll());
  if (!encoded.isEmpty()) d->attachments.insert(path, encoded);
}

QByteArray encodeBase64Lines(const QByteArray& bytes) {
  const QByteArray plain = bytes.toBase64();
  QByteArray out;
  out.reserve(plain.size() + plain.size() / kBase64LineLength * 2);
  for (qsizetype at = 0; at < plain.size(); at += kBase64LineLength) {
    if (at > 0) out += "\r\n";
    out += plain.mid(at, kBase64LineLength);
  }
  return out;
}

QString encodedWord(const QString& text) {
  return QStringLiteral("=?") + kCharset + QStringLiteral("?B?") + QString::fromLatin1(text.toUtf8().toBase64()) +
         QStringLiteral("?=");
}

QByteArray smtpDataBytes(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  QByteArray out;
  out.reserve(bytes.size() + bytes.size() / 64);
  bool lineStart = true;
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      // A bare CR or LF (body templates written on this platform) ends a
      // line as CR LF does: servers refuse bare line ends in the data.
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      out += "\r\n";
      lineStart = true;
      continue;
    }
    if (lineStart && c == '.') out += '.';
    out += c;
    lineStart = false;
  }
  return out;
}

QString Email::buildBody(const QString& customAttachmentName) const {
  const EmailData& data = *d;
  const bool plain = !data.plainText.isEmpty();
  const bool html = !data.htmlText.isEmpty();
  if (data.attachments.isEmpty()) {
    if (plain && html) return alternativeParts(data);
    return html ? data.htmlText : data.plainText;
  }

  QString body = QStringLiteral("--") + kMixedBoundary + QStringLiteral("\r\n");
  if (plain && html) {
    body += alternativeContentType() + alternativeParts(data) + QStringLiteral("\r\n") + QStringLiteral("\r\n--") +
            kMixedBoundary + QStringLiteral("\r\n");
  } else if (html) {
    body += htmlPartHeader() + data.htmlText + QStringLiteral("\r\n\r\n--") + kMixedBoundary + QStringLiteral("\r\n");
  } else {
    body += plainTextPartHeader() + data.plainText + QStringLiteral("\r\n\r\n--") + kMixedBoundary +
            QStringLiteral("\r\n");
  }

  int index = 0;
  for (auto it = data.attachments.cbegin(); it != data.attachments.cend(); ++it, ++index) {
    const QFileInfo file(it.key());
    QString name = customAttachmentName.isEmpty() ? file.baseName() : customAttachmentName;
    if (index > 0) name += QString::number(index);
    const QString quoted = parameterName(name);
    const QString fileName = parameterName(name + QLatin1Char('.') + file.suffix());
    body += QStringLiteral("Content-Type: application/octet-stream; name=\"%1\"\r\n"
                           "Content-Transfer-Encoding: base64\r\n"
                           "Content-Disposition: attachment; filename=\"%2\"\r\n\r\n")
                .arg(quoted, fileName);
    body += QString::fromLatin1(it.value()) + QStringLiteral("\r\n--") + kMixedBoundary;
    if (std::next(it) != data.attachments.cend()) body += QStringLiteral("\r\n");
  }
  return body + QStringLiteral("--");
}

QString Email::buildHeaders(const QString& senderName, const QString& senderEmail, const QString& host,
                            const QDateTime& now) const {
  const EmailData& data = *d;
  const QString sender = encodedWord(senderName) + QStringLiteral(" <") + senderEmail + QStringLiteral(">\r\n");
  QString domain = host.mid(kHostPrefixLength);
  if (domain.isEmpty()) domain = host;

  // Mail programs sort and show messages by this date, so it is the
  // standard form with the zone, not a local one.
  QString headers = QStringLiteral("Date: ") + now.toString(Qt::RFC2822Date) + QStringLiteral("\r\n");
  headers += QStringLiteral("From: ") + sender;
  headers += QStringLiteral("X_Mailer: Mail Client 1.0\r\n");
  headers += QStringLiteral("Reply-To: ") + sender;
  headers += QStringLiteral("X-Priority: 3 (Normal)\r\n");
  headers += QStringLiteral("Message-ID: <") + kMessageIdPrefix + now.toString(QStringLiteral("yyyyMMddhhmmss")) +
             QLatin1Char('@') + domain + QStringLiteral(">\r\n");
  headers += QStringLiteral("To: ") + addressList(data.to) + QStringLiteral("\r\n");
  // Blind copies travel only as RCPT TO: a Bcc line in the data would show
  // them to every recipient.
  headers += QStringLiteral("Subject: ") + encodedWord(data.subject) + QStringLiteral("\r\n");
  headers += QStringLiteral("MIME-Version: 1.0\r\n");
  if (!data.attachments.isEmpty()) {
    headers += QStringLiteral("Content-Type: multipart/mixed; boundary=\"%1\"\r\n").arg(kMixedBoundary);
  } else if (!data.plainText.isEmpty() && !data.htmlText.isEmpty()) {
    headers += alternativeContentType();
  } else {
    headers += (data.htmlText.isEmpty() ? QStringLiteral("Content-Type: text/plain; charset=")
                                        : QStringLiteral("Content-Type: text/html; charset=")) +
               kCharset + QStringLiteral("\r\n") + QStringLiteral("Content-Transfer-Encoding: 8bit\r\n");
  }
  return headers;
}

}  // namespace mtr::ui::common
