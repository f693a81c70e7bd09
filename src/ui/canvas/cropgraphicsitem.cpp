/*
 * Draws a crop preview over a photo: a dashed outline, tinted margins and a line along the side
 * being changed. showSide() moves one edge, makes the overlay opaque and starts the hold timer.
 * When that runs out, SlotBeginToFadeOut() starts the time line, whose frames lower m_opacity in
 * SlotFadeItem() until the item hides itself. The edges are kept as positions in the item, while
 * callers pass fractions of the width or height measured inwards from each side.
 */
#include "ui/canvas/cropgraphicsitem.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimeLine>
#include <QTimer>

#include "ui/base/theme.h"
#include "ui/canvas/graphicsitemtype.h"
#include "ui/canvas/screenpen.h"
#include "ui/model/canvastypes.h"

namespace mtr::ui::common {

namespace {

constexpr int kFadeFrames = 1000;
constexpr int kOutlineAlpha = 150;
constexpr int kMarginAlpha = 40;
// Above the layer items.
constexpr double kCropZ = 116;

QPen overlayPen(const QColor& color) {
  QPen pen(color, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
  // A cosmetic pen keeps its width on screen however far the view is zoomed.
  pen.setCosmetic(true);
  return pen;
}

}  // namespace

// The crop starts as the whole rectangle, so no margin is tinted at first. The time line and the
// timer are children of this object and are deleted with it.
CropGraphicsItem::CropGraphicsItem(const QRectF& rect, QGraphicsItem* parent)
    : QObject(),
      QGraphicsRectItem(rect, parent),
      m_cropLeft(rect.left()),
      m_cropTop(rect.top()),
      m_cropRight(rect.right()),
      m_cropBottom(rect.bottom()),
      m_outlinePen(overlayPen(Theme::lightGreen(kOutlineAlpha))),
      m_edgePen(overlayPen(Theme::lightGrey())),
      m_fadeTimeLine(new QTimeLine(kFadeMs, this)),
      m_holdTimer(new QTimer(this)) {
  // Dash lengths count in pen widths: 5 drawn, 8 left out.
  m_outlinePen.setDashPattern({5, 8, 5, 8});
  m_fadeTimeLine->setFrameRange(0, kFadeFrames);
  setZValue(kCropZ);
  setCacheMode(NoCache);
  setEnabled(false);
  // Accepting no button makes the scene pass over this item for mouse presses, so they reach the
  // items beneath.
  setAcceptedMouseButtons(Qt::NoButton);
  connect(m_fadeTimeLine, &QTimeLine::frameChanged, this, &CropGraphicsItem::SlotFadeItem);
  connect(m_holdTimer, &QTimer::timeout, this, &CropGraphicsItem::SlotBeginToFadeOut);
}

CropGraphicsItem::~CropGraphicsItem() = default;

// Takes all four margins at once without showing the item or restarting the hold. For a width of
// 800, `right` = 0.25 puts the right edge at 800 - 200 = 600. Positions count from 0, which
// presumes a rectangle starting at the origin.
void CropGraphicsItem::setCropRect(double left, double right, double top, double bottom) {
  const double w = rect().width();
  const double h = rect().height();
  m_cropLeft = w * left;
  m_cropRight = w - w * right;
  m_cropTop = h * top;
  m_cropBottom = h - h * bottom;
  m_activeSide = CropSideNone;
  update();
}

void CropGraphicsItem::showLeft(double value) { showSide(CropSideLeft, value); }
void CropGraphicsItem::showRight(double value) { showSide(CropSideRight, value); }
void CropGraphicsItem::showTop(double value) { showSide(CropSideTop, value); }
void CropGraphicsItem::showBottom(double value) { showSide(CropSideBottom, value); }

void CropGraphicsItem::showSide(int side, double value) {
  const double w = rect().width();
  const double h = rect().height();
  switch (side) {
  case CropSideLeft: m_cropLeft = w * value; break;
  case CropSideRight: m_cropRight = w - w * value; break;
  case CropSideTop: m_cropTop = h * value; break;
  case CropSideBottom: m_cropBottom = h - h * value; break;
  default: return;
  }
  m_activeSide = side;
  setVisible(true);
  // A fade under way has to halt here, or its next frame would dim the overlay again during the
  // hold.
  if (m_fadeTimeLine->state() == QTimeLine::Running) m_fadeTimeLine->setPaused(true);
  m_opacity = 1.0;
  // Every further move of a slider starts the hold again.
  m_holdTimer->start(kHoldMs);
  update();
}

QRectF CropGraphicsItem::cropRect() const {
  return QRectF(m_cropLeft, m_cropTop, m_cropRight - m_cropLeft, m_cropBottom - m_cropTop);
}

void CropGraphicsItem::SlotBeginToFadeOut() {
  // The timer repeats by default; left running, it would start the fade afresh after every hold
  // period.
  m_holdTimer->stop();
  m_opacity = 1.0;
  // start() is ignored on a running time line, so it is stopped first. Frame 0 takes nothing off
  // the opacity, so the rewind does not dim the overlay.
  m_fadeTimeLine->stop();
  m_fadeTimeLine->setStartFrame(0);
  m_fadeTimeLine->setCurrentTime(0);
  m_fadeTimeLine->start();
}

void CropGraphicsItem::SlotFadeItem(int frame) {
  // The step is the frame number itself, so the fade speeds up as the time
  // line runs and the overlay is gone well before it ends.
  m_opacity -= double(frame) / kFadeFrames;
  update();
  if (m_opacity <= 0.0) {
    m_opacity = 0.0;
    // Pausing ends the frame signals, which would otherwise go on lowering the opacity of a hidden
    // item.
    if (m_fadeTimeLine->state() == QTimeLine::Running) m_fadeTimeLine->setPaused(true);
    setVisible(false);
  }
}

QRectF CropGraphicsItem::boundingRect() const { return rect().adjusted(-0.5, -0.5, 0.5, 0.5); }

void CropGraphicsItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  painter->setRenderHint(QPainter::Antialiasing, true);
  // The painter's opacity multiplies the alpha of each pen and brush, so all parts fade together.
  painter->setOpacity(m_opacity);
  setScreenPen(painter, m_outlinePen);
  painter->setBrush(Qt::NoBrush);
  painter->drawRect(rect());

  // Odd-even fill of the photo and the kept rectangle tints only the margins.
  QPainterPath margins;
  margins.addRect(rect());
  margins.addRect(cropRect());
  // Without this the outline pen would also trace the kept rectangle.
  painter->setPen(Qt::NoPen);
  painter->setBrush(Theme::cyan(kMarginAlpha));
  painter->drawPath(margins);

  const double w = rect().width();
  const double h = rect().height();
  setScreenPen(painter, m_edgePen);
  painter->setBrush(Qt::NoBrush);
  switch (m_activeSide) {
  case CropSideLeft: painter->drawLine(QPointF(m_cropLeft, 0), QPointF(m_cropLeft, h)); break;
  case CropSideRight: painter->drawLine(QPointF(m_cropRight, 0), QPointF(m_cropRight, h)); break;
  case CropSideTop: painter->drawLine(QPointF(0, m_cropTop), QPointF(w, m_cropTop)); break;
  case CropSideBottom: painter->drawLine(QPointF(0, m_cropBottom), QPointF(w, m_cropBottom)); break;
  default: break;
  }
}

int CropGraphicsItem::type() const { return CropItemType; }

}  // namespace mtr::ui::common
