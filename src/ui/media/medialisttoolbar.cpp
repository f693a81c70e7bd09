/*
 * Builds the strip of controls above a photo list and keeps it in step with the view settings
 * stored in the project. A click writes the choice into the project's list through ListView and
 * then posts a notification; the texts of the arrangement and direction buttons change only when
 * such a record reaches follow(). The constructor does not subscribe to the model, so the
 * toolbar's owner has to pass records to follow(). postStoredSettings() sends the stored values
 * down the same path. The free function at the end places a strip and its tree on a page.
 */
#include "ui/media/medialisttoolbar.h"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QHash>
#include <QSplitter>
#include <QVBoxLayout>

#include "app/project/foregroundimagelayerlist.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layerlistview.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/base/theme.h"
#include "ui/media/mediatreewidget.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/widgets/button.h"
#include "ui/widgets/filemenu.h"
#include "ui/widgets/kitpainting.h"
#include "ui/widgets/textentry.h"
#include "ui/widgets/toolbutton.h"

namespace mtr::ui::common {

namespace {

constexpr int kControlHeight = 25;
constexpr int kAllBorders = 15;
// Leaves out the left border: the icon and direction buttons stand with no spacing beside a button
// that has all its borders, so the shared edge is drawn once.
constexpr int kRightTopBottom = 14;
const QColor kFrameColor(77, 77, 77);

// The stored settings of one list kind, read and written alike.
struct ListView {
  // list() fills at most one of these two. The accessors fall through to backgrounds when
  // foregrounds is null, so an empty ListView must be tested with operator bool before any of them
  // is called.
  std::shared_ptr<app::ForegroundImageLayerList> foregrounds;
  std::shared_ptr<app::ImageLayerList> backgrounds;

  explicit operator bool() const { return foregrounds || backgrounds; }
  int viewType() const { return foregrounds ? foregrounds->viewType() : backgrounds->viewType(); }
  int arrangedBy() const { return foregrounds ? foregrounds->arrangedBy() : backgrounds->arrangedBy(); }
  int sortOrder() const { return foregrounds ? foregrounds->sortOrder() : backgrounds->sortOrder(); }
  void setViewType(int v) const { foregrounds ? foregrounds->setViewType(v) : backgrounds->setViewType(v); }
  void setArrangedBy(int v) const { foregrounds ? foregrounds->setArrangedBy(v) : backgrounds->setArrangedBy(v); }
  void setSortOrder(int v) const { foregrounds ? foregrounds->setSortOrder(v) : backgrounds->setSortOrder(v); }
};

}  // namespace

struct MediaListToolbar::MediaListToolbarImpl {
  // Held weakly, so the toolbar does not keep the model alive; list() and post() lock it on each
  // call and do nothing once it is gone.
  std::weak_ptr<MattoraModel> model;
  int dataType = DataTypeForegroundLayer;
  SearchLineEdit* search = nullptr;
  ToolButton* listView = nullptr;
  ToolButton* iconView = nullptr;
  Button* arrange = nullptr;
  Button* direction = nullptr;
  QActionGroup* arrangeGroup = nullptr;
  // Has a text for all seven arrangements, while arrangeActions holds only those offered for this
  // data type; follow() relies on the difference.
  QHash<int, QString> arrangeTexts;
  QHash<int, QAction*> arrangeActions;

  // Looked up afresh on each call, so a project replaced in the model is picked up without any
  // reset here. Every data type other than the foreground one gets the background list.
  ListView list() const {
    const auto m = model.lock();
    const auto project = m ? m->project() : nullptr;
    if (!project) return {};
    const auto layers = project->layerManager();
    if (dataType == DataTypeForegroundLayer) return {layers->foregroundLayerList(), nullptr};
    return {nullptr, layers->imageLayerList()};
  }
};

MediaListToolbar::MediaListToolbar(const std::shared_ptr<MattoraModel>& model, int dataType, QWidget* parent)
    : QWidget(parent), d(std::make_unique<MediaListToolbarImpl>()) {
  d->model = model;
  d->dataType = dataType;
  d->search = new SearchLineEdit(tr("Search"), this);
  d->listView = new ToolButton(iconFromFile(QStringLiteral(":/Icons/view_list.png")),
                               ToolButton::AutoExclusive | ToolButton::Checkable, QSize(kControlHeight, kControlHeight),
                               kAllBorders, kFrameColor, this);
  d->iconView = new ToolButton(iconFromFile(QStringLiteral(":/Icons/view_icon.png")),
                               ToolButton::AutoExclusive | ToolButton::Checkable, QSize(kControlHeight, kControlHeight),
                               kRightTopBottom, kFrameColor, this);
  // Only a starting state, like the checked name arrangement below; nothing is written to the
  // project or posted, as the signals are connected last.
  d->iconView->setChecked(true);
  d->listView->setToolTip(tr("List"));
  d->iconView->setToolTip(tr("Icons"));
  // The plain constructor keeps the kit's text margin; the framed one has
  // none and would put the text against the border.
  d->arrange = new Button(tr("Arrange By: Name"), QPixmap(), Button::Stretching, this);
  d->arrange->setBorders(kAllBorders);
  d->direction = new Button(tr("Ascending"), QPixmap(), 0, this);
  d->direction->setBorders(kRightTopBottom);
  // Both texts that follow() can put on this button are given for its size hint.
  d->direction->setSizeHintTexts({tr("Ascending"), tr("Descending")});
  d->direction->setTextAlignment(Qt::AlignCenter);

  d->arrangeTexts = {{app::kArrangedByUnique, tr("Arrange By: Unique")},
                     {app::kArrangedByBatched, tr("Arrange By: Batched")},
                     {app::kArrangedByName, tr("Arrange By: Name")},
                     {app::kArrangedByExported, tr("Arrange By: Exported")},
                     {app::kArrangedByOffline, tr("Arrange By: Offline")},
                     {app::kArrangedByFullPath, tr("Arrange By: Full Path")},
                     {app::kArrangedByDateModified, tr("Arrange By: Date Modified")}};
  // The order here is the order in the menu. Each key must also be in arrangeTexts, or its action
  // would have an empty label.
  const QList<int> keys = dataType == DataTypeForegroundLayer
                              ? QList<int>{1, 6, 3, 2, 5, 4, 0}
                              : QList<int>{1, 6, 2, 5, 4};
  d->arrangeGroup = new QActionGroup(this);
  d->arrangeGroup->setExclusive(true);
  for (int key : keys) {
    // An action made with the group as its parent joins the group, which is what makes the entries
    // exclusive.
    auto* action = new QAction(d->arrangeTexts.value(key), d->arrangeGroup);
    action->setCheckable(true);
    // SlotArrangeByActionTriggered reads the key back from here.
    action->setData(key);
    action->setChecked(key == app::kArrangedByName);
    d->arrangeActions.insert(key, action);
    d->arrange->addMenuAction(action, key);
  }

  auto* searchRow = new QHBoxLayout;
  searchRow->setContentsMargins(0, 0, 0, 0);
  searchRow->setSpacing(0);
  searchRow->addWidget(d->search);
  searchRow->addSpacing(10);
  searchRow->addWidget(d->listView);
  searchRow->addWidget(d->iconView);
  auto* arrangeRow = new QHBoxLayout;
  arrangeRow->setContentsMargins(0, 0, 0, 0);
  arrangeRow->setSpacing(0);
  arrangeRow->addWidget(d->arrange, 1);
  arrangeRow->addWidget(d->direction);
  auto* strip = new QVBoxLayout(this);
  strip->setContentsMargins(0, 0, 0, 0);
  strip->setSpacing(0);
  strip->addLayout(searchRow);
  strip->addSpacing(5);
  strip->addLayout(arrangeRow);

  // The clicked and triggered signals come from the user, not from setChecked(), so follow() can
  // set the controls without posting again and starting a loop.
  connect(d->listView, &QToolButton::clicked, this, &MediaListToolbar::SlotViewByChanged);
  connect(d->iconView, &QToolButton::clicked, this, &MediaListToolbar::SlotViewByChanged);
  connect(d->arrangeGroup, &QActionGroup::triggered, this, &MediaListToolbar::SlotArrangeByActionTriggered);
  connect(d->direction, &QToolButton::clicked, this, &MediaListToolbar::SlotArrangeDirectionClicked);
}

// Defined here because the unique_ptr needs the complete MediaListToolbarImpl to delete it.
MediaListToolbar::~MediaListToolbar() = default;

void MediaListToolbar::setTree(MediaTreeWidget* tree) {
  // Earlier connections stay, so a second call with another tree leaves the search field filtering
  // both.
  if (tree) connect(d->search, &QLineEdit::textChanged, tree, &MediaTreeWidget::SlotSearchTextChanged);
}

ToolButton* MediaListToolbar::listViewButton() const { return d->listView; }
ToolButton* MediaListToolbar::iconViewButton() const { return d->iconView; }
Button* MediaListToolbar::arrangeButton() const { return d->arrange; }
Button* MediaListToolbar::directionButton() const { return d->direction; }
QAction* MediaListToolbar::arrangeAction(int arrangedBy) const { return d->arrangeActions.value(arrangedBy); }

// Without a document the record still goes out, with a null id.
void MediaListToolbar::post(int field, const QVariant& value) {
  const auto model = d->model.lock();
  if (!model) return;
  const QUuid id = model->document() ? model->document()->id() : QUuid();
  model->notify(Notification(DataType(d->dataType), id, DataField(field), value, NotificationModel::kFinal));
}

void MediaListToolbar::SlotViewByChanged() {
  // Any caller other than the list button, a direct call included, counts as the icon view.
  const auto type = sender() == d->listView ? app::kListView : app::kIconView;
  // With no project the choice is not stored, but it is still announced.
  if (const ListView list = d->list()) list.setViewType(type);
  post(DataFieldListViewType, QVariant::fromValue(type));
}

void MediaListToolbar::SlotArrangeByActionTriggered(QAction* action) {
  if (!action) return;
  const auto arrangedBy = static_cast<app::ArrangedBySorting>(action->data().toInt());
  if (const ListView list = d->list()) list.setArrangedBy(arrangedBy);
  post(DataFieldListArrangedBy, QVariant::fromValue(arrangedBy));
}

void MediaListToolbar::SlotArrangeDirectionClicked() {
  const ListView list = d->list();
  // Unlike the other two slots this one needs the stored value to know what to flip to, so without
  // a list it posts nothing.
  if (!list) return;
  const auto order = list.sortOrder() == Qt::DescendingOrder ? Qt::AscendingOrder : Qt::DescendingOrder;
  list.setSortOrder(order);
  post(DataFieldListSortOrder, QVariant::fromValue(order));
}

void MediaListToolbar::postStoredSettings() {
  const ListView list = d->list();
  if (!list) return;
  // The stored ints are cast back so that the variants carry enum types, as those posted by the
  // slots do.
  post(DataFieldListViewType, QVariant::fromValue(static_cast<app::TreeViewType>(list.viewType())));
  post(DataFieldListArrangedBy, QVariant::fromValue(static_cast<app::ArrangedBySorting>(list.arrangedBy())));
  post(DataFieldListSortOrder, QVariant::fromValue(static_cast<Qt::SortOrder>(list.sortOrder())));
}

void MediaListToolbar::follow(const Notification& n) {
  // Records of the other list kind pass by, so a foreground strip is not changed by a background
  // list's settings.
  if (int(n.type) != d->dataType) return;
  switch (int(n.field)) {
  case DataFieldListViewType:
    (n.value.toInt() == app::kListView ? d->listView : d->iconView)->setChecked(true);
    break;
  case DataFieldListArrangedBy: {
    const int key = n.value.toInt();
    if (QAction* action = d->arrangeActions.value(key)) {
      action->setChecked(true);
    } else if (QAction* checked = d->arrangeGroup->checkedAction()) {
      // An arrangement this list does not offer (a background list read
      // with the unique or exported order) leaves none checked.
      d->arrangeGroup->setExclusive(false);
      checked->setChecked(false);
      d->arrangeGroup->setExclusive(true);
    }
    // The list is sorted that way all the same, so the button says so.
    if (d->arrangeTexts.contains(key)) d->arrange->setText(d->arrangeTexts.value(key));
    break;
  }
  case DataFieldListSortOrder:
    d->direction->setText(n.value.toInt() != Qt::AscendingOrder ? tr("Descending") : tr("Ascending"));
    break;
  default: break;
  }
}

// The page must not have a layout yet, since one is installed on it here. The layouts and the
// splitter take top, toolbar and tree over as child widgets, whatever their parents were.
void layOutPhotoListPage(QWidget* page, QWidget* top, MediaListToolbar* toolbar, MediaTreeWidget* tree) {
  auto* splitter = new QSplitter(Qt::Vertical, page);
  splitter->setObjectName(QStringLiteral("CustomSplitter"));
  splitter->setChildrenCollapsible(false);

  auto* bottom = new QWidget(splitter);
  auto* bottomLayout = new QVBoxLayout(bottom);
  bottomLayout->setContentsMargins(10, 10, 10, 10);
  bottomLayout->setSpacing(0);
  auto* placard = new Placard(BorderAll, bottom);
  placard->setBorderColor(QColor(77, 77, 77));
  auto* framed = new QHBoxLayout(placard);
  framed->setContentsMargins(1, 1, 1, 1);
  framed->addWidget(tree);
  // The strip's own rows carry the room between search and arrangement; the
  // list follows the strip directly.
  bottomLayout->addWidget(toolbar);
  bottomLayout->addWidget(placard, 1);

  // The lower widget joined the splitter when it was created as its child. Adding top and then
  // bottom moves it to the end, so index 0 below is top and index 1 the list.
  splitter->addWidget(top);
  splitter->addWidget(bottom);
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 3);
  // QSplitter treats these as weights when the height differs: 800 pixels would be shared as about
  // 300 and 500, minimum sizes and the handle aside.
  splitter->setSizes({360, 600});

  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(splitter);
}

}  // namespace mtr::ui::common
