#pragma once

#include <QGraphicsObject>

#include <memory>

namespace mtr::ui::common {

class MtrDocument;

// Darkens everything outside the canvas and outlines it; for a greeting card
// it also shows where the back of the card goes. It covers the whole screen
// area, so a press anywhere around the canvas lands on it and pans.
class CanvasOutlineGraphicsItem : public QGraphicsObject {
  Q_OBJECT
public:
  explicit CanvasOutlineGraphicsItem(std::shared_ptr<MtrDocument> document);
  ~CanvasOutlineGraphicsItem() override;

  int type() const override;
  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  // Where the canvas lies in view pixels at the current zoom and pan.
  static QRectF canvasRect(const MtrDocument* document);
  // The scene's rectangle, the view's pixels.
  void setSceneArea(const QRectF& area);

private:
  // The whole view, even where it reaches past the primary screen (a larger
  // second screen), and the screen around it.
  QRectF coveredArea() const;

  std::shared_ptr<MtrDocument> m_document;
  QRectF m_sceneArea;
};

}  // namespace mtr::ui::common
