#include "ui/canvas/textitemshandler.h"

namespace mtr::ui::common {

TextItemsHandler::TextItemsHandler(const std::weak_ptr<MattoraModel>& model, QGraphicsView* view)
    : CanvasItemHandler(model, view) {}

TextItemsHandler::~TextItemsHandler() = default;

void TextItemsHandler::addTextItem(const QUuid& id) {
  (void)id;
}

void TextItemsHandler::removeTextItem(const QUuid& id) {
  (void)id;
}

void TextItemsHandler::removeAllTextItems() {}

void TextItemsHandler::rebuildTextItems() {}

void TextItemsHandler::selectTextItem(const QUuid& id, bool select) {
  (void)id;
  (void)select;
}

void TextItemsHandler::setTextItemsVisible(bool visible) {
  (void)visible;
}

void TextItemsHandler::setTextItemEnabled(const QUuid& id, bool enabled) {
  (void)id;
  (void)enabled;
}

void TextItemsHandler::setText(const QUuid& id, const QByteArray& text) {
  (void)id;
  (void)text;
}

void TextItemsHandler::setFont(const QUuid& id, const QFont& font) {
  (void)id;
  (void)font;
}

void TextItemsHandler::setAlignment(const QUuid& id, Qt::Alignment alignment) {
  (void)id;
  (void)alignment;
}

void TextItemsHandler::setColor(const QUuid& id, const QColor& color) {
  (void)id;
  (void)color;
}

void TextItemsHandler::setOpacity(const QUuid& id, double opacity) {
  (void)id;
  (void)opacity;
}

void TextItemsHandler::restackTextItems() {}

void TextItemsHandler::updateTextItem(const QUuid& id) {
  (void)id;
}

void TextItemsHandler::updateAllTextItems() {}

bool TextItemsHandler::mousePress(QGraphicsItem* item, QMouseEvent* event) {
  (void)item;
  (void)event;
  return false;
}

void TextItemsHandler::mouseMove(QMouseEvent* event) {
  (void)event;
}

void TextItemsHandler::mouseRelease(QMouseEvent* event) {
  (void)event;
}

}  // namespace mtr::ui::common
