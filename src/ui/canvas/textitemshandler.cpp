/*
 * Mirrors the texts of the shown foreground as scene items keyed by text id, and turns drags on
 * the selected text's frame and handles into edits of that text. A press records the pointer and
 * the text's position, size and angle; later moves compute the new value from that record, write
 * it to the text and post a notification. The drag itself never sets an item's transform:
 * updateTextItem() does, reading the text back from the model. At most one frame and rotate handle
 * exist at a time, and releasing them also ends any drag in progress.
 */
#include "ui/canvas/textitemshandler.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMouseEvent>

#include <algorithm>

#include "app/items/textitem.h"
#include "app/items/textlist.h"
#include "app/project/canvas.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayersettings.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/textlayout.h"
#include "ui/canvas/canvasview.h"
#include "ui/canvas/framedrag.h"
#include "ui/canvas/graphicsitemdeleter.h"
#include "ui/canvas/graphicsitemtype.h"
#include "ui/canvas/textgraphicsitems.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/notificationvocabulary.h"

namespace mtr::ui::common {

namespace {

constexpr int kTextToolset = 9;
// A right press on the scale handle resets the text to this size. The two limits below bound the
// size reached by dragging, in sizeAt(); resizeText() itself only rejects sizes of zero or less.
constexpr int kDefaultFontSize = 72;
constexpr int kMinimumFontSize = 1;
constexpr int kMaximumFontSize = 2000;
// Texts are released at once, not later like the other canvas items: a text
// announced again straight after its removal must not find the old item.
template <class T>
void releaseNow(T*& item) {
  if (!item) return;
  if (item->scene()) item->scene()->removeItem(item);
  GraphicsItemDeleter<T> deleter(item);
}

}  // namespace

TextItemsHandler::TextItemsHandler(const std::weak_ptr<MattoraModel>& model, QGraphicsView* view)
    : CanvasItemHandler(model, view) {}

// The scene owns the items; they are not touched here.
TextItemsHandler::~TextItemsHandler() = default;

// Gives a null id while the current photo is the one in m_leaving, so that settings and texts are
// looked up as if no photo were current. When a different photo is leaving, the current id passes
// through unchanged.
QUuid TextItemsHandler::shownForegroundId() const {
  const auto project = model() ? model()->project() : nullptr;
  if (!project) return QUuid();
  const QUuid current = project->layerManager()->currentForegroundId();
  return current == m_leaving ? QUuid() : current;
}

app::ForegroundImageLayerSettingsPtr TextItemsHandler::shownSettings() const {
  const auto project = model() ? model()->project() : nullptr;
  return project ? project->layerManager()->foregroundSettings(shownForegroundId()) : nullptr;
}

// A result of 0 from textItem() means found; any other is treated as missing. No project, no
// settings and a null id give null too, so callers can pass selectedTextId() without first
// checking that something is selected.
std::shared_ptr<app::TextItem> TextItemsHandler::findText(const QUuid& id) const {
  const auto settings = shownSettings();
  if (!settings || id.isNull()) return nullptr;
  app::TextItemPtr text;
  if (settings->textList().textItem(id, text) != 0) return nullptr;
  return text;
}

QUuid TextItemsHandler::selectedTextId() const {
  const auto settings = shownSettings();
  return settings ? settings->textList().currentSelectedTextIndex() : QUuid();
}

TextLayerGraphicsItem* TextItemsHandler::textItem(const QUuid& id) const { return m_items.value(id, nullptr); }

// Adding an id that already has an item does nothing, so changed texts go through the setters or a
// full rebuild. The text must already be in the list, because everything shown is read from there.
void TextItemsHandler::addTextItem(const QUuid& id) {
  if (m_items.contains(id) || !view() || !view()->scene()) return;
  const auto text = findText(id);
  if (!text) return;
  const auto project = model()->project();
  const auto layers = project->layerManager();
  const bool showFrame = project->currentToolset() == kTextToolset && id == selectedTextId();
  const QUuid foregroundId = shownForegroundId();
  const auto foreground = foregroundId.isNull() ? nullptr : layers->foregroundLayer(foregroundId);

  // The stack index is provisional: the count before insertion, so a third item gets 2.
  // restackTextItems() below replaces it with the list position, but only while the text toolset
  // is active.
  auto* item = new TextLayerGraphicsItem(id, app::textItemString(*text, foreground.get()), app::textItemFont(*text),
                                         int(m_items.size()));
  view()->scene()->addItem(item);
  m_items.insert(id, item);
  restackTextItems();
  item->setEnabled(text->isEnabled());
  item->setVisible(text->isEnabled() && m_textsShown);
  // Runs before setAlignment(), which also aligns the frame made here. The frame copies its
  // alignment from the item, and the item has not received the text's own alignment yet.
  selectTextItem(id, showFrame);
  setAlignment(id, app::textItemAlignment(text->alignment()));
  setColor(id, text->color());
  setOpacity(id, text->opacity());
  updateAllTextItems();
}

void TextItemsHandler::releaseFrame() {
  releaseNow(m_frame);
  releaseNow(m_rotateHandle);
  // A drag whose frame is gone has nothing left to write to.
  m_moving = m_scaling = m_rotating = false;
}

// take() drops the map entry before the item is released, so lookups by id cannot return a
// released item. The frame goes too only when this item was the current one.
void TextItemsHandler::removeTextItem(const QUuid& id) {
  TextLayerGraphicsItem* item = m_items.take(id);
  if (!item) return;
  if (item->isCurrent()) releaseFrame();
  releaseNow(item);
}

void TextItemsHandler::removeAllTextItems() {
  // releaseNow() works on the loop's copy of each pointer, so the map keeps the old values until
  // clear() empties it. Nothing may look up an item between the two.
  for (TextLayerGraphicsItem* item : std::as_const(m_items)) releaseNow(item);
  m_items.clear();
  releaseFrame();
}

// The old items must go first, since addTextItem() skips ids that are still in the map. m_leaving
// is set only for the duration of the rebuild; leaving it set would hide the current photo from
// every later lookup.
void TextItemsHandler::rebuildTextItems(const QUuid& leaving) {
  removeAllTextItems();
  m_leaving = leaving;
  if (const auto settings = shownSettings()) {
    for (const auto& text : settings->textList())
      if (text) addTextItem(text->id());
  }
  m_leaving = QUuid();
}

// The old frame is released before the search, so an unknown id or a false showFrame leaves no
// frame and stops any drag. All other items lose their current mark.
void TextItemsHandler::selectTextItem(const QUuid& id, bool showFrame) {
  releaseFrame();
  for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
    TextLayerGraphicsItem* item = it.value();
    if (it.key() != id) {
      if (item->isCurrent()) item->setCurrent(false);
      continue;
    }
    item->setCurrent(showFrame);
    if (!showFrame || !view() || !view()->scene()) continue;
    m_frame = new TextQuadGraphicsItem(id, item->text(), item->font(), item->textAlignment());
    view()->scene()->addItem(m_frame);
    m_rotateHandle = new TextRotateGraphicsItem();
    view()->scene()->addItem(m_rotateHandle);
    // Places the new frame and handle. It has to follow setCurrent() and both creations, because
    // updateTextItem() moves the frame only for an item marked current.
    updateTextItem(id);
  }
  if (view()) view()->viewport()->update();
}

void TextItemsHandler::setTextItemsVisible(bool visible) {
  m_textsShown = visible;
  // A disabled text stays hidden: the output does not draw it either.
  for (TextLayerGraphicsItem* item : std::as_const(m_items)) item->setVisible(visible && item->isEnabled());
}

void TextItemsHandler::setTextItemEnabled(const QUuid& id, bool enabled) {
  TextLayerGraphicsItem* item = textItem(id);
  if (!item) return;
  item->setEnabled(enabled);
  item->setVisible(enabled && m_textsShown);
}

// The frame measures its own copy of the text, so text, font and alignment changes go to both
// items to keep their boxes equal. Colour and opacity do not affect the box and go to the text
// item alone.
void TextItemsHandler::setText(const QUuid& id, const QByteArray& encodedText) {
  TextLayerGraphicsItem* item = textItem(id);
  if (!item) return;
  item->setEncodedText(encodedText);
  if (m_frame && m_frame->textId() == id) m_frame->setEncodedText(encodedText);
}

void TextItemsHandler::setFont(const QUuid& id, const QFont& font) {
  TextLayerGraphicsItem* item = textItem(id);
  if (!item) return;
  item->setItemFont(font);
  if (m_frame && m_frame->textId() == id) m_frame->setTextFont(font);
}

void TextItemsHandler::setAlignment(const QUuid& id, Qt::Alignment alignment) {
  TextLayerGraphicsItem* item = textItem(id);
  if (!item) return;
  item->setTextAlignment(alignment);
  if (m_frame && m_frame->textId() == id) m_frame->setTextAlignment(alignment);
}

void TextItemsHandler::setColor(const QUuid& id, const QColor& color) {
  if (TextLayerGraphicsItem* item = textItem(id)) item->setTextColor(color);
}

void TextItemsHandler::setOpacity(const QUuid& id, double opacity) {
  if (TextLayerGraphicsItem* item = textItem(id)) item->setTextOpacity(opacity);
}

void TextItemsHandler::restackTextItems() {
  const auto project = model() ? model()->project() : nullptr;
  if (!project || project->currentToolset() != kTextToolset) return;
  const auto settings = shownSettings();
  if (!settings) return;
  int index = 0;
  for (const auto& text : settings->textList()) {
    if (text) {
      if (TextLayerGraphicsItem* item = textItem(text->id())) item->setStackIndex(index);
    }
    // Empty entries are counted too, so an index equals the position in the list: for a text, an
    // empty entry and another text, the items get 0 and 2.
    ++index;
  }
}

void TextItemsHandler::updateTextItem(const QUuid& id) {
  TextLayerGraphicsItem* item = textItem(id);
  const auto text = item ? findText(id) : nullptr;
  if (!text) return;
  // A text was found, so the model and its project are known to exist and are used without another
  // check.
  const app::Canvas& canvas = model()->project()->canvas();
  const QTransform placement = app::textPlacement(*text, canvas.width(), canvas.height());
  // QTransform products apply from left to right: the text is first placed on the canvas, then
  // carried to the screen by the canvas transform. Swapping the factors would misplace it.
  const QTransform onScreen = placement * canvas.transform();
  if (item->isCurrent() && m_frame) {
    m_frame->setTransform(onScreen);
    if (m_rotateHandle) {
      // The rotate handle takes only the text's angle, not the canvas zoom contained in onScreen.
      // Its position comes from the frame's anchor, so the frame's transform must be set before
      // this.
      QTransform turn;
      turn.rotate(text->angle());
      m_rotateHandle->setTransform(turn);
      m_rotateHandle->setPos(m_frame->sceneAnchor());
    }
    m_frame->setHandleRotation(text->angle());
  }
  item->setTransform(onScreen);
  item->update();
}

void TextItemsHandler::updateAllTextItems() {
  for (const QUuid& id : m_items.keys()) updateTextItem(id);
}

void TextItemsHandler::deselectHandles() {
  if (m_frame) m_frame->setScaleHandleSelected(false);
  if (m_rotateHandle) m_rotateHandle->setSelected(false);
}

bool TextItemsHandler::mousePress(QGraphicsItem* item, QMouseEvent* event) {
  m_axisLock = AxisFree;
  if (!item || !event) return false;
  if (event->button() == Qt::MiddleButton) return false;
  const int itemType = item->type();

  // With the right button held and the left one up, nothing is dragged. A right press on the scale
  // handle restores the default size and one on the rotate handle sets the angle to 0, while a
  // press on the frame is left to the view.
  if ((event->buttons() & Qt::RightButton) && !(event->buttons() & Qt::LeftButton)) {
    deselectHandles();
    if (itemType == TextQuadItemType) return false;
    if (event->button() != Qt::RightButton) return true;
    if (itemType == TextScaleItemType)
      resizeText(selectedTextId(), kDefaultFontSize);
    else if (itemType == TextRotateItemType)
      rotateText(selectedTextId(), 0.0);
    return true;
  }

  // While space is held, a press on the frame returns false so that the view pans, and a press on
  // a handle is swallowed. A move already in progress takes precedence over this.
  auto* canvasView = qobject_cast<CanvasView*>(view());
  if (canvasView && canvasView->isSpaceHeld() && !m_moving) {
    deselectHandles();
    return itemType != TextQuadItemType;
  }
  if (canvasView && canvasView->isPanning()) return true;

  m_pressPos = dragMousePosition(event);
  const auto text = findText(selectedTextId());
  if (!text) return true;
  // The starting values for the whole drag. Positions, sizes and angles are worked out from these
  // and not from the previous step, so rounding does not build up over many moves.
  m_pressPosition = text->position();
  m_pressFontSize = text->fontSize();
  m_pressAngle = text->angle();
  if (itemType == TextQuadItemType) {
    if (!m_scaling && !m_rotating) m_moving = true;
  } else if (itemType == TextScaleItemType) {
    if (m_frame) m_frame->setScaleHandleSelected(true);
    m_scaling = true;
  } else if (itemType == TextRotateItemType) {
    if (m_rotateHandle) m_rotateHandle->setSelected(true);
    m_rotating = true;
  }
  return true;
}

void TextItemsHandler::mouseMove(QMouseEvent* event) {
  if (!event) return;
  const QPointF mouse = dragMousePosition(event);
  if (m_moving) {
    // The lock carries over from one move to the next and must be updated before positionAt()
    // reads it.
    m_axisLock = nextAxisLock(m_axisLock, mouse, m_pressPos);
    moveText(selectedTextId(), positionAt(mouse));
  }
  if (m_scaling) resizeText(selectedTextId(), sizeAt(mouse));
  if (m_rotating) rotateText(selectedTextId(), angleAt(mouse));
}

void TextItemsHandler::mouseRelease(QMouseEvent* event) {
  if (!event) return;
  const QPointF mouse = dragMousePosition(event);
  if (m_moving) {
    moveText(selectedTextId(), positionAt(mouse));
    // Reset only after positionAt() has used it, so the final position keeps the axis the drag was
    // held to.
    m_axisLock = AxisFree;
    m_moving = false;
  }
  if (m_scaling) {
    resizeText(selectedTextId(), sizeAt(mouse));
    if (m_frame) m_frame->setScaleHandleSelected(false);
    m_scaling = false;
  }
  if (m_rotating) {
    rotateText(selectedTextId(), angleAt(mouse));
    if (m_rotateHandle) m_rotateHandle->setSelected(false);
    m_rotating = false;
  }
}

QPointF TextItemsHandler::positionAt(const QPointF& mouse) const {
  const QPointF at = lockedMouse(m_axisLock, mouse, m_pressPos);
  const auto project = model() ? model()->project() : nullptr;
  if (!project) return m_pressPosition;
  const app::Canvas& canvas = project->canvas();
  // Positions are in units of half the canvas. On a canvas 1000 wide at zoom 0.5, one unit is 500
  // * 0.5 = 250 pixels, so a drag of 50 pixels to the right adds 0.2. A width of 1 truncates to 0
  // and is caught below.
  const int halfWidth = int(canvas.width() * 0.5);
  const int halfHeight = int(canvas.height() * 0.5);
  const double zoom = canvas.scale();
  // A canvas of no size, or no zoom, gives no unit to move by.
  if (halfWidth <= 0 || halfHeight <= 0 || zoom <= 0.0) return m_pressPosition;
  return QPointF((at.x() - m_pressPos.x()) / (halfWidth * zoom) + m_pressPosition.x(),
                 (at.y() - m_pressPos.y()) / (halfHeight * zoom) + m_pressPosition.y());
}

double TextItemsHandler::angleAt(const QPointF& mouse) const {
  return dragAngle(m_pressPos, mouse, m_frame ? m_frame->sceneAnchor() : m_pressPos, m_pressAngle);
}

int TextItemsHandler::sizeAt(const QPointF& mouse) const {
  // Each pixel downwards adds one point; only vertical movement counts.
  const int size = int((mouse.y() - m_pressPos.y()) + m_pressFontSize);
  // From a pressed size of 72, 30 pixels down gives 102, while 100 pixels up gives -28, which is
  // raised to 1.
  return std::clamp(size, kMinimumFontSize, kMaximumFontSize);
}

void TextItemsHandler::moveText(const QUuid& id, const QPointF& position) {
  const auto text = findText(id);
  if (!text) return;
  text->setPosition(position);
  postTransform(id);
}

// Pass only the selected text's id: the font goes to m_frame without comparing ids. Both items get
// the font before the notification goes out, so observers find the new box already measured.
void TextItemsHandler::resizeText(const QUuid& id, int size) {
  if (size <= 0) return;
  const auto text = findText(id);
  if (!text) return;
  text->setFontSize(size);
  const QFont font = app::textItemFont(*text);
  if (TextLayerGraphicsItem* item = textItem(id)) item->setItemFont(font);
  if (m_frame) m_frame->setTextFont(font);
  postTransform(id);
}

void TextItemsHandler::rotateText(const QUuid& id, double angle) {
  const auto text = findText(id);
  if (!text) return;
  text->setAngle(angle);
  postTransform(id);
}

void TextItemsHandler::postTransform(const QUuid& id) {
  // Keep the model alive through the post: an observer may replace the
  // document's project while handling it.
  const std::shared_ptr<MattoraModel> hub = model();
  // The notification carries no value, so the text must be written before this call for observers
  // to read. Intermediate drag steps are posted as kFinal just like the release.
  hub->notify(Notification(DataTypeDocument, id, DataFieldTextTransform, QVariant(), NotificationModel::kFinal));
}

}  // namespace mtr::ui::common
