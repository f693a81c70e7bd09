#include <QApplication>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include "ui/base/theme.h"
#include "ui/widgets/fadeoverlay.h"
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
    ASSERT_TRUE(waitUntil([&] { return f.server.commands.contains("DATA"); }));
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

// While the picture is made the footer offers Cancel, in plain sight, in a
// dialog over its window with the program's style sheet.
TEST(EmailSenderOnScreen, CancelShowsInTheFooterWhileThePictureIsMade) {
  QWidget window;
  window.resize(1000, 700);
  window.show();
  DialogFixture f;
  qApp->setStyleSheet(readTextFileCached(QStringLiteral(":/Files/MainWindow.css")));
  f.dialog = std::make_unique<EmailSender>(f.photo.model, f.photo.document->renderProcessor(),
                                           f.photo.document->colorProfileManager(), &window);
  f.dialog->open();
  f.field("recipients")->setText(QStringLiteral("anna@example.com"));
  // The look is taken just after the render job starts: the overlay's last
  // fade has ended and the job's result is still on its way.
  struct Look {
    bool taken = false;
    bool visible = false;
    QRect button, footer;
    QWidget* hit = nullptr;
    QImage shot, face;
  } look;
  QToolButton* cancel = f.button("cancel");
  auto* overlay = f.dialog->findChild<FadeOverlay*>();
  ASSERT_TRUE(overlay);
  QObject observer;  // the dialog drops its own connections to the overlay
  QObject::connect(
      overlay, &FadeOverlay::SignalFadeComplete, &observer,
      [&] {
        if (look.taken || f.dialog->state() != EmailSender::StateGenerating || f.dialog->attachmentPath().isEmpty()) {
          return;
        }
        look.taken = true;
        look.visible = cancel->isVisible();
        look.button = QRect(cancel->mapTo(f.dialog.get(), QPoint(0, 0)), cancel->size());
        QWidget* footer = cancel->parentWidget();
        look.footer = QRect(footer->mapTo(f.dialog.get(), QPoint(0, 0)), footer->size());
        // Asked of the dialog, not of the X server: under a parallel test run
        // other programs' windows share the display and may lie on top.
        look.hit = f.dialog->childAt(look.button.center());
        // What the dialog shows where the button is, against the button's
        // own face: equal unless something paints over it.
        look.shot = f.dialog->grab(look.button.adjusted(2, 2, -2, -2)).toImage();
        look.face = cancel->grab(cancel->rect().adjusted(2, 2, -2, -2)).toImage();
      },
      Qt::QueuedConnection);
  f.button("send")->click();
  const bool ended = waitUntil([&] { return look.taken || f.dialog->state() > EmailSender::StateGenerating; });
  cancel->click();
  qApp->setStyleSheet(QString());
  ASSERT_TRUE(ended);
  ASSERT_TRUE(look.taken) << "the picture was made before the dialog could be seen";
  EXPECT_TRUE(look.visible);
  EXPECT_FALSE(look.button.isEmpty());
  EXPECT_TRUE(look.footer.contains(look.button));
  EXPECT_TRUE(QRect(QPoint(0, 0), f.dialog->size()).contains(look.button));
  EXPECT_TRUE(look.hit == cancel || (look.hit && cancel->isAncestorOf(look.hit)));
  EXPECT_EQ(look.shot.convertToFormat(QImage::Format_RGB32), look.face.convertToFormat(QImage::Format_RGB32));
}
