/*
 * Builds the import page for one kind of photo and keeps its controls in step with the project.
 * User actions go one way: a slot changes the project's foreground list, then posts a record
 * through the model. The way back is separate: records arriving in notified() update the
 * hot-folder controls, the preview, the toolbar and the list. The slots therefore change the list
 * before they post, because the handlers may read the list again. Controls set from a record have
 * their signals blocked, so that the answer to a record is not taken for a new click.
 */
#include "ui/media/multipleimport.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "app/color/colorprofilemanager.h"
#include "app/files/imagefiles.h"
#include "app/files/thumbnailcreatingdata.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/renderprocessor.h"
#include "ui/base/fileidentity.h"
#include "ui/base/paths.h"
#include "ui/base/prompter.h"
#include "ui/base/settings.h"
#include "ui/base/theme.h"
#include "ui/media/mediaactionsmenu.h"
#include "ui/media/medialisttoolbar.h"
#include "ui/media/mediatreewidget.h"
#include "ui/media/previewwidget.h"
#include "ui/media/treewidgetitem.h"
#include "ui/model/canvastypes.h"
#include "ui/model/mtrdocument.h"
#include "ui/widgets/button.h"
#include "ui/widgets/buttonpopupmenu.h"
#include "ui/widgets/choicecontrols.h"
#include "ui/widgets/signalblocker.h"
#include "ui/widgets/textentry.h"

namespace mtr::ui::common {

namespace {

constexpr int kImportAllBorders = 15;
// The value of the project's currentToolset() at which a selection record refreshes the preview;
// at other values showEvent catches up later.
constexpr int kImportToolset = 1;
// Where the last browsed folder is remembered, apart from the project's own hot folder directory.
// It only gives the folder dialog a place to start.
const char* const kImportRecentGroup = "RecentFolders";
const char* const kHotFolderKey = "hotFolder";

// The layout is made with the page as its parent, which installs it there. Spacing is zero, so
// gaps between rows come from explicit addSpacing calls.
QVBoxLayout* pageLayout(QWidget* page) {
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->setSpacing(0);
  return layout;
}

// The row has no parent yet: the caller must hand it to another layout with addLayout, which takes
// ownership.
QHBoxLayout* rowLayout(int spacing) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(spacing);
  return row;
}

}  // namespace

// The widgets here are plain pointers owned by Qt's parent chain, not by this record. The
// hot-folder ones stay null on the background page, so code that runs for both kinds must test
// them first.
struct MultipleImport::MultipleImportImpl {
  // Weak, so that the page does not keep the model alive. Readers lock it and must cope with null.
  std::weak_ptr<MattoraModel> model;
  QUuid owner = QUuid::createUuid();
  int dataType = DataTypeForegroundLayer;
  CheckBoxBanner* hotFolderSwitch = nullptr;
  LineEdit* hotFolderField = nullptr;
  // Shown while no folder is at the hot folder's path.
  Label* hotFolderNote = nullptr;
  Button* browse = nullptr;
  ButtonPopupMenu* importButton = nullptr;
  Button* removeButton = nullptr;
  PreviewWidget* preview = nullptr;
  MediaListToolbar* toolbar = nullptr;
  MediaTreeWidget* tree = nullptr;
  MediaActions* actions = nullptr;

  bool isForeground() const { return dataType == DataTypeForegroundLayer; }
  // The project's foreground list whatever kind this page is, or null when the model is gone or
  // has no project.
  std::shared_ptr<app::ForegroundImageLayerList> foregrounds() const {
    const auto m = model.lock();
    const auto project = m ? m->project() : nullptr;
    return project ? project->layerManager()->foregroundLayerList() : nullptr;
  }
  std::shared_ptr<app::ColorProfileManager> colorManager() const {
    const auto m = model.lock();
    return m && m->document() ? m->document()->colorProfileManager() : nullptr;
  }
};

// The list is made before the toolbar and the commands are tied to it, since both take its
// pointer. The hot-folder controls are made only for foreground photos, and start without a folder
// shown until a record calls updateHotFolderControls().
MultipleImport::MultipleImport(const std::shared_ptr<MattoraModel>& model, int dataType, QWidget* parent)
    : QWidget(parent), d(std::make_unique<MultipleImportImpl>()) {
  d->model = model;
  d->dataType = dataType;

  d->importButton = new ButtonPopupMenu(pictureFromFile(QStringLiteral(":/Icons/Plus.png")), tr("Import"),
                                        dataTypeName(dataType), this);
  d->removeButton = new Button(tr("Remove"), pictureFromFile(QStringLiteral(":/Icons/Minus.png")), Button::Large, this);
  d->preview = new PreviewWidget(model, dataType, true, this);
  d->preview->setMinimumHeight(60);
  d->toolbar = new MediaListToolbar(model, dataType, this);
  d->tree = new MediaTreeWidget(model, DataType(dataType), MediaTreeWidget::kToolsetImport, this);
  // Registers the list for this page's kind alone; the destructor takes the registration back.
  if (model) d->tree->setModel(model, {DataType(dataType)});
  d->toolbar->setTree(d->tree);
  d->actions = new MediaActions(model, d->tree, dataType, d->owner, this);

  auto* top = new QWidget(this);
  auto* topLayout = pageLayout(top);
  if (d->isForeground()) {
    d->hotFolderSwitch = new CheckBoxBanner(tr("Use Hot Folder"), tr("Mattora will automatically import images"), top);
    d->hotFolderField = new LineEdit(top);
    d->hotFolderField->setReadOnly(true);
    // The field and its browse button stay hidden until the hot folder is in use.
    d->hotFolderField->hide();
    d->browse = new Button(tr("..."), QPixmap(), 0, top);
    d->browse->hide();
    topLayout->addWidget(d->hotFolderSwitch);
    topLayout->addSpacing(10);
    auto* folderRow = rowLayout(10);
    folderRow->addWidget(d->hotFolderField);
    folderRow->addWidget(d->browse);
    topLayout->addLayout(folderRow);
    d->hotFolderNote = new Label(
        tr("This folder is gone. Its photos are imported again\nas soon as a folder is made at this path."),
        Theme::font(12), top);
    // Two lines, neither cut short.
    d->hotFolderNote->setOptions(0);
    d->hotFolderNote->setContentsMargins(0, 4, 0, 0);
    d->hotFolderNote->hide();
    topLayout->addWidget(d->hotFolderNote);
  }
  auto* importRow = rowLayout(10);
  importRow->addWidget(d->importButton);
  importRow->addWidget(d->removeButton);
  topLayout->addLayout(importRow);
  topLayout->addSpacing(10);
  // The preview alone has a stretch factor, so it takes the height left over by the rows above it.
  topLayout->addWidget(d->preview, 1);

  layOutPhotoListPage(this, top, d->toolbar, d->tree);

  // A non-null switch marks the foreground page here; the controls connected below exist only with
  // it.
  if (d->hotFolderSwitch) {
    connect(d->hotFolderSwitch, &QToolButton::toggled, this, &MultipleImport::SlotToggleHotFolder);
    connect(d->browse, &QToolButton::clicked, this, &MultipleImport::SlotBrowseForHotFolder);
    // The note is the receiver: the list may go after it, while the page is
    // taken down.
    connect(d->tree, &MediaTreeWidget::SignalHotFolderState, d->hotFolderNote,
            [note = d->hotFolderNote](HotFolderState state) {
              // Watched sets no text because the note is hidden for that state just below. The
              // other states replace the text before the note is shown.
              switch (state) {
              case HotFolderState::Watched: break;
              case HotFolderState::Gone:
                note->setText(tr("This folder is gone. Its photos are imported again\n"
                                 "as soon as a folder is made at this path."));
                break;
              case HotFolderState::Unreadable:
                note->setText(tr("This folder cannot be read just now. Its photos\n"
                                 "stay, and it is read again as soon as it can be."));
                break;
              case HotFolderState::Listed:
                note->setText(tr("This folder cannot be watched, so it is checked\n"
                                 "by listing it every second."));
                break;
              }
              note->setVisible(state != HotFolderState::Watched);
            });
  }
  connect(d->preview, &PreviewWidget::SignalMouseDoubleClicked, d->tree, &MediaTreeWidget::SlotPreviewDoubleClicked);
  // MediaActions overloads this slot, so the version taking a string has to be named; the bare
  // member pointer would be ambiguous.
  connect(d->importButton, &ButtonPopupMenu::SignalPopupMenuItemChosen, d->actions,
          qOverload<const QString&>(&MediaActions::SlotAddMediaAction));
  connect(d->removeButton, &QToolButton::clicked, d->actions, &MediaActions::SlotRemoveAction);
}

// Runs while the list still exists: child widgets are deleted later, in the QWidget destructor.
// Taking the list off the model here keeps the model from notifying a deleted widget. If the model
// went first there is nothing to undo.
MultipleImport::~MultipleImport() {
  if (const auto model = d->model.lock()) model->removeObserver(d->tree);
}

int MultipleImport::dataType() const { return d->dataType; }
MediaTreeWidget* MultipleImport::tree() const { return d->tree; }
MediaActions* MultipleImport::actions() const { return d->actions; }
MediaListToolbar* MultipleImport::toolbar() const { return d->toolbar; }
PreviewWidget* MultipleImport::preview() const { return d->preview; }
ButtonPopupMenu* MultipleImport::importButton() const { return d->importButton; }
Button* MultipleImport::removeButton() const { return d->removeButton; }
CheckBoxBanner* MultipleImport::hotFolderSwitch() const { return d->hotFolderSwitch; }
QLineEdit* MultipleImport::hotFolderField() const { return d->hotFolderField; }
QLabel* MultipleImport::hotFolderNote() const { return d->hotFolderNote; }
Button* MultipleImport::browseButton() const { return d->browse; }

// Only announces a change, under the foreground type and the document's id; the caller must
// already have stored the value in the list. Without a model or document nothing is posted.
void MultipleImport::postHotFolder(int field, const QVariant& value) {
  const auto model = d->model.lock();
  if (!model || !model->document()) return;
  model->notify(Notification(DataTypeForegroundLayer, model->document()->id(), DataField(field), value,
                             NotificationModel::kFinal));
}

// Hot folder ------------------------------------------------------------------------

void MultipleImport::SlotToggleHotFolder(bool usingHotFolder) {
  // The switch has already flipped when this runs, so usingHotFolder is the new state and refusing
  // means flipping it back.
  const auto list = d->foregrounds();
  if (!list) return;
  // An empty list has nothing to lose, so the question is skipped.
  if (!list->isEmpty()) {
    const QString text =
        usingHotFolder
            ? tr("Using a hot folder will remove the images in Mattora's import list and lose any unique settings. "
                 "If you wish to keep them, please save your work and start a new project instead.")
            : tr("Turning off the hot folder will remove the images currently in Mattora's import list and lose any "
                 "unique settings. If you wish to keep them, please save your work and start a new project instead.");
    const int answer = prompter().choose(this, QMessageBox::Warning, applicationDisplayName(), text,
                                         {tr("Continue"), tr("Cancel")}, 0, 1);
    // The answer is the index of the button: 0 is Continue, and anything else counts as a refusal.
    if (answer != 0) {
      // Without the blocker, setChecked would emit toggled, enter this slot again and ask a second
      // question for the opposite state.
      const SignalBlocker block(d->hotFolderSwitch);
      d->hotFolderSwitch->setChecked(!usingHotFolder);
      return;
    }
  }
  // Turning off forgets the folder too, so turning on again starts without one until the user
  // browses. It is cleared before the record is posted, because the handler copies the directory
  // from the list into the field.
  if (!usingHotFolder) list->setHotFolderDirectory(QString());
  list->setUsingHotFolder(usingHotFolder);
  postHotFolder(DataFieldHotFolderEnabled, usingHotFolder);
}

void MultipleImport::SlotBrowseForHotFolder() {
  const auto list = d->foregrounds();
  if (!list) return;
  // The folder last chosen may be gone (a card taken out, a folder deleted).
  const QString start = existingFolderOrDesktop(Settings::stringValue(kImportRecentGroup, kHotFolderKey));
  const QString folder = prompter().existingDirectory(this, tr("Select your hot folder..."), start);
  // An empty path means the dialog was cancelled: the folder in use stays as it was and nothing is
  // posted.
  if (folder.isEmpty()) return;
  // The list is changed first, then the record goes out. The field's text is not set here; it
  // follows from the record in notified().
  list->setHotFolderDirectory(folder);
  postHotFolder(DataFieldHotFolderDirectory, folder);
  Settings::setStringValue(kImportRecentGroup, kHotFolderKey, folder);
}

void MultipleImport::SlotShowInvalidHotFolderMessage() {
  prompter().information(this, tr("Mattora has stopped watching the chosen hot folder, it became invalid"));
}

// Brings the controls in line with the given state and the directory held by the list. Manual
// import and removal are hidden while a hot folder is in use, and the folder field and browse
// button take their turn. Does nothing on the background page.
void MultipleImport::updateHotFolderControls(bool usingHotFolder) {
  if (!d->hotFolderSwitch) return;
  {
    // Blocked only for this call: a toggled signal would run SlotToggleHotFolder, which could ask
    // the user and post the same record again.
    const SignalBlocker block(d->hotFolderSwitch);
    d->hotFolderSwitch->setChecked(usingHotFolder);
  }
  const auto list = d->foregrounds();
  d->hotFolderField->setText(list ? list->hotFolderDirectory() : QString());
  d->hotFolderField->setVisible(usingHotFolder);
  d->browse->setVisible(usingHotFolder);
  d->importButton->setVisible(!usingHotFolder);
  d->removeButton->setVisible(!usingHotFolder);
}

// Records ------------------------------------------------------------------------

void MultipleImport::removed(const Notification& n) {
  if (int(n.type) == d->dataType) d->preview->removeImage(n.id);
}

// Records come in two groups. Application records are handled first and end at the return after
// their switch; the rest must carry this page's own kind. Without a project everything is ignored,
// so the code below may use project freely.
void MultipleImport::notified(const Notification& n) {
  const auto model = d->model.lock();
  const auto project = model ? model->project() : nullptr;
  if (!project) return;
  const bool foreground = d->isForeground();
  if (n.type == DataTypeApplication) {
    switch (int(n.field)) {
    case DataFieldApplicationActivated: {
      // Whichever page hears this first forgets the folder, so the user is
      // told once.
      const auto list = d->foregrounds();
      // Looks at the disk only when a hot folder is in use and has a path. Once the path is
      // cleared this test fails, which keeps a second page from reporting the same loss.
      if (list && list->isUsingHotFolder() && !list->hotFolderDirectory().isEmpty() &&
          !QFileInfo(list->hotFolderDirectory()).isDir()) {
        // Only the directory is dropped; the hot folder stays switched on, so the browse button
        // remains for choosing another.
        list->setHotFolderDirectory(QString());
        postHotFolder(DataFieldHotFolderDirectory, QString());
        // Put off to the next turn of the event loop, so that the message box does not run its own
        // loop in the middle of this notification. With the page as receiver, the call is dropped
        // if the page is destroyed first.
        QTimer::singleShot(0, this, &MultipleImport::SlotShowInvalidHotFolderMessage);
      }
      break;
    }
    case DataFieldProjectOpened: d->toolbar->postStoredSettings(); break;
    case DataFieldMonitorProfile:
      if (const auto manager = d->colorManager()) d->preview->applyColorManagement(*manager);
      break;
    case DataFieldHotFolderSettings:
      if (foreground) {
        // This record's value is not used: the state is read from the project, and the list is
        // then filled again to match.
        updateHotFolderControls(project->layerManager()->foregroundLayerList()->isUsingHotFolder());
        d->tree->populate();
      }
      break;
    case DataFieldForegroundColorManagement:
      if (foreground) d->tree->reloadCurrentForeground();
      break;
    case DataFieldBackgroundColorManagement:
      if (!foreground) d->tree->reloadCurrentBackground();
      break;
    default: break;
    }
    return;
  }
  if (int(n.type) != d->dataType) return;
  switch (int(n.field)) {
  case DataFieldListViewType:
  case DataFieldListArrangedBy:
  case DataFieldListSortOrder: d->toolbar->follow(n); break;
  case DataFieldHotFolderEnabled:
    // Here the new state comes from the record itself, while the directory is still read from the
    // list.
    if (foreground) updateHotFolderControls(n.value.toBool());
    break;
  case DataFieldJobRunning:
    // A batch lets go of the canvas photo's source while it runs: once it
    // has ended the photo is loaded again.
    if (foreground && !n.value.toBool() && model->document()) {
      const std::shared_ptr<app::RenderProcessor> processor = model->document()->renderProcessor();
      const QUuid current = project->layerManager()->currentForegroundId();
      // Reloads only if the photo let go is still the current one. If another photo has become
      // current meanwhile, the ids differ and nothing is reloaded.
      if (processor && !current.isNull() && processor->foregroundLetGo() == current) d->tree->reloadCurrentForeground();
    }
    break;
  case DataFieldHotFolderDirectory:
    // The field is null on the background page.
    if (d->hotFolderField) d->hotFolderField->setText(n.value.toString());
    break;
  case DataFieldThumbnailLoaded: {
    const auto data = n.value.value<app::ThumbnailCreatingData>();
    const auto manager = d->colorManager();
    // Every photo's thumbnail comes this way; only those the preview shows
    // are worth converting. One that failed (the file cut or written over
    // since) leaves no picture of what the file held before.
    if (data.result != 1000) {
      d->preview->showNoPicture(n.id);
    } else if (manager && d->preview->holdsImage(n.id)) {
      d->preview->setImage(*manager, n.id, data.picture);
    }
    break;
  }
  // Switching a foreground layer on or off also invalidates the composite and the alpha masks,
  // with a null id instead of one layer's. A background change reports only its own render layer.
  // In both cases the interim cache is announced as changed before the final one is announced as
  // updated.
  case DataFieldLayerEnabled:
    if (foreground) {
      model->notifyCompositeInvalid();
      model->notifyAlphaMasksInvalid(QUuid());
      model->notifyLayerRenderChanged(RenderLayerData(LayerTypeForeground, 1, CacheTypeInterim));
      model->notifyLayerRenderUpdated(RenderLayerData(LayerTypeForeground, 1, CacheTypeFinal));
    } else {
      model->notifyLayerRenderChanged(RenderLayerData(LayerTypeBackground, 2, CacheTypeInterim));
      model->notifyLayerRenderUpdated(RenderLayerData(LayerTypeBackground, 2, CacheTypeFinal));
    }
    break;
  case DataFieldMediaTreeSelection:
    // Selections made under another toolset are skipped here and picked up by showEvent.
    if (project->currentToolset() == kImportToolset) {
      if (const auto manager = d->colorManager()) d->preview->showImages(*manager, n.value.value<QList<QUuid>>());
    }
    break;
  default: break;
  }
}

// Selections made while another toolset was shown did not reach the
// preview; the page shows the list's selection whenever it comes into view.
void MultipleImport::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  const auto manager = d->colorManager();
  // Without a colour manager, which means no model or no document, the preview is left as it is.
  if (!manager) return;
  d->preview->showImages(*manager, d->tree->selectedIds());
}

// The page fills its whole area itself, since the base class's painting is not called.
void MultipleImport::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(Qt::NoPen);
  painter.fillRect(rect(), QColor(48, 48, 48));
}

}  // namespace mtr::ui::common
