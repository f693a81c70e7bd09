/*
 * Draws and lays out the light menu controls: panels, buttons, entries, and the recent-projects
 * list with its rows and check boxes. The paint methods pick colours or pictures from the current
 * state, and the bordered ones use HiddenSides to drop lines. reload() prunes the stored project
 * paths, saves them and builds one row widget for each path shown. A click on a row travels
 * through the connection made in the base list to SlotItemClicked(), which emits the path kept in
 * the item. A row also passes its hover state on to its check box.
 */
#include "ui/widgets/filemenu.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHoverEvent>
#include <QLabel>
#include <QPainter>

#include "ui/base/settings.h"
#include "ui/base/theme.h"
#include "ui/widgets/kitpainting.h"

namespace mtr::ui::common {

namespace {

// 1 for each side that is not drawn: its line falls outside the widget.
struct HiddenSides {
  // Offsets added to the outline's corners. In a widget 100 wide the right line falls on column 99
  // when R is 0 and on column 100, outside, when R is 1; L = 1 moves the left line to column -1.
  int L, T, R, B;
  explicit HiddenSides(int sides)
      : L((sides & BorderLeft) ? 0 : 1),
        T((sides & BorderTop) ? 0 : 1),
        R((sides & BorderRight) ? 0 : 1),
        B((sides & BorderBottom) ? 0 : 1) {}
};

const QColor kMenuText(58, 58, 58);

// Leaves a margin around the highlight. drawRect() puts the far lines one pixel beyond the QRect,
// so in a 100 by 25 widget the frame covers columns 2 to 97 and rows 1 to 23.
void paintMenuHover(QPainter& painter, const QWidget* widget) {
  setVerticalGradient(painter, widget->rect(), QColor(213, 222, 242), QColor(238, 239, 240));
  painter.setPen(QColor(176, 199, 245));
  painter.drawRect(QRect(QPoint(2, 1), QPoint(widget->width() - 4, widget->height() - 3)));
}

}  // namespace

// Placard ---------------------------------------------------------------------

Placard::Placard(const int& borderSides, QWidget* parent) : QWidget(parent), m_borderSides(borderSides) {}

void Placard::setBorderColor(const QColor& color) { m_border = color; }
void Placard::setInnerBorderColor(const QColor& color) { m_innerBorder = color; }
void Placard::setFillColors(const QColor& top, const QColor& bottom) {
  m_top = top;
  m_bottom = bottom;
}

void Placard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int w = width(), h = height();
  const HiddenSides s(m_borderSides);
  // The fill is left out only when both colours are fully transparent; with just one transparent
  // the gradient is still used.
  if (m_top.alpha() == 0 && m_bottom.alpha() == 0) painter.setBrush(Qt::NoBrush);
  else if (m_top == m_bottom) painter.setBrush(m_top);
  else setVerticalGradient(painter, rect(), m_top, m_bottom);
  painter.setPen(m_border);
  // The far corner is w - 2, not w - 1, because a one-pixel pen draws the right and bottom lines
  // one pixel past the rectangle.
  painter.drawRect(QRect(QPoint(-s.L, -s.T), QPoint(w - 2 + s.R, h - 2 + s.B)));
  if (m_innerBorder.alpha() != 0) {
    painter.setPen(m_innerBorder);
    painter.setBrush(Qt::NoBrush);
    // One pixel inside the outer border. On a hidden side it moves out with the border, so there
    // the inner line lies on the widget's own edge.
    painter.drawRect(QRect(QPoint(1 - s.L, 1 - s.T), QPoint(w - 3 + s.R, h - 3 + s.B)));
  }
}

// FileMenuButton --------------------------------------------------------------

struct FileMenuButton::FileMenuButtonImpl {
  // The icon and caption are child widgets placed by the layout, so paintEvent() draws only the
  // background and the frame.
  QLabel* icon = nullptr;
  Label* caption = nullptr;
  int borderSides = BorderAll;
};

FileMenuButton::FileMenuButton(const QString& text, const QPixmap& icon, const int& borderSides, QWidget* parent)
    : QToolButton(parent), d(new FileMenuButtonImpl) {
  d->borderSides = borderSides;
  d->icon = new QLabel(this);
  d->icon->setPixmap(icon);
  d->caption = new Label(text, Theme::demiBoldFont(11), this);
  d->caption->setColor(kMenuText);
  d->caption->setAlignment(Qt::AlignCenter);
  d->caption->setOptions(Label::ShowMnemonic);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(9, 4, 10, 5);
  row->setSpacing(5);
  row->addStretch();
  row->addWidget(d->icon);
  row->addWidget(d->caption);
  row->addStretch();
  setFixedHeight(25);
  setMinimumWidth(75);
}

FileMenuButton::~FileMenuButton() { delete d; }

// The text and picture are never given to QToolButton itself, so its own hint would not count
// them; the layout knows their sizes.
QSize FileMenuButton::sizeHint() const { return layout()->sizeHint(); }

// The base class is not called, so every state is drawn here. The order of the tests matters:
// disabled wins over pressed, and pressed over hover.
void FileMenuButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int w = width(), h = height();
  const HiddenSides s(d->borderSides);
  const QRect outer(QPoint(-s.L, -s.T), QPoint(w - 2 + s.R, h - 2 + s.B));
  const QColor edge(151, 151, 151);
  if (!isEnabled()) {
    setVerticalGradient(painter, rect(), QColor(240, 240, 240), QColor(230, 230, 230));
    painter.setPen(edge);
    painter.drawRect(outer);
  } else if (isDown()) {
    setVerticalGradient(painter, rect(), QColor(172, 172, 172), QColor(179, 179, 179));
    painter.setPen(edge);
    painter.drawRect(outer);
    // A sunken edge.
    painter.setPen(QColor(129, 129, 129));
    // The darker line takes the first row inside the frame. The lighter lines start one row lower,
    // so they do not paint over it.
    painter.drawLine(1 - s.L, 1 - s.T, w - 2 + s.R, 1 - s.T);
    painter.setPen(QColor(158, 158, 158));
    painter.drawLine(1 - s.L, 2 - s.T, w - 2 + s.R, 2 - s.T);
    painter.drawLine(1 - s.L, 2 - s.T, 1 - s.L, h - 2 + s.B);
    painter.drawLine(w - 2 + s.R, 2 - s.T, w - 2 + s.R, h - 2 + s.B);
  } else if (testAttribute(Qt::WA_UnderMouse)) {
    // Under the mouse only the frame is drawn, without a fill, so whatever lies behind the button
    // shows through.
    painter.setPen(edge);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(outer);
  } else {
    setVerticalGradient(painter, rect(), QColor(239, 239, 239), QColor(194, 194, 194));
    painter.setPen(edge);
    painter.drawRect(outer);
    painter.setPen(QColor(248, 248, 248));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(QPoint(1 - s.L, 1 - s.T), QPoint(w - 3 + s.R, h - 3 + s.B)));
  }
}

// FileMenuItem ----------------------------------------------------------------

FileMenuItem::FileMenuItem(const QIcon& icon, const QString& text, QWidget* parent) : QToolButton(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  setFixedHeight(32);
  setFont(Theme::demiBoldFont(12));
  setIcon(icon);
  setText(text);
  setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  setAttribute(Qt::WA_Hover);
}

// Must agree with the offsets in paintEvent(). A 16-wide icon with a 60-wide text gives 16 + 60 +
// 8 + 32 = 116: 15 to the left, 8 between icon and text, and 17 left over on the right.
QSize FileMenuItem::sizeHint() const {
  const bool hasIcon = !icon().isNull();
  const bool hasText = !text().isEmpty();
  // Without a text the placeholder still supplies a line height, and also a width when there is no
  // icon either.
  const QSize textSize = fontMetrics().size(Qt::TextShowMnemonic, hasText ? text() : QStringLiteral("XXXX"));
  int w = hasIcon ? iconSize().width() : 0;
  if (hasText || !hasIcon) w += textSize.width();
  if (hasIcon && hasText) w += 8;
  w += hasText ? 32 : 30;
  const int h = qMax(hasIcon ? iconSize().height() : 0, textSize.height());
  return QSize(w, h);
}

void FileMenuItem::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int w = width(), h = height();
  if (isEnabled() && testAttribute(Qt::WA_UnderMouse)) paintMenuHover(painter, this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(font());
  painter.setPen(kMenuText);
  if (icon().isNull()) {
    painter.drawText(rect().adjusted(15, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, text());
    return;
  }
  const QPixmap pixmap = buttonIconPixmap(this);
  // Layout units, not raw pixels: a 32-pixel picture with a device pixel ratio of 2 counts as 16,
  // which keeps the centring right on dense screens.
  const QSize ps = pixmap.deviceIndependentSize().toSize();
  const int y = int((h - ps.height()) * 0.5);
  if (text().isEmpty()) {
    painter.drawPixmap(int((w - ps.width()) * 0.5), y, pixmap);
  } else {
    painter.drawPixmap(15, y, pixmap);
    // The text starts at 15 + icon width + 8, which is where the 23 comes from.
    painter.drawText(rect().adjusted(ps.width() + 23, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic,
                     text());
  }
}

// AbstractMenuListWidget and the recent projects ------------------------------

AbstractMenuListWidget::AbstractMenuListWidget(QWidget* parent) : QListWidget(parent) {
  QPalette palette = this->palette();
  // Base fills the viewport of an item view, so both roles must be transparent for the background
  // behind the list to show.
  palette.setBrush(QPalette::Base, Qt::transparent);
  palette.setBrush(QPalette::Window, Qt::transparent);
  setPalette(palette);
  setFrameShape(QFrame::NoFrame);
  setFrameShadow(QFrame::Plain);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Rows act as buttons: itemClicked still arrives, but no row stays selected.
  setSelectionMode(QAbstractItemView::NoSelection);
  setAutoScroll(false);
  setAutoScrollMargin(16);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The slot is pure virtual here. Connecting in this constructor works because the call is
  // resolved at click time, when the derived object is complete.
  connect(this, &QListWidget::itemClicked, this, &AbstractMenuListWidget::SlotItemClicked);
}

FileMenuRecentListWidget::FileMenuRecentListWidget(QWidget* parent) : AbstractMenuListWidget(parent) {}

// Two passes: the first drops unusable paths, the second builds the rows. Calling it again is
// fine, since clear() deletes the earlier items first.
void FileMenuRecentListWidget::reload() {
  clear();
  QStringList projects = Settings::stringListValue("MRU", "Project");
  // The index advances only when an entry is kept, because a removal moves the next one into the
  // same place. With a limit of 2 and the list A, missing, B, C, the loop keeps A, removes the
  // missing entry, keeps B and stops; C stays stored but unchecked.
  for (int i = 0; i < qMin(int(projects.size()), maxRecentProjects());) {
    const QFileInfo info(projects.at(i));
    // A folder-only entry names no project even when the folder exists.
    if (info.fileName().isEmpty() || !info.exists() || info.isDir()) projects.removeAt(i);
    else ++i;
  }
  // Saves the pruned list, so the removed paths are not looked up again next time.
  Settings::setStringListValue("MRU", "Project", projects);
  for (int i = 0; i < qMin(int(projects.size()), maxRecentProjects()); ++i) {
    const QFileInfo info(projects.at(i));
    auto* item = new QListWidgetItem(this);
    // The row shows only the file name; the full path travels here for SlotItemClicked() to emit.
    item->setData(Qt::UserRole, info.absoluteFilePath());
    // The 25 matches the height fixed in FileMenuItemWidget, so change the two together.
    item->setSizeHint(QSize(0, 25));
    setItemWidget(item, new FileMenuItemWidget(info.fileName(), kitPixmap(":/Icons/mtr_file_icon.png"), false));
  }
}

void FileMenuRecentListWidget::SlotItemClicked(QListWidgetItem* item) {
  if (item) emit SignalOpenRecentProject(item->data(Qt::UserRole).toString());
}

// FileMenuItemWidget ----------------------------------------------------------

struct FileMenuItemWidget::FileMenuItemWidgetImpl {
  Label* text = nullptr;
  QLabel* icon = nullptr;
  FileMenuCheckBox* checkBox = nullptr;
  bool checkable = false;
  // Whether the hover background is drawn. HoverEnter alone does not set it; it takes a HoverMove
  // inside the row after that.
  bool highlighted = false;
  bool entered = false;
};

FileMenuItemWidget::FileMenuItemWidget(const QString& text, const QPixmap& icon, bool checkable, QWidget* parent)
    : QWidget(parent), d(new FileMenuItemWidgetImpl) {
  d->checkable = checkable;
  // Without this attribute Qt sends no hover events, and event() would have nothing to react to.
  setAttribute(Qt::WA_Hover);
  setFixedHeight(25);
  d->text = new Label(text, Theme::demiBoldFont(11), this);
  d->text->setColor(kMenuText);
  d->text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  d->text->setMaximumWidth(220);
  d->icon = new QLabel(this);
  d->icon->setPixmap(icon);
  // Created even for rows that are not checkable, so event() can use it without a null test; it is
  // then merely hidden.
  d->checkBox = new FileMenuCheckBox(this);
  // Clicks fall through to the row, so the box does not toggle itself. It gets no hover of its own
  // either, which is why event() calls setHighlighted().
  d->checkBox->setAttribute(Qt::WA_TransparentForMouseEvents);
  d->checkBox->setVisible(checkable);
  auto* row = new QHBoxLayout(this);
  row->setSpacing(0);
  row->setContentsMargins(20, 0, 0, 0);
  const Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
  if (!icon.isNull()) {
    row->addWidget(d->icon, 0, align);
    row->addSpacing(10);
  } else if (checkable) {
    row->addWidget(d->checkBox, 0, align);
    row->addSpacing(10);
  }
  if (icon.isNull()) d->icon->hide();
  row->addWidget(d->text, 1, align);
}

FileMenuItemWidget::~FileMenuItemWidget() { delete d; }

bool FileMenuItemWidget::isHighlighted() const { return d->highlighted; }
Label* FileMenuItemWidget::textLabel() const { return d->text; }
FileMenuCheckBox* FileMenuItemWidget::checkBox() const { return d->checkBox; }

// Tracks the hover state and still hands each event to QWidget, whose normal handling must go on.
bool FileMenuItemWidget::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::HoverEnter:
      d->entered = true;
      d->checkBox->setHighlighted(true);
      break;
    case QEvent::Leave:
    case QEvent::HoverLeave:
      d->entered = false;
      d->highlighted = false;
      d->checkBox->setHighlighted(false);
      update();
      break;
    case QEvent::HoverMove:
      if (d->entered) {
        const bool inside = rect().contains(static_cast<QHoverEvent*>(event)->position().toPoint());
        // Repaints only when the state flips, not on every mouse movement.
        if (inside != d->highlighted) {
          d->highlighted = inside;
          update();
        }
      }
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

void FileMenuItemWidget::paintEvent(QPaintEvent* event) {
  if (isEnabled() && d->highlighted) {
    QPainter painter(this);
    paintMenuHover(painter, this);
  }
  QWidget::paintEvent(event);
}

// FileMenuCheckBox ------------------------------------------------------------

FileMenuCheckBox::FileMenuCheckBox(QWidget* parent) : QCheckBox(parent) {
  // The order is fixed by the slot numbers in paintEvent(): 0 to 3 unchecked and 4 to 7 checked,
  // each as normal, disabled, over, pressed.
  m_pictures = {kitPixmap(":/Icons/light_unchecked.png"),         kitPixmap(":/Icons/light_unchecked_disabled.png"),
                kitPixmap(":/Icons/light_unchecked_over.png"),    kitPixmap(":/Icons/light_unchecked_pressed.png"),
                kitPixmap(":/Icons/light_checked.png"),           kitPixmap(":/Icons/light_checked_disabled.png"),
                kitPixmap(":/Icons/light_checked_over.png"),      kitPixmap(":/Icons/light_checked_pressed.png")};
  setFixedHeight(16);
  setFont(Theme::demiBoldFont(12));
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText, QColor(191, 191, 191));
  setPalette(palette);
  // Keeps Tab and mouse clicks from giving it the focus; a direct setFocus() still can.
  setFocusPolicy(Qt::NoFocus);
}

void FileMenuCheckBox::setHighlighted(bool on) {
  m_highlighted = on;
  update();
}

QSize FileMenuCheckBox::sizeHint() const { return text().isEmpty() ? QSize(16, 16) : QCheckBox::sizeHint(); }

bool FileMenuCheckBox::event(QEvent* event) {
  if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave ||
      event->type() == QEvent::HoverMove) {
    // Qt reports the position of a HoverLeave as (-1, -1), so the same test also clears the flag.
    m_hovered = rect().contains(static_cast<QHoverEvent*>(event)->position().toPoint());
    update();
  }
  return QCheckBox::event(event);
}

void FileMenuCheckBox::paintEvent(QPaintEvent*) {
  const bool checked = isChecked();
  // Lit by its own hover or by the row around it. A checked, enabled box that is not pressed then
  // takes slot 6.
  const bool lit = m_hovered || m_highlighted;
  int slot;
  if (!isEnabled()) slot = checked ? 5 : 1;
  else if (checked) slot = isDown() ? 7 : (lit ? 6 : 4);
  else slot = isDown() ? 3 : (lit ? 2 : 0);
  QPainter painter(this);
  painter.drawPixmap(QRect(0, 0, 16, 16), m_pictures[slot]);
  QPalette palette = this->palette();
  QColor text = palette.color(QPalette::WindowText);
  text.setAlpha(isEnabled() ? 255 : 64);
  // setPalette() leads to another paint, so it runs only when the alpha differs. After a change
  // between enabled and disabled it is set once, and the next paint finds it equal.
  if (palette.color(QPalette::WindowText) != text) {
    palette.setColor(QPalette::WindowText, text);
    setPalette(palette);
  }
  if (!text.isValid()) return;
  if (!this->text().isEmpty()) {
    painter.setFont(font());
    painter.setPen(text);
    // Six pixels to the right of the 16-pixel picture. The second number is the baseline: a
    // 12-pixel font sits at 11.
    painter.drawText(22, font().pixelSize() - 1, this->text());
  }
  if (hasFocus()) {
    painter.setPen(QColor(64, 128, 255));
    painter.setBrush(Qt::NoBrush);
    // The lines fall on 1 and 14, one pixel inside the picture on every side.
    painter.drawRect(QRect(QPoint(1, 1), QPoint(13, 13)));
  }
}

}  // namespace mtr::ui::common
