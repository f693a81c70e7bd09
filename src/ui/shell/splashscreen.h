#pragma once

#include <QPixmap>
#include <QSplashScreen>

namespace mtr::ui {

// The picture shown while the application starts, with the version drawn
// on it, centred on the primary screen.
class SplashScreen : public QSplashScreen {
  Q_OBJECT
public:
  SplashScreen();
  ~SplashScreen() override;

  // Where the version's baseline starts: 30 px from the left edge, 45 px
  // above the bottom edge.
  static QPoint versionOrigin(const QSize& size) { return QPoint(30, size.height() - 45); }
  // The top left corner that centres `size` in `area`, whose origin need not
  // be (0, 0) (a second screen, a panel on the left or top).
  static QPoint centredIn(const QRect& area, const QSize& size) {
    return QPoint(area.x() + area.width() / 2 - size.width() / 2, area.y() + area.height() / 2 - size.height() / 2);
  }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QPixmap m_picture;
};

}  // namespace mtr::ui
