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
  m_picture = QPixmap(QStringLiteral(":/Images/SplashScreen_RIDed.png"));
  setFixedSize(m_picture.size());
  // Centred on the primary screen, which need not start at (0, 0).
  const QRect screen = common::primaryScreenGeometry();
  move(screen.x() + screen.width() / 2 - width() / 2, screen.y() + screen.height() / 2 - height() / 2);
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
