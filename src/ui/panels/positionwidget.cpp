/*
 * Turns edits of one layer's placement controls into writes to that layer's transformation item,
 * and those into model notifications. Each value slot looks the item up afresh through
 * transformationItem(), writes it, then announces the changed fits before the changed transform.
 * Scale edits of the foreground are also copied to its masks as a magnitude. Flips and resets end
 * in finishReset(), which announces them as finished changes. In the other direction, refresh()
 * reloads values and mirror state from the item, while refreshFromLayer() reloads the values only.
 */
#include "ui/panels/positionwidget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

#include "app/items/mask.h"
#include "app/items/masklist.h"
#include "app/items/transformationtransformitem.h"
#include "app/project/foregroundimagelayersettings.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayerlist.h"
#include "app/project/imagelayersettings.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/layergeometry.h"
#include "ui/base/theme.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/notificationvocabulary.h"
#include "ui/model/renderlayerdata.h"
#include "ui/panels/placementboxes.h"
#include "ui/widgets/button.h"
#include "ui/widgets/container.h"
#include "ui/widgets/doublespindial.h"
#include "ui/widgets/doublespinslider.h"
#include "ui/widgets/filemenu.h"

namespace mtr::ui::common {

namespace {

constexpr int kPlacardBottomBorder = 8;
constexpr int kPlacardHeight = 10;

}  // namespace

// The model is held weakly, so this widget does not keep it alive. layers() locks it for each use
// and gives null once the model or its project is gone, which callers have to test for.
struct PositionWidget::PositionWidgetImpl {
  std::weak_ptr<MattoraModel> model;
  int layerType = LayerTypeForeground;
  // The Position, Scale and Rotation sections with the mirror state.
  std::unique_ptr<PlacementBoxes> placement;
  Button* resetButton = nullptr;
  QScrollArea* scrollArea = nullptr;

  std::shared_ptr<app::LayerManager> layers() const {
    const auto m = model.lock();
    const auto project = m ? m->project() : nullptr;
    return project ? project->layerManager() : nullptr;
  }
};

PositionWidget::PositionWidget(const std::shared_ptr<MattoraModel>& model, int layerType, QWidget* parent)
    : QWidget(parent), d(new PositionWidgetImpl) {
  d->model = model;
  d->layerType = layerType;

  auto* placard = new Placard(kPlacardBottomBorder, this);
  placard->setBorderColor(QColor(77, 77, 77));
  placard->setFillColors(QColor(48, 48, 48), QColor(48, 48, 48));
  placard->setFixedHeight(kPlacardHeight);

  auto* frame = new QFrame(this);
  frame->setObjectName(QStringLiteral("ToolboxFrame"));
  d->scrollArea = new QScrollArea(this);
  d->scrollArea->setFocusPolicy(Qt::NoFocus);
  d->scrollArea->setWidgetResizable(true);
  d->scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  d->scrollArea->setFrameShape(QFrame::NoFrame);
  d->scrollArea->setFrameShadow(QFrame::Plain);

  // Has to exist before the layout is filled and before connectTo() runs, as both use its
  // sections.
  d->placement = std::make_unique<PlacementBoxes>(frame);

  d->resetButton = new Button(tr("Reset"), pictureFromFile(QStringLiteral(":/Icons/Reset.png")), 0, frame);

  auto* frameLayout = new QVBoxLayout(frame);
  frameLayout->setContentsMargins(5, 5, 5, 5);
  frameLayout->setSpacing(5);
  frameLayout->addWidget(d->placement->positionBox);
  frameLayout->addWidget(d->placement->scaleBox);
  frameLayout->addWidget(d->placement->rotationBox);
  frameLayout->addWidget(d->resetButton, 0, Qt::AlignRight);
  frameLayout->addStretch();
  // The frame already has its layout here; QScrollArea needs that, or the content would not become
  // visible.
  d->scrollArea->setWidget(frame);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(placard);
  layout->addWidget(d->scrollArea);

  d->placement->connectTo(this);
  connect(d->resetButton, &QAbstractButton::clicked, this, &PositionWidget::SlotResetPositionSection);
}

PositionWidget::~PositionWidget() { delete d; }

int PositionWidget::layerType() const { return d->layerType; }
DoubleSpinSlider* PositionWidget::horizontalSlider() const { return d->placement->controls.horizontal; }
DoubleSpinSlider* PositionWidget::verticalSlider() const { return d->placement->controls.vertical; }
DoubleSpinSlider* PositionWidget::scaleSlider() const { return d->placement->controls.scale; }
DoubleSpinDial* PositionWidget::rotationDial() const { return d->placement->controls.rotation; }
Button* PositionWidget::flipHorizontalButton() const { return d->placement->flipHorizontalButton; }
Button* PositionWidget::flipVerticalButton() const { return d->placement->flipVerticalButton; }
Button* PositionWidget::resetButton() const { return d->resetButton; }
Container* PositionWidget::positionBox() const { return d->placement->positionBox; }
Container* PositionWidget::scaleBox() const { return d->placement->scaleBox; }
Container* PositionWidget::rotationBox() const { return d->placement->rotationBox; }

// Clears `item` first, so it is null whenever the result is not 0. Result 22 also covers a missing
// model or project, and 19 a layer without settings. The reset slots tell the two apart: on 22
// they still put their controls to neutral values, on 19 they leave them alone.
int PositionWidget::transformationItem(std::shared_ptr<app::TransformationTransformItem>& item) const {
  item.reset();
  const auto layers = d->layers();
  if (!layers) return 22;
  if (d->layerType == LayerTypeForeground) {
    // With no photo current this is the list's default settings: what new
    // photos will start from.
    const auto settings = layers->currentForegroundSettings();
    if (settings) item = app::transformationItemOf(settings->transformList());
    return item ? 0 : 19;
  }
  if (!layers->currentBackgroundLayer()) return 22;
  const auto settings = layers->currentLayerSettings(app::kBackgroundLayer);
  if (settings) item = app::transformationItemOf(settings->transformList());
  return item ? 0 : 19;
}

// Gives a null id when there is no such layer, in which case notifyTransformChanged() leaves out
// its per-layer notification.
QUuid PositionWidget::editedLayerId() const {
  const auto layers = d->layers();
  if (!layers) return {};
  if (d->layerType == LayerTypeForeground) {
    const auto list = layers->imageLayerList();
    return list ? list->foregroundId() : QUuid();
  }
  const auto background = layers->currentBackgroundLayer();
  return background ? background->id() : QUuid();
}

// Gives every mask of the current foreground the placement's scale; for the background it does
// nothing. Callers pass a magnitude, because the mirroring stays in the signs of the item's own
// factors.
void PositionWidget::setMaskScale(double scale) {
  if (d->layerType != LayerTypeForeground) return;
  const auto layers = d->layers();
  const auto settings = layers ? layers->currentForegroundSettings() : nullptr;
  if (!settings) return;
  for (const auto& mask : settings->maskList()) {
    if (mask) mask->setScale(float(scale));
  }
}

void PositionWidget::notifyFitsChanged(CacheType cacheType) {
  const auto m = d->model.lock();
  if (!m) return;
  m->notifyOverlayFitChanged(cacheType, true);
  m->notifyAllLayersFitChanged(cacheType, true);
}

// For the foreground, the alpha masks are declared invalid before the render update goes out. An
// interim update is sent without the final flag, but the layer's transform notification carries it
// in both cases. PositionControls answers that last one with refreshFromLayer(), which sets the
// controls from the item just written; this does not loop, as the controls' setters emit nothing.
void PositionWidget::notifyTransformChanged(CacheType cacheType) {
  const auto m = d->model.lock();
  if (!m) return;
  if (d->layerType == LayerTypeForeground) m->notifyAlphaMasksInvalid(QUuid());
  m->notify(Notification(DataTypeDocument, m->document()->id(), DataFieldLayerRenderUpdated,
                         QVariant::fromValue(RenderLayerData(d->layerType, 2, cacheType)),
                         cacheType == CacheTypeInterim ? 0 : NotificationModel::kFinal));
  const QUuid layerId = editedLayerId();
  if (!layerId.isNull())
    m->notify(Notification(DataTypeDocument, layerId, DataFieldLayerTransform, QVariant(), NotificationModel::kFinal));
}

void PositionWidget::SlotInvalidateCache(CacheType cacheType) {
  const auto m = d->model.lock();
  if (!m) return;
  m->notify(Notification(DataTypeDocument, m->document()->id(), DataFieldLayerRenderChanged,
                         QVariant::fromValue(RenderLayerData(d->layerType, 2, cacheType)),
                         NotificationModel::kFinal));
}

void PositionWidget::SlotUpdateHorizontalPosition(double value, CacheType cacheType) {
  std::shared_ptr<app::TransformationTransformItem> item;
  if (transformationItem(item) != 0) return;
  // The control works in percent and the item in fractions: 25 is stored as 0.25, and follow()
  // multiplies by 100 to show it again.
  item->setTranslateX(value * 0.01);
  notifyFitsChanged(cacheType);
  notifyTransformChanged(cacheType);
}

void PositionWidget::SlotUpdateVerticalPosition(double value, CacheType cacheType) {
  std::shared_ptr<app::TransformationTransformItem> item;
  if (transformationItem(item) != 0) return;
  item->setTranslateY(value * 0.01);
  notifyFitsChanged(cacheType);
  notifyTransformChanged(cacheType);
}

void PositionWidget::SlotUpdateScale(double value, CacheType cacheType) {
  std::shared_ptr<app::TransformationTransformItem> item;
  if (transformationItem(item) != 0) return;
  d->placement->writeScale(*item, value);
  // Taken from the item after writeScale(), so the sign has to be dropped: 150 on a mirrored layer
  // gives a scaleX of -1.5 and a mask scale of 1.5.
  setMaskScale(std::abs(item->scaleX()));
  notifyFitsChanged(cacheType);
  notifyTransformChanged(cacheType);
}

void PositionWidget::SlotUpdateRotation(double value, CacheType cacheType) {
  std::shared_ptr<app::TransformationTransformItem> item;
  if (transformationItem(item) != 0) return;
  item->setRotation(value);
  notifyFitsChanged(cacheType);
  notifyTransformChanged(cacheType);
}

// Only signs change here, so the masks' scale needs no update. A click has no interim stage, hence
// the same closing notifications as a reset.
void PositionWidget::flip(bool horizontal) {
  std::shared_ptr<app::TransformationTransformItem> item;
  if (transformationItem(item) != 0) return;
  d->placement->flip(*item, horizontal);
  finishReset();
}

void PositionWidget::SlotFlipHorizontal() { flip(true); }
void PositionWidget::SlotFlipVertical() { flip(false); }

// Announces a change made in one step. The fits go first, then the render is marked changed with
// the interim cache type, and the final transform update comes last.
void PositionWidget::finishReset() {
  notifyFitsChanged(CacheTypeFinal);
  SlotInvalidateCache(CacheTypeInterim);
  notifyTransformChanged(CacheTypeFinal);
}

// With `update` false nothing is announced, so a caller can join several resets and call
// finishReset() once itself.
void PositionWidget::SlotResetPositionParameters(bool update) {
  std::shared_ptr<app::TransformationTransformItem> item;
  const int found = transformationItem(item);
  if (found == 0) {
    d->placement->resetPosition(*item);
  } else if (found == 22) {
    // There is no item to write, so only the display goes back to the centre.
    d->placement->controls.horizontal->setValue(0);
    d->placement->controls.vertical->setValue(0);
  }
  if (update) finishReset();
}

void PositionWidget::SlotResetPositionParameters() { SlotResetPositionParameters(true); }

void PositionWidget::SlotResetScaleParameters(bool update) {
  std::shared_ptr<app::TransformationTransformItem> item;
  const int found = transformationItem(item);
  if (found == 0) {
    d->placement->resetScale(*item);
    setMaskScale(1.0);
  } else if (found == 22) {
    d->placement->controls.scale->setValue(100);
  }
  if (update) finishReset();
}

void PositionWidget::SlotResetScaleParameters() { SlotResetScaleParameters(true); }

void PositionWidget::SlotResetRotationParameters(bool update) {
  std::shared_ptr<app::TransformationTransformItem> item;
  const int found = transformationItem(item);
  if (found == 0) {
    // Has to be read before resetRotation(), which removes the mirroring and with it the state
    // tested here.
    const bool mirrored = d->placement->controls.mirroredHorizontally || d->placement->controls.mirroredVertically;
    d->placement->resetRotation(*item);
    if (mirrored) setMaskScale(std::abs(item->scaleX()));
  } else if (found == 22) {
    d->placement->controls.rotation->setValue(0);
  }
  if (update) finishReset();
}

void PositionWidget::SlotResetRotationParameters() { SlotResetRotationParameters(true); }

// Runs the three resets silently and announces them together, so the render is updated once and
// not three times.
void PositionWidget::SlotResetPositionSection() {
  SlotResetPositionParameters(false);
  SlotResetScaleParameters(false);
  SlotResetRotationParameters(false);
  finishReset();
}

void PositionWidget::refresh() {
  // Cleared before the lookup, so that flags of an earlier layer do not survive when no item is
  // found. With an item, showPlacement() takes them from its signs.
  d->placement->controls.mirroredHorizontally = d->placement->controls.mirroredVertically = false;
  std::shared_ptr<app::TransformationTransformItem> item;
  if (transformationItem(item) != 0) return;
  d->placement->showPlacement(*item);
  // Reloading also writes: the foreground's masks are brought to the item's magnitude, and no
  // notification is sent for it.
  setMaskScale(std::abs(item->scaleX()));
}

// Does nothing unless `layerId` is the layer this widget edits; a background must also pass
// validateImage() with 0. Unlike refresh(), it leaves the masks and the mirror flags untouched.
void PositionWidget::refreshFromLayer(const QUuid& layerId) {
  const auto layers = d->layers();
  if (!layers) return;
  std::shared_ptr<app::TransformationTransformItem> item;
  if (d->layerType == LayerTypeForeground) {
    const auto list = layers->imageLayerList();
    if (!list || layerId != list->foregroundId() || transformationItem(item) != 0) return;
  } else {
    const auto background = layers->currentBackgroundLayer();
    if (!background || background->id() != layerId || background->validateImage() != 0) return;
    if (transformationItem(item) != 0) return;
  }
  d->placement->showValues(*item);
}

}  // namespace mtr::ui::common
