#pragma once

#include <QBrush>
#include <QWidget>

namespace mtr::ui::common {

// A transparent layer over a dialog's content that fades in and out.
class FadeOverlay : public QWidget {
  Q_OBJECT
  Q_PROPERTY(qreal Opacity READ opacity WRITE setOpacity)
public:
  explicit FadeOverlay(QWidget* parent = nullptr);

  qreal opacity() const { return m_opacity; }
  void setOpacity(qreal opacity);
  // Left, top, right and bottom distances of the painted area from the edges.
  void setRect(const QRect& insets);
  void setBrush(const QBrush& brush);

signals:
  void SignalFadeComplete();

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  qreal m_opacity = 0.0;
  int m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
  QBrush m_brush;
};

// Fades the target's "Opacity" property over 300 ms: from 1 to 0 when
// fading out, else from 0 to 1, whatever its current value; the target's
// SignalFadeComplete() follows.
void startFadeAnimation(QObject* target, bool fadeOut);

}  // namespace mtr::ui::common
