#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QMap>
#include <QPointF>
#include <QUuid>

#include <memory>

#include "ui/canvas/canvasitemhandler.h"

class QGraphicsItem;
class QMouseEvent;

namespace mtr::app {
class ForegroundImageLayerSettings;
class TextItem;
}

namespace mtr::ui::common {

class TextLayerGraphicsItem;
class TextQuadGraphicsItem;
class TextRotateGraphicsItem;

// The current foreground's text items and the selected text's frame. Made
// once by the canvas view, which routes presses and notifications here. Each
// drag step writes the text item and posts {1109, text id, 1303}; texts are
// not part of the canvas render, so nothing is rendered again.
class TextItemsHandler : public CanvasItemHandler {
public:
  TextItemsHandler(const std::weak_ptr<MattoraModel>& model, QGraphicsView* view);
  ~TextItemsHandler() override;

  void addTextItem(const QUuid& id);
  void removeTextItem(const QUuid& id);
  void removeAllTextItems();
  // `leaving`: a photo being removed. When it is the current one its texts
  // are built as they will be once it is gone: the shared list, with no
  // file name to show.
  void rebuildTextItems(const QUuid& leaving = QUuid());
  void selectTextItem(const QUuid& id, bool showFrame);
  // The view's colour type: the matte view hides every text; back in full
  // colour only enabled texts show again.
  void setTextItemsVisible(bool visible);
  void setTextItemEnabled(const QUuid& id, bool enabled);
  void setText(const QUuid& id, const QByteArray& encodedText);
  void setFont(const QUuid& id, const QFont& font);
  void setAlignment(const QUuid& id, Qt::Alignment alignment);
  void setColor(const QUuid& id, const QColor& color);
  void setOpacity(const QUuid& id, double opacity);
  void restackTextItems();
  void updateTextItem(const QUuid& id);
  void updateAllTextItems();
  // False when the view should pan instead.
  bool mousePress(QGraphicsItem* item, QMouseEvent* event);
  void mouseMove(QMouseEvent* event);
  void mouseRelease(QMouseEvent* event);

  TextLayerGraphicsItem* textItem(const QUuid& id) const;
  int textItemCount() const { return int(m_items.size()); }
  TextQuadGraphicsItem* frameItem() const { return m_frame; }
  TextRotateGraphicsItem* rotateItem() const { return m_rotateHandle; }

private:
  QUuid shownForegroundId() const;
  std::shared_ptr<app::ForegroundImageLayerSettings> shownSettings() const;
  std::shared_ptr<app::TextItem> findText(const QUuid& id) const;
  QUuid selectedTextId() const;
  QPointF positionAt(const QPointF& mouse) const;
  double angleAt(const QPointF& mouse) const;
  int sizeAt(const QPointF& mouse) const;
  void moveText(const QUuid& id, const QPointF& position);
  void resizeText(const QUuid& id, int size);
  void rotateText(const QUuid& id, double angle);
  void postTransform(const QUuid& id);
  void releaseFrame();
  void deselectHandles();

  int m_axisLock = 0;  // a DragAxisLock
  TextQuadGraphicsItem* m_frame = nullptr;
  TextRotateGraphicsItem* m_rotateHandle = nullptr;
  bool m_moving = false;
  bool m_scaling = false;
  bool m_rotating = false;
  bool m_textsShown = true;
  QPointF m_pressPos;
  QPointF m_pressPosition{0.0, 0.0};
  int m_pressFontSize = 72;
  double m_pressAngle = 0.0;
  // The current photo while its removal is announced, before the list
  // lets go of it.
  QUuid m_leaving;
  QMap<QUuid, TextLayerGraphicsItem*> m_items;
};

}  // namespace mtr::ui::common
