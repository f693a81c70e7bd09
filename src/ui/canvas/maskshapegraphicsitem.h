#pragma once

#include <QGraphicsObject>
#include <QList>
#include <QPointF>
#include <QUuid>

#include <memory>

namespace mtr::ui::common {

class MattoraModel;
class MaskHandleGraphicsItem;

// The editable outline of one mask on the canvas: owns its points in outline
// order, draws the path through them, the feather band and the tint, and
// carries out the geometric edits. It keeps the mask's flags so the mask
// handler can write the whole mask back from it; it writes nothing itself.
class MaskShapeGraphicsItem : public QGraphicsObject {
  Q_OBJECT
public:
  explicit MaskShapeGraphicsItem(std::shared_ptr<MattoraModel> model, QGraphicsItem* parent = nullptr);
  ~MaskShapeGraphicsItem() override;

  QRectF boundingRect() const override;
  QPainterPath shape() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
  int type() const override;

  void appendHandle(const QPointF& position);
  void appendCurveHandle(const QPointF& position, const QPointF& rightControl, const QPointF& leftControl);
  // A click at a scene position: splits the segment under it, or on an open
  // outline appends a fresh point there.
  void addPoint(const QPointF& scenePosition);
  // Closes an open outline of three or more points on a click on its first
  // point; true when it closed.
  bool closeOnHandle(const QUuid& id);
  void setClosed(bool closed, bool resetFirstLeftControl);
  bool isClosed() const;
  bool canClose() const;
  void setFeather(int feather);
  int feather() const;
  void setInverted(bool inverted);
  bool isInverted() const;
  void setRemove(bool remove);
  bool isRemove() const;
  const QList<MaskHandleGraphicsItem*>& handles() const;
  int selectedHandleCount() const;
  // 0 only plain points selected, 2 only curve points, 3 both, 4 none.
  int selectedHandleKinds() const;
  void makeSelectedHandlesStraight();
  void makeSelectedHandlesCurved();
  void deleteSelectedHandles();

  // The path through the points in item coordinates; empty below two points.
  QPainterPath outlinePath() const;

public slots:
  void SlotMakeHandlesStraight();
  void SlotMakeHandlesCurved();
  void SlotDeleteHandles();

protected:
  void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
  struct MaskShapeGraphicsItemImpl;
  std::unique_ptr<MaskShapeGraphicsItemImpl> d;

  MaskHandleGraphicsItem* createHandle(MaskHandleGraphicsItem* handle);
  bool insertHandleOnPath(const QPointF& p);
  MaskHandleGraphicsItem* splitSegment(const QPointF& p, MaskHandleGraphicsItem* a, MaskHandleGraphicsItem* b);
  void postMaskRecord(int field);
};

}  // namespace mtr::ui::common
