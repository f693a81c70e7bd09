#pragma once

#include <QGraphicsRectItem>
#include <QObject>
#include <QPen>

class QTimeLine;
class QTimer;

namespace mtr::ui::common {

// The crop key's overlay on the foreground photo, in the photo's pixels: its
// dashed outline, the cut-away margins tinted, and the edge being moved as a
// solid line. Each edge move shows it at full strength; two seconds after the
// last one it fades out and hides. It is disabled, so it never takes a click.
class CropGraphicsItem : public QObject, public QGraphicsRectItem {
  Q_OBJECT
public:
  static constexpr int kHoldMs = 2000;
  static constexpr int kFadeMs = 1000;

  explicit CropGraphicsItem(const QRectF& rect, QGraphicsItem* parent = nullptr);
  ~CropGraphicsItem() override;

  // Fractions cut from each side in; pixels kept. Marks no edge.
  void setCropRect(double left, double right, double top, double bottom);
  void showLeft(double value);
  void showRight(double value);
  void showTop(double value);
  void showBottom(double value);

  QRectF cropRect() const;
  int activeSide() const { return m_activeSide; }
  double overlayOpacity() const { return m_opacity; }
  // The time of the overlay; tests step them instead of waiting.
  QTimer* holdTimer() const { return m_holdTimer; }
  QTimeLine* fadeTimeLine() const { return m_fadeTimeLine; }

  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
  int type() const override;

public slots:
  void SlotFadeItem(int frame);
  void SlotBeginToFadeOut();

private:
  void showSide(int side, double value);

  double m_cropLeft;
  double m_cropTop;
  double m_cropRight;
  double m_cropBottom;
  int m_activeSide = 0;
  double m_opacity = 0.0;
  QPen m_outlinePen;
  QPen m_edgePen;
  QTimeLine* m_fadeTimeLine;
  QTimer* m_holdTimer;
};

}  // namespace mtr::ui::common
