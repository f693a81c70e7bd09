/*
 * Paints one rectangle at an adjustable opacity and animates that opacity. On a FadeOverlay, the
 * animation writes the Opacity property by name, which calls setOpacity(), and the update() there
 * asks for the next paintEvent(). The overlay lets the mouse through to the widgets below it.
 */
#include "ui/widgets/fadeoverlay.h"

#include <QPainter>
#include <QPropertyAnimation>

namespace mtr::ui::common {

FadeOverlay::FadeOverlay(QWidget* parent) : QWidget(parent), m_brush(Qt::NoBrush) {
  setPalette(QPalette(Qt::transparent));
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FadeOverlay::setOpacity(qreal opacity) {
  m_opacity = opacity;
  update();
}

// The QRect only carries four distances, so build it from two corner points: QRect(QPoint(4, 5),
// QPoint(6, 7)) gives left 4, top 5, right 6 and bottom 7.
void FadeOverlay::setRect(const QRect& insets) {
  m_left = insets.left();
  m_top = insets.top();
  m_right = insets.right();
  m_bottom = insets.bottom();
}

void FadeOverlay::setBrush(const QBrush& brush) { m_brush = brush; }

void FadeOverlay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(Qt::NoPen);
  painter.setBrush(m_brush);
  painter.setOpacity(m_opacity);
  painter.drawRect(rect().adjusted(m_left, m_top, -m_right, -m_bottom));
}

void startFadeAnimation(QObject* target, bool fadeOut) {
  if (!target) return;
  auto* animation = new QPropertyAnimation(target, "Opacity");
  animation->setDuration(300);
  // The change starts slowly: halfway, at 150 ms, the progress is 0.5 cubed, 0.125, so a fade-out
  // still stands at 0.875.
  animation->setEasingCurve(QEasingCurve::InCubic);
  animation->setStartValue(fadeOut ? 1.0 : 0.0);
  animation->setEndValue(fadeOut ? 0.0 : 1.0);
  // The signal is looked up by name at run time, so the target's class must declare it with
  // exactly this signature.
  QObject::connect(animation, SIGNAL(finished()), target, SIGNAL(SignalFadeComplete()));
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace mtr::ui::common
