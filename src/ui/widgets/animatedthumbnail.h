#pragma once

#include <QLabel>

namespace mtr::ui::common {

// A photo's thumbnail; a spinning indicator while none is available. The
// picture fills the square and its overhang is cut off.
class AnimatedThumbnail : public QLabel {
  Q_OBJECT
public:
  AnimatedThumbnail(const QSize& size, QWidget* parent = nullptr);
  ~AnimatedThumbnail() override;

  // A null pixmap shows the loading indicator again.
  void setThumbnail(const QPixmap& pixmap);
  // The picture as a thumbnail of `size` shows it at that device pixel
  // ratio: scaled to fill the square, its overhang cut off.
  static QPixmap fitted(const QPixmap& pixmap, const QSize& size, qreal ratio);
  bool isLoading() const;

signals:
  void SignalClicked();

public slots:
  void SlotUpdateAnimation();

protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  void setLoading(bool loading);

  bool m_pressed = false;
  bool m_doubleClicked = false;
  bool m_loading = false;
  double m_phase = 0.0;
};

}  // namespace mtr::ui::common
