#include <QApplication>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include "ui/base/theme.h"
#include "emailsendertestsupport.h"

using namespace mtr::ui::common;
using mtr::ui::common::test::DialogFixture;
using mtr::ui::common::test::waitUntil;

namespace {

void shoot(QWidget* dialog, const QString& name) {
  QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  const QImage shot = dialog->grab().toImage();
  EXPECT_FALSE(shot.isNull());
  shot.save(QDir::current().filePath(QStringLiteral("emailsender_%1.png").arg(name)));
}

}  // namespace

// Leaves pictures of the dialog in each of its states beside the test binary
// for a look by eye.
TEST(EmailSenderOnScreen, FormSendingSentAndFailed) {
  qApp->setStyleSheet(readTextFileCached(QStringLiteral(":/Files/MainWindow.css")));
  {
    DialogFixture f;
    f.server.script["MESSAGE"] = {"silent"};
    f.open();
    f.field("recipients")->setText(QStringLiteral("anna@example.com; ben@example.com"));
    shoot(f.dialog.get(), QStringLiteral("0_form"));
    f.button("send")->click();
    ASSERT_TRUE(waitUntil([&] { return f.server.commands.contains("DATA"); }, 15000));
    shoot(f.dialog.get(), QStringLiteral("3_sending"));
  }
  {
    DialogFixture f;
    f.send(QStringLiteral("anna@example.com"));
    ASSERT_TRUE(f.waitForState(EmailSender::StateSent));
    shoot(f.dialog.get(), QStringLiteral("4_sent"));
  }
  {
    DialogFixture f;
    f.server.script["PASS"] = {"535 5.7.8 Username and Password not accepted.\r\n"};
    f.send(QStringLiteral("anna@example.com"));
    ASSERT_TRUE(f.waitForState(EmailSender::StateSendFailed));
    shoot(f.dialog.get(), QStringLiteral("5_failed"));
  }
  {
    DialogFixture f;
    test::spoil(f.photo.photo);
    f.send(QStringLiteral("anna@example.com"));
    ASSERT_TRUE(f.waitForState(EmailSender::StateRenderFailed));
    shoot(f.dialog.get(), QStringLiteral("2_render_error"));
  }
  qApp->setStyleSheet(QString());
}
