#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QPointF>
#include <QUuid>

#include "ui/canvas/canvasitemhandler.h"

class QGraphicsItem;
class QMouseEvent;

namespace mtr::ui::common {

// The current foreground's text items and the selected text's frame.
// Made once by the canvas view, which routes presses and notifications here;
// the items themselves come with the handler's own work.
class TextItemsHandler : public CanvasItemHandler {
public:
  TextItemsHandler(const std::weak_ptr<MattoraModel>& model, QGraphicsView* view);
  ~TextItemsHandler() override;

  void addTextItem(const QUuid& id);
  void removeTextItem(const QUuid& id);
  void removeAllTextItems();
  void rebuildTextItems();
  void selectTextItem(const QUuid& id, bool select);
  void setTextItemsVisible(bool visible);
  void setTextItemEnabled(const QUuid& id, bool enabled);
  void setText(const QUuid& id, const QByteArray& text);
  void setFont(const QUuid& id, const QFont& font);
  void setAlignment(const QUuid& id, Qt::Alignment alignment);
  void setColor(const QUuid& id, const QColor& color);
  void setOpacity(const QUuid& id, double opacity);
  void restackTextItems();
  void updateTextItem(const QUuid& id);
  void updateAllTextItems();
  bool mousePress(QGraphicsItem* item, QMouseEvent* event);
  void mouseMove(QMouseEvent* event);
  void mouseRelease(QMouseEvent* event);
};

}  // namespace mtr::ui::common
