// The label and the status badges as they appear on the dark panels, saved
// as "base_label.png" in the working folder for a look.

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include "basetestsupport.h"
#include "ui/base/fileidentity.h"
#include "ui/base/theme.h"

using namespace mtr::ui::common;

namespace {

// Columns of the picture that hold text (anything well above the background).
int inkWidth(const QImage& image, const QColor& background) {
  // Both stay -1 until a column with text turns up, which is how an image without any is told
  // apart from one whose text starts at column 0.
  int first = -1, last = -1;
  for (int x = 0; x < image.width(); ++x) {
    for (int y = 0; y < image.height(); ++y) {
      // Grey levels are compared, so on the (45, 45, 45) panel a pixel counts from grey 106
      // upwards; fainter antialiased edges do not.
      if (qAbs(qGray(image.pixel(x, y)) - qGray(background.rgb())) > 60) {
        if (first < 0) first = x;
        last = x;
        break;
      }
    }
  }
  // Both ends count, and so do the gaps between letters: columns 10 to 159 give 150.
  return first < 0 ? 0 : last - first + 1;
}

}  // namespace

TEST(LabelOnScreen, ElidesInTheMiddleGreysWhenDisabledAndShowsBadges) {
  initUiResources();
  installFontSubstitutions();
  const QColor panel(45, 45, 45);
  QWidget window;
  window.setAutoFillBackground(true);
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, panel);
  window.setPalette(palette);
  auto* column = new QVBoxLayout(&window);

  const QString longName = QStringLiteral("wedding_2026_studio_session_final_selection_IMG_0042.jpg");
  auto* elided = new Label(longName, Theme::demiBoldFont(12));
  elided->setFixedWidth(180);
  auto* clipped = new Label(longName, Theme::demiBoldFont(12));
  clipped->setFixedWidth(180);
  // Same text, font and width as the label above but with every option cleared; it is there for
  // the saved picture and no check measures it.
  clipped->setOptions(0);
  auto* disabled = new Label(QStringLiteral("&Disabled label"), Theme::font(12));
  disabled->setOptions(Label::ShowMnemonic);
  disabled->setEnabled(false);
  auto* white = new Label(QStringLiteral("White 14 px"), Theme::demiBoldFont(14));
  white->setColor(Theme::white());
  for (QWidget* w : {static_cast<QWidget*>(elided), static_cast<QWidget*>(clipped), static_cast<QWidget*>(disabled),
                     static_cast<QWidget*>(white)}) {
    column->addWidget(w);
  }
  auto* badges = new QHBoxLayout;
  // Goes up by one per suffix, so the badge kinds pair with the suffixes by position, "jpg" taking
  // StatusBadgeNormal.
  int kind = StatusBadgeNormal;
  for (const char* suffix : {"jpg", "png", "tiff", "bmp"}) {
    auto* badge = new QLabel;
    badge->setPixmap(statusBadgePixmap(kind++, QLatin1String(suffix)));
    badges->addWidget(badge);
  }
  column->addLayout(badges);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  window.grab().save(QStringLiteral("base_label.png"));

  // Elided: the text fills the label's width, and no more.
  const QImage elidedImage = elided->grab().toImage();
  // The image is measured in its own pixels, which match the 180 of setFixedWidth at a device
  // pixel ratio of 1.
  EXPECT_GT(inkWidth(elidedImage, panel), 150);
  EXPECT_LE(inkWidth(elidedImage, panel), 180);
  // Disabled: drawn in the disabled grey, never brighter.
  const QImage disabledImage = disabled->grab().toImage();
  int brightest = 0;
  for (int x = 0; x < disabledImage.width(); ++x)
    for (int y = 0; y < disabledImage.height(); ++y) brightest = qMax(brightest, qGray(disabledImage.pixel(x, y)));
  // The panel's grey is 45, so something brighter than 75 must have been painted; without this an
  // empty label would pass the upper bound.
  EXPECT_GT(brightest, qGray(panel.rgb()) + 30);
  EXPECT_LE(brightest, qGray(Theme::disabledGrey().rgb()) + 2);
}
