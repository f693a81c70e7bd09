/*
 * Keeps a row's state in flags that the setters and event() change, each change asking for a
 * repaint, and builds the picture from them in paintEvent(). The fills are layered, so their order
 * there decides what stays visible.
 */
#include "ui/media/abstractmediawidget.h"

#include <QHoverEvent>
#include <QPainter>

namespace mtr::ui::common {

namespace {

constexpr int kIconRowHeight = 67;

// The row less one pixel at the left, top and right: the tree's dark gap
// between the rows stays visible.
QRect innerRect(const QWidget* row) { return row->rect().adjusted(1, 1, -1, 0); }

}  // namespace

AbstractMediaWidget::AbstractMediaWidget(QWidget* parent) : QWidget(parent) {
  // Makes Qt send the hover events that event() depends on; without it the tint would never
  // appear.
  setAttribute(Qt::WA_Hover);
  setAutoFillBackground(true);
  setFixedHeight(kIconRowHeight);
}

AbstractMediaWidget::~AbstractMediaWidget() = default;

void AbstractMediaWidget::setViewType(app::TreeViewType) {}

void AbstractMediaWidget::setSelected(bool selected) {
  if (selected == m_selected) return;
  m_selected = selected;
  update();
}

void AbstractMediaWidget::setCurrent(bool current) {
  m_current = current;
  update();
}

void AbstractMediaWidget::dispose() {
  m_paintingOn = false;
  update();
  deleteLater();
}

bool AbstractMediaWidget::event(QEvent* event) {
  switch (event->type()) {
  case QEvent::Leave:
  case QEvent::HoverLeave:
    m_hovered = false;
    m_hoverTracking = false;
    update();
    break;
  case QEvent::HoverEnter: m_hoverTracking = true; break;
  case QEvent::HoverMove:
    if (m_hoverTracking) {
      // The leftmost pixel column does not count as inside, matching the gap that innerRect()
      // leaves there.
      const bool inside =
          rect().adjusted(1, 0, 0, 0).contains(static_cast<QHoverEvent*>(event)->position().toPoint());
      if (inside != m_hovered) {
        m_hovered = inside;
        update();
      }
    }
    break;
  default: break;
  }
  return QWidget::event(event);
}

void AbstractMediaWidget::paintEvent(QPaintEvent*) {
  if (!m_paintingOn) return;
  QPainter painter(this);
  painter.setPen(Qt::NoPen);
  painter.fillRect(rect(), QColor(26, 26, 26));
  const QRect inner = innerRect(this);
  if (m_current) painter.fillRect(inner, QColor(64, 128, 255));
  if (m_selected) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(Qt::white);
    // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so both are
    // reduced to keep it inside.
    painter.drawRect(inner.adjusted(0, 0, -1, -1));
  }
  // Drawn last and mostly transparent, so the blue and the outline show through.
  if (m_hovered) painter.fillRect(inner, QColor(255, 255, 255, 32));
}

}  // namespace mtr::ui::common
