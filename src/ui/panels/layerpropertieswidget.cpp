/*
 * Shows and edits one layer's image, fit and placement, and reports each change through model
 * notifications. setLayer binds the widget to a layer by storing its id, and later calls look the
 * layer up again by that id, so no layer pointer is kept between calls. Picture loads meet in
 * importLayerImage, which updates the layer, the thumbnail map and the render processor. Fit and
 * manual placement exclude each other: applyFit disables the transform controls, while clearFit
 * enables them and resets the placement. The fit and removal notices for the canvas are posted
 * only while the Layers toolset is current.
 */
#include "ui/panels/layerpropertieswidget.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QMimeData>
#include <QUrl>
#include <QVBoxLayout>

#include <Magick++.h>

#include <cmath>

#include "app/color/colorprofilemanager.h"
#include "app/color/colortransform.h"
#include "app/files/decodedlayercache.h"
#include "app/files/imagefiles.h"
#include "app/files/thumbnailcreatingdata.h"
#include "app/items/fittransformitem.h"
#include "app/items/transformationtransformitem.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayersettings.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/layergeometry.h"
#include "app/render/renderprocessor.h"
#include "ui/base/fileidentity.h"
#include "ui/base/mediaactions.h"
#include "ui/base/paths.h"
#include "ui/base/prompter.h"
#include "ui/base/settings.h"
#include "ui/base/theme.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/notificationvocabulary.h"
#include "ui/model/projectmetatypes.h"
#include "ui/model/renderlayerdata.h"
#include "ui/panels/placementcontrols.h"
#include "ui/widgets/button.h"
#include "ui/widgets/buttonpopupmenu.h"
#include "ui/widgets/choicecontrols.h"
#include "ui/widgets/container.h"
#include "ui/widgets/doublespindial.h"
#include "ui/widgets/doublespinslider.h"
#include "ui/widgets/signalblocker.h"
#include "ui/widgets/thumbnailpreview.h"

namespace mtr::ui::common {

namespace {

// The busy cursor for as long as a load runs, however it ends.
class PropertiesBusyCursor {
public:
  // Constructor and destructor must stay paired, since the destructor takes one override cursor
  // off the application's stack. Copying is deleted because a copy would restore a second time.
  PropertiesBusyCursor() { setOrChangeOverrideCursorShape(Qt::BusyCursor); }
  ~PropertiesBusyCursor() { QApplication::restoreOverrideCursor(); }
  PropertiesBusyCursor(const PropertiesBusyCursor&) = delete;
  PropertiesBusyCursor& operator=(const PropertiesBusyCursor&) = delete;
};

}  // namespace

// The widget's private state, freed by its destructor. The widgets pointed to here are not freed
// with it; they belong to their Qt parents.
struct LayerPropertiesWidget::LayerPropertiesWidgetImpl {
  std::shared_ptr<MattoraModel> model;
  // Null while no layer is shown; layer() turns a null id into a null pointer, so the slots that
  // check shownLayer() stop there.
  QUuid layerId;
  PlacementControls placement;
  QString layerName;
  Container* propertiesBox = nullptr;
  ThumbnailPreview* preview = nullptr;
  ButtonPopupMenu* imageButton = nullptr;
  Button* removeImageButton = nullptr;
  CheckBox* fitToCheck = nullptr;
  ComboBox* fitCombo = nullptr;
  QWidget* transformPanel = nullptr;
  Button* flipHorizontalButton = nullptr;
  Button* flipVerticalButton = nullptr;
  // Filled by importLayerImage for layers that are not on show too, so that setLayer can display a
  // picture without decoding the file.
  QHash<QUuid, Magick::Image> thumbnails;
  // The last known validateImage result for each layer, or 0 after a successful import. This
  // widget treats 0 as usable and 2 as offline. Comparing with the stored value reveals a picture
  // that has come back.
  QHash<QUuid, int> imageStates;
  QString title;

  std::shared_ptr<app::Project> project() const { return model ? model->project() : nullptr; }
  // Gives null without a model, a project or an id. A layer returned from here therefore proves
  // that d->model is set, which importLayerImage and onImageMissing rely on when they use the
  // model unchecked.
  std::shared_ptr<app::ImageLayer> layer(const QUuid& id) const {
    const auto p = project();
    return p && !id.isNull() ? p->layerManager()->imageLayer(id) : nullptr;
  }
  std::shared_ptr<app::ImageLayer> shownLayer() const { return layer(layerId); }
  std::shared_ptr<app::ColorProfileManager> profiles() const {
    return model && model->document() ? model->document()->colorProfileManager() : nullptr;
  }
};

LayerPropertiesWidget::LayerPropertiesWidget(const std::shared_ptr<MattoraModel>& model, QWidget* parent)
    : QWidget(parent), d(new LayerPropertiesWidgetImpl) {
  d->model = model;
  d->propertiesBox = new Container(QString(), Container::ResetButton, this);
  d->preview = new ThumbnailPreview(this);
  d->imageButton = new ButtonPopupMenu(pictureFromFile(QStringLiteral(":/Icons/Plus.png")), tr("Add"),
                                       QStringLiteral("layer"), this);
  d->removeImageButton =
      new Button(tr("Remove"), pictureFromFile(QStringLiteral(":/Icons/Minus.png")), Button::Large, this);
  d->fitToCheck = new CheckBox(tr("Fit to"), this);
  d->fitCombo = new ComboBox(this);
  d->transformPanel = new QWidget(this);
  d->placement.create(false);
  d->flipHorizontalButton =
      new Button(tr("Flip Horizontal"), pictureFromFile(QStringLiteral(":/Icons/FlipHorizontal.png")), 0, this);
  d->flipVerticalButton =
      new Button(tr("Flip Vertical"), pictureFromFile(QStringLiteral(":/Icons/FlipVertical.png")), 0, this);

  d->preview->setAcceptDrops(true);
  // The choices go in before the signals are connected. Adding the first entry to an empty combo
  // box moves its index from -1 to 0, which would otherwise run SlotFitToChanged in the middle of
  // construction.
  addFitChoice(tr("Canvas"), app::FitTransformItem::kFitToCanvas);
  addFitChoice(tr("Foreground"), app::FitTransformItem::kFitToForeground);
  addFitChoice(tr("Background"), app::FitTransformItem::kFitToBackground);

  connect(d->imageButton, &ButtonPopupMenu::SignalPopupMenuItemChosen, this, &LayerPropertiesWidget::SlotChangeImage);
  connect(d->removeImageButton, &QAbstractButton::clicked, this, &LayerPropertiesWidget::SlotRemoveImage);
  connect(d->preview, &ThumbnailPreview::SignalDragDropDataAdded, this, &LayerPropertiesWidget::SlotReplaceImage);
  connect(d->preview, &ThumbnailPreview::SignalMousePressDetected, this, &LayerPropertiesWidget::SlotRelinkImage);
  // The placement controls must exist by now, so create comes before this call.
  d->placement.connectTo(this);
  connect(d->fitToCheck, &QCheckBox::stateChanged, this, &LayerPropertiesWidget::SlotFitToChanged);
  connect(d->fitCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
          &LayerPropertiesWidget::SlotFitToChanged);
  connect(d->flipHorizontalButton, &QAbstractButton::clicked, this, &LayerPropertiesWidget::SlotFlipHorizontal);
  connect(d->flipVerticalButton, &QAbstractButton::clicked, this, &LayerPropertiesWidget::SlotFlipVertical);
  connect(d->propertiesBox, &Container::SignalReset, this, &LayerPropertiesWidget::SlotResetLayerParameters);

  auto* grid = new QGridLayout(d->transformPanel);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(10);
  // The order here is the order on screen. The labels are made without a parent and get one from
  // the grid, which is installed on transformPanel; disabling that panel therefore disables the
  // whole group.
  const std::pair<QString, QWidget*> rows[] = {{tr("Horizontal"), d->placement.horizontal},
                                               {tr("Vertical"), d->placement.vertical},
                                               {tr("Scale"), d->placement.scale},
                                               {tr("Rotation"), d->placement.rotation}};
  int row = 0;
  for (const auto& [caption, control] : rows) {
    grid->addWidget(new ToolboxLabel(caption), row, 0);
    grid->addWidget(control, row, 1);
    ++row;
  }
  auto* flips = new QHBoxLayout;
  flips->setContentsMargins(0, 0, 0, 0);
  flips->setSpacing(10);
  flips->addWidget(d->flipHorizontalButton);
  flips->addWidget(d->flipVerticalButton);
  // After four rows, 0 to 3, row is 4, so the flip buttons go below the controls and span both
  // columns.
  grid->addLayout(flips, row, 0, 1, 2);

  auto* imageRow = new QHBoxLayout;
  imageRow->setContentsMargins(0, 0, 0, 0);
  imageRow->setSpacing(10);
  imageRow->addWidget(d->imageButton);
  imageRow->addWidget(d->removeImageButton);
  auto* fitRow = new QHBoxLayout;
  fitRow->setContentsMargins(0, 0, 0, 0);
  fitRow->setSpacing(10);
  fitRow->addWidget(d->fitToCheck);
  fitRow->addWidget(d->fitCombo, 1);
  auto* body = new QVBoxLayout;
  body->setContentsMargins(10, 10, 10, 10);
  body->setSpacing(10);
  body->addLayout(imageRow);
  body->addWidget(d->preview);
  body->addLayout(fitRow);
  body->addWidget(d->transformPanel);
  d->propertiesBox->setBodyLayout(body);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(d->propertiesBox);

  // A new layer is placed by hand until told otherwise.
  d->fitCombo->setEnabled(false);
}

LayerPropertiesWidget::~LayerPropertiesWidget() { delete d; }

const QUuid& LayerPropertiesWidget::layerId() const { return d->layerId; }
bool LayerPropertiesWidget::isMirroredHorizontally() const { return d->placement.mirroredHorizontally; }
bool LayerPropertiesWidget::isMirroredVertically() const { return d->placement.mirroredVertically; }
QString LayerPropertiesWidget::title() const { return d->title; }
Container* LayerPropertiesWidget::propertiesBox() const { return d->propertiesBox; }
ThumbnailPreview* LayerPropertiesWidget::preview() const { return d->preview; }
ButtonPopupMenu* LayerPropertiesWidget::imageButton() const { return d->imageButton; }
Button* LayerPropertiesWidget::removeImageButton() const { return d->removeImageButton; }
CheckBox* LayerPropertiesWidget::fitToCheck() const { return d->fitToCheck; }
ComboBox* LayerPropertiesWidget::fitCombo() const { return d->fitCombo; }
QWidget* LayerPropertiesWidget::transformPanel() const { return d->transformPanel; }
DoubleSpinSlider* LayerPropertiesWidget::horizontalSlider() const { return d->placement.horizontal; }
DoubleSpinSlider* LayerPropertiesWidget::verticalSlider() const { return d->placement.vertical; }
DoubleSpinSlider* LayerPropertiesWidget::scaleSlider() const { return d->placement.scale; }
DoubleSpinDial* LayerPropertiesWidget::rotationDial() const { return d->placement.rotation; }
Button* LayerPropertiesWidget::flipHorizontalButton() const { return d->flipHorizontalButton; }
Button* LayerPropertiesWidget::flipVerticalButton() const { return d->flipVerticalButton; }

// The fit value is stored as the entry's data. applyFit reads it back with currentData, and
// setLayer finds the entry by it, so the order of the entries carries no meaning.
void LayerPropertiesWidget::addFitChoice(const QString& text, int fit) { d->fitCombo->addItem(QIcon(), text, fit); }

// Shortens only the layer name, so the word after it stays readable. With a width of 300 and a
// suffix 80 wide, the name gets 300 - 80 - 20 = 200 pixels; with a width of 90 the result would be
// negative and is held at 0.
void LayerPropertiesWidget::updateTitle(int width) {
  const QFontMetrics metrics(Theme::demiBoldFont(13));
  const QString suffix = tr(" Properties");
  const int room = qMax(0, width - metrics.horizontalAdvance(suffix) - 20);
  d->title = tr("%1 Properties").arg(metrics.elidedText(d->layerName, Qt::ElideRight, room));
  d->propertiesBox->setTitle(d->title);
}

void LayerPropertiesWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The room for the name depends on the width, so the title is cut again at each resize.
  updateTitle(width());
}

// Returns 0 and sets item when the shown layer has a transformation item; otherwise returns 19 and
// leaves item null. Callers must test for 0 before using item.
int LayerPropertiesWidget::transformationItem(std::shared_ptr<app::TransformationTransformItem>& item) const {
  const auto p = d->project();
  const auto settings = p && !d->layerId.isNull() ? p->layerManager()->layerSettings(d->layerId) : nullptr;
  item = settings ? app::transformationItemOf(settings->transformList()) : nullptr;
  return item ? 0 : 19;
}

// Same contract as transformationItem, for the fit item of the shown layer.
int LayerPropertiesWidget::fitItem(std::shared_ptr<app::FitTransformItem>& item) const {
  const auto p = d->project();
  const auto settings = p && !d->layerId.isNull() ? p->layerManager()->layerSettings(d->layerId) : nullptr;
  item = settings ? app::fitItemOf(settings->transformList()) : nullptr;
  return item ? 0 : 19;
}

bool LayerPropertiesWidget::onLayersToolset() const {
  const auto p = d->project();
  return p && p->currentToolset() == app::ToolsetLayers;
}

// Posts under the document's id, not a layer's. Without a model or document nothing is sent, so
// callers need no check of their own.
void LayerPropertiesWidget::postDocument(int field, const QVariant& value) {
  if (!d->model || !d->model->document()) return;
  d->model->notify(Notification(DataTypeDocument, d->model->document()->id(), DataField(field), value));
}

// The image and transform notices carry the layer's id, while the fit notice goes out under the
// document's id with show as its value. Callers check the toolset first.
void LayerPropertiesWidget::postLayerItems(const QUuid& id, bool show) {
  if (!d->model) return;
  d->model->notify(Notification(DataTypeDocument, id, DataFieldLayerImage));
  d->model->notify(Notification(DataTypeDocument, id, DataFieldLayerTransform));
  postDocument(DataFieldLayerFit, show);
}

// Binds the widget to the layer and fills the controls from it. The id must be stored before
// fitItem and transformationItem are called, because both look up the settings through it. A null
// layer leaves the widget as it was.
void LayerPropertiesWidget::setLayer(const std::shared_ptr<app::ImageLayer>& layer, bool show) {
  if (!layer) return;
  // Another toolset's canvas items (the Position toolset's, say) are not ours
  // to remove.
  if (onLayersToolset()) postDocument(DataFieldImageLayersRemoved);
  if (show && !isVisible()) this->show();
  d->layerId = layer->id();
  const int state = layer->validateImage();
  d->imageStates[d->layerId] = state;
  d->layerName = layer->name();
  updateTitle(width());

  if (layer->path().isEmpty()) {
    d->imageButton->setText(tr("Add"));
    d->preview->setImage(ThumbnailPreview::EmptyState, QImage(), QSize());
  } else {
    d->imageButton->setText(tr("Change"));
    const auto thumbnail = d->thumbnails.constFind(d->layerId);
    // A picture needs both a valid file and a stored thumbnail. State 0 without a thumbnail falls
    // through to the empty preview until an import fills the map.
    if (state == 0 && thumbnail != d->thumbnails.constEnd()) {
      d->preview->setImage(ThumbnailPreview::ImageState, app::magickToQImage(*thumbnail), layer->size());
      if (const auto profiles = d->profiles()) d->preview->applyColorManagement(*profiles);
    } else if (state == 2) {
      d->preview->setImage(ThumbnailPreview::OfflineState, QImage(), QSize());
    } else {
      // Never the picture of the layer shown before.
      d->preview->setImage(ThumbnailPreview::EmptyState, QImage(), QSize());
    }
  }

  // The flags still describe the layer shown before, so they are cleared before the new placement
  // is read.
  d->placement.mirroredHorizontally = d->placement.mirroredVertically = false;
  std::shared_ptr<app::FitTransformItem> fit;
  if (fitItem(fit) == 0) {
    const bool none = fit->fit() == app::FitTransformItem::kFitNone;
    d->fitCombo->setEnabled(!none);
    d->transformPanel->setEnabled(none);
    // Setting these controls without the blockers would run SlotFitToChanged. Its clearFit branch
    // resets the transform, so merely showing a layer could wipe its stored placement.
    SignalBlocker blocker(d->fitToCheck);
    SignalBlocker comboBlocker(d->fitCombo);
    d->fitToCheck->setChecked(!none);
    // The list has no entry for kFitNone, so an unfitted layer shows Canvas in the disabled combo
    // box.
    d->fitCombo->setCurrentIndex(d->fitCombo->findIntData(none ? app::FitTransformItem::kFitToCanvas : fit->fit()));
  }
  std::shared_ptr<app::TransformationTransformItem> item;
  // Reads the box that was just set from the fit item. A fitted layer shows neutral values, since
  // its placement is not set by hand.
  if (d->fitToCheck->isChecked()) {
    d->placement.showNeutral();
  } else if (transformationItem(item) == 0) {
    d->placement.show(*item);
  }
  if (onLayersToolset()) {
    const auto p = d->project();
    const bool none = isFitToNone(p->layerManager()->layerSettings(d->layerId));
    // The value is true only for a layer that is placed by hand, has a valid image and is enabled;
    // if one of the three fails, false is sent.
    postLayerItems(d->layerId, none && state == 0 && layer->isEnabled());
  }
  emit SignalUpdateOfflineColumn();
}

// Leaves the widget enabled even if the last layer had disabled it through setLayerEnabled. With
// the id null, the item lookups fail and later edits reach no layer.
void LayerPropertiesWidget::clear() {
  hide();
  setEnabled(true);
  d->layerId = QUuid();
  d->layerName.clear();
  if (onLayersToolset()) postDocument(DataFieldImageLayersRemoved);
}

void LayerPropertiesWidget::setLayerEnabled(bool on) {
  setEnabled(on);
  // A fitted layer sends false even when enabled, because its placement cannot be changed by hand.
  if (onLayersToolset()) postDocument(DataFieldLayerFit, on && !d->fitToCheck->isChecked());
}

void LayerPropertiesWidget::setLayerName(const QString& name) {
  d->layerName = name;
  updateTitle(width());
}

void LayerPropertiesWidget::importImageFor(const QUuid& id, const QString& path) {
  // The null check matters when nothing is shown: two null ids would compare equal.
  if (id == d->layerId && !id.isNull()) importLayerImage(path, d->layerId, true, this);
}

// Loads without interaction, so a file that cannot be read raises no message and the preview is
// left alone.
void LayerPropertiesWidget::loadStoredImage(const std::shared_ptr<app::ImageLayer>& layer) {
  if (layer && !layer->path().isEmpty()) importLayerImage(layer->path(), layer->id(), false, this);
}

// Loads a picture into a layer, from the decoded cache or from the file, and returns whether it
// was taken. The layer, thumbnail and recorded state change only after the load has succeeded, so
// a failure leaves them as they were. With interactive set, the preview and button follow the load
// and a failure is reported to the user.
bool LayerPropertiesWidget::importLayerImage(const QString& path, const QUuid& layerId, bool interactive,
                                             QWidget* parent) {
  PropertiesBusyCursor busy;
  const auto before = d->layer(layerId);
  if (interactive) {
    d->preview->setLoading(true);
    d->imageButton->setText(tr("Change"));
  }
  const auto profiles = d->profiles();
  const bool managed = profiles && profiles->isEnabled();
  const std::shared_ptr<app::RenderProcessor> processor =
      d->model && d->model->document() ? d->model->document()->renderProcessor() : nullptr;
  app::ThumbnailCreatingData data;
  data.path = QFileInfo(path).absoluteFilePath();
  data.colorManaged = managed;
  // A photo loaded before, unchanged since and made for the same colour
  // conversion and preview, is taken as it was made: rebuilding the list
  // decodes nothing.
  const app::DecodedLayerCache::Key key =
      processor ? app::DecodedLayerCache::keyFor(data.path, app::decodedSourceVariant(profiles.get(), *processor))
                : app::DecodedLayerCache::Key();
  app::DecodedLayer cached;
  // On a hit, image stays empty; the processor then has to be given cached.source instead of
  // pixels.
  const bool fromCache = app::DecodedLayerCache::instance().find(key, cached);
  Magick::Image image;
  bool loaded = true;
  if (fromCache) {
    data.result = app::kIoSuccess;
    data.thumbnail = cached.thumbnail;
    data.dpiX = cached.dpiX;
    data.dpiY = cached.dpiY;
    data.size = cached.size;
  } else {
    data.loadImage(image);
    // The result first: a failed load leaves no pixels to convert. A colour
    // conversion that throws fails the load the same way.
    loaded = data.result == app::kIoSuccess;
    if (loaded && managed) {
      try {
        app::transformMagickImage(image, profiles->workspaceProfile(), profiles->renderIntent());
      } catch (const std::exception& e) {
        qDebug() << "Colour conversion of a layer image failed:" << e.what();
        loaded = false;
      }
    }
  }
  if (!loaded) {
    if (interactive) {
      d->preview->setLoading(false);
      // The layer keeps its picture, and the button says what it has.
      if (before && before->path().isEmpty()) d->imageButton->setText(tr("Add"));
      prompter().information(parent, tr("Unable to import file, invalid type."));
    }
    return false;
  }
  // Looked up after the load, since the results are written to this layer. If the id no longer
  // leads to a layer, the decoded picture is dropped.
  const auto layer = d->layer(layerId);
  if (!layer) return false;
  // The path is stored as the caller gave it, with native separators; the absolute form in
  // data.path serves the load and the cache key.
  layer->setPath(QDir::toNativeSeparators(path));
  layer->setDpiX(int(data.dpiX));
  layer->setDpiY(int(data.dpiY));
  layer->setSize(data.size);
  // Stored for background loads as well, ready for the moment setLayer shows this layer.
  d->thumbnails.insert(layerId, data.thumbnail);
  if (interactive) {
    d->preview->setImage(ThumbnailPreview::ImageState, app::magickToQImage(data.thumbnail), layer->size());
    if (profiles) d->preview->applyColorManagement(*profiles);
  }
  if (processor) {
    if (fromCache) {
      // Hands over the source decoded earlier, so neither the file nor the colour conversion is
      // processed again.
      processor->loadLayerSource(layer, cached.source);
    } else if (processor->loadLayerImage(layer, image) == 0 && layer->type() != app::kForegroundLayer) {
      // An entry is made only after the processor accepted the image, because its source is read
      // back from the processor. Foreground layers are loaded but not put in this cache.
      app::DecodedLayer made;
      made.source = processor->layerSource(layer->id());
      made.thumbnail = data.thumbnail;
      made.dpiX = data.dpiX;
      made.dpiY = data.dpiY;
      made.size = data.size;
      app::DecodedLayerCache::instance().insert(key, made);
    }
  }
  // Sent once path, size and source are all in place, so a receiver that reads the layer finds the
  // new picture.
  d->model->notifyLayerFitChanged(layer, CacheTypeFinal, true);
  if (onLayersToolset()) {
    const auto p = d->project();
    postLayerItems(layerId, isFitToNone(p->layerManager()->layerSettings(layerId)) && layer->isEnabled());
  }
  // Read before it is overwritten. A layer without an entry gives -1, which does not count as
  // offline: going from -1 to 0 sends no signal, going from 2 to 0 does.
  const int previousState = d->imageStates.value(layerId, -1);
  d->imageStates[layerId] = 0;
  // A picture that replaced a missing file is no longer offline.
  if (previousState == 2) emit SignalUpdateOfflineColumn();
  return true;
}

void LayerPropertiesWidget::layerRemoved(const Notification& n) {
  // Reacts only to the shown layer. The null check keeps a notice with a null id from matching
  // while nothing is shown.
  if (n.id != d->layerId || d->layerId.isNull()) return;
  if (onLayersToolset()) postDocument(DataFieldImageLayersRemoved);
  d->thumbnails.remove(n.id);
  d->imageButton->setText(tr("Add"));
  d->preview->setImage(ThumbnailPreview::EmptyState, QImage(), QSize());
  postDocument(DataFieldCompositeRenderChanged,
               QVariant::fromValue(RenderLayerData(LayerTypeForeground, 5, CacheTypeFinal)));
}

void LayerPropertiesWidget::refreshFromLayer(const QUuid& id) {
  // Changes to other layers are ignored, since the controls show just this one.
  if (id != d->layerId || !d->shownLayer()) return;
  std::shared_ptr<app::TransformationTransformItem> item;
  if (transformationItem(item) == 0) d->placement.follow(*item);
}

void LayerPropertiesWidget::refreshColorManagement() {
  if (const auto profiles = d->profiles()) d->preview->applyColorManagement(*profiles);
}

// An existing file is imported directly. An existing folder opens the file dialog there, and an
// empty or missing path opens it on the desktop. Cancelling the dialog leaves the layer alone.
void LayerPropertiesWidget::SlotChangeImage(QString filePath) {
  if (!d->shownLayer()) return;
  const QFileInfo info(filePath);
  QString chosen;
  if (filePath.isEmpty() || !info.exists()) {
    chosen = prompter().openFileName(this, tr("Import layer image"), desktopFolderPath(), imageFileFilter());
  } else if (info.isDir()) {
    chosen = prompter().openFileName(this, tr("Import layer image"), filePath, imageFileFilter());
  } else {
    chosen = filePath;
  }
  if (chosen.isEmpty()) return;
  importLayerImage(chosen, d->layerId, true, this);
  Settings::addRecentFolder(QStringLiteral("layer"), QFileInfo(chosen).absoluteFilePath());
}

void LayerPropertiesWidget::SlotReplaceImage(const QMimeData* mimeData) {
  if (!d->shownLayer() || !mimeData || !mimeData->hasUrls() || mimeData->urls().isEmpty()) return;
  // The question is asked only for two or more files. On OK the first one is used and the others
  // are ignored.
  if (mimeData->urls().size() > 1 &&
      prompter().warning(this, tr("The layer only supports one image."), QMessageBox::Ok | QMessageBox::Cancel) !=
          QMessageBox::Ok)
    return;
  const QUrl url = mimeData->urls().first();
  // A web address has no file to load.
  if (!url.isLocalFile() || url.toLocalFile().isEmpty()) return;
  importLayerImage(url.toLocalFile(), d->layerId, true, this);
}

void LayerPropertiesWidget::SlotRemoveImage() {
  const auto layer = d->shownLayer();
  if (!layer || layer->path().isEmpty()) return;
  // Yes is the preselected answer; any other answer keeps the image.
  if (prompter().warning(this, tr("Are you sure you wish to remove this layer image?"),
                         QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Yes) != QMessageBox::Yes)
    return;
  clearLayerImage(d->model, layer->id());
}

void LayerPropertiesWidget::SlotRelinkImage() { relinkIfOffline(d->layerId); }

void LayerPropertiesWidget::relinkIfOffline(const QUuid& id) {
  const auto layer = d->layer(id);
  // A press on the preview reaches this too, so a layer whose file is present must pass through
  // without a prompt.
  if (layer && layer->validateImage() == 2) relinkImageLayer(layer, d->model, this);
}

// Reloads from the path the layer holds now. Only the shown layer loads interactively, so a
// failure in another layer raises no message. The state is then taken from validateImage, which
// also covers an import that failed.
void LayerPropertiesWidget::onImageChanged(const QUuid& id) {
  const auto layer = d->layer(id);
  if (!layer) return;
  importLayerImage(layer->path(), id, id == d->layerId, this);
  d->imageStates[id] = layer->validateImage();
  emit SignalUpdateOfflineColumn();
}

void LayerPropertiesWidget::onImageRelinked(const QUuid& id) {
  const auto layer = d->layer(id);
  // The new path must validate before the reload; otherwise the recorded state stays as it is.
  if (layer && layer->validateImage() == 0) onImageChanged(id);
}

// Handles both directions: a file that has gone and one that is back. A layer without a path has
// nothing to miss.
void LayerPropertiesWidget::onImageMissing(const QUuid& id) {
  const auto layer = d->layer(id);
  if (!layer || layer->path().isEmpty()) return;
  const int state = layer->validateImage();
  if (state == 0) {
    const auto known = d->imageStates.constFind(id);
    // A recorded state of 0 means the picture is already in use, so nothing is reloaded. With a
    // recorded 2, or no record at all, the file counts as returned and is loaded.
    if (known != d->imageStates.constEnd() && *known != 2) return;
    onImageChanged(id);
  } else if (state == 2) {
    if (id == d->layerId) {
      d->preview->setImage(ThumbnailPreview::OfflineState, QImage(), QSize());
      d->imageButton->setText(tr("Change"));
    }
    d->imageStates[id] = 2;
    // The cached image is declared invalid before the rebuild is requested, so the rebuild does
    // not start from the old picture's cache.
    d->model->notify(Notification(DataTypeDocument, id, DataFieldLayerImageCacheInvalid,
                                  QVariant::fromValue(RenderLayerData(LayerTypeImage, 2, CacheTypeInterim))));
    d->model->notify(Notification(DataTypeDocument, id, DataFieldLayerRebuild,
                                  QVariant::fromValue(RenderLayerData(LayerTypeImage, 2, CacheTypeFinal))));
    emit SignalUpdateOfflineColumn();
  }
}

// Sends the render update under the document's id, then a transform notice under the layer's own
// id. The second is skipped when no layer is shown.
void LayerPropertiesWidget::notifyTransformChanged(CacheType cacheType) {
  if (!d->model || !d->model->document()) return;
  d->model->notify(Notification(DataTypeDocument, d->model->document()->id(), DataFieldLayerRenderUpdated,
                                QVariant::fromValue(RenderLayerData(LayerTypeImage, 2, cacheType)),
                                cacheType == CacheTypeInterim ? 0 : NotificationModel::kFinal));
  if (d->shownLayer()) d->model->notify(Notification(DataTypeDocument, d->layerId, DataFieldLayerTransform));
}

void LayerPropertiesWidget::SlotInvalidateCache(CacheType cacheType) {
  postDocument(DataFieldLayerRenderChanged, QVariant::fromValue(RenderLayerData(LayerTypeImage, 2, cacheType)));
}

// The shared path of the four placement slots: find the item, apply the edit, then notify. Without
// an item neither the edit nor the notification happens. The definition can stay in this source
// file because its callers are here.
template <class Edit>
void LayerPropertiesWidget::editPlacement(Edit edit, CacheType cacheType) {
  std::shared_ptr<app::TransformationTransformItem> item;
  if (transformationItem(item) != 0) return;
  edit(*item);
  notifyTransformChanged(cacheType);
}

void LayerPropertiesWidget::SlotUpdateHorizontalPosition(double position, CacheType cacheType) {
  // The control works in hundredths of the stored value: a position of 50 is stored as 0.5, and
  // -25 as -0.25.
  editPlacement([&](app::TransformationTransformItem& item) { item.setTranslateX(position * 0.01); }, cacheType);
}

void LayerPropertiesWidget::SlotUpdateVerticalPosition(double position, CacheType cacheType) {
  editPlacement([&](app::TransformationTransformItem& item) { item.setTranslateY(position * 0.01); }, cacheType);
}

void LayerPropertiesWidget::SlotUpdateScale(double scale, CacheType cacheType) {
  // Scale goes through the placement rather than straight to the item, because the placement holds
  // the mirror flags beside the scale control.
  editPlacement([&](app::TransformationTransformItem& item) { d->placement.writeScale(item, scale); }, cacheType);
}

void LayerPropertiesWidget::SlotUpdateRotation(double angle, CacheType cacheType) {
  editPlacement([&](app::TransformationTransformItem& item) { item.setRotation(angle); }, cacheType);
}

// A flip is a single step, so it marks the interim stage as changed and sends the final update at
// once.
void LayerPropertiesWidget::flip(bool horizontal) {
  std::shared_ptr<app::TransformationTransformItem> item;
  if (transformationItem(item) != 0) return;
  d->placement.flip(*item, horizontal);
  SlotInvalidateCache(CacheTypeInterim);
  notifyTransformChanged(CacheTypeFinal);
}

void LayerPropertiesWidget::SlotFlipHorizontal() { flip(true); }
void LayerPropertiesWidget::SlotFlipVertical() { flip(false); }

// Serves both the check box and the combo box, so choosing another target while the box is checked
// applies the new fit straight away.
void LayerPropertiesWidget::SlotFitToChanged() {
  if (d->fitToCheck->isChecked())
    applyFit();
  else
    clearFit();
}

// Turns the fit on, or switches its target. The controls are updated even if the layer has no fit
// item; in that case nothing is written or rendered.
void LayerPropertiesWidget::applyFit() {
  d->placement.mirroredHorizontally = d->placement.mirroredVertically = false;
  d->placement.showNeutral();
  d->fitCombo->setEnabled(true);
  d->transformPanel->setEnabled(false);
  if (onLayersToolset()) postDocument(DataFieldLayerFit, false);
  std::shared_ptr<app::FitTransformItem> fit;
  if (fitItem(fit) != 0) return;
  // The target must be stored in the item before applyLayerFit is called, so that the calculation
  // can use the new choice.
  fit->setFit(d->fitCombo->currentData().toInt());
  if (const auto layer = d->shownLayer()) app::applyLayerFit(d->project(), layer);
  SlotInvalidateCache(CacheTypeInterim);
  notifyTransformChanged(CacheTypeFinal);
}

// Returns the layer to manual placement, starting from a neutral transform rather than from where
// the fit had put it. The fit item is set to none before the render notices go out.
void LayerPropertiesWidget::clearFit() {
  {
    // Callers may arrive with the box still checked; unchecking it unblocked would call this
    // method again through SlotFitToChanged.
    SignalBlocker blocker(d->fitToCheck);
    d->fitToCheck->setChecked(false);
  }
  d->transformPanel->setEnabled(true);
  d->fitCombo->setEnabled(false);
  resetTransform();
  std::shared_ptr<app::FitTransformItem> fit;
  if (fitItem(fit) == 0) fit->setFit(app::FitTransformItem::kFitNone);
  SlotInvalidateCache(CacheTypeInterim);
  notifyTransformChanged(CacheTypeFinal);
  if (onLayersToolset()) postDocument(DataFieldLayerFit, true);
}

// Writes the neutral placement, no offset, scale 1 and no rotation, to both the controls and the
// item. It sends no notification of its own; callers do that once their other changes are made.
void LayerPropertiesWidget::resetTransform() {
  d->placement.mirroredHorizontally = d->placement.mirroredVertically = false;
  d->placement.showNeutral();
  std::shared_ptr<app::TransformationTransformItem> item;
  if (transformationItem(item) != 0) return;
  item->setTranslateX(0.0);
  item->setTranslateY(0.0);
  item->setScaleX(1.0);
  item->setScaleY(1.0);
  item->setRotation(0.0);
}

void LayerPropertiesWidget::SlotResetLayerParameters() {
  resetTransform();
  {
    // Both controls change here, and each could run SlotFitToChanged. They are blocked so that the
    // single clearFit call at the end does the notifying.
    SignalBlocker blocker(d->fitToCheck);
    SignalBlocker comboBlocker(d->fitCombo);
    d->fitToCheck->setChecked(false);
    d->fitCombo->setCurrentIndex(d->fitCombo->findIntData(app::FitTransformItem::kFitToCanvas));
  }
  std::shared_ptr<app::FitTransformItem> fit;
  if (fitItem(fit) == 0) fit->setFit(app::FitTransformItem::kFitNone);
  clearFit();
}

}  // namespace mtr::ui::common
