/*
 * Builds one set of actions for a media list, offers them through a context menu and shortcuts,
 * and carries them out on the list's selection. The constructor creates the actions, fixes their
 * order in the menu and registers the shortcuts; after that, triggering an action runs one of the
 * slots. A right click on the tree's viewport reaches the event filter, which has the menu
 * prepared, shown and then reset. The menu and the shortcuts share the same action objects, so
 * whatever the menu hides or relabels has to be put back once it closes. The slots check their own
 * preconditions, because a shortcut reaches them without passing through the menu's choice of
 * entries.
 */
#include "ui/media/mediaactionsmenu.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>

#include <array>
#include <functional>

#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/imagelayer.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/base/fileidentity.h"
#include "ui/base/mediaactions.h"
#include "ui/base/paths.h"
#include "ui/base/prompter.h"
#include "ui/base/settings.h"
#include "ui/base/shortcutscontroller.h"
#include "ui/base/theme.h"
#include "ui/media/imagelayertreewidgets.h"
#include "ui/media/mediatreewidget.h"
#include "ui/media/mediavocabulary.h"
#include "ui/media/treewidgetitem.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/widgets/menu.h"

namespace mtr::ui::common {

namespace {

// Ids under which the constructor registers actions with the shortcuts controller. Import has one
// id per kind of list, while rename, remove and select all share theirs between the kinds.
constexpr int kShortcutRemove = 8;
constexpr int kShortcutRename = 9;
constexpr int kShortcutSelectAll = 14;
constexpr int kShortcutImportForeground = 1000;
constexpr int kShortcutImportBackground = 1001;

// Has to match the separators placed in the constructor's addActions call, s[0] to s[5].
constexpr int kSeparatorCount = 6;
// These values are compared with the tree's actionContext(), not with the data type given to the
// constructor. The batch export context works on foreground photos too, so code that only asks
// whether the kind is background treats 0 and 2 alike.
constexpr int kKindForeground = 0;
constexpr int kKindBackground = 1;
constexpr int kKindBatchExport = 2;

const char* const kRecentGroup = "RecentFolders";

}  // namespace

struct MediaActions::MediaActionsImpl {
  std::shared_ptr<MattoraModel> model;
  // Not owned, and may be null: the slots test it before they use it.
  MediaTreeWidget* tree = nullptr;
  int dataType = DataTypeForegroundLayer;
  QUuid owner;
  // Owned here and created without a parent. The actions it lists belong to the MediaActions
  // object, so the menu only refers to them.
  std::unique_ptr<Menu> menu = std::make_unique<Menu>();
  std::array<QAction*, kActionCount> actions{};
  // The labels the actions were created with. prepareMenu overwrites some of them for a batch list
  // or a multiple selection, and showContextMenu restores them from here.
  std::array<QString, kActionCount> texts;
  std::array<QAction*, kSeparatorCount> separators{};

  // Looked up again on each call, not kept, so the result follows the model's present project.
  // Null without a model or a project.
  std::shared_ptr<app::LayerManager> layers() const {
    const auto project = model ? model->project() : nullptr;
    return project ? project->layerManager() : nullptr;
  }
};

MediaActions::MediaActions(const std::shared_ptr<MattoraModel>& model, MediaTreeWidget* tree, int dataType,
                           const QUuid& owner, QObject* parent)
    : QObject(parent), d(std::make_unique<MediaActionsImpl>()) {
  d->model = model;
  d->tree = tree;
  d->dataType = dataType;
  d->owner = owner;

  struct Entry {
    ActionId id;
    QString text;
    std::function<void()> run;
  };
  // The loop below stores by id, so the order of this table is free, but each ActionId needs an
  // entry: showContextMenu goes through all kActionCount actions without a null check.
  const Entry entries[] = {
      {ActionImport, tr("Import..."), [this] { SlotAddMediaAction(); }},
      {ActionExportSelection, tr("Export Selected Images"), [this] { emit SignalExportSelectedImages(); }},
      {ActionSetUnique, tr("Set To Unique"), [this] { SlotSetToUnique(); }},
      {ActionSetGlobal, tr("Set To Global"), [this] { SlotSetToGlobal(); }},
      {ActionAddToBatch, tr("Add To Batch List"), [this] { SlotAddToBatchedList(); }},
      {ActionRemoveFromBatch, tr("Remove From Batch List"), [this] { SlotRemoveFromBatchedList(); }},
      {ActionRename, tr("Rename"), [this] { SlotRenameAction(); }},
      {ActionDuplicate, tr("Duplicate"), [this] { SlotDuplicateAction(); }},
      {ActionOpenLocation, tr("Open File Location..."), [this] { SlotOpenFileLocation(); }},
      {ActionOpenInEditor, tr("Open In Editor..."), [this] { SlotOpenInEditor(); }},
      {ActionRelink, tr("Relink..."), [this] { SlotRelinkAsset(); }},
      {ActionRemove, tr("Remove"), [this] { SlotRemoveAction(); }},
      {ActionSelectAll, tr("Select All"), [this] { SlotSelectAllAction(); }},
      {ActionRemoveAll, tr("Remove All"), [this] { SlotRemoveAllAction(); }},
  };
  for (const Entry& entry : entries) {
    auto* action = new QAction(entry.text, this);
    // The connection keeps its own copy of the function, so the table may go out of scope. The
    // wrappers drop the checked argument of triggered and settle which overload of
    // SlotAddMediaAction is meant.
    connect(action, &QAction::triggered, this, entry.run);
    d->actions[entry.id] = action;
    d->texts[entry.id] = entry.text;
  }
  for (QAction*& separator : d->separators) {
    separator = new QAction(this);
    separator->setSeparator(true);
  }

  const auto& a = d->actions;
  const auto& s = d->separators;
  // This order alone decides where an entry appears; the order of the show calls in prepareMenu
  // has no influence. Moving an action across a separator here also changes which separator(n)
  // call belongs to its group.
  d->menu->addActions({a[ActionExportSelection], a[ActionImport], s[0], a[ActionSetUnique], a[ActionSetGlobal], s[1],
                       a[ActionAddToBatch], a[ActionRemoveFromBatch], s[2], a[ActionOpenLocation],
                       a[ActionOpenInEditor], s[3], a[ActionRemove], a[ActionRename], a[ActionDuplicate],
                       a[ActionRelink], s[4], a[ActionSelectAll], s[5], a[ActionRemoveAll]});

  if (tree) {
    connect(tree, &MediaTreeWidget::SignalAddMedia, this, qOverload<>(&MediaActions::SlotAddMediaAction));
    // In a scroll area the context menu event goes to the viewport, so the filter sits there and
    // not on the tree itself.
    tree->viewport()->installEventFilter(this);
    // Both import lists sit in one window: their shortcuts act on the list
    // that has the focus. The import shortcuts differ by kind and reach the
    // list from anywhere in the window.
    for (ActionId id : {ActionRename, ActionRemove, ActionSelectAll}) {
      a[id]->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    // A shortcut limited to a widget and its children works only for an action that has been added
    // to that widget; being in the menu is not enough.
    tree->addActions({a[ActionImport], a[ActionRename], a[ActionRemove], a[ActionSelectAll]});
  }
  const auto document = model ? model->document() : nullptr;
  // Without a document or its controller the actions still work from the menu, they are just not
  // registered for shortcuts.
  if (document && document->shortcutsController()) {
    const auto& shortcuts = document->shortcutsController();
    shortcuts->registerAction(dataType == DataTypeForegroundLayer ? kShortcutImportForeground
                                                                  : kShortcutImportBackground,
                              a[ActionImport], owner);
    shortcuts->registerAction(kShortcutRename, a[ActionRename], owner);
    shortcuts->registerAction(kShortcutRemove, a[ActionRemove], owner);
    shortcuts->registerAction(kShortcutSelectAll, a[ActionSelectAll], owner);
  }
}

MediaActions::~MediaActions() = default;

QAction* MediaActions::action(ActionId id) const { return d->actions[id]; }
Menu* MediaActions::menu() const { return d->menu.get(); }

// False when there is no project. The answer comes from the foreground list, so callers that may
// serve a background list check the kind as well.
bool MediaActions::hotFolderInUse() const {
  const auto layers = d->layers();
  return layers && layers->foregroundLayerList()->isUsingHotFolder();
}

// A null id stands for both no selection and several photos, which limits the commands built on it
// to exactly one photo. The cast relies on the tree holding only TreeWidgetItem items.
QUuid MediaActions::singleSelectedId() const {
  if (!d->tree) return {};
  const auto selected = d->tree->selectedItems();
  if (selected.size() != 1) return {};
  return static_cast<TreeWidgetItem*>(selected.first())->id();
}

// Commands ------------------------------------------------------------------------

void MediaActions::SlotAddMediaAction() { SlotAddMediaAction(QString()); }

// The dialog's start folder is the first that can be had of: the given folder, the most recent
// one, the samples folder of this kind, the desktop. An empty path is not a directory, so the
// overload without arguments begins at the recent folder.
void MediaActions::SlotAddMediaAction(const QString& dirPath) {
  if (d->dataType == DataTypeForegroundLayer && hotFolderInUse()) return;
  const QString key = dataTypeName(d->dataType).toLower();
  // A place from the drop-down may be gone since the menu was filled.
  QString start = QFileInfo(dirPath).isDir() ? dirPath : QString();
  if (start.isEmpty()) {
    // Only the newest entry is tried. If that folder is gone, the search goes on to the samples
    // folder, not to the second entry.
    const QStringList recent = Settings::stringListValue(kRecentGroup, key);
    if (!recent.isEmpty() && QFileInfo(recent.first()).isDir()) start = recent.first();
  }
  if (start.isEmpty()) {
    start = contentFolderPath(d->dataType == DataTypeForegroundLayer ? GreenScreenSamplesFolder
                                                                      : BackgroundSamplesFolder);
  }
  if (start.isEmpty()) start = desktopFolderPath();
  const QStringList files = prompter().openFileNames(d->tree, tr("Import"), start, imageFileFilter());
  if (files.isEmpty()) return;
  setOrChangeOverrideCursorShape(Qt::BusyCursor);
  QStringList recent = Settings::stringListValue(kRecentGroup, key);
  const QString folder = QFileInfo(files.first()).absolutePath();
  // Removing before prepending keeps a folder from being listed twice: with A, B, C stored and
  // files picked from B, the list becomes B, A, C. Only the first file's folder is recorded.
  recent.removeAll(folder);
  recent.prepend(folder);
  while (recent.size() > maxRecentFolders()) recent.removeLast();
  Settings::setStringListValue(kRecentGroup, key, recent);
  QStringList refused;
  const QUuid first = importImageFiles(d->model, d->dataType, files, &refused);
  if (d->tree) d->tree->selectItem(first);
  // Restored before the warning, so the message does not appear under a busy cursor. The warning
  // names only the first refused file, however many there were.
  restoreOverrideCursor();
  if (!refused.isEmpty()) prompter().warning(d->tree, refusedPhotoMessage(refused.first()));
}

void MediaActions::SlotSetToUnique() {
  if (d->tree) setForegroundLayersUnique(d->model, d->tree->selectedForegroundLayers(), true);
}

void MediaActions::SlotSetToGlobal() {
  if (d->tree) setForegroundLayersUnique(d->model, d->tree->selectedForegroundLayers(), false);
}

void MediaActions::SlotAddToBatchedList() {
  if (d->tree) setLayersBatched(d->model, d->tree->selectedForegroundLayers(), true);
}

void MediaActions::SlotRemoveFromBatchedList() {
  if (d->tree) setLayersBatched(d->model, d->tree->selectedForegroundLayers(), false);
}

void MediaActions::SlotRenameAction() {
  if (ImageLayerTreeWidget* row = d->tree ? d->tree->rowForId(singleSelectedId()) : nullptr) row->startEdit();
}

void MediaActions::SlotDuplicateAction() {
  const QUuid id = singleSelectedId();
  if (!id.isNull()) duplicateForegroundLayer(d->model, id);
}

void MediaActions::SlotOpenFileLocation() {
  if (ImageLayerTreeWidget* row = d->tree ? d->tree->rowForId(singleSelectedId()) : nullptr) {
    showInExplorer(QFileInfo(row->imageLayer()->path()).absoluteFilePath());
  }
}

void MediaActions::SlotRelinkAsset() {
  ImageLayerTreeWidget* row = d->tree ? d->tree->rowForId(singleSelectedId()) : nullptr;
  if (!row || (row->dataType() != DataTypeForegroundLayer && row->dataType() != DataTypeBackgroundLayer)) return;
  const auto& layer = row->imageLayer();
  // The file is checked again at this moment, so a photo whose file has come back since the menu
  // was shown is left alone.
  if (layer && layer->validateImage() == media::kImageFileMissing) relinkImageLayer(layer, d->model, d->tree);
}

void MediaActions::SlotOpenInEditor() {
  ImageLayerTreeWidget* row = d->tree ? d->tree->rowForId(singleSelectedId()) : nullptr;
  if (!row) return;
  // Copied, not bound by reference, so the layer stays alive through the message box below even if
  // its row goes away meanwhile.
  const auto layer = row->imageLayer();
  const auto document = d->model ? d->model->document() : nullptr;
  // Suspension and the editor flag span the whole edit. The message box holds the method here
  // until the user confirms, and both are undone only after that, whether or not the editor could
  // be opened.
  d->tree->setHotFolderSuspended(true);
  if (document) document->setExternalEditorOpen(true);
  QString error;
  if (openInImageEditor(QFileInfo(layer->path()).absoluteFilePath(), error)) {
    prompter().information(d->tree, tr("Click OK when you have finished editing."));
  } else {
    prompter().warning(d->tree, error);
  }
  if (document) document->setExternalEditorOpen(false);
  d->tree->setHotFolderSuspended(false);
  const auto layers = d->layers();
  // Only the current foreground photo is marked and announced. The flag is set before the
  // notification, so a receiver already finds it on the layer. A non-null layers also means there
  // is a model, so d->model needs no test here.
  if (layers && layers->currentForegroundId() == layer->id()) {
    layer->setChangedOnDisk(true);
    d->model->notify(Notification(DataTypeForegroundLayer, layer->id(), DataFieldImageEditedOutside, QVariant(),
                                  NotificationModel::kFinal));
  }
}

// Returns false with nothing selected, on the import page while a hot folder is in use, when the
// user declines, and without a project.
bool MediaActions::SlotRemoveAction() {
  if (!d->tree || d->tree->selectedItems().isEmpty()) return false;
  const int kind = d->tree->actionContext();
  if (kind == kKindForeground && hotFolderInUse()) return false;
  if (prompter().warning(d->tree, tr("Are you sure you wish to remove all selected images?"),
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes) {
    return false;
  }
  const auto layers = d->layers();
  if (!layers) return false;
  QList<QUuid> ids;
  // Ids are gathered before the first removal, so the loops below do not touch tree items while
  // layers are being removed.
  for (QTreeWidgetItem* item : d->tree->selectedItems()) ids << static_cast<TreeWidgetItem*>(item)->id();
  QUuid current;
  int type = DataTypeForegroundLayer;
  if (kind == kKindBackground) {
    type = DataTypeBackgroundLayer;
    if (const auto background = layers->currentBackgroundLayer()) current = background->id();
  } else {
    current = layers->currentForegroundId();
  }
  // Has to be switched on again below; a return added between the two calls would leave posting
  // off for the list.
  d->tree->setSelectionPosting(false);
  // The photo in effect goes last, so the list never makes one of the
  // others current only to remove it a moment later.
  for (const QUuid& id : ids) {
    if (id != current) removeImageLayer(d->model, id, type);
  }
  // With A, B and C selected and B current, the order is A, C, B. A current photo outside the
  // selection is not touched.
  if (!current.isNull() && ids.contains(current)) removeImageLayer(d->model, current, type);
  d->tree->setSelectionPosting(true);
  return true;
}

void MediaActions::SlotSelectAllAction() {
  if (d->tree) d->tree->selectAll();
}

void MediaActions::SlotRemoveAllAction() {
  if (!d->tree) return;
  if (d->tree->actionContext() == kKindForeground && hotFolderInUse()) return;
  if (prompter().warning(d->tree, tr("Are you sure you wish to remove all images?"),
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes) {
    return;
  }
  d->tree->setSelectionPosting(false);
  // Takes all photos of the data type given at construction, whatever is selected.
  removeAllImageLayers(d->model, d->dataType);
  d->tree->setSelectionPosting(true);
}

// Context menu ------------------------------------------------------------------------

bool MediaActions::eventFilter(QObject* watched, QEvent* event) {
  if (d->tree && watched == d->tree->viewport() && event->type() == QEvent::ContextMenu) {
    // The event is still passed on to the base class after the menu has been dealt with.
    showContextMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
  }
  return QObject::eventFilter(watched, event);
}

// The reset follows directly after popupMenu, so that call has to return only when the menu is
// done with; otherwise the labels and hidden entries would change back while it is open.
void MediaActions::showContextMenu(const QPoint& globalPosition) {
  prepareMenu();
  prompter().popupMenu(d->menu.get(), globalPosition);
  // Hidden actions take no shortcuts: between menus every action is shown.
  for (int i = 0; i < kActionCount; ++i) {
    d->actions[i]->setText(d->texts[i]);
    d->actions[i]->setVisible(true);
  }
  for (QAction* separator : d->separators) separator->setVisible(true);
}

// Starts with everything hidden, separators included, and shows what applies. Without a tree or a
// project the menu therefore stays empty.
void MediaActions::prepareMenu() {
  for (QAction* action : d->menu->actions()) action->setVisible(false);
  const auto layers = d->layers();
  if (!d->tree || !layers) return;
  const int kind = d->tree->actionContext();
  const bool hot = hotFolderInUse();
  const int count = layers->layerCount(kind == kKindBackground ? app::kBackgroundLayer : app::kForegroundLayer);
  const QList<QTreeWidgetItem*> selected = d->tree->selectedItems();
  auto show = [this](ActionId id) { d->actions[id]->setVisible(true); };
  // Counts from 1, as the calls below do: separator(3) shows separators[2], the one after the
  // batch entries.
  auto separator = [this](int n) { d->separators[n - 1]->setVisible(true); };
  // Reads the state each item keeps in its column. A mixed selection matches both values, so one
  // batched and one unbatched photo bring up both the add and the remove entry.
  auto any = [&selected](int column, bool value) {
    for (QTreeWidgetItem* item : selected) {
      if (item->data(column, Qt::UserRole).toBool() == value) return true;
    }
    return false;
  };

  // The background case is complete in itself and returns; the hot folder plays no part in it.
  if (kind == kKindBackground) {
    show(ActionImport);
    if (selected.isEmpty()) {
      if (count >= 1) {
        separator(1);
        show(ActionSelectAll);
        separator(6);
        show(ActionRemoveAll);
      }
      return;
    }
    separator(1);
    if (selected.size() == 1) {
      ImageLayerTreeWidget* row = d->tree->rowForId(static_cast<TreeWidgetItem*>(selected.first())->id());
      const auto& layer = row ? row->imageLayer() : nullptr;
      // A photo without a row or a layer counts as missing, which keeps the open entries hidden
      // for it.
      const int state = layer ? layer->validateImage() : media::kImageFileMissing;
      show(ActionRemove);
      show(ActionRename);
      show(layer && layer->isBackgroundBatched() ? ActionRemoveFromBatch : ActionAddToBatch);
      // Both labels are set although only one entry is visible; showContextMenu resets them
      // together.
      d->actions[ActionAddToBatch]->setText(tr("Add To Background Batch List"));
      d->actions[ActionRemoveFromBatch]->setText(tr("Remove From Background Batch List"));
      separator(3);
      // Any state other than missing offers the open entries here, whereas a foreground photo has
      // to be usable for them.
      if (state == media::kImageFileMissing) {
        show(ActionRelink);
      } else {
        show(ActionOpenLocation);
        show(ActionOpenInEditor);
        separator(4);
      }
    } else {
      if (any(TreeWidgetItem::ColumnBatched, false)) show(ActionAddToBatch);
      if (any(TreeWidgetItem::ColumnBatched, true)) show(ActionRemoveFromBatch);
      d->actions[ActionAddToBatch]->setText(tr("Add Selected Images To Background Batch List"));
      d->actions[ActionRemoveFromBatch]->setText(tr("Remove Selected Images From Background Batch List"));
      d->actions[ActionRemove]->setText(tr("Remove Selection"));
      separator(3);
      show(ActionRemove);
    }
    separator(5);
    show(ActionSelectAll);
    separator(6);
    show(ActionRemoveAll);
    return;
  }

  // Foreground photos, on the Import page (kind 0) or the Batch Export page.
  const bool import = kind == kKindForeground && !hot;
  if (import) show(ActionImport);
  if (selected.isEmpty()) {
    if (count >= 1) {
      if (import) separator(1);
      show(ActionSelectAll);
      if (!hot) {
        separator(6);
        show(ActionRemoveAll);
      }
    }
    return;
  }
  if (!import && kind == kKindBatchExport) show(ActionExportSelection);
  // Shown only when import or export stands above it, so the menu does not begin with a separator.
  if (import || kind == kKindBatchExport) separator(1);
  if (selected.size() == 1) {
    ImageLayerTreeWidget* row = d->tree->rowForId(static_cast<TreeWidgetItem*>(selected.first())->id());
    const auto& layer = row ? row->imageLayer() : nullptr;
    const auto foreground = std::dynamic_pointer_cast<app::ForegroundImageLayer>(layer);
    const int state = layer ? layer->validateImage() : media::kImageFileMissing;
    show(foreground && foreground->isUnique() ? ActionSetGlobal : ActionSetUnique);
    separator(2);
    show(foreground && foreground->isBatched() ? ActionRemoveFromBatch : ActionAddToBatch);
    separator(3);
    // A file that exists but is not usable gets neither these entries nor Relink, which is kept
    // for missing files.
    if (state == media::kImageUsable) {
      if (!hot) show(ActionDuplicate);
      show(ActionOpenLocation);
      show(ActionOpenInEditor);
      separator(4);
    }
    if (!hot) show(ActionRemove);
    show(ActionRename);
    if (state == media::kImageFileMissing) show(ActionRelink);
  } else {
    if (any(TreeWidgetItem::ColumnUnique, false)) show(ActionSetUnique);
    if (any(TreeWidgetItem::ColumnUnique, true)) show(ActionSetGlobal);
    separator(2);
    if (any(TreeWidgetItem::ColumnBatched, false)) show(ActionAddToBatch);
    if (any(TreeWidgetItem::ColumnBatched, true)) show(ActionRemoveFromBatch);
    separator(3);
    if (!hot) show(ActionRemove);
    // Labels for several photos are set whether or not their entries are shown, since hidden ones
    // are reset as well.
    d->actions[ActionSetUnique]->setText(tr("Set Selected Images To Unique"));
    d->actions[ActionSetGlobal]->setText(tr("Set Selected Images To Global"));
    d->actions[ActionAddToBatch]->setText(tr("Add Selected Images To Batch List"));
    d->actions[ActionRemoveFromBatch]->setText(tr("Remove Selected Images From Batch List"));
    d->actions[ActionRemove]->setText(tr("Remove Selection"));
  }
  separator(5);
  show(ActionSelectAll);
  if (!hot) {
    separator(6);
    show(ActionRemoveAll);
  }
}

}  // namespace mtr::ui::common
