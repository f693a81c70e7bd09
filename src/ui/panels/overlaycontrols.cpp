/*
 * Edits how the overlay layer is placed, either by an automatic fit or by hand, and keeps the
 * widgets in step with the project. User input enters through the slots, which write to the fit or
 * transformation item of the overlay's current settings and then post render and transform
 * notifications to the model. Changes from elsewhere arrive in notified(), which reloads the
 * widgets from those same items. The "Fit to" check box selects the mode: applyFit() locks the
 * placement sections, clearFit() opens them again. The model is held weakly, so methods that need
 * it lock it first and do nothing when it has gone.
 */
#include "ui/panels/overlaycontrols.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/items/fittransformitem.h"
#include "app/items/transformationtransformitem.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayersettings.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/layergeometry.h"
#include "ui/base/fileidentity.h"
#include "ui/base/theme.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/notificationvocabulary.h"
#include "ui/model/projectmetatypes.h"
#include "ui/model/renderlayerdata.h"
#include "ui/panels/placementboxes.h"
#include "ui/panels/singleimport.h"
#include "ui/widgets/button.h"
#include "ui/widgets/choicecontrols.h"
#include "ui/widgets/container.h"
#include "ui/widgets/doublespindial.h"
#include "ui/widgets/doublespinslider.h"
#include "ui/widgets/signalblocker.h"

namespace mtr::ui::common {

namespace {

// The overlay is re-rendered from its placement stage.
constexpr int kPlacementStage = 2;

// The "changed" and "updated" notifications both carry data built here, so they name the same
// layer and stage and differ in cache type alone.
RenderLayerData overlayRender(CacheType cacheType) {
  return RenderLayerData(app::kOverlayLayer, kPlacementStage, cacheType);
}

}  // namespace

// The lookups below return null when the model has gone, no project is open or the layer manager
// has nothing to give, so callers need a single null check. Nothing is cached, which means a
// project switch takes effect on the next call.
struct OverlayControls::OverlayControlsImpl {
  QUuid id = QUuid::createUuid();
  std::weak_ptr<MattoraModel> model;
  Container* overlayBox = nullptr;
  SingleImport* imageSlot = nullptr;
  Container* autofitBox = nullptr;
  CheckBox* fitToCheck = nullptr;
  ComboBox* fitCombo = nullptr;
  // The Position, Scale and Rotation sections with the mirror state.
  std::unique_ptr<PlacementBoxes> placement;
  Button* resetButton = nullptr;

  // Reads through the placement object, so it must not be called before the constructor has made
  // that object.
  QList<Container*> placementSections() const {
    return {placement->positionBox, placement->scaleBox, placement->rotationBox};
  }

  std::shared_ptr<app::Project> project() const {
    const auto m = model.lock();
    return m ? m->project() : nullptr;
  }
  std::shared_ptr<app::ImageLayer> overlay() const {
    const auto p = project();
    return p ? p->layerManager()->overlayLayer() : nullptr;
  }
  std::shared_ptr<app::ImageLayerSettings> overlaySettings() const {
    const auto p = project();
    return p ? p->layerManager()->currentLayerSettings(app::kOverlayLayer) : nullptr;
  }
};

OverlayControls::OverlayControls(const std::shared_ptr<MattoraModel>& model, QWidget* parent)
    : AbstractControls(model, parent), d(new OverlayControlsImpl) {
  d->model = model;
  const QString percent = QStringLiteral("%");

  d->overlayBox = new Container(tr("Overlay"), Container::EnableCheckBox, this);
  d->imageSlot = new SingleImport(model, app::kOverlayLayer, this);
  auto* overlayLayout = new QVBoxLayout;
  overlayLayout->setContentsMargins(0, 0, 0, 0);
  overlayLayout->setSpacing(0);
  overlayLayout->addWidget(d->imageSlot);
  d->overlayBox->setBodyLayout(overlayLayout);

  d->autofitBox = new Container(tr("Autofit"), Container::ResetButton, this);
  d->fitToCheck = new CheckBox(tr("Fit to"));
  d->fitCombo = new ComboBox;
  // Each entry carries its fit constant as item data. The rest of the class finds entries by that
  // data rather than by row, so the rows can be reordered without changing what is stored.
  d->fitCombo->addItem(tr("Canvas"), app::FitTransformItem::kFitToCanvas);
  d->fitCombo->addItem(tr("Foreground"), app::FitTransformItem::kFitToForeground);
  d->fitCombo->addItem(tr("Background"), app::FitTransformItem::kFitToBackground);
  auto* fitLayout = new QHBoxLayout;
  fitLayout->setContentsMargins(5, 5, 5, 5);
  fitLayout->setSpacing(5);
  fitLayout->addWidget(d->fitToCheck);
  fitLayout->addWidget(d->fitCombo);
  d->autofitBox->setBodyLayout(fitLayout);

  d->placement = std::make_unique<PlacementBoxes>(this);
  d->resetButton = new Button(tr("Reset"), pictureFromFile(QStringLiteral(":/Icons/Reset.png")), 0, this);
  auto* resetRow = new QHBoxLayout;
  resetRow->setContentsMargins(0, 0, 0, 0);
  resetRow->setSpacing(5);
  resetRow->addStretch();
  resetRow->addWidget(d->resetButton);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(5, 5, 5, 5);
  layout->setSpacing(5);
  layout->addWidget(d->overlayBox);
  layout->addWidget(d->autofitBox);
  layout->addWidget(d->placement->positionBox);
  layout->addWidget(d->placement->scaleBox);
  layout->addWidget(d->placement->rotationBox);
  layout->addLayout(resetRow);
  layout->addStretch();

  registerImageSlot();

  // The connections come after the widgets are filled. Adding the first entry to an empty combo
  // box moves its current index from -1 to 0, and with the slot already connected that would run
  // clearFit() and overwrite the project's stored fit during construction.
  connect(d->fitToCheck, &QCheckBox::stateChanged, this, &OverlayControls::SlotFitToChanged);
  connect(d->fitCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, &OverlayControls::SlotFitToChanged);
  connect(d->autofitBox, &Container::SignalReset, this, qOverload<>(&OverlayControls::SlotResetFitToParameters));
  d->placement->connectTo(this);
  connect(d->resetButton, &QAbstractButton::clicked, this, &OverlayControls::SlotResetOverlaySection);
  connect(d->overlayBox, &Container::SignalEnableBody, this, &OverlayControls::SlotEnableOverlay);
}

OverlayControls::~OverlayControls() {
  // Undoes registerImageSlot(). The slot widget is a child of this panel and is still alive here,
  // because Qt deletes children after this body has run.
  if (const auto m = d->model.lock()) m->removeObserver(d->imageSlot);
  delete d;
}

const QUuid& OverlayControls::id() const { return d->id; }
SingleImport* OverlayControls::imageSlot() const { return d->imageSlot; }
Container* OverlayControls::overlayBox() const { return d->overlayBox; }
Container* OverlayControls::autofitBox() const { return d->autofitBox; }
CheckBox* OverlayControls::fitToCheck() const { return d->fitToCheck; }
ComboBox* OverlayControls::fitCombo() const { return d->fitCombo; }
// The placement accessors reach through the private data, so they hold good only during the
// panel's lifetime.
Container* OverlayControls::positionBox() const { return d->placement->positionBox; }
DoubleSpinSlider* OverlayControls::horizontalSlider() const { return d->placement->controls.horizontal; }
DoubleSpinSlider* OverlayControls::verticalSlider() const { return d->placement->controls.vertical; }
Container* OverlayControls::scaleBox() const { return d->placement->scaleBox; }
DoubleSpinSlider* OverlayControls::scaleSlider() const { return d->placement->controls.scale; }
Container* OverlayControls::rotationBox() const { return d->placement->rotationBox; }
DoubleSpinDial* OverlayControls::rotationDial() const { return d->placement->controls.rotation; }
Button* OverlayControls::flipHorizontalButton() const { return d->placement->flipHorizontalButton; }
Button* OverlayControls::flipVerticalButton() const { return d->placement->flipVerticalButton; }
Button* OverlayControls::resetButton() const { return d->resetButton; }

void OverlayControls::registerImageSlot() {
  // The image slot is an observer of its own beside the panel, with a narrower filter, and so
  // needs its own removal in the destructor.
  if (const auto m = d->model.lock())
    d->imageSlot->setModel(m, {DataTypeApplication, DataTypeOverlayLayer}, 0);
}

int OverlayControls::transformationItem(std::shared_ptr<app::TransformationTransformItem>& item) const {
  const auto settings = d->overlaySettings();
  // The item is looked up afresh for each edit, because it belongs to the settings that are
  // current at the time. On failure the output pointer is set to null, so no earlier item survives
  // in it.
  item = settings ? app::transformationItemOf(settings->transformList()) : nullptr;
  return item ? 0 : 19;
}

int OverlayControls::fitItem(std::shared_ptr<app::FitTransformItem>& item) const {
  const auto settings = d->overlaySettings();
  item = settings ? app::fitItemOf(settings->transformList()) : nullptr;
  return item ? 0 : 19;
}

bool OverlayControls::onOverlayToolset() const {
  const auto project = d->project();
  return project && project->currentToolset() == app::ToolsetOverlay;
}

// Tells the document's observers whether the overlay is open to placement by hand: clearFit()
// sends true, applyFit() sends false, and enabling the overlay sends true only if it has no fit.
// Nothing is posted while another toolset is current, so this panel does not disturb that
// toolset's display.
void OverlayControls::postLayerItemsShown(bool shown) {
  const auto m = d->model.lock();
  if (!m || !onOverlayToolset()) return;
  m->notify(Notification(DataTypeDocument, m->document()->id(), DataFieldLayerFit, shown));
}

void OverlayControls::notifyTransformChanged(CacheType cacheType) {
  const auto m = d->model.lock();
  if (!m) return;
  // An interim change goes out with flag 0 and any other with kFinal, so listeners can tell a
  // passing value from a settled one.
  m->notify(Notification(DataTypeDocument, m->document()->id(), DataFieldLayerRenderUpdated,
                         QVariant::fromValue(overlayRender(cacheType)),
                         cacheType == CacheTypeInterim ? 0 : NotificationModel::kFinal));
  // The second notification carries the layer's own id instead of the document's, which is what
  // refreshFromLayer() compares. A null id could not be matched to a layer, so it is not sent.
  const auto overlay = d->overlay();
  if (overlay && !overlay->id().isNull())
    m->notify(Notification(DataTypeDocument, overlay->id(), DataFieldLayerTransform));
}

void OverlayControls::rerender() {
  // The old render is declared stale before the final update is announced. In the other order the
  // invalidation would follow the very update it is meant to precede.
  SlotInvalidateCache(CacheTypeInterim);
  notifyTransformChanged(CacheTypeFinal);
}

void OverlayControls::SlotInvalidateCache(CacheType cacheType) {
  const auto m = d->model.lock();
  if (!m) return;
  m->notify(Notification(DataTypeDocument, m->document()->id(), DataFieldLayerRenderChanged,
                         QVariant::fromValue(overlayRender(cacheType))));
}

void OverlayControls::SlotEnableOverlay(bool enabled) {
  const auto m = d->model.lock();
  const auto overlay = d->overlay();
  // A project read from an old or damaged file may have no overlay at all.
  if (!m || !overlay) return;
  // The layer is changed before the notification, since the handler in notified() reads
  // isEnabled() back from the layer to set the box.
  overlay->setEnabled(enabled);
  m->notify(Notification(DataTypeOverlayLayer, m->document()->id(), DataFieldLayerEnabled));
  postLayerItemsShown(enabled && isFitToNone(d->overlaySettings()));
}

// Serves both the check box and the combo box. Picking another target while the box is checked
// applies it at once; unchecking goes to free placement.
void OverlayControls::SlotFitToChanged() {
  if (d->fitToCheck->isChecked()) applyFit();
  else clearFit();
}

void OverlayControls::SlotUpdateHorizontalPosition(double value, CacheType cacheType) {
  std::shared_ptr<app::TransformationTransformItem> item;
  if (transformationItem(item) != 0) return;
  // The slider counts in hundredths of the stored value: 25 on the slider is stored as 0.25.
  item->setTranslateX(value * 0.01);
  notifyTransformChanged(cacheType);
}

void OverlayControls::SlotUpdateVerticalPosition(double value, CacheType cacheType) {
  std::shared_ptr<app::TransformationTransformItem> item;
  if (transformationItem(item) != 0) return;
  // Same scale as the horizontal position, so -50 is stored as -0.5.
  item->setTranslateY(value * 0.01);
  notifyTransformChanged(cacheType);
}

void OverlayControls::SlotUpdateScale(double value, CacheType cacheType) {
  std::shared_ptr<app::TransformationTransformItem> item;
  if (transformationItem(item) != 0) return;
  d->placement->writeScale(*item, value);
  notifyTransformChanged(cacheType);
}

void OverlayControls::SlotUpdateRotation(double value, CacheType cacheType) {
  std::shared_ptr<app::TransformationTransformItem> item;
  if (transformationItem(item) != 0) return;
  // Unlike the positions, the rotation is stored exactly as the dial gives it.
  item->setRotation(value);
  notifyTransformChanged(cacheType);
}

void OverlayControls::flip(bool horizontal) {
  std::shared_ptr<app::TransformationTransformItem> item;
  if (transformationItem(item) != 0) return;
  d->placement->flip(*item, horizontal);
  // A flip is a single finished step, so it invalidates and renders for good straight away, where
  // the sliders pass on the cache type they are given.
  rerender();
}

void OverlayControls::SlotFlipHorizontal() { flip(true); }
void OverlayControls::SlotFlipVertical() { flip(false); }

// With update false the values are reset without a render, so that a caller can chain several
// resets and render once at the end. With update true the render is requested even if there was no
// item to reset.
void OverlayControls::SlotResetPositionParameters(bool update) {
  std::shared_ptr<app::TransformationTransformItem> item;
  if (transformationItem(item) == 0) d->placement->resetPosition(*item);
  if (update) rerender();
}

void OverlayControls::SlotResetPositionParameters() { SlotResetPositionParameters(true); }

void OverlayControls::SlotResetScaleParameters(bool update) {
  std::shared_ptr<app::TransformationTransformItem> item;
  if (transformationItem(item) == 0) d->placement->resetScale(*item);
  if (update) rerender();
}

void OverlayControls::SlotResetScaleParameters() { SlotResetScaleParameters(true); }

void OverlayControls::SlotResetRotationParameters(bool update) {
  std::shared_ptr<app::TransformationTransformItem> item;
  // Resetting the rotation also removes any mirroring, because the flip buttons belong to that
  // section.
  if (transformationItem(item) == 0) d->placement->resetRotation(*item);
  if (update) rerender();
}

void OverlayControls::SlotResetRotationParameters() { SlotResetRotationParameters(true); }

void OverlayControls::SlotResetFitToParameters(bool) {
  {
    // Both widgets are silenced so that setting them does not run SlotFitToChanged() for each
    // change. The blockers end with this scope, and applyFit() below then does the work once.
    SignalBlocker checkSilence(d->fitToCheck);
    SignalBlocker comboSilence(d->fitCombo);
    d->fitToCheck->setChecked(true);
    d->fitCombo->setCurrentIndex(d->fitCombo->findIntData(app::FitTransformItem::kFitToCanvas));
  }
  std::shared_ptr<app::FitTransformItem> fit;
  if (fitItem(fit) == 0) fit->setFit(app::FitTransformItem::kFitToCanvas);
  applyFit();
}

void OverlayControls::SlotResetFitToParameters() { SlotResetFitToParameters(true); }

// The first three resets run without rendering, and the fit reset renders once for them all. The
// overlay ends up fitted to the canvas, not freely placed. With a horizontal mirror, the scale
// reset writes -1 and the rotation reset turns it into 1, so no mirroring remains.
void OverlayControls::SlotResetOverlaySection() {
  SlotResetPositionParameters(false);
  SlotResetScaleParameters(false);
  SlotResetRotationParameters(false);
  SlotResetFitToParameters(true);
}

void OverlayControls::applyFit() {
  d->placement->controls.mirroredHorizontally = d->placement->controls.mirroredVertically = false;
  d->placement->showNeutral();
  d->fitCombo->setEnabled(true);
  for (Container* box : d->placementSections()) box->setEnabled(false);
  // Sent before the item lookup, so the widgets and the display are switched to fitted mode even
  // when the settings have no fit item.
  postLayerItemsShown(false);
  std::shared_ptr<app::FitTransformItem> fit;
  if (fitItem(fit) != 0) return;
  bool isInt = false;
  // With no entry selected the data is an invalid variant and the conversion fails; the canvas is
  // then used.
  int target = d->fitCombo->currentData().toInt(&isInt);
  if (!isInt) target = app::FitTransformItem::kFitToCanvas;
  fit->setFit(target);
  // A fit item was found above, which means that a project is open. The choice is stored and
  // applied before the render is requested, so the render sees the new placement.
  app::applyLayerFit(d->project(), target);
  rerender();
}

void OverlayControls::clearFit() {
  for (Container* box : d->placementSections()) box->setEnabled(true);
  // The combo box is disabled but keeps its selection, so checking "Fit to" again returns to the
  // same target.
  d->fitCombo->setEnabled(false);
  SlotResetPositionParameters(false);
  SlotResetScaleParameters(false);
  SlotResetRotationParameters(false);
  std::shared_ptr<app::FitTransformItem> fit;
  if (fitItem(fit) == 0) fit->setFit(app::FitTransformItem::kFitNone);
  // One render covers the three resets and the cleared fit. Placement by hand is announced after
  // it, when the item already holds its neutral values.
  rerender();
  postLayerItemsShown(true);
}

// Reloads the widgets from the project without requesting a render. A stored fit to the foreground
// enables the combo box, locks the placement sections and shows neutral values; a stored "none"
// does the reverse and shows the item's own placement. Without a fit item the check box keeps its
// state and decides which values are shown.
void OverlayControls::refresh() {
  d->placement->controls.mirroredHorizontally = d->placement->controls.mirroredVertically = false;
  std::shared_ptr<app::FitTransformItem> fit;
  if (fitItem(fit) == 0) {
    const int f = fit->fit();
    const bool none = f == app::FitTransformItem::kFitNone;
    d->fitCombo->setEnabled(!none);
    for (Container* box : d->placementSections()) box->setEnabled(none);
    {
      // Loading must not count as a user edit: unblocked, these setters would run applyFit() or
      // clearFit() and write back to the project being read.
      SignalBlocker checkSilence(d->fitToCheck);
      SignalBlocker comboSilence(d->fitCombo);
      d->fitToCheck->setChecked(!none);
      // With no fit, the disabled combo box shows Canvas. A stored target that is not in the list
      // gives a negative index and leaves the selection alone.
      const int index = d->fitCombo->findIntData(none ? app::FitTransformItem::kFitToCanvas : f);
      if (index >= 0) d->fitCombo->setCurrentIndex(index);
    }
    app::applyLayerFit(d->project(), f);
  }
  if (d->fitToCheck->isChecked()) {
    d->placement->showNeutral();
    return;
  }
  std::shared_ptr<app::TransformationTransformItem> item;
  if (transformationItem(item) == 0) d->placement->showPlacement(*item);
}

void OverlayControls::refreshFromLayer(const QUuid& layerId) {
  const auto overlay = d->overlay();
  std::shared_ptr<app::TransformationTransformItem> item;
  // Transform notifications come for other layers too, so the id must match the overlay's before
  // its values are shown.
  if (!overlay || overlay->id() != layerId || transformationItem(item) != 0) return;
  d->placement->showValues(*item);
}

void OverlayControls::showOverlayEnabled() {
  const auto overlay = d->overlay();
  // An overlay without an image cannot be switched off from here: the box
  // stays open so that an image can be chosen.
  const bool enabled = overlay && !overlay->path().isEmpty() ? overlay->isEnabled() : true;
  d->overlayBox->setEnabledExpanded(enabled, true);
}

void OverlayControls::notified(const Notification& n) {
  if (n.type == DataTypeApplication && n.field == DataFieldProjectOpened) {
    refresh();
    showOverlayEnabled();
  } else if (n.type == DataTypeForegroundLayer && n.field == DataFieldUniqueSettings) {
    const auto project = d->project();
    // Settings of foregrounds other than the current one are ignored. For the current one
    // refresh() applies the fit again, since the overlay may be fitted to the foreground.
    if (project && n.id == project->layerManager()->currentForegroundId()) refresh();
  } else if (n.type == DataTypeForegroundLayer && n.field == DataFieldCurrentLayer) {
    refresh();
  } else if (n.type == DataTypeOverlayLayer && n.field == DataFieldLayerEnabled) {
    // Guarded: a project may come without an overlay.
    if (const auto overlay = d->overlay()) d->overlayBox->setEnabledExpanded(overlay->isEnabled(), true);
  } else if (n.type == DataTypeDocument && n.field == DataFieldLayerTransform) {
    refreshFromLayer(n.id);
  }
}

}  // namespace mtr::ui::common
