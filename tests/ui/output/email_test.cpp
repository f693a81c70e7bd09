/*
 * Checks how an Email is gathered and turned into the text of a MIME message, from addresses and
 * attachments through headers and body to the bytes for the SMTP DATA phase. The tests fill an
 * Email through its setters, build the headers or the body and compare the text, undoing encoded
 * words and base64 to get back to what was put in. Nothing is sent, and attachments are small
 * files in temporary folders. Header and body tests share two boundary strings, because the
 * boundary named in Content-Type must be the one that divides the body.
 */
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "ui/output/email.h"

using namespace mtr::ui::common;

namespace {

// The outer boundary, between the text and the attachments. The next one separates the plain and
// the HTML version of the same text; they must differ because one multipart is nested in the
// other.
const QString kMixed = QStringLiteral("A9A3802DCFD747CD89A4E670891505C4");
const QString kAlternative = QStringLiteral("993D5B4490364FE58CD4D77B0A35202D");

QString decodeWord(const QString& word) {
  static const QRegularExpression pattern(QStringLiteral("^=\\?UTF-8\\?B\\?([A-Za-z0-9+/=]*)\\?=$"));
  const QRegularExpressionMatch match = pattern.match(word);
  // A value that is not one complete encoded word comes back inside a marker text, so the failing
  // comparison shows what was there instead.
  if (!match.hasMatch()) return QStringLiteral("<not an encoded word: %1>").arg(word);
  return QString::fromUtf8(QByteArray::fromBase64(match.captured(1).toLatin1()));
}

// Returns the rest of the first line that starts with the name, a colon and a space, so "To" does
// not match "Reply-To". A header that is absent gives a null string.
QString headerValue(const QString& headers, const QString& name) {
  for (const QString& line : headers.split(QStringLiteral("\r\n"))) {
    if (line.startsWith(name + QStringLiteral(": "))) return line.mid(name.size() + 2);
  }
  return QString();
}

struct AttachmentFixture {
  QTemporaryDir folder;
  // The file is closed when the QFile goes out of scope, so its bytes are on disk before the path
  // is used. Writing a name a second time replaces the content. The folder and its files go away
  // with the fixture.
  QString write(const QString& name, const QByteArray& bytes) {
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }
};

QByteArray pictureBytes(int count) {
  QByteArray bytes(count, '\0');
  // A fixed pattern and not a real picture: 11, 48, 85 and so on, wrapping at 256, so index 7
  // gives 270 - 256 = 14. As 37 is odd, 256 bytes in a row take on every byte value once, zero and
  // those above 127 included.
  for (int i = 0; i < count; ++i) bytes[i] = char((i * 37 + 11) & 0xff);
  return bytes;
}

}  // namespace

TEST(EmailBase64, BreaksLinesAtTheMimeLength) {
  struct Case {
    int bytes;
    QList<int> lineLengths;
  };
  // 57 bytes are 19 groups of three and give 19 * 4 = 76 characters, a full line. One byte more
  // starts a second line with a padded group of four, and 115 = 2 * 57 + 1 does the same after two
  // full lines.
  for (const Case& c : {Case{0, {}}, Case{3, {4}}, Case{57, {76}}, Case{58, {76, 4}}, Case{114, {76, 76}},
                        Case{115, {76, 76, 4}}}) {
    const QByteArray input = pictureBytes(c.bytes);
    const QByteArray encoded = encodeBase64Lines(input);
    QList<int> lengths;
    // Splitting an empty array yields one empty piece, which would be counted as a line of length
    // 0 where no line is expected.
    if (!encoded.isEmpty()) {
      for (const QByteArray& line : encoded.split('\n')) lengths << int(line.endsWith('\r') ? line.size() - 1 : line.size());
    }
    EXPECT_EQ(lengths, c.lineLengths) << c.bytes << " bytes";
    EXPECT_FALSE(encoded.endsWith("\r\n"));
    QByteArray joined = encoded;
    joined.replace("\r\n", "");
    EXPECT_EQ(QByteArray::fromBase64(joined), input);
    // Together with the clean decoding above, equal counts show that line feeds come with their
    // carriage returns.
    EXPECT_EQ(encoded.count('\r'), encoded.count('\n'));
  }
}

TEST(EmailAddresses, AreTrimmedAndKeptOnce) {
  Email email;
  email.addTo(QStringLiteral("x"));
  email.addTo(QStringLiteral(" x "));
  // Kept beside "x", since duplicates are found by exact comparison, case included. The padded " x
  // " was the same address once trimmed, and the blank one is dropped.
  email.addTo(QStringLiteral("X"));
  email.addTo(QStringLiteral("   "));
  // The line break inside is taken out and the rest stays one address, so it cannot begin a line
  // of its own in the SMTP dialogue.
  email.addTo(QStringLiteral("evil@example.com\r\nRSET"));
  email.addBcc(QStringLiteral("copy@studio.example "));
  email.addBcc(QStringLiteral("copy@studio.example"));
  EXPECT_EQ(email.data().to, (QStringList{"x", "X", "evil@example.comRSET"}));
  EXPECT_EQ(email.data().bcc, QStringList{"copy@studio.example"});
}

TEST(EmailAttachments, UnreadableAndEmptyFilesAddNothing) {
  AttachmentFixture files;
  Email email;
  email.addAttachment(files.folder.filePath(QStringLiteral("missing.jpg")));
  email.addAttachment(files.write(QStringLiteral("empty.jpg"), QByteArray()));
  EXPECT_TRUE(email.data().attachments.isEmpty());
  const QString path = files.write(QStringLiteral("a.jpg"), pictureBytes(10));
  email.addAttachment(path);
  // Same path, now 20 bytes. Attachments are keyed by path and hold the base64 text read the first
  // time, so the 10 bytes from before must come back.
  files.write(QStringLiteral("a.jpg"), pictureBytes(20));
  email.addAttachment(path);  // already attached: the first read stays
  ASSERT_EQ(email.data().attachments.size(), 1);
  EXPECT_EQ(QByteArray::fromBase64(email.data().attachments.value(path)), pictureBytes(10));
}

TEST(EmailAttachments, ALinkInThePicturesPlaceIsNotFollowed) {
  AttachmentFixture files;
  // The target exists and is not empty, so being reached through a link is the one reason for it
  // to be left out.
  const QString secret = files.write(QStringLiteral("secret.txt"), QByteArray("someone else's file"));
  const QString planted = files.folder.filePath(QStringLiteral("picture.jpg"));
  ASSERT_TRUE(QFile::link(secret, planted));
  Email email;
  email.addAttachment(planted);
  EXPECT_TRUE(email.data().attachments.isEmpty());
}

TEST(EmailHeaders, EncodeNamesAndSubjectAndHideBlindCopies) {
  Email email;
  email.setSubject(QStringLiteral("Grüße aus dem Studio – 📷"));
  email.addTo(QStringLiteral("anna@example.com"));
  email.addTo(QStringLiteral("ben@example.com"));
  email.addBcc(QStringLiteral("archive@studio.example"));
  // A fixed moment with an offset of 3600 seconds, which the Date header has to write as +0100.
  const QDateTime now(QDate(2013, 3, 12), QTime(14, 5, 9), QTimeZone(3600));
  const QString headers =
      email.buildHeaders(QStringLiteral("Zoë Fotografie"), QStringLiteral("zoe@studio.example"),
                         QStringLiteral("smtp.studio.example"), now);

  for (const QString& line : headers.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
    // Header lines must be plain ASCII, so the umlauts and the emoji may appear only in encoded
    // form.
    for (const QChar c : line) EXPECT_LT(c.unicode(), 0x80) << line.toStdString();
  }
  EXPECT_TRUE(headers.endsWith(QStringLiteral("\r\n")));
  EXPECT_EQ(headerValue(headers, QStringLiteral("Date")), QStringLiteral("12 Mar 2013 14:05:09 +0100"));
  const QString from = headerValue(headers, QStringLiteral("From"));
  EXPECT_TRUE(from.endsWith(QStringLiteral(" <zoe@studio.example>")));
  // An encoded word has no spaces in it, so the part before the first space is the complete
  // display name.
  EXPECT_EQ(decodeWord(from.section(QLatin1Char(' '), 0, 0)), QStringLiteral("Zoë Fotografie"));
  EXPECT_EQ(headerValue(headers, QStringLiteral("Reply-To")), from);
  // The middle is the moment as 2013-03-12 14:05:09 without separators, and the domain is the SMTP
  // host without its first label: smtp.studio.example becomes studio.example.
  EXPECT_EQ(headerValue(headers, QStringLiteral("Message-ID")),
            QStringLiteral("<172562218.20130312140509@studio.example>"));
  EXPECT_EQ(headerValue(headers, QStringLiteral("To")), QStringLiteral("<anna@example.com>, <ben@example.com>"));
  // Blind copies are delivered through the envelope, and naming them here would show them to the
  // other recipients.
  EXPECT_FALSE(headers.contains(QStringLiteral("archive@studio.example")));
  EXPECT_EQ(decodeWord(headerValue(headers, QStringLiteral("Subject"))), QStringLiteral("Grüße aus dem Studio – 📷"));
  EXPECT_EQ(headerValue(headers, QStringLiteral("MIME-Version")), QStringLiteral("1.0"));

  // A host too short to lose its first label still names the message.
  EXPECT_EQ(headerValue(email.buildHeaders(QString(), QString(), QStringLiteral("mx"), now), QStringLiteral("Message-ID")),
            QStringLiteral("<172562218.20130312140509@mx>"));
}

TEST(EmailHeaders, ContentTypeFollowsTheParts) {
  AttachmentFixture files;
  const QString picture = files.write(QStringLiteral("p.jpg"), pictureBytes(30));
  struct Case {
    bool plain, html, attachment;
    QString contentType;
  };
  // An attachment decides first and makes the message mixed, with or without text. Without one,
  // two bodies make it alternative and a single body gives its own type; an empty message counts
  // as plain text.
  const QList<Case> cases{
      {true, true, true, QStringLiteral("multipart/mixed; boundary=\"%1\"").arg(kMixed)},
      {false, false, true, QStringLiteral("multipart/mixed; boundary=\"%1\"").arg(kMixed)},
      {true, true, false, QStringLiteral("multipart/alternative; boundary=\"%1\"").arg(kAlternative)},
      {false, true, false, QStringLiteral("text/html; charset=UTF-8")},
      {true, false, false, QStringLiteral("text/plain; charset=UTF-8")},
      {false, false, false, QStringLiteral("text/plain; charset=UTF-8")},
  };
  for (const Case& c : cases) {
    Email email;
    if (c.plain) email.setPlainText(QStringLiteral("plain"));
    if (c.html) email.setHtmlText(QStringLiteral("<p>html</p>"));
    if (c.attachment) email.addAttachment(picture);
    const QString headers = email.buildHeaders(QStringLiteral("S"), QStringLiteral("s@x"), QStringLiteral("smtp.x"));
    EXPECT_EQ(headerValue(headers, QStringLiteral("Content-Type")), c.contentType);
    // The transfer encoding stands in the message headers for a single body only. In a multipart
    // message the parts state their own.
    EXPECT_EQ(headers.contains(QStringLiteral("Content-Transfer-Encoding: 8bit")), !c.attachment && !(c.plain && c.html));
  }
}

TEST(EmailBody, MixedMessageWithBothBodiesAndThePicture) {
  AttachmentFixture files;
  const QByteArray bytes = pictureBytes(200);
  const QString path = files.write(QStringLiteral("12Mar2013abcdefgh.jpg"), bytes);
  Email email;
  email.setPlainText(QStringLiteral("Hallo,\nIhr Bild – anbei."));
  email.setHtmlText(QStringLiteral("<p>Ihr Bild – anbei.</p>"));
  email.addAttachment(path);
  const QString body = email.buildBody();

  // The alternative part is closed completely before the outer boundary comes again. The
  // attachment's name goes without the suffix while its filename has it, and the lone line feed in
  // the plain text is left as it is at this stage.
  const QString expectedStart =
      "--" + kMixed + "\r\n" + "Content-Type: multipart/alternative; boundary=\"" + kAlternative + "\"\r\n\r\n" +
      "--" + kAlternative + "\r\n" + "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" +
      "Hallo,\nIhr Bild – anbei.\r\n\r\n" + "--" + kAlternative + "\r\n" +
      "Content-Type: text/html; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" +
      "<p>Ihr Bild – anbei.</p>\r\n\r\n" + "--" + kAlternative + "--\r\n" + "\r\n--" + kMixed + "\r\n" +
      "Content-Type: application/octet-stream; name=\"12Mar2013abcdefgh\"\r\n"
      "Content-Transfer-Encoding: base64\r\n"
      "Content-Disposition: attachment; filename=\"12Mar2013abcdefgh.jpg\"\r\n\r\n";
  ASSERT_TRUE(body.startsWith(expectedStart)) << body.left(expectedStart.size() + 40).toStdString();
  const QString closing = "\r\n--" + kMixed + "--";
  ASSERT_TRUE(body.endsWith(closing));
  // Cutting off the known start and the closing boundary leaves the base64 text alone. For 200
  // bytes that is three full lines for 171 bytes and a last one of 40 characters for the other 29.
  QString encoded = body.mid(expectedStart.size(), body.size() - expectedStart.size() - closing.size());
  EXPECT_EQ(encoded.toLatin1(), encodeBase64Lines(bytes));
  // Here remove() changes encoded itself, so the comparison with the line breaks in place has to
  // come first.
  EXPECT_EQ(QByteArray::fromBase64(encoded.remove(QStringLiteral("\r\n")).toLatin1()), bytes);
}

TEST(EmailBody, SinglePartsAndNamedAttachments) {
  AttachmentFixture files;
  // Two dots in the name, to tell the base name from the suffix: "first.shot.jpg" is sent as
  // "first.jpg".
  const QString first = files.write(QStringLiteral("first.shot.jpg"), pictureBytes(5));

  {  // Neither body: an empty plain-text part leads the attachment.
    Email email;
    email.addAttachment(first);
    const QString body = email.buildBody();
    EXPECT_TRUE(body.startsWith("--" + kMixed + "\r\nContent-Type: text/plain; charset=UTF-8\r\n"
                                "Content-Transfer-Encoding: 8bit\r\n\r\n\r\n\r\n--" + kMixed + "\r\n"))
        << body.toStdString();
    // The base name ends at the first dot, the suffix starts at the last.
    EXPECT_TRUE(body.contains(QStringLiteral("name=\"first\"\r\n")));
    EXPECT_TRUE(body.contains(QStringLiteral("filename=\"first.jpg\"\r\n")));
  }
  {  // Only HTML, with the custom name; a second attachment numbers its name.
    const QString second = files.write(QStringLiteral("second.jpg"), pictureBytes(6));
    Email email;
    email.setHtmlText(QStringLiteral("<b>hi</b>"));
    email.addAttachment(first);
    email.addAttachment(second);
    const QString body = email.buildBody(QStringLiteral("Porträt"));
    EXPECT_TRUE(body.startsWith("--" + kMixed + "\r\nContent-Type: text/html; charset=UTF-8\r\n"
                                "Content-Transfer-Encoding: 8bit\r\n\r\n<b>hi</b>\r\n\r\n--" + kMixed + "\r\n"));
    EXPECT_TRUE(body.contains("filename=\"" + encodedWord(QStringLiteral("Porträt.jpg")) + "\""));
    // The first picture takes the custom name as it is and the second gets a 1 before the suffix.
    // The suffix is added before encoding, so the name is encoded as a whole.
    EXPECT_TRUE(body.contains("filename=\"" + encodedWord(QStringLiteral("Porträt1.jpg")) + "\""));
    // The closing boundary has two more dashes before the line could end, so it is not counted
    // here.
    EXPECT_EQ(body.count("--" + kMixed + "\r\n"), 3);  // opening, after the text, between the pictures
    EXPECT_TRUE(body.endsWith("--" + kMixed + "--"));
  }
  {  // Without attachments a single body is the whole text.
    Email email;
    email.setPlainText(QStringLiteral("just text"));
    EXPECT_EQ(email.buildBody(), QStringLiteral("just text"));
    // The same Email now has both bodies, which turns the bare text into a multipart with
    // boundaries of its own.
    email.setHtmlText(QStringLiteral("<i>x</i>"));
    const QString both = email.buildBody();
    EXPECT_TRUE(both.startsWith("--" + kAlternative + "\r\n"));
    EXPECT_TRUE(both.endsWith("--" + kAlternative + "--"));
  }
}

// A line holding a single dot ends the SMTP DATA phase, so a dot at the start of a line is doubled
// and the receiver takes one off again. "." becomes ".." and "..two" becomes "...two", while the
// dot that ends "middle." stays single. A lone LF and a lone CR both become CRLF, none is added at
// the end, and the text leaves as UTF-8.
TEST(EmailTransmission, DotsAtLineStartsAreDoubledAndLineEndsAreCrLf) {
  const QByteArray sent = smtpDataBytes(QStringLiteral(".first\nmiddle.\r\n.\r\n..two\rlast ü"));
  EXPECT_EQ(sent, QByteArray("..first\r\nmiddle.\r\n..\r\n...two\r\nlast \xc3\xbc"));
  EXPECT_FALSE(sent.contains("\r\n.\r\n"));
}
