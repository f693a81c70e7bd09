/*
 * Puts text on the canvas as one item that draws the letters and another that draws a dashed frame
 * with its handles. Both rest on a shared base that caches the box measured from text, font and
 * alignment, and uses it for bounds and hit tests. The base's setters therefore announce the
 * geometry change, store the value, measure again and repaint, in that order. The drawing item
 * passes the same box to the text renderer, so letters and bounds agree.
 */
#include "ui/canvas/textgraphicsitems.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "app/render/textlayout.h"
#include "ui/base/theme.h"
#include "ui/canvas/canvasview.h"
#include "ui/canvas/graphicsitemtype.h"
#include "ui/canvas/screenpen.h"

namespace mtr::ui::common {

namespace {

// The scale handle is a child of the frame, so its value ranks it only among the frame's children.
constexpr double kFrameZ = 104;
constexpr double kScaleHandleZ = 105;
constexpr double kRotateHandleZ = 106;

}  // namespace

TextBoxGraphicsItem::TextBoxGraphicsItem(const QUuid& textId, const QString& text, const QFont& font,
                                         Qt::Alignment alignment)
    : m_textId(textId), m_alignment(alignment) {
  QGraphicsSimpleTextItem::setText(text);
  QGraphicsSimpleTextItem::setFont(font);
  // Has to come last, as the box depends on the text, font and alignment set above.
  measure();
}

// Changes what boundingRect() returns, so once the item is in a scene prepareGeometryChange() has
// to be called first.
void TextBoxGraphicsItem::measure() { m_box = app::textBox(font(), text(), m_alignment); }

void TextBoxGraphicsItem::setTextAlignment(Qt::Alignment alignment) {
  prepareGeometryChange();
  m_alignment = alignment;
  measure();
  update();
}

void TextBoxGraphicsItem::setEncodedText(const QByteArray& encodedText) {
  // Base64 is undone first and the bytes are then read as UTF-8: "SGk=" becomes "Hi".
  setPlainText(QString::fromUtf8(QByteArray::fromBase64(encodedText)));
}

// Use this and not the inherited setText, which would leave the cached box at the old text's size.
void TextBoxGraphicsItem::setPlainText(const QString& text) {
  prepareGeometryChange();
  QGraphicsSimpleTextItem::setText(text);
  measure();
  update();
}

void TextBoxGraphicsItem::setItemFont(const QFont& font) {
  prepareGeometryChange();
  QGraphicsSimpleTextItem::setFont(font);
  measure();
  update();
}

QRectF TextBoxGraphicsItem::boundingRect() const { return m_box; }

// The whole box counts as a hit, gaps between letters included.
QPainterPath TextBoxGraphicsItem::shape() const {
  QPainterPath path;
  path.addRect(m_box);
  return path;
}

TextLayerGraphicsItem::TextLayerGraphicsItem(const QUuid& textId, const QString& text, const QFont& font,
                                             int stackIndex)
    : TextBoxGraphicsItem(textId, text, font, Qt::AlignLeft) {
  setFlag(ItemIsSelectable, false);
  setStackIndex(stackIndex);
  setPos(0, 0);
}

// Indexes up to 101 stay below the frames: 101 gives 103, and the frames are at 104.
void TextLayerGraphicsItem::setStackIndex(int index) {
  m_stackIndex = index;
  // Above the canvas outline, below the frames and handles.
  setZValue(index + 2);
}

void TextLayerGraphicsItem::setTextColor(const QColor& color) {
  m_color = color;
  update();
}

void TextLayerGraphicsItem::setTextOpacity(double opacity) {
  m_opacity = opacity;
  update();
}

void TextLayerGraphicsItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget* widget) {
  // The view's controls are see-through: a text reaching under them would
  // show through and read as part of them. What lies outside the canvas is
  // dimmed with the photos there by the canvas outline above the texts.
  const auto* view = widget ? qobject_cast<const CanvasView*>(widget->parentWidget()) : nullptr;
  // The area is moved from the view's coordinates to the viewport's: with the viewport at (1, 1),
  // a control at (11, 21) is at (10, 20) here.
  const QRegion controls = view ? view->controlsArea().translated(-widget->pos()) : QRegion();
  if (controls.isEmpty()) {
    app::drawTextBox(*painter, text(), font(), textAlignment(), textBox(), m_color, m_opacity);
    return;
  }
  // The view does not keep the painter's state between items.
  painter->save();
  // The clip region is in widget pixels, so it is set with the world transform reset; otherwise
  // the text's own position and scale would be applied to it. IntersectClip keeps any clip already
  // set.
  const QTransform world = painter->worldTransform();
  painter->setWorldTransform(QTransform());
  painter->setClipRegion(QRegion(widget->rect()).subtracted(controls), Qt::IntersectClip);
  painter->setWorldTransform(world);
  app::drawTextBox(*painter, text(), font(), textAlignment(), textBox(), m_color, m_opacity);
  painter->restore();
}

int TextLayerGraphicsItem::type() const { return TextLayerItemType; }

TextQuadGraphicsItem::TextQuadGraphicsItem(const QUuid& textId, const QString& text, const QFont& font,
                                           Qt::Alignment alignment)
    : TextBoxGraphicsItem(textId, text, font, alignment),
      m_pen(Theme::lime(), 1, Qt::CustomDashLine, Qt::SquareCap, Qt::BevelJoin) {
  m_pen.setCosmetic(true);
  m_pen.setDashPattern({5, 8});
  setZValue(kFrameZ);
  // Presses pass through the frame to whatever lies beneath; the setting does not extend to its
  // child handle.
  setAcceptedMouseButtons(Qt::NoButton);
  setPos(0, 0);
  m_scaleHandle = new TextScaleGraphicsItem(this);
}

TextQuadGraphicsItem::~TextQuadGraphicsItem() = default;

// Turns only the scale handle, about its own origin; the frame's transform is left alone.
void TextQuadGraphicsItem::setHandleRotation(double degrees) {
  m_handleRotation = degrees;
  QTransform turn;
  turn.rotate(degrees);
  m_scaleHandle->setTransform(turn);
  update();
}

void TextQuadGraphicsItem::setScaleHandleSelected(bool selected) { m_scaleHandle->setSelected(selected); }

QRectF TextQuadGraphicsItem::boundingRect() const {
  // The outline's screen pixel straddles the box edge; keep it inside what
  // the scene repaints at any zoom.
  const double zoom = std::max(0.01, std::abs(sceneTransform().m22()) + std::abs(sceneTransform().m21()));
  // At a scale of 0.5 this is 2 units, one scene pixel. Adding both matrix entries keeps zoom
  // above zero at a quarter turn, where m22 is 0, and the floor of 0.01 limits the margin to 100
  // units.
  const double half = 1.0 / zoom;
  return textBox().adjusted(-half, -half, half, half);
}

void TextQuadGraphicsItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  // An empty text shows no frame, though its handle is a separate item and is not affected here.
  if (text().isEmpty()) return;
  painter->setRenderHint(QPainter::Antialiasing, true);
  painter->setRenderHint(QPainter::TextAntialiasing, true);
  painter->setBrush(Qt::NoBrush);
  painter->setOpacity(1.0);
  setScreenPen(painter, m_pen);
  painter->drawRect(textBox());
}

int TextQuadGraphicsItem::type() const { return TextQuadItemType; }

TextScaleGraphicsItem::TextScaleGraphicsItem(QGraphicsItem* parent) : LayerScaleGraphicsItem(QPointF(0, 0), parent) {
  setZValue(kScaleHandleZ);
}

// A type of its own tells this handle apart from the layer handle it derives from.
int TextScaleGraphicsItem::type() const { return TextScaleItemType; }

TextRotateGraphicsItem::TextRotateGraphicsItem() : LayerRotateGraphicsItem(QPointF(0, 0)) { setZValue(kRotateHandleZ); }

int TextRotateGraphicsItem::type() const { return TextRotateItemType; }

}  // namespace mtr::ui::common
