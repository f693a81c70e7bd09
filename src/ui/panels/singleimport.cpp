/*
 * Loads a picture file into the project's overlay layer and keeps the thumbnail, the button text
 * and the offline state in step with it. Drops, the import menu and reloads all go through
 * loadImageFile(), which decodes and colour-converts the picture, and then importImage(), which
 * fills in the layer, hands the pixels to the render processor and notifies the model. A picture
 * that fails on the way leaves the layer's file fields as they were. notified() and removed()
 * bring in changes made elsewhere, and the offline flag decides whether a press on the preview may
 * relink the file.
 */
#include "ui/panels/singleimport.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMimeData>
#include <QUrl>
#include <QVBoxLayout>

#include <Magick++.h>

#include <cmath>

#include "app/color/colorprofilemanager.h"
#include "app/color/colortransform.h"
#include "app/files/imagefiles.h"
#include "app/files/thumbnailcreatingdata.h"
#include "app/project/imagelayer.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/renderprocessor.h"
#include "ui/base/fileidentity.h"
#include "ui/base/mediaactions.h"
#include "ui/base/paths.h"
#include "ui/base/prompter.h"
#include "ui/base/settings.h"
#include "ui/base/theme.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/notificationvocabulary.h"
#include "ui/model/projectmetatypes.h"
#include "ui/model/renderlayerdata.h"
#include "ui/widgets/button.h"
#include "ui/widgets/buttonpopupmenu.h"
#include "ui/widgets/thumbnailpreview.h"

namespace mtr::ui::common {

namespace {

const QString kRecentGroup = QStringLiteral("RecentFolders");

// Ends the busy cursor however the load ends.
struct ImportBusyCursor {
  ImportBusyCursor() { setOrChangeOverrideCursorShape(Qt::BusyCursor); }
  ~ImportBusyCursor() { restoreOverrideCursor(); }
};

// The installed overlay samples, <Documents>/<organisation>/<display name>/
// Sample Images/Overlay/; empty when that folder does not exist.
QString overlaySamplesFolder() {
  QString documents;
  if (!documentsFolderPath(documents)) return {};
  const QString folder = documents + QLatin1Char('/') + organizationName() + QLatin1Char('/') +
                         applicationDisplayName() + QStringLiteral("/Sample Images/Overlay/");
  // cleanPath() also drops the trailing slash from the folder.
  return QFileInfo(folder).isDir() ? QDir::cleanPath(folder) : QString();
}

// What the user is told when a file cannot become the layer's image.
QString loadFailureText(int result) {
  // Only an oversized picture gets its own text. Every other code reads as an invalid type,
  // including the kIoUnreadable that stands for a failed colour conversion or a refused hand-over.
  if (result == app::kIoTooLarge)
    return SingleImport::tr(
        "This image cannot be imported because its dimensions exceed the maximum that is supported.");
  return SingleImport::tr("Unable to import file, invalid type.");
}

// The layer's file-dependent fields, kept so that a failed hand-over to the
// render pipeline leaves the layer as it was.
struct LayerFileFields {
  QString path;
  QString name;
  QSize size;
  int dpiX = 0;
  int dpiY = 0;

  // Copies the values when constructed, so it has to be made before the first setter touches the
  // layer.
  explicit LayerFileFields(const app::ImageLayer& layer)
      : path(layer.path()), name(layer.name()), size(layer.size()), dpiX(layer.dpiX()), dpiY(layer.dpiY()) {}
  void restore(app::ImageLayer& layer) const {
    layer.setPath(path);
    layer.setName(name);
    layer.setSize(size);
    layer.setDpiX(dpiX);
    layer.setDpiY(dpiY);
  }
};

}  // namespace

// `layer` is the overlay layer last loaded or reloaded and may be null, so each use tests it.
// `offline` is set by showOffline() and is what SlotRelinkImage() checks first.
struct SingleImport::SingleImportImpl {
  int layerType = app::kOverlayLayer;
  bool offline = false;
  ThumbnailPreview* preview = nullptr;
  ButtonPopupMenu* importButton = nullptr;
  Button* removeButton = nullptr;
  std::shared_ptr<app::ImageLayer> layer;
};

SingleImport::SingleImport(const std::shared_ptr<MattoraModel>&, int layerType, QWidget* parent)
    : QWidget(parent), d(new SingleImportImpl) {
  d->layerType = layerType;
  d->preview = new ThumbnailPreview(this);
  d->preview->setAcceptDrops(true);
  d->importButton = new ButtonPopupMenu(pictureFromFile(QStringLiteral(":/Icons/Plus.png")), tr("Add"),
                                        layerTypeName(layerType), this);
  d->removeButton = new Button(tr("Remove"), pictureFromFile(QStringLiteral(":/Icons/Minus.png")), Button::Large, this);

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(10);
  buttons->addWidget(d->importButton);
  buttons->addWidget(d->removeButton);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->setSpacing(10);
  layout->addLayout(buttons);
  layout->addWidget(d->preview);

  connect(d->preview, &ThumbnailPreview::SignalDragDropDataAdded, this, &SingleImport::SlotReplaceImage);
  connect(d->preview, &ThumbnailPreview::SignalMousePressDetected, this, &SingleImport::SlotRelinkImage);
  connect(d->importButton, &ButtonPopupMenu::SignalPopupMenuItemChosen, this,
          qOverload<const QString&>(&SingleImport::SlotChangeImage));
  connect(d->removeButton, &QAbstractButton::clicked, this, &SingleImport::SlotRemoveImage);
}

SingleImport::~SingleImport() { delete d; }

bool SingleImport::isOffline() const { return d->offline; }
ThumbnailPreview* SingleImport::preview() const { return d->preview; }
ButtonPopupMenu* SingleImport::importButton() const { return d->importButton; }
Button* SingleImport::removeButton() const { return d->removeButton; }

QString SingleImport::typeName() const { return layerTypeName(d->layerType).toLower(); }

// The outcome travels in data.result, which importImage() evaluates; the return value does not
// carry it. The loading state and the text "Change" are set ahead of the work, and importImage()
// takes both back if the picture is refused.
bool SingleImport::loadImageFile(const QString& path, const QUuid& id, bool) {
  ImportBusyCursor busy;
  d->preview->setLoading(true);
  d->importButton->setText(tr("Change"));

  const auto m = model();
  const auto manager = m ? m->document()->colorProfileManager() : nullptr;
  app::ThumbnailCreatingData data;
  data.path = QFileInfo(path).absoluteFilePath();
  data.id = id;
  // True only with a manager present, which is why the conversion below can use `manager` without
  // testing it again.
  data.colorManaged = manager && manager->isEnabled();
  data.result = app::kIoSuccess;
  Magick::Image image;
  data.loadImage(image);
  // Only a decoded picture is converted; the conversion runs in
  // GraphicsMagick and Little CMS, and whatever they throw fails the load.
  if (data.result == app::kIoSuccess && data.colorManaged) {
    try {
      app::transformMagickImage(image, manager->workspaceProfile(), manager->renderIntent());
    } catch (const std::exception& error) {
      qDebug("overlay colour conversion failed: %s", error.what());
      // Recorded as a read failure, so importImage() refuses the picture before it touches the
      // layer.
      data.result = app::kIoUnreadable;
    }
  }
  importImage(data, image);
  return true;
}

// The order matters: refusals come first, then the layer's fields are set, then the processor is
// offered the pixels. The preview, d->layer and the offline flag change only once that has
// succeeded, so a failure has nothing but the layer's fields to undo.
void SingleImport::importImage(const app::ThumbnailCreatingData& data, Magick::Image& image) {
  const auto m = model();
  const auto project = m ? m->project() : nullptr;
  const auto layer = project ? project->layerManager()->overlayLayer() : nullptr;
  // A refused file leaves the slot as it was, the button's text included.
  auto showUnchanged = [&] {
    d->preview->setLoading(false);
    d->importButton->setText(d->layer && !d->layer->path().isEmpty() ? tr("Change") : tr("Add"));
  };
  auto fail = [&](int result) {
    showUnchanged();
    prompter().information(this, loadFailureText(result));
  };
  if (data.result != app::kIoSuccess) {
    fail(data.result);
    return;
  }
  // Without a project or an overlay layer there is nowhere to put the picture; the loading state
  // ends and no message appears.
  if (!layer) {
    showUnchanged();
    return;
  }

  const LayerFileFields previous(*layer);
  layer->setPath(QDir::toNativeSeparators(data.path));
  // Rounds to the nearest whole number: 299.72 becomes 300, where a plain cast would give 299.
  layer->setDpiX(int(std::lround(data.dpiX)));
  layer->setDpiY(int(std::lround(data.dpiY)));
  layer->setSize(data.size);
  // Removes only the last suffix, so "scan.v2.png" is named "scan.v2".
  layer->setName(QFileInfo(data.path).completeBaseName());

  // A document without a render pipeline has nobody to hand the pixels to.
  const auto processor = m->document()->renderProcessor();
  // Zero means accepted, and it is also the result when there is no processor, so the new fields
  // stay in that case too.
  const int handedOver = processor ? processor->loadLayerImage(layer, image) : 0;
  if (handedOver != 0) {
    qDebug("overlay image not taken by the render pipeline: %d", handedOver);
    previous.restore(*layer);
    fail(app::kIoUnreadable);
    return;
  }

  d->layer = layer;
  d->offline = false;
  d->preview->setImage(0, app::magickToQImage(data.thumbnail), layer->size());
  if (const auto manager = m->document()->colorProfileManager()) d->preview->applyColorManagement(*manager);

  // When the fit notification returns false, the render change is announced here instead: first
  // changed with the interim cache type, then updated with the final one.
  if (!m->notifyOverlayFitChanged(CacheTypeFinal, true)) {
    m->notifyLayerRenderChanged(RenderLayerData(app::kOverlayLayer, 2, CacheTypeInterim));
    m->notifyLayerRenderUpdated(RenderLayerData(app::kOverlayLayer, 2, CacheTypeFinal));
  }
  // These concern the overlay toolset's own display and are left out while another toolset is
  // current.
  if (project->currentToolset() == app::ToolsetOverlay) {
    m->notify(Notification(DataTypeDocument, layer->id(), DataFieldLayerImage));
    m->notify(Notification(DataTypeDocument, layer->id(), DataFieldLayerTransform));
    m->notify(Notification(DataTypeDocument, m->document()->id(), DataFieldLayerFit,
                           isFitToNone(project->layerManager()->currentLayerSettings(app::kOverlayLayer))));
  }
}

// Keeps d->layer, since relinking needs it; the flag set here is what lets a press on the preview
// start that.
void SingleImport::showOffline() {
  d->preview->setImage(ThumbnailPreview::OfflineState, QImage(), QSize(0, 0));
  d->offline = true;
  d->importButton->setText(tr("Change"));
}

// Changes the display only. reload() and removed() clear the offline flag themselves before they
// call it.
void SingleImport::showEmpty() {
  d->importButton->setText(tr("Add"));
  d->preview->setImage(ThumbnailPreview::EmptyState, QImage(), QSize(0, 0));
}

// Forgets the held layer and takes the overlay layer from the project again. The result of
// validateImage() then decides: 0 loads the file from the layer's path, 2 shows the offline state.
void SingleImport::reload() {
  d->offline = false;
  d->layer.reset();
  const auto m = model();
  const auto project = m ? m->project() : nullptr;
  d->layer = project ? project->layerManager()->overlayLayer() : nullptr;
  if (!d->layer || d->layer->path().isEmpty()) {
    showEmpty();
    return;
  }
  switch (d->layer->validateImage()) {
    case 0:
      loadImageFile(d->layer->path(), d->layer->id(), false);
      break;
    case 2:
      showOffline();
      break;
    default:
      // Unreadable or too large at open: no message, the display stays.
      break;
  }
}

// The cached image is declared invalid before the rebuild is requested, so that the rebuild does
// not start from the old one. Without a layer there is no id to send, and nothing happens.
void SingleImport::postOverlayRebuild() {
  const auto m = model();
  if (!m || !d->layer) return;
  m->notify(Notification(DataTypeDocument, d->layer->id(), DataFieldLayerImageCacheInvalid,
                         QVariant::fromValue(RenderLayerData(app::kOverlayLayer, 2, CacheTypeInterim))));
  m->notify(Notification(DataTypeDocument, d->layer->id(), DataFieldLayerRebuild,
                         QVariant::fromValue(RenderLayerData(app::kOverlayLayer, 2, CacheTypeFinal))));
}

void SingleImport::notified(const Notification& n) {
  if (n.type == DataTypeApplication) {
    // A change of colour management needs a full reload, because the conversion to the workspace
    // profile is done on the pixels while loading. A new monitor profile concerns only how the
    // thumbnail is displayed, so there it is enough to apply the manager to the preview again.
    if (n.field == DataFieldProjectOpened || n.field == DataFieldBackgroundColorManagement) {
      reload();
    } else if (n.field == DataFieldMonitorProfile) {
      const auto m = model();
      if (m && m->document()->colorProfileManager())
        d->preview->applyColorManagement(*m->document()->colorProfileManager());
    }
    return;
  }
  // Notifications for other layer types end here.
  if (n.type != dataTypeForLayerType(d->layerType)) return;
  switch (n.field) {
    case DataFieldLayerEnabled:
      postOverlayRebuild();
      break;
    case DataFieldImageEditedOutside:
    case DataFieldImageRelinked:
      // The file is read again only if it validates; otherwise the current display stays.
      if (d->layer && d->layer->validateImage() == 0) {
        loadImageFile(d->layer->path(), d->layer->id(), true);
        d->offline = false;
      }
      break;
    case DataFieldImageCheckCleared: {
      if (!d->layer || d->layer->path().isEmpty()) break;
      // Only a change of state leads to a load: a valid file is read again if it was offline
      // before, and one that was online all along is left alone. A missing file shows the offline
      // state and has the overlay rebuilt.
      const int state = d->layer->validateImage();
      if (state == 2) {
        showOffline();
        postOverlayRebuild();
      } else if (state == 0 && d->offline) {
        loadImageFile(d->layer->path(), d->layer->id(), true);
        d->offline = false;
      }
      break;
    }
    default:
      break;
  }
}

// Clears this slot after the layer's removal. The notification about removed layers goes out only
// while the overlay toolset is current, whereas the composite is rendered again whenever there is
// a model.
void SingleImport::removed(const Notification& n) {
  if (n.type != dataTypeForLayerType(d->layerType)) return;
  const auto m = model();
  const auto project = m ? m->project() : nullptr;
  if (project && project->currentToolset() == app::ToolsetOverlay)
    m->notify(Notification(DataTypeDocument, m->document()->id(), DataFieldImageLayersRemoved));
  d->layer.reset();
  d->offline = false;
  showEmpty();
  if (m) m->notifyCompositeRenderChanged(CacheTypeFinal);
}

void SingleImport::SlotReplaceImage(const QMimeData* data) {
  // The preview takes one local file only; a drop from elsewhere is checked
  // again so that a web address never becomes an empty path.
  if (!ThumbnailPreview::acceptsDragData(data)) return;
  // first() needs a non-empty list, which the check above has established.
  loadImageFile(data->urls().first().toLocalFile(), QUuid(), true);
}

// An existing file is imported without asking. A folder opens the file dialog there, and anything
// else, an empty string included, opens it in the samples folder or, if that does not exist, on
// the desktop. Cancelling returns before anything has changed.
void SingleImport::SlotChangeImage(const QString& filePath) {
  const QFileInfo given(filePath);
  QString chosen;
  if (!filePath.isEmpty() && given.isFile()) {
    chosen = filePath;
  } else {
    QString start;
    if (!filePath.isEmpty() && given.isDir()) start = filePath;
    else start = overlaySamplesFolder();
    if (start.isEmpty()) start = desktopFolderPath();
    chosen = prompter().openFileName(this, tr("Import %1 image").arg(typeName()), start, imageFileFilter());
    if (chosen.isEmpty()) return;
  }
  loadImageFile(chosen, QUuid(), true);
  Settings::addToRecentList(kRecentGroup, typeName(), QFileInfo(chosen).absoluteFilePath(), maxRecentFolders());
}

void SingleImport::SlotChangeImage() { SlotChangeImage(QString()); }

// Asks first, and anything but Yes keeps the image. The slot's own state is not cleared here but
// in removed(), which handles the notification of the removal.
void SingleImport::SlotRemoveImage() {
  if (!d->layer || d->layer->path().isEmpty()) return;
  const auto answer = prompter().warning(this, tr("Are you sure you wish to remove this %1 image?").arg(typeName()),
                                         QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Yes);
  if (answer != QMessageBox::Yes) return;
  const auto m = model();
  if (m) removeImageLayer(m, d->layer->id(), dataTypeForLayerType(d->layer->type()));
}

void SingleImport::SlotRelinkImage() {
  // The flag may be out of date, so the file is checked once more: if it is back in its place,
  // validateImage() no longer gives 2 and no relinking starts.
  if (!d->offline || !d->layer || d->layer->validateImage() != 2) return;
  relinkImageLayer(d->layer, model(), this);
}

}  // namespace mtr::ui::common
