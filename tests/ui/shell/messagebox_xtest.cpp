// Message boxes under the application's style sheet on a real X server: the
// real prompter's boxes must read as light text on the window's dark grey,
// not the platform's light box. Their pictures stay in the build folder for
// a look by eye.

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "ui/base/prompter.h"
#include "ui/base/theme.h"
#include "shelltestsupport.h"

using namespace mtr::ui::common;

namespace {

struct BoxLook {
  QImage picture;
  QColor background;
  QColor text;
  QColor buttonText;
  QRect textArea;
  bool seen = false;
};

// Grabs the box the prompter is showing, then presses its escape route.
void shootActiveBoxWhenShown(BoxLook& look, const QString& file) {
  QTimer::singleShot(0, [&look, file] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      shootActiveBoxWhenShown(look, file);
      return;
    }
    if (!QTest::qWaitForWindowExposed(box)) return;
    QCoreApplication::processEvents();
    look.seen = true;
    look.picture = box->grab().toImage();
    look.picture.save(QDir(QStringLiteral(MATTORA_BUILD_DIR)).filePath(file), "PNG");
    look.background = box->palette().color(QPalette::Window);
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
      look.text = label->palette().color(QPalette::WindowText);
      look.textArea = QRect(label->mapTo(box, QPoint(0, 0)), label->size());
    }
    if (auto* button = box->findChild<QPushButton*>()) look.buttonText = button->palette().color(QPalette::ButtonText);
    QTest::keyClick(box, Qt::Key_Escape);
  });
}

double luminance(const QColor& colour) {
  return 0.2126 * colour.redF() + 0.7152 * colour.greenF() + 0.0722 * colour.blueF();
}

// The lightest pixel of an area: the text's colour, when the background is dark.
QColor lightest(const QImage& picture, const QRect& area) {
  QColor best = picture.pixelColor(area.topLeft());
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = picture.pixelColor(x, y);
      if (luminance(c) > luminance(best)) best = c;
    }
  }
  return best;
}

void expectDarkAndReadable(const BoxLook& look) {
  ASSERT_TRUE(look.seen);
  ASSERT_FALSE(look.textArea.isEmpty());
  EXPECT_LT(luminance(look.background), 0.25) << look.background.name().toStdString();
  EXPECT_GT(luminance(look.text), 0.6) << look.text.name().toStdString();
  EXPECT_GT(luminance(look.buttonText), 0.6) << look.buttonText.name().toStdString();
  // What was painted, not only what the palette promises: the corner is the
  // background, the text's lightest stroke stands far above it.
  const qreal ratio = look.picture.devicePixelRatio();
  const QColor corner = look.picture.pixelColor(2, 2);
  const QRect area(look.textArea.topLeft() * ratio, look.textArea.size() * ratio);
  const QColor stroke = lightest(look.picture, area & look.picture.rect());
  EXPECT_LT(luminance(corner), 0.25) << corner.name().toStdString();
  EXPECT_GT(luminance(stroke) - luminance(corner), 0.45)
      << stroke.name().toStdString() << " on " << corner.name().toStdString();
}

class MessageBoxLook : public ::testing::Test {
protected:
  void SetUp() override {
    qApp->setStyleSheet(readTextFileCached(QStringLiteral(":/Files/MainWindow.css")));
    previous = setPrompter(nullptr);
  }
  void TearDown() override {
    setPrompter(std::move(previous));
    qApp->setStyleSheet(QString());
  }

  std::unique_ptr<Prompter> previous;
};

TEST_F(MessageBoxLook, AWarningReadsLightOnTheWindowsDarkGrey) {
  BoxLook look;
  shootActiveBoxWhenShown(look, QStringLiteral("messagebox-warning.png"));
  const QMessageBox::StandardButton answer =
      prompter().warning(nullptr, QStringLiteral("The file is not a project and cannot be opened."));
  EXPECT_EQ(answer, QMessageBox::Ok);
  expectDarkAndReadable(look);
}

TEST_F(MessageBoxLook, AQuestionReadsLightOnTheWindowsDarkGreyAndKeepsItsButtons) {
  BoxLook look;
  shootActiveBoxWhenShown(look, QStringLiteral("messagebox-question.png"));
  const QMessageBox::StandardButton answer =
      prompter().question(nullptr, QStringLiteral("Save the changes to the project before closing?"),
                          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
  EXPECT_EQ(answer, QMessageBox::Cancel);
  expectDarkAndReadable(look);
}

}  // namespace
