/*
 * Works out the edges, gradients, icon states and focus marks that controls paint with, and holds
 * no state of its own. The gradient and face helpers draw nothing: they load the painter's brush,
 * and setButtonFace its pen too, so the caller draws the shape afterwards. State choices are plain
 * functions of flags: buttonFace picks a face for setButtonFace, and buttonIconPixmap picks the
 * icon's mode. Outline and frame rectangles are in drawRect's terms, whose one-pixel stroke ends
 * one pixel to the right of and below the rectangle's last pixel.
 */
#include "ui/widgets/kitpainting.h"

#include <QAbstractButton>
#include <QDebug>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <QWidget>

#include "ui/base/theme.h"

namespace mtr::ui::common {

QRect borderOutline(const QRect& rect, int borderSides, int bottomExtension) {
  const int l = (borderSides & BorderLeft) ? 0 : 1;
  const int r = (borderSides & BorderRight) ? 0 : 1;
  const int t = (borderSides & BorderTop) ? 0 : 1;
  const int b = (borderSides & BorderBottom) ? 0 : bottomExtension;
  // For a 100 by 26 widget at 0,0 with all sides shown this gives 99 by 25, which drawRect strokes
  // on columns 0 to 99 and rows 0 to 25. Without BorderRight the width stays 100 and that stroke
  // falls on column 100, where the widget clips it.
  return rect.adjusted(-l, -t, r - 1, b - 1);
}

void setButtonGradient(QPainter& painter, const QRect& rect, const QColor& top, const QColor& middle,
                       const QColor& bottom) {
  QLinearGradient gradient(rect.left(), rect.top(), rect.left(), rect.bottom());
  gradient.setColorAt(0, top);
  // The hard step just below the middle gives the buttons their glassy look.
  gradient.setColorAt(0.55, middle);
  gradient.setColorAt(0.56, bottom);
  painter.setBrush(gradient);
}

ButtonFace buttonFace(bool enabled, bool pressedOrChecked, bool hovered) {
  // A checked toggle stays visibly on while it is disabled.
  if (pressedOrChecked) return ButtonFace::Pressed;
  // Tested after the pressed state and before hover, so a disabled button does not light up under
  // the mouse.
  if (!enabled) return ButtonFace::Disabled;
  return hovered ? ButtonFace::Hovered : ButtonFace::Normal;
}

void setButtonFace(QPainter& painter, const QRect& rect, ButtonFace face) {
  painter.setPen(QColor(26, 26, 26));
  switch (face) {
    case ButtonFace::Disabled:
      setButtonGradient(painter, rect, QColor(79, 79, 79), QColor(67, 67, 67), QColor(58, 58, 58));
      break;
    case ButtonFace::Pressed:
      setButtonGradient(painter, rect, QColor(26, 26, 26), QColor(33, 33, 33), QColor(29, 29, 29));
      break;
    case ButtonFace::Hovered:
      setButtonGradient(painter, rect, QColor(105, 105, 105), QColor(80, 80, 80), QColor(64, 64, 64));
      break;
    case ButtonFace::Normal:
      setButtonGradient(painter, rect, QColor(79, 79, 79), QColor(54, 54, 54), QColor(38, 38, 38));
      break;
  }
}

void drawButtonHighlight(QPainter& painter, const QRect& highlight) {
  painter.setPen(QColor(255, 255, 255, 29));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(highlight);
}

bool showsKeyboardFocus(const QWidget* widget) {
  return widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void drawFocusFrame(QPainter& painter, const QRect& rect, const QColor& colour) {
  // Four filled strips where drawRect's one-pixel line would fall: at a
  // fractional screen density a stroked line may lose a side.
  const QRect outer(rect.topLeft(), rect.size() + QSize(1, 1));
  // A rect of 99 by 25 makes `outer` 100 by 26, so the far strips land on row 25 and column 99.
  painter.fillRect(QRect(outer.left(), outer.top(), outer.width(), 1), colour);
  painter.fillRect(QRect(outer.left(), outer.bottom(), outer.width(), 1), colour);
  // The side strips skip the top and bottom rows, so a translucent colour is not laid twice on the
  // corners.
  painter.fillRect(QRect(outer.left(), outer.top() + 1, 1, outer.height() - 2), colour);
  painter.fillRect(QRect(outer.right(), outer.top() + 1, 1, outer.height() - 2), colour);
}

void drawFocusRing(QPainter& painter, const QRectF& rect, const QColor& colour) {
  // The saved state keeps antialiasing, pen and brush from leaking into what the caller draws
  // next.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  // One pixel wide at every density, centred half a pixel inside the edge
  // so that none of it falls outside `rect`.
  painter.setPen(QPen(colour, 1.0));
  painter.drawEllipse(rect.adjusted(0.5, 0.5, -0.5, -0.5));
  painter.restore();
}

void setVerticalGradient(QPainter& painter, const QRect& rect, const QColor& top, const QColor& bottom) {
  QLinearGradient gradient(rect.left(), rect.top(), rect.left(), rect.bottom());
  gradient.setColorAt(0, top);
  gradient.setColorAt(1, bottom);
  painter.setBrush(gradient);
}

QPixmap buttonIconPixmap(const QIcon& icon, const QSize& size, bool pressedOrChecked, bool checked, bool enabled,
                         bool hovered, qreal devicePixelRatio) {
  if (pressedOrChecked) {
    // Disabled wins over hover. A button held down but not yet checked comes through here too, and
    // still takes the Off picture.
    const QIcon::Mode mode =
        hovered ? (enabled ? QIcon::Active : QIcon::Disabled) : (enabled ? QIcon::Normal : QIcon::Disabled);
    return icon.pixmap(size, devicePixelRatio, mode, checked ? QIcon::On : QIcon::Off);
  }
  if (!enabled) return icon.pixmap(size, devicePixelRatio, QIcon::Disabled, QIcon::Off);
  return icon.pixmap(size, devicePixelRatio, hovered ? QIcon::Active : QIcon::Normal, QIcon::Off);
}

QPixmap buttonIconPixmap(const QAbstractButton* button) {
  return buttonIconPixmap(button->icon(), button->iconSize(), button->isDown() || button->isChecked(),
                          button->isChecked(), button->isEnabled(), button->testAttribute(Qt::WA_UnderMouse),
                          button->devicePixelRatio());
}

QPixmap kitPixmap(const QString& path) {
  const QPixmap pixmap = pictureFromFile(path);
  // The null pixmap is still returned: drawing it paints nothing, but a size taken from it is
  // empty.
  if (pixmap.isNull()) qDebug() << "widget kit: missing picture" << path;
  return pixmap;
}

}  // namespace mtr::ui::common
