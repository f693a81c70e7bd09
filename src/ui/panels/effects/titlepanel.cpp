/*
 * Draws a fixed-height heading strip, with the title in a label and the background and outline
 * painted beneath it.
 */
#include "ui/panels/effects/titlepanel.h"

#include <QHBoxLayout>
#include <QPainter>

#include "ui/base/theme.h"

namespace mtr::ui::common {

namespace {
constexpr int kHeight = 24;
constexpr int kFontPixels = 13;
}  // namespace

TitlePanel::TitlePanel(const QString& title, int borders, QWidget* parent)
    : QWidget(parent), m_borders(borders), m_title(title) {
  setFixedHeight(kHeight);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(3, 0, 0, 0);
  layout->setSpacing(0);
  layout->addSpacing(10);
  auto* label = new Label(title, Theme::demiBoldFont(kFontPixels), this);
  label->setColor(QColor(255, 255, 255, 128));
  layout->addWidget(label);
  // Takes up the spare width, so the label stays at the left.
  layout->addStretch();
}

QString TitlePanel::text() const { return m_title; }

void TitlePanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // A clear bit pushes that edge one pixel outside the widget.
  const QRect r = rect().adjusted((m_borders & 1) ? 0 : -1, (m_borders & 4) ? 0 : -1, (m_borders & 2) ? -1 : 0,
                                  (m_borders & 8) ? -1 : 0);
  // The fill covers the whole widget, so it has to come before the outline.
  painter.fillRect(rect(), QColor(38, 38, 38));
  painter.setPen(QColor(77, 77, 77));
  // A one-pixel pen draws the right and bottom edges at x + width and y + height, which is why
  // those two need -1 to stay inside.
  painter.drawRect(r);
}

}  // namespace mtr::ui::common
