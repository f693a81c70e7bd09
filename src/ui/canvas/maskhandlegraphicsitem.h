#pragma once

#include <QGraphicsObject>
#include <QPointF>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QAction;

namespace mtr::ui::common {

class MaskControllerGraphicsItem;

// One point of a mask outline: a child of the outline, carrying its two
// control points as children when it is a curve point. A fresh point added by
// a click is not placed: dragging on from the click pulls out its control
// points instead of moving it. Its menu changes nothing itself; it emits the
// signal the outline turns into a notification, the same road the Masks
// panel's buttons take.
class MaskHandleGraphicsItem : public QGraphicsObject {
  Q_OBJECT
public:
  MaskHandleGraphicsItem(const QPointF& position, bool placed, QGraphicsItem* parent);
  MaskHandleGraphicsItem(const QPointF& position, const QPointF& rightControl, const QPointF& leftControl,
                         QGraphicsItem* parent);
  ~MaskHandleGraphicsItem() override;

  QRectF boundingRect() const override;
  QPainterPath shape() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
  int type() const override;

  const QUuid& id() const;
  int handleType() const;
  bool isCurved() const;
  bool isPlaced() const;
  QPointF rightControlPosition() const;
  QPointF leftControlPosition() const;
  void setRightControlPosition(const QPointF& offset);
  void setLeftControlPosition(const QPointF& offset);
  MaskControllerGraphicsItem* rightControl() const;
  MaskControllerGraphicsItem* leftControl() const;
  void setMovable(bool movable);
  void setClosingDrag(bool closing);
  void setControlsVisible(bool visible);
  void removeControls();
  // Neighbours in the outline's coordinates; an absent one is passed empty.
  void makeCurved(const std::optional<QPointF>& previous, const std::optional<QPointF>& next);
  void dragRightControl(const QPointF& p);
  void dragLeftControl(const QPointF& p);
  // The canvas zoom the pull-out threshold is measured at.
  void setZoomSource(std::function<double()> zoom);

  QAction* straightAction() const;
  QAction* curvedAction() const;
  QAction* deleteAction() const;
  // The texts and actions the point's menu offers, for the one right click.
  QList<QAction*> menuActions();
  static QString menuStyleSheet();

signals:
  void SignalMakeHandlesStraight();
  void SignalMakeHandlesCurved();
  void SignalDeleteHandles();

protected:
  void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;
  void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
  void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
  void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
  QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
  bool sceneEventFilter(QGraphicsItem* watched, QEvent* event) override;

private:
  struct MaskHandleGraphicsItemImpl;
  std::unique_ptr<MaskHandleGraphicsItemImpl> d;

  void init(bool placed);
  void createControls(const QPointF& right, const QPointF& left);
  void dragControl(MaskControllerGraphicsItem* dragged, MaskControllerGraphicsItem* partner, const QPointF& p);
  // Pull-out of both control points once the drag from the press exceeds the
  // threshold at the canvas zoom; true when they were made.
  bool pullOutControls(const QPointF& p);
};

}  // namespace mtr::ui::common
