#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <optional>

#include "emailsendertestsupport.h"
#include "realservers.h"

using namespace mtr::ui::common;
using mtr::ui::common::test::RealSmtpServer;
using mtr::ui::common::test::waitUntil;

// The dialog's message through a real SMTP server (aiosmtpd), as a
// photographer's provider takes it: a login over a plain connection, and over
// implicit TLS to a server whose certificate the process trusts. The server
// reads the message with Python's own MIME reader, so the attachment is
// checked by another decoder than the program's.
TEST(RealServers, TheEmailDialogsPictureReachesASmtpServer) {
  for (const bool tls : {false, true}) {
    SCOPED_TRACE(tls ? "implicit TLS" : "plain");
    if (tls && !QSslSocket::supportsSsl()) {
      MATTORA_REQUIRE_REAL_SERVER(QStringLiteral("no TLS backend"));
    }
    RealSmtpServer server;
    MATTORA_REQUIRE_REAL_SERVER(server.start(tls));
    std::optional<test::TrustTestCertificate> trust;
    test::DialogFixture f;
    Settings::setEmailPort(server.port());
    Settings::setEmailUsername(QString::fromLatin1(RealSmtpServer::kUser));
    Settings::setEmailPassword(QString::fromLatin1(RealSmtpServer::kPassword));
    if (tls) {
      trust.emplace();
      // The name the certificate is made out to.
      Settings::setEmailHost(QStringLiteral("localhost"));
      Settings::setEmailUsingSsl(true);
    }
    // Non-ASCII letters travel as UTF-8 in an encoded word.
    const QString subject = QStringLiteral("Ihr Bild vom Sommerfest \u2013 Caf\u00e9 M\u00fcller");
    Settings::setEmailDefaultSubject(subject);
    f.send(QStringLiteral("anna@example.com"));
    // Rendering the picture under a sanitizer takes a while; a failure ends
    // the wait at once.
    ASSERT_TRUE(waitUntil(
        [&] {
          const int state = f.dialog->state();
          return state == EmailSender::StateSent || state == EmailSender::StateSendFailed ||
                 state == EmailSender::StateRenderFailed;
        },
        120000));
    ASSERT_EQ(f.dialog->state(), EmailSender::StateSent) << f.status().toStdString() << "\n"
                                                         << server.errors().toStdString();
    EXPECT_EQ(f.status(), QStringLiteral("Email sent successfully."));

    ASSERT_TRUE(server.waitForMessages(1));
    const QList<test::ReceivedMail> mails = server.messages();
    ASSERT_EQ(mails.size(), 1);
    const test::ReceivedMail& mail = mails.front();
    EXPECT_EQ(mail.sender, QStringLiteral("studio@example.com"));
    EXPECT_EQ(mail.recipients, QStringList{QStringLiteral("anna@example.com")});
    EXPECT_EQ(mail.subject, subject);
    // The picture the dialog made, byte for byte, under its own file name.
    QFile picture(f.dialog->attachmentPath());
    ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
    ASSERT_EQ(mail.attachments.size(), 1) << mail.content.left(2000).toStdString();
    EXPECT_EQ(mail.attachments.front().first, QFileInfo(picture.fileName()).fileName());
    EXPECT_TRUE(mail.attachments.front().second == picture.readAll()) << "the attachment differs from the picture";
    f.button("ok")->click();
  }
}
