/*
 * Paints the ribbon's controls by hand in place of QToolButton's and QLabel's own drawing, with
 * gradients, lines and the kit's helpers. Clicks keep to Qt's path: a clicked tab becomes checked,
 * its auto-exclusive siblings are unchecked, and SlotClicked then announces the tab's screen.
 * Hover, press and check states are read afresh at each paint rather than stored. Where a fixed
 * size is set it overrides the size hint, so code that changes a button's borders or the logo must
 * set the size again and repaint.
 */
#include "ui/widgets/ribbonwidgets.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include "ui/base/theme.h"
#include "ui/widgets/exclusivetabstop.h"
#include "ui/widgets/kitpainting.h"

namespace mtr::ui::common {

// RibbonButton ----------------------------------------------------------------

RibbonButton::RibbonButton(int screen, const QString& text, QWidget* parent) : QToolButton(parent), m_screen(screen) {
  setFixedHeight(40);
  setFont(Theme::demiBoldFont(14));
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
  setCheckable(true);
  // Works among checkable buttons with the same parent, so the tabs of one ribbon must be
  // siblings.
  setAutoExclusive(true);
  setText(text.toUpper());
  setToolButtonStyle(Qt::ToolButtonTextOnly);
  connect(this, &QAbstractButton::clicked, this, &RibbonButton::SlotClicked);
  // Makes Qt repaint when the mouse enters or leaves; paintEvent reads WA_UnderMouse for the
  // text's brightness.
  setAttribute(Qt::WA_Hover);
  // The Tab key comes into the screens' tabs at the screen shown.
  keepTabStopAtChecked(this);
}

// Checking from code does not emit clicked(), so SignalSetScreen stays silent and a caller that is
// itself switching the screen gets no echo.
void RibbonButton::select() { setChecked(true); }

void RibbonButton::SlotClicked() { emit SignalSetScreen(ScreenType(m_screen)); }

bool RibbonButton::event(QEvent* event) {
  if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) && isChecked()) {
    // The current screen's tab is not a button any more.
    event->ignore();
    // Returning true keeps the press from QToolButton, so the tab never goes down; as the event is
    // ignored, Qt offers it to the parent widget. Key presses are not filtered here.
    return true;
  }
  return QToolButton::event(event);
}

QSize RibbonButton::sizeHint() const {
  const QFontMetrics metrics(font());
  const QSize textSize = metrics.size(Qt::TextShowMnemonic, text());
  const int space = metrics.horizontalAdvance(QLatin1Char(' '));
  const bool hasIcon = !icon().isNull();
  const int iconWidth = hasIcon ? iconSize().width() : 0;
  const int iconHeight = hasIcon ? qMax(0, iconSize().height()) : 0;
  // With text 60 wide and a space 4 wide, a tab without an icon asks for 60 + 8 + 20 = 88; a
  // 16-pixel icon adds 16 + 4, making 108. The height is only a hint, as the constructor fixes it
  // at 40.
  return QSize(iconWidth + textSize.width() + 2 * space + (hasIcon ? 4 : 0) + 20, qMax(iconHeight, textSize.height()));
}

void RibbonButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect r = rect();
  QColor textColour;
  if (isChecked() || isDown()) {
    painter.setPen(Qt::NoPen);
    setVerticalGradient(painter, r, QColor(64, 127, 255), QColor(48, 96, 192));
    painter.drawRect(r);
    painter.setPen(QColor(255, 255, 255, 51));
    painter.setBrush(Qt::NoBrush);
    // One pixel smaller each way, so that the stroke stays on the widget's last column and row.
    painter.drawRect(r.adjusted(0, 0, -1, -1));
    textColour = QColor(255, 255, 255);
  } else {
    painter.fillRect(r, QColor(48, 48, 48));
    if (!isEnabled()) textColour = QColor(255, 255, 255, 64);
    else textColour = QColor(255, 255, 255, testAttribute(Qt::WA_UnderMouse) ? 255 : 191);
  }
  painter.setPen(textColour);
  painter.setFont(font());
  // The keyboard's place: a frame inside the tab, white on the chosen
  // screen's blue.
  const auto markFocus = [&] {
    if (showsKeyboardFocus(this)) {
      drawFocusFrame(painter, r.adjusted(0, 0, -1, -1), isChecked() || isDown() ? QColor(Qt::white) : focusFrameColour());
    }
  };
  if (icon().isNull()) {
    painter.drawText(r, Qt::AlignCenter | Qt::TextShowMnemonic, text());
    markFocus();
    return;
  }
  const QPixmap pixmap = buttonIconPixmap(this);
  // Layout needs logical pixels: a picture of 32 device pixels at ratio 2 counts as 16 here.
  const QSize ps = pixmap.deviceIndependentSize().toSize();
  const int y = int((height() - ps.height()) / 2.0);
  if (text().isEmpty()) {
    painter.drawPixmap(int((width() - ps.width()) / 2.0), y, pixmap);
  } else {
    painter.drawPixmap(10, y, pixmap);
    // The text starts 6 pixels after the icon, which itself starts at 10.
    painter.drawText(r.adjusted(ps.width() + 16, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic,
                     text());
  }
  markFocus();
}

// RibbonFileButton ------------------------------------------------------------

namespace {
constexpr int kRibbonBorderWidth = 2;
}

// Owned by the button and deleted in its destructor. The defaults match the 26-pixel height set in
// the constructor, as all four borders are shown.
struct RibbonFileButton::RibbonFileButtonImpl {
  int borderSides = BorderAll;
  int borderWidth = kRibbonBorderWidth;
  bool dropDownArrow = false;
};

RibbonFileButton::RibbonFileButton(const QString& text, const QIcon& icon, QWidget* parent, bool dropDownArrow)
    : QToolButton(parent), d(new RibbonFileButtonImpl) {
  d->dropDownArrow = dropDownArrow;
  setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  setText(text);
  setIcon(icon);
  setFixedHeight(26);
  // A button built with an icon is a 26-pixel square, whatever width sizeHint asks for.
  if (!icon.isNull()) setFixedWidth(26);
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
  setFont(Theme::demiBoldFont(12));
  // Once a menu is set, a press opens it at once instead of triggering the button.
  setPopupMode(QToolButton::InstantPopup);
  setAttribute(Qt::WA_Hover);
}

RibbonFileButton::~RibbonFileButton() { delete d; }

void RibbonFileButton::setBorders(const int& borderSides) {
  d->borderSides = borderSides;
  // The height shrinks with the hidden edges: 26 with top and bottom, 25 without the top, 24
  // without the bottom, 23 with neither.
  int height = (borderSides & BorderTop) ? 26 : 25;
  if (!(borderSides & BorderBottom)) height -= d->borderWidth;
  setFixedHeight(height);
  update();
}

QSize RibbonFileButton::sizeHint() const {
  int w = 0, h = 0;
  const bool hasIcon = !icon().isNull();
  if (hasIcon) {
    w = iconSize().width();
    h = qMax(0, iconSize().height());
  }
  // The placeholder gives a button with neither text nor icon a usable size. With an icon and no
  // text its measure goes unused, since w and h are already set.
  const QSize ts = QFontMetrics(font()).size(Qt::TextShowMnemonic, text().isEmpty() ? QStringLiteral("XXXX") : text());
  if (!text().isEmpty() || w == 0) w += ts.width() + 20;
  if (!text().isEmpty() || h == 0) h = qMax(h, ts.height());
  if (d->dropDownArrow) {
    w += style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, this);
    if (text().isEmpty()) w += 5;
  }
  if (hasIcon && !text().isEmpty()) w += 4;
  if (text().isEmpty()) w -= 2;
  w += 2;
  return QSize(w, h);
}

void RibbonFileButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int w = width(), h = height();
  const int x1 = 0, y1 = 0, x2 = w - 1, y2 = h - 1;
  const int sides = d->borderSides;
  const int L = (sides & BorderLeft) ? 1 : 0;
  const int T = (sides & BorderTop) ? 1 : 0;
  // R and E run the other way from L and T: they are non-zero when the side is hidden, and push
  // the outline past the widget's edge.
  const int R = (sides & BorderRight) ? 0 : 1;
  const int E = (sides & BorderBottom) ? 0 : d->borderWidth;
  const int bw = kRibbonBorderWidth;
  // At 26 by 26 with all sides shown the corners are 0,0 and 24,23, so drawRect strokes column 25
  // and row 24, leaving row 25 for the light line below. With the right side hidden the stroke
  // moves to column 26, and with the bottom hidden to row h, both outside the widget.
  const QRect outline(QPoint(x1 + L - 1, y1 - (1 - T)), QPoint(x2 + R - 1, y2 + E - bw));
  painter.setPen(QColor(26, 26, 26));
  if (isDown() || isChecked()) {
    setVerticalGradient(painter, rect(), QColor(40, 40, 40), QColor(30, 30, 30));
    painter.drawRect(outline);
    painter.setBrush(Qt::NoBrush);
    // A sunken top edge and sides.
    painter.setPen(QColor(32, 32, 32));
    painter.drawLine(L, T, w - 2 + R, T);
    painter.setPen(QColor(38, 38, 38));
    painter.drawLine(L, T + 1, w - 2 + R, T + 1);
    QLinearGradient sideShade(0, 0, 0, h);
    sideShade.setColorAt(0, QColor(38, 38, 38));
    sideShade.setColorAt(1, QColor(28, 28, 28));
    painter.setPen(QPen(QBrush(sideShade), 1));
    // The side shades start below the two top lines and stop just above the outline's bottom
    // stroke.
    painter.drawLine(L, E + h - 1 - bw, L, T + 2);
    painter.drawLine(w - 2 + R, E + h - 1 - bw, w - 2 + R, T + 2);
  } else {
    if (testAttribute(Qt::WA_UnderMouse) && isEnabled())
      setVerticalGradient(painter, rect(), QColor(255, 255, 255, 23), QColor(255, 255, 255, 13));
    else
      setVerticalGradient(painter, rect(), QColor(255, 255, 255, 13), QColor(255, 255, 255, 0));
    painter.drawRect(outline);
    painter.setPen(QColor(255, 255, 255, 13));
    painter.setBrush(Qt::NoBrush);
    // Its stroke runs one pixel inside the outline on each side, so the faint light line does not
    // cover the dark one.
    painter.drawRect(QRect(QPoint(x1 + L, y1 + T), QPoint(x2 + R - 2, y2 + E - bw - 1)));
  }
  if (sides & BorderBottom) {
    painter.setPen(QColor(255, 255, 255, 13));
    painter.drawLine(x2, y2, x1, y2);
  }
  painter.setPen(QColor(255, 255, 255, isEnabled() ? 191 : 128));
  painter.setFont(font());
  if (!icon().isNull()) {
    const QPixmap pixmap = buttonIconPixmap(this);
    const QSize ps = pixmap.deviceIndependentSize().toSize();
    painter.drawPixmap(int((w - ps.width()) / 2.0), int((h - ps.height()) / 2.0), pixmap);
  }
  if (!text().isEmpty())
    painter.drawText(QRect(10, 0, w - 10, h), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, text());
  // Placed for a picture 16 pixels square: in a button 60 wide it starts at 38.
  if (d->dropDownArrow) painter.drawPixmap(w - 1 - 16 - 5, int((h - 16) / 2.0), kitPixmap(":/Icons/Down.png"));
  // The keyboard's place: the button's outline turns blue.
  if (showsKeyboardFocus(this)) drawFocusFrame(painter, outline);
}

// RibbonDivider ---------------------------------------------------------------

RibbonDivider::RibbonDivider(QWidget* parent) : QLabel(parent) { setFixedWidth(2); }

void RibbonDivider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QColor(26, 26, 26));
  // The two columns fill the fixed width of 2: dark on the left, faint light on the right.
  painter.drawLine(0, 0, 0, height() - 1);
  painter.setPen(QColor(255, 255, 255, 12));
  painter.drawLine(1, 0, 1, height() - 1);
}

// ProductLogo -----------------------------------------------------------------

namespace {
const char* const kDefaultLogo = ":/Images/ProductLogo_RIDed.png";
}

ProductLogo::ProductLogo(QWidget* parent) : QToolButton(parent), m_logo(kitPixmap(kDefaultLogo)) {
  // The widget takes the picture's logical size, as paintEvent draws it unscaled from the top left
  // corner.
  setFixedSize(m_logo.deviceIndependentSize().toSize());
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
}

void ProductLogo::setLogo(const QPixmap& logo) {
  m_logo = logo.isNull() ? kitPixmap(kDefaultLogo) : logo;
  // A new picture may differ in size, so the old fixed size would crop it or leave a gap.
  setFixedSize(m_logo.deviceIndependentSize().toSize());
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
  update();
}

void ProductLogo::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawPixmap(0, 0, m_logo);
  // The logo is a button too: where the keyboard is, a frame around it.
  if (showsKeyboardFocus(this)) drawFocusFrame(painter, rect().adjusted(0, 0, -1, -1));
}

}  // namespace mtr::ui::common
