#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "ui/output/email.h"
#include "ui/output/mailer.h"
#include "emailsendertestsupport.h"

using namespace mtr::ui::common;
using mtr::ui::common::test::DialogFixture;
using mtr::ui::common::test::waitUntil;

namespace {

QImage attachedPicture(const QByteArray& data) {
  const qsizetype start = data.indexOf("Content-Transfer-Encoding: base64\r\n");
  if (start < 0) return QImage();
  const qsizetype body = data.indexOf("\r\n\r\n", start) + 4;
  const qsizetype end = data.indexOf("\r\n--", body);
  QByteArray encoded = data.mid(body, end - body);
  encoded.replace("\r\n", "");
  return QImage::fromData(QByteArray::fromBase64(encoded), "JPEG");
}

}  // namespace

TEST(EmailSender, SendStaysOffUntilSubjectAndRecipientsAreGiven) {
  DialogFixture f;
  f.open();
  EXPECT_EQ(f.dialog->windowTitle(), QStringLiteral("Send Email"));
  EXPECT_EQ(f.field("subject")->text(), QStringLiteral("Your picture"));
  EXPECT_FALSE(f.button("send")->isEnabled());
  EXPECT_TRUE(f.button("ok")->isHidden());
  QTest::keyClick(f.dialog.get(), Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_EQ(f.dialog->state(), EmailSender::StateForm);

  f.field("recipients")->setText(QStringLiteral("anna@example.com"));
  EXPECT_TRUE(f.button("send")->isEnabled());
  f.field("subject")->clear();
  EXPECT_FALSE(f.button("send")->isEnabled());

  // Closing unsent renders nothing, connects to nothing and lets the canvas go.
  EXPECT_EQ(f.runningFlags(), QList<bool>{true});
  f.button("cancel")->click();
  EXPECT_EQ(f.dialog->result(), int(QDialog::Rejected));
  EXPECT_EQ(f.runningFlags(), (QList<bool>{true, false}));
  EXPECT_TRUE(f.dialog->attachmentPath().isEmpty());
  EXPECT_TRUE(f.server.commands.isEmpty());
  EXPECT_TRUE(f.prompts->log.isEmpty());
}

TEST(EmailSender, SendsTheRenderedPictureToEveryRecipient) {
  DialogFixture f;
  QTemporaryDir templates;
  const QString plainPath = templates.filePath(QStringLiteral("body.txt"));
  ASSERT_TRUE(mtr::app::test::writeFile(plainPath, "Dear customer,\n.\nyour picture is attached.\n"));
  Settings::setEmailPlainTextPath(plainPath);
  Settings::setEmailHtmlTextPath(templates.filePath(QStringLiteral("missing.html")));
  Settings::setEmailBccAddress(QStringLiteral("archive@example.com"));
  f.open();
  f.field("recipients")->setText(QStringLiteral("anna@example.com; ben@example.com  cleo@example.com;anna@example.com"));
  QTest::keyClick(f.field("recipients"), Qt::Key_Return);  // from the field, as the user types

  ASSERT_TRUE(f.waitForState(EmailSender::StateSent)) << f.status().toStdString();
  EXPECT_EQ(f.status(), QStringLiteral("Email sent successfully."));
  EXPECT_TRUE(f.button("cancel")->isHidden());
  EXPECT_FALSE(f.button("ok")->isHidden());
  QStringList recipients;
  for (const QByteArray& command : f.server.commands) {
    if (command.startsWith("RCPT")) recipients << QString::fromLatin1(command);
  }
  EXPECT_EQ(recipients, (QStringList{"RCPT TO: <anna@example.com>", "RCPT TO: <ben@example.com>",
                                     "RCPT TO: <cleo@example.com>", "RCPT TO: <archive@example.com>"}));
  // Only the plain body has text, and its lone dot did not end the message.
  EXPECT_TRUE(f.server.data.contains("Dear customer,\r\n..\r\nyour picture is attached.\r\n"));
  EXPECT_FALSE(f.server.data.contains("text/html"));
  // The photo's JPEG, its longer side cut to the configured size.
  const QImage picture = attachedPicture(f.server.data);
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.size(), QSize(320, 160));

  const QString attachment = f.dialog->attachmentPath();
  EXPECT_TRUE(attachment.endsWith(QStringLiteral(".jpg")));
  EXPECT_TRUE(QFile::exists(attachment));
  // The message is made on a worker: byte for byte the one the mailer makes
  // of the same e-mail at the same time.
  Email same;
  same.setSubject(QStringLiteral("Your picture"));
  for (const char* to : {"anna@example.com", "ben@example.com", "cleo@example.com"}) same.addTo(QLatin1String(to));
  same.addBcc(QStringLiteral("archive@example.com"));
  same.setPlainText(QStringLiteral("Dear customer,\n.\nyour picture is attached.\n"));
  same.addAttachment(attachment);
  MailerSettings account;
  account.senderEmail = Settings::emailSendersEmail();
  account.senderName = Settings::emailSendersName();
  account.host = Settings::emailHost();
  const qsizetype dateAt = f.server.data.indexOf("Date: ") + 6;
  const QDateTime sent = QDateTime::fromString(
      QString::fromLatin1(f.server.data.mid(dateAt, f.server.data.indexOf("\r\n", dateAt) - dateAt)), Qt::RFC2822Date);
  ASSERT_TRUE(sent.isValid());
  EXPECT_TRUE(f.server.data == Mailer::messageData(same, account, QString(), sent));
  QTest::keyClick(f.dialog.get(), Qt::Key_Enter);  // OK
  EXPECT_EQ(f.dialog->result(), int(QDialog::Accepted));
  EXPECT_FALSE(QFile::exists(attachment));
  EXPECT_EQ(f.runningFlags(), (QList<bool>{true, false}));
  EXPECT_TRUE(f.prompts->log.isEmpty());
}

QStringList emailSenderMessages;

void keepEmailSenderMessages(QtMsgType, const QMessageLogContext&, const QString& message) {
  // The offscreen platform's own note when a dialog sets its size limits; a
  // real window system takes them.
  if (message == QLatin1String("This plugin does not support propagateSizeHints()")) return;
  emailSenderMessages << message;
}

// Without body templates (the settings' default) the mail goes out with
// nothing printed: no file is opened for a path that was never set.
TEST(EmailSender, SendingWithoutBodyTemplatesPrintsNothing) {
  DialogFixture f;
  Settings::setEmailPlainTextPath(QString());
  Settings::setEmailHtmlTextPath(QString());
  emailSenderMessages.clear();
  const QtMessageHandler previous = qInstallMessageHandler(keepEmailSenderMessages);
  f.open();
  f.send(QStringLiteral("anna@example.com"));
  const bool sent = f.waitForState(EmailSender::StateSent);
  f.button("ok")->click();
  qInstallMessageHandler(previous);
  ASSERT_TRUE(sent) << f.status().toStdString();
  EXPECT_TRUE(emailSenderMessages.isEmpty()) << emailSenderMessages.join('\n').toStdString();
}

TEST(EmailSender, ServerAndRenderFailuresEndInTheirErrorTexts) {
  {  // Every recipient refused: the server's reason follows the explanation.
    DialogFixture f;
    f.server.script["RCPT"] = {"550 5.1.1 <nobody@example.com>: Recipient address rejected\r\n"};
    f.send(QStringLiteral("nobody@example.com"));
    ASSERT_TRUE(f.waitForState(EmailSender::StateSendFailed));
    EXPECT_EQ(f.status(), QStringLiteral("Error: Email address not valid.\n"
                                         "550 5.1.1 <nobody@example.com>: Recipient address rejected"));
    EXPECT_FALSE(f.server.commands.contains("DATA"));
    EXPECT_FALSE(f.button("ok")->isHidden());
  }
  {  // A server that is not there.
    DialogFixture f;
    quint16 closedPort = 0;
    {
      QTcpServer probe;
      probe.listen(QHostAddress::LocalHost, 0);
      closedPort = probe.serverPort();
    }
    Settings::setEmailPort(closedPort);
    f.send(QStringLiteral("anna@example.com"));
    ASSERT_TRUE(f.waitForState(EmailSender::StateSendFailed));
    EXPECT_TRUE(f.status().startsWith(
        QStringLiteral("Error: Connecting to the server, please check your email settings.\n")));
    EXPECT_GT(f.status().size(), 70);  // the socket's own reason
  }
  struct Case {
    const char* name;
    void (*change)(const QString& photo);
    const char* status;
  };
  for (const Case& c : {
           // The photo's metadata cannot be kept while keeping it is asked
           // for: a picture without it is not sent.
           Case{"no metadata to keep", test::replaceWithPlainPicture, "Error: Could not create image (3)."},
           // A photo that cannot be read has no picture, not the
           // background alone.
           Case{"photo unreadable", test::spoil, "Error: Could not create image, the photo cannot be read."},
       }) {
    SCOPED_TRACE(c.name);
    DialogFixture f;
    c.change(f.photo.photo);
    f.send(QStringLiteral("anna@example.com"));
    ASSERT_TRUE(f.waitForState(EmailSender::StateRenderFailed));
    EXPECT_EQ(f.status(), QString::fromLatin1(c.status));
    EXPECT_TRUE(f.server.commands.isEmpty());
    const QString attachment = f.dialog->attachmentPath();
    f.button("ok")->click();
    EXPECT_FALSE(QFile::exists(attachment));
    EXPECT_EQ(f.runningFlags(), (QList<bool>{true, false}));
  }
}

// The picture waits in the temporary folder for the mail: one of ours that
// its group may write into may hold what others put there, so the picture
// goes to a private folder of its own instead, and the shared one stays as
// it was.
TEST(EmailSender, ThePictureAvoidsATemporaryFolderItsGroupMayWrite) {
  QTemporaryDir temp;
  const QByteArray previous = qgetenv("TMPDIR");
  // Put back on every way out: the tests after this one in the process
  // must not write into a folder that is gone.
  const auto restore = qScopeGuard([&] {
    if (previous.isNull())
      qunsetenv("TMPDIR");
    else
      qputenv("TMPDIR", previous);
  });
  qputenv("TMPDIR", QFile::encodeName(temp.path()));
  const QString fixed = temp.filePath(QStringLiteral("Mattora6Pro"));
  const QByteArray fixedName = QFile::encodeName(fixed);
  for (const mode_t mode : {mode_t(0770), mode_t(0775)}) {
    SCOPED_TRACE(mode);
    QDir(fixed).removeRecursively();
    ASSERT_EQ(::mkdir(fixedName.constData(), mode), 0);
    ASSERT_EQ(::chmod(fixedName.constData(), mode), 0);
    DialogFixture f;
    f.send(QStringLiteral("anna@example.com"));
    ASSERT_TRUE(f.waitForState(EmailSender::StateSent)) << f.status().toStdString();
    const QString folder = QFileInfo(f.dialog->attachmentPath()).absolutePath();
    EXPECT_NE(folder, fixed);
    struct stat status {};
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &status), 0);
    EXPECT_EQ(status.st_uid, ::geteuid());
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    ASSERT_EQ(::lstat(fixedName.constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, mode);
    EXPECT_TRUE(QDir(fixed).isEmpty());
    f.button("ok")->click();
  }
}

TEST(EmailSender, CancelWhileSendingDropsTheConnectionAndThePicture) {
  DialogFixture f;
  f.server.script["AUTH"] = {"silent"};
  f.send(QStringLiteral("anna@example.com"));
  ASSERT_TRUE(waitUntil([&] { return f.server.commands.contains("AUTH LOGIN"); }));
  EXPECT_EQ(f.dialog->state(), EmailSender::StateSending);
  const QString attachment = f.dialog->attachmentPath();
  EXPECT_TRUE(QFile::exists(attachment));
  f.button("cancel")->click();
  EXPECT_EQ(f.dialog->result(), int(QDialog::Rejected));
  EXPECT_FALSE(QFile::exists(attachment));
  EXPECT_TRUE(waitUntil([&] { return f.server.clientLeft; }));
  EXPECT_EQ(f.dialog->state(), EmailSender::StateSending);  // no failure shown for the user's own cancel
}
