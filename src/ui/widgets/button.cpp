/*
 * Draws and sizes a tool button in a large or a small form, with an optional picture, partial
 * borders and a drop-down menu. Both constructors store the flags before init, which picks font,
 * icon size and border width from them. The text margin is shared state: sizeHint and paintEvent
 * both read it, and the menu and margin setters adjust it. Menu choices come back through the two
 * action slots, which copy the action's text to the label unless the flags fix it.
 */
#include "ui/widgets/button.h"

#include <QAction>
#include <QPainter>
#include <QStyle>

#include "ui/base/theme.h"
#include "ui/widgets/kitpainting.h"
#include "ui/widgets/menu.h"

namespace mtr::ui::common {

struct Button::ButtonImpl {
  int flags = 0;
  int borderSides = BorderAll;
  QColor frameColor{77, 77, 77};
  // True while the margin follows the button's size and menu; false once a caller has set a margin
  // of its own or the bordered constructor was used.
  bool automaticTextMargin = true;
  int textMargin = 0;
  int textAlignment = Qt::AlignLeft;
  int borderWidth = 1;
  QStringList sizeHintTexts;
  int contentWidth = 0;

  bool large() const { return flags & Large; }
  int defaultTextMargin() const { return large() ? 11 : 15; }
};

namespace {

// The disabled look of a button picture: the same picture at a quarter of
// its opacity.
QPixmap fadedPixmap(const QPixmap& pixmap) {
  // The size is in device pixels, so the ratio must be copied too: a 32x32 picture at ratio 2 is
  // drawn 16x16 and again fills the 32x32 copy.
  QPixmap faded(pixmap.size());
  faded.setDevicePixelRatio(pixmap.devicePixelRatio());
  faded.fill(Qt::transparent);
  QPainter painter(&faded);
  painter.setOpacity(0.25);
  painter.drawPixmap(0, 0, pixmap);
  return faded;
}

}  // namespace

Button::Button(const QString& text, const QPixmap& pixmap, const int& flags, QWidget* parent)
    : QToolButton(parent), d(new ButtonImpl) {
  d->flags = flags;
  d->textMargin = d->defaultTextMargin();
  init(text, pixmap);
  setFixedHeight(d->large() ? 36 : 25);
}

Button::Button(const QString& text, const QPixmap& pixmap, const int& flags, int height, const int& borderSides,
               const QColor& frameColor, QWidget* parent)
    : QToolButton(parent), d(new ButtonImpl) {
  d->flags = flags;
  d->borderSides = borderSides;
  d->frameColor = frameColor;
  d->automaticTextMargin = false;
  d->textMargin = 0;
  init(text, pixmap);
  setBorders(borderSides);
  // Must follow setBorders, which fixes a height of its own; a later setBorders call replaces this
  // one.
  setFixedHeight(height);
}

Button::~Button() { delete d; }

void Button::init(const QString& text, const QPixmap& pixmap) {
  // The base method is called directly because Button::setText would drop even this first text
  // when FixedText is set.
  QToolButton::setText(text);
  if (!pixmap.isNull()) {
    QIcon icon(pixmap);
    icon.addPixmap(fadedPixmap(pixmap), QIcon::Disabled, QIcon::Off);
    setIcon(icon);
    setIconSize(d->large() ? pixmap.deviceIndependentSize().toSize() : QSize(16, 16));
  }
  if (d->large()) {
    setFont(Theme::demiBoldFont(14));
    d->borderWidth = 2;
  } else {
    setFont(Theme::font(12));
    d->borderWidth = 1;
  }
  if (d->flags & Stretching) setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  else setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
  setAttribute(Qt::WA_Hover);
  setPopupMode(QToolButton::InstantPopup);
}

// Leaves out the rows of missing edges: a large button without its bottom border is 36 - 2 = 34
// high, a small one without top and bottom 25 - 1 - 1 = 23.
void Button::setBorders(const int& borderSides) {
  d->borderSides = borderSides;
  int height = d->large() ? 36 : 25;
  if (!(borderSides & BorderTop)) height -= 1;
  if (!(borderSides & BorderBottom)) height -= d->borderWidth;
  setFixedHeight(height);
  update();
}

void Button::setTextAlignment(const int& alignment) {
  d->textAlignment = alignment;
  update();
}

void Button::setContentWidth(int width) {
  d->flags |= ContentWidth;
  d->contentWidth = width;
  updateGeometry();
  update();
}

void Button::setText(const QString& text) {
  if (d->flags & FixedText) return;
  QToolButton::setText(text);
}

// A menu set here is not connected to the menu signals or the width slot, and ensureMenu then
// keeps it as it is.
void Button::setMenu(QMenu* menu) {
  if (d->large()) d->textMargin = 8;
  QToolButton::setMenu(menu);
}

void Button::ensureMenu() {
  if (menu()) return;
  if (d->large() && d->automaticTextMargin) d->textMargin = 8;
  auto* dropDown = new Menu(this);
  QToolButton::setMenu(dropDown);
  // Slots run in the order they were connected, so listeners can fill the menu before
  // SlotMenuAboutToShow measures it.
  connect(dropDown, &QMenu::aboutToShow, this, &Button::SignalMenuAboutToShow);
  connect(dropDown, &QMenu::aboutToShow, this, &Button::SlotMenuAboutToShow);
  connect(dropDown, &QMenu::aboutToHide, this, &Button::SignalMenuAboutToHide);
  updateGeometry();
}

void Button::addMenuAction(QAction* action, int id) {
  ensureMenu();
  // Data the action already carries wins over the id: an action holding 7 that is added with id 2
  // reports 7.
  if (action->data().isNull()) action->setData(id);
  connect(action, &QAction::triggered, this, &Button::SlotMenuActionTriggered);
  connect(action, &QAction::toggled, this, &Button::SlotMenuActionToggled);
  menu()->addAction(action);
}

// The hint takes the widest of these texts instead of the current one, so the width need not
// change when a menu choice changes the label.
void Button::setSizeHintTexts(const QStringList& texts) {
  if (d->automaticTextMargin) d->textMargin = d->defaultTextMargin();
  d->sizeHintTexts = texts;
  updateGeometry();
  update();
}

void Button::setTextMargin(int margin) {
  d->automaticTextMargin = margin < 0;
  // A negative margin returns to the automatic one: 8 for a large button with a menu, 11 for a
  // large one without, 15 for a small one.
  const int next = margin >= 0 ? margin : (d->large() && menu() ? 8 : d->defaultTextMargin());
  if (next == d->textMargin) return;
  d->textMargin = next;
  updateGeometry();
  update();
}

int Button::textMargin() const { return d->textMargin; }

void Button::SlotMenuAboutToShow() {
  QMenu* dropDown = menu();
  if (!dropDown) return;
  // A menu narrower than the button is widened to match it; a stretching button imposes its width
  // even on a wider menu.
  if (dropDown->sizeHint().width() < width() || (d->flags & Stretching)) dropDown->setFixedWidth(width());
}

// Also runs when code checks an action, which changes the label without emitting
// MenuActionTriggered.
void Button::SlotMenuActionToggled() {
  auto* action = qobject_cast<QAction*>(sender());
  if (action && !(d->flags & FixedText)) QToolButton::setText(action->text());
}

void Button::SlotMenuActionTriggered() {
  auto* action = qobject_cast<QAction*>(sender());
  if (!action) return;
  if (!(d->flags & FixedText)) QToolButton::setText(action->text());
  if (action->data().isValid()) emit MenuActionTriggered(action->data().toInt());
}

// Adds up picture, text, menu indicator, gaps and margins. A small button with a 16-pixel icon, a
// 40-pixel text and no menu gives 16 + 40 + 4 + 2 + 2 * 15 = 92.
QSize Button::sizeHint() const {
  int w = 0, h = 0;
  const bool hasIcon = !icon().isNull();
  if (hasIcon) {
    w = iconSize().width();
    h = qMax(0, iconSize().height());
  }
  const QFontMetrics metrics(font());
  const auto measure = [&metrics](const QString& text) {
    return metrics.size(Qt::TextShowMnemonic, text.isEmpty() ? QStringLiteral("XXXX") : text);
  };
  QString lastText = text();
  if (d->sizeHintTexts.isEmpty()) {
    const QSize ts = measure(text());
    if (!text().isEmpty() || !hasIcon) {
      w += ts.width();
      h = qMax(h, ts.height());
    }
  } else {
    int widest = 0, tallest = 0;
    for (const QString& t : d->sizeHintTexts) {
      const QSize ts = measure(t);
      widest = qMax(widest, ts.width());
      tallest = qMax(tallest, ts.height());
    }
    w += widest;
    h = tallest;
    lastText = d->sizeHintTexts.last();
  }
  // Replaces the picture and text widths only; the indicator, gaps and margins are still added
  // below.
  if (d->flags & ContentWidth) w = d->contentWidth;
  if (menu()) {
    w += style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, this);
    if (d->large()) w += 20;
  }
  if (hasIcon && !lastText.isEmpty()) w += 4;
  if (!lastText.isEmpty()) w += 2;
  w += 2 * d->textMargin;
  return QSize(w, h);
}

void Button::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int flags = d->flags;
  const bool hovered = testAttribute(Qt::WA_UnderMouse);
  const bool pressed = isDown() || isChecked();
  const int w = width(), h = height();
  // This full white remains only for NoBackground buttons, which therefore show no dimmed or green
  // text.
  QColor textColour(255, 255, 255);
  // Without a bottom border the outline is pushed down until its lower edge is clipped. A
  // one-pixel pen draws that edge one row below bottom(): in a small button 24 high, bottom()
  // becomes 23 and the edge falls on row 24, just outside.
  const int extension = (d->borderSides & BorderBottom) ? 0 : d->borderWidth;
  QRect outline = borderOutline(rect(), d->borderSides);
  outline.setBottom(rect().bottom() + extension - d->borderWidth);
  if (!(flags & NoBackground)) {
    if (flags & Flat) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor(44, 44, 44, (hovered && isEnabled()) ? 255 : 128));
      QRect fill = borderOutline(rect(), d->borderSides);
      fill.setBottom(rect().bottom() + extension - 1);
      painter.drawRect(fill);
    } else {
      const ButtonFace face = buttonFace(isEnabled(), pressed, hovered);
      setButtonFace(painter, rect(), face);
      painter.drawRect(outline);
      if (isRaised(face)) {
        QRect highlight = outline.adjusted(1, 1, -1, -1);
        highlight.setBottom(rect().bottom() + extension - d->borderWidth - 1);
        drawButtonHighlight(painter, highlight);
      }
    }
    if (!isEnabled()) textColour = QColor(255, 255, 255, d->large() ? 128 : 64);
    else if ((flags & GreenWhenDown) && pressed) textColour = QColor(76, 220, 92);
    else textColour = QColor(255, 255, 255, 203);
  }
  painter.setPen(textColour);
  painter.setBrush(Qt::NoBrush);
  painter.setFont(font());
  const QPixmap pixmap = icon().isNull() ? QPixmap() : buttonIconPixmap(this);
  const QSize ps = pixmap.deviceIndependentSize().toSize();
  const int vertical = Qt::AlignVCenter | Qt::TextShowMnemonic;
  if (pixmap.isNull()) {
    // Centred text ignores the margin, which would shift it off centre. The alignment setting
    // counts only here; beside a picture the text is left-aligned.
    const int shift = (d->textAlignment & Qt::AlignHCenter) ? 0 : d->textMargin;
    painter.drawText(rect().adjusted(shift, 0, 0, 0), d->textAlignment | vertical, text());
  } else if (!text().isEmpty()) {
    painter.drawPixmap(d->textMargin, int((h - ps.height()) / 2.0), pixmap);
    painter.drawText(QRect(d->textMargin + ps.width() + 4, 0, w - (d->textMargin + ps.width() + 4), h),
                     Qt::AlignLeft | vertical, text());
  } else {
    painter.drawPixmap(int((w - ps.width()) / 2.0), int((h - ps.height()) / 2.0), pixmap);
  }
  if (menu()) {
    // The arrow starts 22 pixels from the right edge. Adding 1 rounds an odd remainder up: at
    // height 25 it sits at row 5, not 4.
    painter.drawPixmap(w - 1 - 16 - 5, int((h - 16 + 1) / 2.0), kitPixmap(":/Icons/Down.png"));
  }
  // The keyboard's place: the outline turns blue.
  if (showsKeyboardFocus(this)) drawFocusFrame(painter, outline);
}

}  // namespace mtr::ui::common
