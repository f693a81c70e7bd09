/*
 * Draws and sets up the selection controls in the kit's dark look. The drop-downs keep their
 * identifiers as user data and ignore the wheel, so that it reaches the parent widget. The
 * icon-list drop-down shares one model between its closed box and its list, and reports a pressed
 * row through its own signal. The check box and the banner paint themselves from their current
 * state, while the table gets its look from settings and a style sheet.
 */
#include "ui/widgets/choicecontrols.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <array>

#include "ui/base/theme.h"
#include "ui/widgets/kitpainting.h"

namespace mtr::ui::common {

namespace {

// The icon's picture at its own size in the middle of a larger cell, at one
// and at two device pixels to the pixel. Left to itself the icon would
// stretch its picture for high-density screens to fill the cell.
QIcon centredInCell(const QIcon& icon, const QSize& cell) {
  const QList<QSize> sizes = icon.availableSizes();
  // An icon that lists no sizes has nothing to measure and goes back unchanged.
  if (sizes.isEmpty()) return icon;
  const QSize own = sizes.first();
  // A picture that already fills the cell in either direction needs no margin.
  if (own.width() >= cell.width() || own.height() >= cell.height()) return icon;
  QIcon centred;
  for (const qreal ratio : {1.0, 2.0}) {
    QPixmap canvas(cell * ratio);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    // The corner is in logical pixels, so it serves both passes. A 32 by 32 picture in a 48 by 48
    // cell starts at (8, 8); at ratio 2 the canvas has 96 by 96 device pixels and the painter does
    // the scaling.
    const QPoint corner((cell.width() - own.width()) / 2, (cell.height() - own.height()) / 2);
    painter.drawPixmap(QRect(corner, own), icon.pixmap(own, ratio));
    // Painting must be finished before the canvas is handed to the icon.
    painter.end();
    centred.addPixmap(canvas);
  }
  return centred;
}

}  // namespace

// ComboBox --------------------------------------------------------------------

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent) {
  setFixedHeight(25);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFocusPolicy(Qt::NoFocus);
  setFont(Theme::font(12));
  // The items live in the model, so it is replaced here, before any are added.
  setModel(new SizeHintModel(this));
  setStyleSheet(styleSheetFromFile(QStringLiteral(":/Files/ComboBoxStyle.css")));
}

int ComboBox::findIntData(const QVariant& data) const {
  if (!data.isValid()) return -1;
  const int wanted = data.toInt();
  // An entry without an identifier also reads as 0, so a search for 0 can stop at it.
  for (int i = 0; i < count(); ++i)
    if (itemData(i, Qt::UserRole).toInt() == wanted) return i;
  return -1;
}

// The style draws only the frame and arrow, from an option without text or icon; the text is then
// drawn by hand so that it can be shortened.
void ComboBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::Text));
  QStyleOptionComboBox option;
  initStyleOption(&option);
  option.currentText.clear();
  option.currentIcon = QIcon();
  style()->drawComplexControl(QStyle::CC_ComboBox, &option, &painter, this);
  // In a box 200 pixels wide the text gets 166. It starts at 4, which leaves 30 on the right for
  // the arrow.
  const QString elided = fontMetrics().elidedText(currentText(), Qt::ElideRight, width() - 34);
  painter.drawText(rect().adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, elided);
}

// Left unhandled, the wheel travels on to the panel, which scrolls.
void ComboBox::wheelEvent(QWheelEvent* event) { event->ignore(); }

SizeHintModel::SizeHintModel(QObject* parent) : QStandardItemModel(parent) {}

// The spaces are added on reading and never stored. currentText() reads the display role, so it
// returns them too.
QVariant SizeHintModel::data(const QModelIndex& index, int role) const {
  if (role == Qt::DisplayRole) return QStringLiteral("  ") + QStandardItemModel::data(index, role).toString();
  return QStandardItemModel::data(index, role);
}

// ComboBoxCustomPopup ---------------------------------------------------------

ComboBoxCustomPopup::ComboBoxCustomPopup(QWidget* parent) : QComboBox(parent), m_list(new QListWidget(this)) {
  m_list->setViewMode(QListView::ListMode);
  m_list->setIconSize(QSize(48, 48));
  m_list->setMovement(QListView::Static);
  QPalette palette = m_list->palette();
  palette.setColor(QPalette::Base, QColor(44, 44, 44));
  palette.setColor(QPalette::Highlight, QColor(77, 77, 77));
  m_list->setPalette(palette);
  setFixedHeight(25);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFocusPolicy(Qt::NoFocus);
  setFont(Theme::font(12));
  // The order matters: the combo box must have the list's own model before it takes the list as
  // its view, because a QListWidget does not accept another model.
  setModel(m_list->model());
  setView(m_list);
  // Listening for the press rather than for an index change also reports a second pick of the
  // current entry.
  connect(m_list, &QListWidget::itemPressed, this, &ComboBoxCustomPopup::SlotItemChosen);
  setStyleSheet(styleSheetFromFile(QStringLiteral(":/Files/ComboBoxCustomPopupStyle.css")));
}

// The item goes into the list widget, and the combo box shows it through the shared model.
void ComboBoxCustomPopup::addItem(const QIcon& icon, const QString& text, int id) {
  auto* item = new QListWidgetItem(centredInCell(icon, m_list->iconSize()), text);
  item->setData(Qt::UserRole, id);
  m_list->addItem(item);
}

// An unknown identifier leaves the current entry as it is. SignalCustomItemChosen is not emitted,
// since that follows only a press in the list.
void ComboBoxCustomPopup::setCurrentId(int id) {
  for (int row = 0; row < m_list->count(); ++row) {
    const QVariant data = m_list->item(row)->data(Qt::UserRole);
    bool ok = false;
    // toInt() runs first and sets ok, so a row without a number is not mistaken for identifier 0.
    if (data.toInt(&ok) == id && ok) {
      setCurrentIndex(row);
      return;
    }
  }
}

void ComboBoxCustomPopup::SlotItemChosen(QListWidgetItem* itemChosen) {
  if (!itemChosen) return;
  emit SignalCustomItemChosen(itemChosen->data(Qt::UserRole).toInt());
}

void ComboBoxCustomPopup::wheelEvent(QWheelEvent* event) { event->ignore(); }

// FontComboBox ----------------------------------------------------------------

FontComboBox::FontComboBox(QWidget* parent) : QFontComboBox(parent) { setFocusPolicy(Qt::StrongFocus); }

void FontComboBox::wheelEvent(QWheelEvent* event) { event->ignore(); }

// CheckBox --------------------------------------------------------------------

struct CheckBox::CheckBoxImpl {
  // paintEvent picks by position, so the order in init() must hold: 0 to 2 ticked (down, over,
  // default), 3 to 5 unticked in the same order, 6 ticked and disabled, 7 unticked and disabled.
  std::array<QPixmap, 8> pictures;
};

CheckBox::CheckBox(QWidget* parent) : QCheckBox(parent), d(new CheckBoxImpl) {
  init();
  // Without a text the size is fixed around the picture; the constructor with a text leaves the
  // size to the layout.
  setFixedSize(20, 22);
}

CheckBox::CheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent), d(new CheckBoxImpl) { init(); }

CheckBox::~CheckBox() { delete d; }

void CheckBox::init() {
  d->pictures = {kitPixmap(":Images/TickboxTickedDown.png"),    kitPixmap(":Images/TickboxTickedOver.png"),
                 kitPixmap(":Images/TickboxTickedDefault.png"), kitPixmap(":Images/TickboxUntickedDown.png"),
                 kitPixmap(":Images/TickboxUntickedOver.png"),  kitPixmap(":Images/TickboxUntickedDefault.png"),
                 kitPixmap(":Images/TickboxTickedDisabled.png"), kitPixmap(":Images/TickboxUntickedDisabled.png")};
  setFont(Theme::font(12));
  setIconSize(QSize(16, 16));
  setAttribute(Qt::WA_LayoutUsesWidgetRect);
}

void CheckBox::paintEvent(QPaintEvent*) {
  const bool checked = isChecked();
  const bool hovered = testAttribute(Qt::WA_UnderMouse);
  int slot;
  // Disabled wins over everything, then pressed over hovered. A ticked box held down under the
  // pointer takes slot 0, not 1.
  if (!isEnabled()) slot = checked ? 6 : 7;
  else if (checked) slot = isDown() ? 0 : (hovered ? 1 : 2);
  else slot = isDown() ? 3 : (hovered ? 4 : 5);
  QPainter painter(this);
  painter.drawPixmap(-1, 2, d->pictures[slot]);
  // The tick box's own edge turns blue where the keyboard is.
  if (showsKeyboardFocus(this)) drawFocusFrame(painter, QRect(0, 3, 13, 13));
  if (!text().isEmpty()) {
    painter.setFont(font());
    painter.setPen(isEnabled() ? QColor(203, 203, 203) : QColor(122, 122, 122));
    painter.drawText(rect().adjusted(17, 2, 0, 0), Qt::AlignCenter, text());
  }
}

// CheckBoxBanner --------------------------------------------------------------

struct CheckBoxBanner::CheckBoxBannerImpl {
  Label* title = nullptr;
  Label* text = nullptr;
  QIcon tick;
};

CheckBoxBanner::CheckBoxBanner(const QString& title, const QString& text, QWidget* parent)
    : QToolButton(parent), d(new CheckBoxBannerImpl) {
  d->title = new Label(title, Theme::demiBoldFont(14), this);
  d->title->setColor(Theme::white());
  d->text = new Label(text, Theme::font(12), this);
  // Both pictures are filed under the Off state, and paintEvent asks for Off as well, although it
  // draws the tick only when the banner is checked.
  d->tick.addPixmap(kitPixmap(":/Icons/tick.png"), QIcon::Normal, QIcon::Off);
  d->tick.addPixmap(kitPixmap(":/Icons/tick_disabled.png"), QIcon::Disabled, QIcon::Off);
  setCheckable(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
  // This brings a repaint when the pointer enters or leaves, which the hover colour in paintEvent
  // needs.
  setAttribute(Qt::WA_Hover);
  auto* lines = new QVBoxLayout;
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(0);
  lines->addWidget(d->title);
  lines->addWidget(d->text);
  auto* row = new QHBoxLayout(this);
  // The left margin keeps the lines clear of the painted tick box, which covers x from 10 to 35.
  row->setContentsMargins(46, 4, 10, 4);
  row->setSpacing(0);
  row->addLayout(lines);
  row->addStretch();
}

CheckBoxBanner::~CheckBoxBanner() { delete d; }

// The tool button's own hint would ignore the two labels, because its own text and icon are not
// set.
QSize CheckBoxBanner::sizeHint() const { return layout()->sizeHint(); }

void CheckBoxBanner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int h = height() - 1;
  // Centres the box vertically. At a height of 50, h is 49 and y is 12; the outline covers rows 12
  // to 37, with 12 rows free above and below.
  const int y = int((h - 25) * 0.5);
  painter.setPen(Qt::NoPen);
  painter.setBrush(isEnabled() ? QColor(38, 38, 38) : QColor(70, 70, 70));
  painter.drawRect(rect());
  // The fading starts after the background is filled and ends before the tick, which has its own
  // disabled picture.
  if (!isEnabled()) painter.setOpacity(0.25);
  painter.setPen(QColor(51, 51, 51));
  if (isDown()) painter.setBrush(QColor(64, 128, 255));
  else if (testAttribute(Qt::WA_UnderMouse)) painter.setBrush(QColor(66, 66, 66));
  else painter.setBrush(QColor(40, 40, 40));
  painter.drawRect(10, y, 25, 25);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(hasFocus() ? QColor(64, 128, 255) : QColor(255, 255, 255, 38));
  painter.drawRect(11, y + 1, 23, 23);
  painter.setOpacity(1);
  if (isChecked())
    painter.drawPixmap(
        15, y + 5,
        d->tick.pixmap(QSize(16, 16), devicePixelRatio(), isEnabled() ? QIcon::Normal : QIcon::Disabled, QIcon::Off));
}

// TableWidget -----------------------------------------------------------------

TableWidget::TableWidget(int rows, int columns, QWidget* parent) : QTableWidget(rows, columns, parent) {
  setObjectName("TableWidget");
  horizontalHeader()->hide();
  verticalHeader()->hide();
  // The second column takes the spare width. Section 1 must exist for this call, hence the test.
  if (columns > 1) horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
  setFrameShadow(QFrame::Plain);
  setShowGrid(false);
  setAlternatingRowColors(true);
  setFocusPolicy(Qt::NoFocus);
  setFont(Theme::demiBoldFont(12));
  setStyleSheet(readTextFileCached(":/Files/TableWidgetStyle.css"));
}

// The NoFocus policy stops only clicks and the Tab key; focus given by code is handed back here.
void TableWidget::focusInEvent(QFocusEvent*) { clearFocus(); }

// The base class would let the selection follow a held mouse button, so the event is dropped.
void TableWidget::mouseMoveEvent(QMouseEvent*) {}

}  // namespace mtr::ui::common
