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
