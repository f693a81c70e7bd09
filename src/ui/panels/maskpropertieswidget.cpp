/*
 * Shows and edits one mask's type, feather, inversion and closed state, holding only the mask's id
 * and looking the mask up again in the current foreground's list on each use. An edit runs from a
 * control through its slot, which writes the mask, posts the changed field and then asks for a new
 * render. setMask must bind an id first; until then, or once the mask has left the list, the edit
 * slots return without effect. The two free functions at the top also serve the masks table, which
 * needs the same list lookup and render sequence.
 */
#include "ui/panels/maskpropertieswidget.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/items/mask.h"
#include "app/items/masklist.h"
#include "app/project/foregroundimagelayersettings.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/base/theme.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/notificationvocabulary.h"
#include "ui/model/signalslotcontroller.h"
#include "ui/widgets/button.h"
#include "ui/widgets/choicecontrols.h"
#include "ui/widgets/container.h"
#include "ui/widgets/spinslider.h"

namespace mtr::ui::common {

namespace {

// The stage of the foreground's render at which masks are applied.
constexpr int kMaskStage = 2;
constexpr int kMaximumFeather = 200;
constexpr int kTitleFontSize = 13;
// Room kept beside the title for the container's own margins.
constexpr int kTitleMargin = 20;

}  // namespace

// The pointer reaches into the current foreground's settings, so callers fetch it for each
// operation instead of keeping it: another photo can mean another list.
app::MaskList* currentMaskList(const std::shared_ptr<MattoraModel>& model) {
  const auto project = model ? model->project() : nullptr;
  if (!project || !project->layerManager()) return nullptr;
  const auto settings = project->layerManager()->currentForegroundSettings();
  return settings ? &settings->maskList() : nullptr;
}

// The stale notices go out before the request for the final picture, so that the request does not
// meet results cached before the edit.
void postMaskRender(const std::shared_ptr<MattoraModel>& model) {
  if (!model) return;
  model->notifyCompositeInvalid();
  model->notifyLayerRenderChanged(RenderLayerData(LayerTypeForeground, kMaskStage, CacheTypeInterim));
  model->notifyLayerRenderUpdated(RenderLayerData(LayerTypeForeground, kMaskStage, CacheTypeFinal));
}

struct MaskPropertiesWidget::MaskPropertiesWidgetImpl {
  std::shared_ptr<MattoraModel> model;
  QUuid maskId;
  QString maskName;
  Container* container = nullptr;
  ComboBox* typeBox = nullptr;
  SpinSlider* featherSlider = nullptr;
  CheckBox* invertBox = nullptr;
  Button* closeButton = nullptr;

  // The bound mask while it is still a mask of the current photo.
  app::MaskPtr mask() const {
    // A null id means unbound. The list's lookup returns 0 when it finds the id, and anything else
    // counts as not found, so the id of a deleted mask gives null here.
    if (maskId.isNull()) return nullptr;
    app::MaskList* list = currentMaskList(model);
    app::MaskPtr found;
    if (!list || list->mask(maskId, found) != 0) return nullptr;
    return found;
  }

  // The notification carries the document's id, so the message itself does not name the mask it
  // concerns.
  void post(DataField field, const QVariant& value) {
    model->notify(Notification(DataTypeMask, model->document()->id(), field, value));
  }

  // The alpha notice names this mask and precedes the render request, which would otherwise go out
  // while the old alpha still counted as valid.
  void postRender() {
    model->notifyAlphaMasksInvalid(maskId);
    postMaskRender(model);
  }
};

MaskPropertiesWidget::MaskPropertiesWidget(const std::shared_ptr<MattoraModel>& model, QWidget* parent)
    : QWidget(parent), d(std::make_unique<MaskPropertiesWidgetImpl>()) {
  d->model = model;
  d->container = new Container(QString(), 0, this);
  d->typeBox = new ComboBox(d->container);
  // The order of the two items is a contract: index 0 is remove and index 1 is retain, both in
  // setMask and in SlotUpdateMaskKeepRemove.
  d->typeBox->addItem(tr("Remove Alpha"));
  d->typeBox->addItem(tr("Retain Alpha"));
  d->typeBox->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
  d->featherSlider = new SpinSlider(0, kMaximumFeather, 0, d->container);
  d->invertBox = new CheckBox(tr("Invert"), d->container);
  d->invertBox->setEnabled(false);
  d->closeButton = new Button(tr("Close Mask"), QPixmap(), 0, d->container);
  d->closeButton->setSizeHintTexts({tr("Close Mask"), tr("Open Mask")});
  d->closeButton->setEnabled(false);

  auto* grid = new QGridLayout;
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(10);
  grid->addWidget(new ToolboxLabel(tr("Type"), d->container), 0, 0);
  grid->addWidget(d->typeBox, 0, 1);
  grid->addWidget(new ToolboxLabel(tr("Feather"), d->container), 1, 0);
  grid->addWidget(d->featherSlider, 1, 1);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addStretch(1);
  row->addWidget(d->invertBox);
  row->addStretch(1);
  row->addWidget(d->closeButton);
  row->addStretch(1);
  auto* body = new QVBoxLayout;
  body->setContentsMargins(10, 10, 10, 10);
  body->setSpacing(10);
  body->addLayout(grid);
  body->addLayout(row);
  d->container->setBodyLayout(body);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(d->container);

  // Connected after the items are added: filling an empty combo box moves its index from -1 to 0,
  // which would otherwise run the slot during construction.
  connect(d->typeBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
          &MaskPropertiesWidget::SlotUpdateMaskKeepRemove);
  connect(d->featherSlider, &SpinSlider::SignalSliderUpdate, this, &MaskPropertiesWidget::SlotUpdateMaskFeather);
  connect(d->invertBox, &QCheckBox::stateChanged, this, &MaskPropertiesWidget::SlotUpdateMaskInvert);
  connect(d->closeButton, &QAbstractButton::clicked, this, &MaskPropertiesWidget::SlotUpdateMaskClose);
  if (model && model->document()) {
    SignalSlotController* hub = model->document()->signalSlotController().get();
    connect(hub, &SignalSlotController::SignalCanvasMaskEnableClosed, this,
            &MaskPropertiesWidget::SlotMaskEnableClosed);
    connect(hub, &SignalSlotController::SignalCanvasMaskDragDropClosed, this,
            &MaskPropertiesWidget::SlotMaskDragDropClosed);
  }
}

MaskPropertiesWidget::~MaskPropertiesWidget() = default;

const QUuid& MaskPropertiesWidget::maskId() const { return d->maskId; }
ComboBox* MaskPropertiesWidget::typeBox() const { return d->typeBox; }
SpinSlider* MaskPropertiesWidget::featherSlider() const { return d->featherSlider; }
CheckBox* MaskPropertiesWidget::invertBox() const { return d->invertBox; }
Button* MaskPropertiesWidget::closeButton() const { return d->closeButton; }

// The id is stored before a control is touched, because a changing control runs its slot at once
// and that slot writes to whichever mask is bound. With the old id still in place, the new mask's
// values would land in the old mask. An id that is not found stays bound, while the title and
// controls keep what they showed.
void MaskPropertiesWidget::setMask(const QUuid& id, bool show) {
  if (show && !isVisible()) this->show();
  d->maskId = id;
  const app::MaskPtr mask = d->mask();
  if (!mask) return;
  d->maskName = mask->maskName();
  updateTitle();
  d->featherSlider->setValue(mask->feather());
  // Left live on purpose: a control that changes writes the newly bound
  // mask's own value back, so the canvas and the render start from it.
  d->typeBox->setCurrentIndex(mask->isRemove() ? 0 : 1);
  d->invertBox->setChecked(mask->isInverted());
  // The caption names the action, not the state, so a closed outline offers "Open Mask". Inversion
  // is available only while the outline is closed.
  d->closeButton->setText(mask->isClosed() ? tr("Open Mask") : tr("Close Mask"));
  d->invertBox->setEnabled(mask->isClosed());
}

void MaskPropertiesWidget::setMaskName(const QString& name) {
  d->maskName = name;
  updateTitle();
}

void MaskPropertiesWidget::clear() { d->maskId = QUuid(); }

QString MaskPropertiesWidget::title() const { return d->container->title()->label()->text(); }

void MaskPropertiesWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateTitle();
}

void MaskPropertiesWidget::updateTitle() {
  const QString suffix = tr(" Properties");
  const QFontMetrics metrics(Theme::demiBoldFont(kTitleFontSize));
  // Only the name is shortened; the suffix stays whole. At a width of 300 with a suffix 80 wide,
  // the name gets 300 - 80 - 20 = 200 pixels. The lower bound of 0 keeps a very narrow widget from
  // asking for a negative width.
  const int room = std::max(0, width() - metrics.horizontalAdvance(suffix) - kTitleMargin);
  d->container->setTitle(metrics.elidedText(d->maskName, Qt::ElideRight, room) + suffix);
}

void MaskPropertiesWidget::SlotUpdateMaskKeepRemove(int idx) {
  const app::MaskPtr mask = d->mask();
  if (!mask) return;
  mask->setRemove(idx == 0);
  d->post(DataFieldMaskRemoveAlpha, mask->isRemove());
  d->postRender();
}

void MaskPropertiesWidget::SlotUpdateMaskFeather(int value, CacheType cacheType) {
  const app::MaskPtr mask = d->mask();
  if (!mask) return;
  mask->setFeather(value);
  // The canvas follows every step; the picture is rendered once, on release.
  d->post(DataFieldMaskFeather, value);
  if (cacheType == CacheTypeFinal) d->postRender();
}

void MaskPropertiesWidget::SlotUpdateMaskInvert(int state) {
  const app::MaskPtr mask = d->mask();
  if (!mask) return;
  mask->setInverted(state == Qt::Checked);
  d->post(DataFieldMaskInverted, mask->isInverted());
  d->postRender();
}

void MaskPropertiesWidget::SlotUpdateMaskClose() {
  const app::MaskPtr mask = d->mask();
  if (!mask) return;
  // Opening an inverted mask makes showOpen uncheck the invert box, whose slot posts the inversion
  // and a render of its own before the open state is posted below.
  if (mask->isClosed()) {
    mask->setClosed(false);
    showOpen();
  } else {
    mask->setClosed(true);
    showClosed();
  }
  // The value is the closed flag read back from the mask, so true stands for closed and false for
  // open.
  d->post(DataFieldMaskOpen, mask->isClosed());
  d->postRender();
}

// The change comes from the canvas, so unlike SlotUpdateMaskClose this does not post
// DataFieldMaskOpen back to it.
void MaskPropertiesWidget::SlotMaskDragDropClosed(bool closed) {
  const app::MaskPtr mask = d->mask();
  if (!mask) return;
  mask->setClosed(closed);
  if (closed)
    showClosed();
  else
    showOpen();
  d->postRender();
}

void MaskPropertiesWidget::SlotMaskEnableClosed(bool enable) { d->closeButton->setEnabled(enable); }

void MaskPropertiesWidget::showOpen() {
  d->closeButton->setText(tr("Close Mask"));
  // Cleared directly as well, because an already unchecked box emits nothing on setChecked(false)
  // and its slot would not run.
  if (const app::MaskPtr mask = d->mask()) mask->setInverted(false);
  // A checked box runs its slot as usual and tells the canvas.
  d->invertBox->setChecked(false);
  d->invertBox->setEnabled(false);
}

void MaskPropertiesWidget::showClosed() {
  d->closeButton->setText(tr("Open Mask"));
  d->invertBox->setEnabled(true);
}

}  // namespace mtr::ui::common
