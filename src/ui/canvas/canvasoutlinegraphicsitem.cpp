/*
 * Paints a translucent shade with a hole where the canvas is, then the canvas border and, for some
 * cards, a dashed back panel. The canvas rectangle is worked out from the project at each paint,
 * so a zoom or pan needs a repaint but no update here; CanvasScene gets the same rectangle through
 * the static canvasRect. The scene passes its own rectangle to setSceneArea, and coveredArea feeds
 * both the bounds and the shade, which keeps the two in step.
 */
#include "ui/canvas/canvasoutlinegraphicsitem.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "app/project/canvas.h"
#include "app/project/project.h"
#include "ui/base/theme.h"
#include "ui/canvas/graphicsitemtype.h"
#include "ui/canvas/screenpen.h"
#include "ui/model/mtrdocument.h"

namespace mtr::ui::common {

namespace {

constexpr qreal kOutlineZ = 102;  // above the text items, below every handle

// Scene coordinates are view pixels starting at (0, 0), so the area to cover
// is the screen's size, not its place on the desktop.
QRectF screenArea() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? QRectF(QPointF(0, 0), QSizeF(screen->geometry().size())) : QRectF(0, 0, 1920, 1080);
}

}  // namespace

CanvasOutlineGraphicsItem::CanvasOutlineGraphicsItem(std::shared_ptr<MtrDocument> document)
    : m_document(std::move(document)) {
  setZValue(kOutlineZ);
}

CanvasOutlineGraphicsItem::~CanvasOutlineGraphicsItem() = default;

int CanvasOutlineGraphicsItem::type() const { return CanvasOutlineItemType; }

QRectF CanvasOutlineGraphicsItem::boundingRect() const { return coveredArea(); }

// Until setSceneArea is called m_sceneArea is null, and united then returns the screen area alone.
QRectF CanvasOutlineGraphicsItem::coveredArea() const { return screenArea().united(m_sceneArea); }

void CanvasOutlineGraphicsItem::setSceneArea(const QRectF& area) {
  // Must come before the assignment, because boundingRect depends on m_sceneArea and the scene has
  // to learn of the change while the old bounds still hold.
  prepareGeometryChange();
  m_sceneArea = area;
}

QRectF CanvasOutlineGraphicsItem::canvasRect(const MtrDocument* document) {
  const auto project = document ? document->project() : nullptr;
  if (!project) return QRectF();
  const app::Canvas& canvas = project->canvas();
  const int w = canvas.width();
  const int h = canvas.height();
  // The canvas is centred on its own origin before mapping; dividing by 2.0 keeps the half pixel
  // of odd sizes, so a width of 5 starts at -2.5.
  return canvas.transformFor(0).mapRect(QRectF(-w / 2.0, -h / 2.0, w, h));
}

void CanvasOutlineGraphicsItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  const auto project = m_document ? m_document->project() : nullptr;
  if (!project) return;
  const QRectF r = canvasRect(m_document.get());
  painter->setRenderHint(QPainter::Antialiasing, false);
  painter->setOpacity(1.0);

  QPainterPath around;
  // A point inside both rectangles is enclosed twice and stays unfilled, which leaves the canvas
  // clear.
  around.setFillRule(Qt::OddEvenFill);
  around.addRect(coveredArea());
  around.addRect(r);
  painter->setPen(Qt::NoPen);
  painter->setBrush(QColor(0, 0, 0, 220));
  painter->drawPath(around);

  QPen pen(QColor(77, 77, 77, 255), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
  pen.setCosmetic(true);
  setScreenPen(painter, pen);
  painter->setBrush(Qt::NoBrush);
  painter->drawRect(r);

  const app::Canvas& canvas = project->canvas();
  const int dimension = canvas.canvasDimensionType();
  if (canvas.printAsCard() && (dimension == 0 || dimension == 3)) {
    // Orientation 1 puts the back to the left, others above: with r at x 100 and 400 wide, it
    // spans -300 to 100.
    const QRectF back = canvas.orientation() == 1 ? r.translated(-r.width(), 0) : r.translated(0, -r.height());
    QPen dashed(QColor(77, 77, 77, 200), 1, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin);
    dashed.setCosmetic(true);
    setScreenPen(painter, dashed);
    painter->drawRect(back);
    painter->setFont(Theme::demiBoldFont(12));
    painter->setPen(QPen(QColor(77, 77, 77, 255), 1, Qt::SolidLine));
    painter->drawText(back, Qt::AlignHCenter | Qt::AlignVCenter, tr("Back of card"));
  }
}

}  // namespace mtr::ui::common
