#pragma once

// Drawing rules shared by the kit's owner-drawn controls.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRect>

class QPainter;
class QAbstractButton;
class QWidget;

namespace mtr::ui::common {

enum BorderSide : int { BorderLeft = 1, BorderRight = 2, BorderTop = 4, BorderBottom = 8, BorderAll = 15 };

// The outline of a control with some edges hidden: a hidden edge is moved
// outside the widget (the bottom one by `bottomExtension`) so that
// neighbours share one line.
QRect borderOutline(const QRect& rect, int borderSides, int bottomExtension = 1);

// The vertical three-stop button gradient (stops 0, 0.55, 0.56) over `rect`.
void setButtonGradient(QPainter& painter, const QRect& rect, const QColor& top, const QColor& middle,
                       const QColor& bottom);
// The grey gradient faces of the buttons, by state.
enum class ButtonFace { Disabled, Pressed, Hovered, Normal };
inline bool isRaised(ButtonFace face) { return face == ButtonFace::Hovered || face == ButtonFace::Normal; }
ButtonFace buttonFace(bool enabled, bool pressedOrChecked, bool hovered);
// Dark outline pen and the face's gradient over `rect`.
void setButtonFace(QPainter& painter, const QRect& rect, ButtonFace face);
// The faint light line just inside a raised face.
void drawButtonHighlight(QPainter& painter, const QRect& highlight);

// A two-stop vertical gradient from the top to the bottom edge of `rect`.
void setVerticalGradient(QPainter& painter, const QRect& rect, const QColor& top, const QColor& bottom);

// The icon picture for a button's state: pressed or checked shows the On
// state when checked; hover selects Active, disabled Disabled. `size` is in
// pixels; the picture has as many device pixels as the screen's ratio asks.
QPixmap buttonIconPixmap(const QIcon& icon, const QSize& size, bool pressedOrChecked, bool checked, bool enabled,
                         bool hovered, qreal devicePixelRatio);
QPixmap buttonIconPixmap(const QAbstractButton* button);

// Whether a control shows that it has the keyboard focus: it has it, and
// the keyboard (Tab or a shortcut) has moved the focus in its window, as in
// the platform's own styles. A control the mouse focused keeps its look.
bool showsKeyboardFocus(const QWidget* widget);
// The kit's selection blue, in which the keyboard's place is marked.
inline QColor focusFrameColour() { return QColor(64, 128, 255); }
// The focus frame of the owner-drawn controls: a one-pixel line around
// `rect` as drawRect strokes their outlines, the kit's selection blue unless
// the control stands on that blue.
void drawFocusFrame(QPainter& painter, const QRect& rect, const QColor& colour = focusFrameColour());
// The same mark for a round control (a slider's handle, a dial): its rim,
// a one-pixel circle just inside `rect`, turns blue.
void drawFocusRing(QPainter& painter, const QRectF& rect, const QColor& colour = focusFrameColour());

// Loads a picture from the bundle; a missing one is reported once.
QPixmap kitPixmap(const QString& path);

}  // namespace mtr::ui::common
