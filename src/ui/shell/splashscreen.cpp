/*
 * Paints a fixed-size start-up picture itself, with the application's version over it, and centres
 * the window once its size is known.
 */
#include "ui/shell/splashscreen.h"

#include <QCoreApplication>
#include <QPainter>

#include "ui/base/theme.h"

namespace mtr::ui {

namespace {

const QColor kVersionColor(180, 180, 180);
constexpr int kVersionPixelSize = 10;

}  // namespace

SplashScreen::SplashScreen() : QSplashScreen(QPixmap()) {
  m_picture = pictureFromFile(QStringLiteral(":/Images/SplashScreen_RIDed.png"));
  setFixedSize(m_picture.deviceIndependentSize().toSize());
  // Needs the fixed size set just above: a 600 x 400 picture on a 1920 x 1080 screen at (0, 0)
  // lands at (660, 340).
  move(centredIn(common::primaryScreenGeometry(), size()));
}

SplashScreen::~SplashScreen() = default;

void SplashScreen::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setPen(kVersionColor);
  painter.drawPixmap(rect(), m_picture);
  painter.setFont(common::Theme::demiBoldFont(kVersionPixelSize));
  painter.drawText(versionOrigin(size()), QCoreApplication::applicationVersion());
}

}  // namespace mtr::ui
