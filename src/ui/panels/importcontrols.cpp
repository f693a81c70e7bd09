/*
 * Hosts the foreground and background import pages on a tab strip and ties their registration with
 * the model to the panel's lifetime. A click or a drag onto a tab sets the project's current layer
 * type, and a notification of a new type moves the strip. When the application is activated, the
 * files behind the layers are checked and a notice is posted for each one that is gone or changed.
 */
#include "ui/panels/importcontrols.h"

#include <QFileInfo>
#include <QVBoxLayout>

#include "app/project/foregroundimagelayerlist.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/base/abstracthostedpages.h"
#include "ui/model/mtrdocument.h"
#include "ui/panels/tabwidget.h"

namespace mtr::ui::common {

namespace {

// Posts what the activation check found of one layer's file.
void recheckLayer(MattoraModel& model, app::ImageLayer& layer) {
  // The next use of the image reads its header again: the file may have
  // been replaced by one that is no longer an image.
  layer.clearImageChecked();
  if (layer.path().isEmpty()) return;
  DataField field;
  // Existence is tested first, so a missing file gets the cleared notice and is never asked
  // whether it changed. A file that is there and unchanged posts nothing.
  if (!QFileInfo::exists(layer.path())) {
    field = DataFieldImageCheckCleared;
  } else if (layer.isChangedOnDisk()) {
    field = DataFieldImageEditedOutside;
  } else {
    return;
  }
  // The data type comes from the layer itself, as layers of both lists pass through here.
  model.notify(Notification(DataType(dataTypeForLayerType(layer.type())), layer.id(), field, QVariant(), 1));
}

}  // namespace

struct ImportControls::ImportControlsImpl {
  QUuid id = QUuid::createUuid();
  // A strong reference: the destructor needs the model to detach the pages.
  std::shared_ptr<MattoraModel> model;
  TabWidget* tabs = nullptr;
  HostedPage foregroundImport;
  HostedPage backgroundImport;
};

ImportControls::ImportControls(const std::shared_ptr<MattoraModel>& model,
                               const std::shared_ptr<AbstractHostedPages>& pages, QWidget* parent)
    : AbstractControls(model, parent), d(new ImportControlsImpl) {
  d->model = model;
  d->tabs = new TabWidget(this);
  if (pages) {
    d->foregroundImport = pages->importPage(model, DataTypeForegroundLayer, this);
    d->backgroundImport = pages->importPage(model, DataTypeBackgroundLayer, this);
  }
  // Without `pages` an empty HostedPage is passed on here, so attachHostedPage() must accept one.
  attachHostedPage(d->foregroundImport, model, {DataTypeApplication, DataTypeForegroundLayer});
  attachHostedPage(d->backgroundImport, model, {DataTypeApplication, DataTypeBackgroundLayer});
  // An empty widget takes the place of an absent page, so both tabs exist and can be chosen by
  // layer type. It is not recorded in the HostedPage, so the destructor does not treat it as a
  // registered page.
  QWidget* foreground = d->foregroundImport ? d->foregroundImport.widget : new QWidget(this);
  QWidget* background = d->backgroundImport ? d->backgroundImport.widget : new QWidget(this);
  d->tabs->addPage(tr("Foreground"), foreground, app::kForegroundLayer, true);
  d->tabs->addPage(tr("Background"), background, app::kBackgroundLayer, true);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(d->tabs);

  connect(d->tabs, &TabWidget::SignalTabClicked, this, &ImportControls::SlotTabClicked);
  connect(d->tabs, &TabWidget::SignalDragEnterOccurred, this, &ImportControls::SlotDragEnterOccurred);
}

ImportControls::~ImportControls() {
  // The pages leave the model before the panel's child widgets go: Qt deletes those in the base
  // destructor, after this body has run.
  detachHostedPage(d->foregroundImport, d->model);
  detachHostedPage(d->backgroundImport, d->model);
  delete d;
}

const QUuid& ImportControls::id() const { return d->id; }
TabWidget* ImportControls::tabs() const { return d->tabs; }
QWidget* ImportControls::foregroundPage() const { return d->foregroundImport.widget; }
QWidget* ImportControls::backgroundPage() const { return d->backgroundImport.widget; }

void ImportControls::activate() { d->tabs->setCurrentTab(app::LayerType(activateTabbed())); }

void ImportControls::SlotTabClicked(int, app::LayerType layerType) {
  const auto project = d->model ? d->model->project() : nullptr;
  if (!project) return;
  project->setCurrentLayerType(layerType);
  postCurrentLayerType();
}

// Dragging onto a tab switches the layer type just as a click does.
void ImportControls::SlotDragEnterOccurred(int index, app::LayerType layerType) { SlotTabClicked(index, layerType); }

void ImportControls::SlotEnableForeground(bool isEnabled) {
  const auto project = d->model ? d->model->project() : nullptr;
  // The document is needed too, as the notification carries its id: the switch applies to the
  // whole list, not to one layer.
  if (!project || !d->model->document()) return;
  project->layerManager()->foregroundLayerList()->setEnabled(isEnabled);
  d->model->notify(Notification(DataTypeForegroundLayer, d->model->document()->id(), DataFieldLayerEnabled, QVariant(), 1));
}

void ImportControls::SlotEnableBackground(bool isEnabled) {
  const auto project = d->model ? d->model->project() : nullptr;
  if (!project || !d->model->document()) return;
  project->layerManager()->imageLayerList()->setGlobalBackgroundEnabled(isEnabled);
  d->model->notify(Notification(DataTypeBackgroundLayer, d->model->document()->id(), DataFieldLayerEnabled, QVariant(), 1));
}

void ImportControls::showCurrentLayerTab() {
  const auto project = d->model ? d->model->project() : nullptr;
  // A layer type without a tab (overlay, image layers) leaves the page shown.
  if (project) d->tabs->setCurrentTab(app::LayerType(project->currentLayerType()));
}

void ImportControls::recheckLayerFiles() {
  const auto project = d->model ? d->model->project() : nullptr;
  if (!project) return;
  const auto manager = project->layerManager();
  // Both lists are copied first: an observer may add or drop layers while it
  // hears of one.
  for (const auto& layer : manager->imageLayerList()->layers()) {
    if (layer) recheckLayer(*d->model, *layer);
  }
  for (const auto& layer : manager->foregroundLayerList()->layers()) {
    if (layer) recheckLayer(*d->model, *layer);
  }
}

void ImportControls::notified(const Notification& n) {
  // Only application-wide notices concern the panel itself; the hosted pages are attached for the
  // changes of their own layer type.
  if (n.type != DataTypeApplication) return;
  if (n.field == DataFieldCurrentLayerType || n.field == DataFieldProjectOpened) {
    showCurrentLayerTab();
  } else if (n.field == DataFieldApplicationActivated) {
    const auto project = d->model ? d->model->project() : nullptr;
    if (!project) return;
    // The hot folder keeps its own watch over the files it brings in.
    const auto foregrounds = project->layerManager()->foregroundLayerList();
    // The check is then skipped for both lists, backgrounds included. With the hot folder switched
    // on but no directory set, it still runs.
    if (foregrounds->isUsingHotFolder() && !foregrounds->hotFolderDirectory().isEmpty()) return;
    recheckLayerFiles();
  }
}

}  // namespace mtr::ui::common
