/*
 * Builds a square icon button whose look and behaviour come from one flag word, and paints it by
 * hand instead of through the widget style. Construction runs init for the settings the flags
 * control and then fixes the size. Afterwards actions connected to the slots can replace the icon,
 * and paintEvent combines flags, border sides and the current widget state each time it draws.
 */
#include "ui/widgets/toolbutton.h"

#include <QAction>
#include <QActionGroup>
#include <QPainter>

#include "ui/widgets/kitpainting.h"

namespace mtr::ui::common {

struct ToolButton::ToolButtonImpl {
  int flags = 0;
  int borderSides = BorderAll;
  QColor frameColor{77, 77, 77};
};

ToolButton::ToolButton(const QIcon& icon, const int& flags, QWidget* parent)
    : QToolButton(parent), d(new ToolButtonImpl) {
  // Must come before init, which reads the stored flags.
  d->flags = flags;
  init(icon);
  if (!(flags & SizeFromIcon)) {
    setIconSize(QSize(16, 16));
    setFixedSize(23, 23);
  }
}

ToolButton::ToolButton(const QIcon& icon, const int& flags, const QSize& size, const int& borderSides,
                       const QColor& frameColor, QWidget* parent)
    : QToolButton(parent), d(new ToolButtonImpl) {
  d->flags = flags;
  d->frameColor = frameColor;
  init(icon);
  if (!(flags & SizeFromIcon)) setIconSize(QSize(16, 16));
  // setBorders fixes a size of its own, so the caller's size has to be set after it.
  setBorders(borderSides);
  setFixedSize(size);
}

ToolButton::~ToolButton() { delete d; }

void ToolButton::init(const QIcon& icon) {
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
  setFocusPolicy(Qt::NoFocus);
  setToolButtonStyle(Qt::ToolButtonIconOnly);
  setIcon(icon);
  setAutoExclusive(d->flags & AutoExclusive);
  setCheckable(d->flags & Checkable);
  // The button becomes exactly as large as the icon's first reported size, with no margin for
  // borders, which is why setBorders leaves such a button alone.
  if (d->flags & SizeFromIcon) {
    const QList<QSize> sizes = icon.availableSizes(QIcon::Normal, QIcon::Off);
    // An icon that reports no size (not made from a picture) keeps the
    // ordinary button size rather than collapsing to nothing.
    const QSize size = sizes.isEmpty() ? QSize(16, 16) : sizes.first();
    setIconSize(size);
    setFixedSize(sizes.isEmpty() ? QSize(23, 23) : size);
  }
  setAttribute(Qt::WA_Hover);
}

void ToolButton::setBorders(const int& borderSides) {
  if (d->flags & SizeFromIcon) return;
  d->borderSides = borderSides;
  // Each drawn side adds one pixel to a core of 21: four sides give 23 x 23, and leaving out the
  // right one gives 22 x 23.
  const auto side = [borderSides](int bit) { return (borderSides & bit) ? 1 : 0; };
  setFixedSize(21 + side(BorderLeft) + side(BorderRight), 21 + side(BorderTop) + side(BorderBottom));
  update();
}

void ToolButton::SlotActionChanged() {
  auto* action = qobject_cast<QAction*>(sender());
  if (!action) return;
  setVisible(action->isVisible());
  setEnabled(action->isEnabled());
  setIcon(action->icon());
}

void ToolButton::takeMenuActionIcon(QAction* action) {
  if (d->flags & KeepIcon) return;
  QActionGroup* group = action->actionGroup();
  // A group's checked action wins over the action that sent the signal; without a group, or with
  // nothing checked in it, the sender's own icon is used.
  QAction* checked = group ? group->checkedAction() : nullptr;
  setIcon(checked ? checked->icon() : action->icon());
}

void ToolButton::SlotMenuActionTriggered() {
  auto* action = qobject_cast<QAction*>(sender());
  if (!action) return;
  takeMenuActionIcon(action);
  bool ok = false;
  const int id = action->data().toInt(&ok);
  // An action whose data is no integer still changes the icon but is not reported, so 0 remains
  // usable as an id.
  if (ok) emit MenuActionTriggered(id);
}

void ToolButton::SlotMenuActionToggled() {
  if (auto* action = qobject_cast<QAction*>(sender())) takeMenuActionIcon(action);
}

void ToolButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int flags = d->flags;
  const bool hovered = testAttribute(Qt::WA_UnderMouse);
  const bool pressed = isDown() || isChecked();
  const QRect outline = borderOutline(rect(), d->borderSides);
  // BackgroundOnlyDisabled overrides NoBackground: with both set, the background still appears
  // while the button is disabled.
  const bool background = !(flags & NoBackground) || (flags & BackgroundOnlyDisabled);
  const bool onlyDisabled = flags & BackgroundOnlyDisabled;
  // A background drawn only while disabled has no pressed face to show.
  const ButtonFace face = onlyDisabled ? ButtonFace::Disabled : buttonFace(isEnabled(), pressed, hovered);
  if (background && (!onlyDisabled || !isEnabled())) {
    if (flags & Flat) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor(44, 44, 44, (face != ButtonFace::Disabled && hovered) ? 255 : 128));
      // A raised flat face leaves its top and left pixel rows open.
      painter.drawRect(isRaised(face) ? outline.adjusted(1, 1, 0, 0) : outline);
    } else {
      setButtonFace(painter, rect(), face);
      painter.drawRect(outline);
      if (isRaised(face)) drawButtonHighlight(painter, outline.adjusted(1, 1, -1, -1));
    }
  }
  const QPixmap pixmap = buttonIconPixmap(this);
  if (!pixmap.isNull()) {
    // A 16-pixel icon in a 23-pixel button lands at x = int(3.5) = 3 and y = int(4.5) = 4.
    const QSize ps = pixmap.deviceIndependentSize().toSize();
    // Centred and one pixel low, which balances the highlight line on top.
    painter.drawPixmap(int((width() - ps.width()) / 2.0), int((height() - ps.height()) / 2.0 + 1), pixmap);
  }
}

}  // namespace mtr::ui::common
