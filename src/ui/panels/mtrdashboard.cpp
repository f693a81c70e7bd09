/*
 * Makes the edit panels on request, one per toolset index, and ties them to one shared document
 * model. The constructor creates the model and gives it a fitting service that forwards to the
 * render pipeline, while the printing handler and the hosted pages arrive later through their
 * setters. A panel is handed the services held at the moment it is made, so the setters must run
 * before a panel that uses them is requested. controls() remembers and registers what it makes,
 * and releaseControls() undoes both.
 */
#include "ui/panels/mtrdashboard.h"

#include "app/project/imagelayer.h"
#include "app/project/imagelayerlist.h"
#include "app/project/imagelayersettings.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/items/fittransformitem.h"
#include "app/render/layergeometry.h"
#include "ui/base/abstracthostedpages.h"
#include "ui/base/abstractprintinghandler.h"
#include "ui/panels/canvassizecontrols.h"
#include "ui/model/layerfitting.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/panels/abstractcontrols.h"
#include "ui/panels/effectscontrols.h"
#include "ui/panels/exportcontrols.h"
#include "ui/panels/filterscontrols.h"
#include "ui/panels/importcontrols.h"
#include "ui/panels/keycontrols.h"
#include "ui/panels/layerscontrols.h"
#include "ui/panels/maskscontrols.h"
#include "ui/panels/overlaycontrols.h"
#include "ui/panels/positioncontrols.h"
#include "ui/panels/textcontrols.h"

#include <QHash>
#include <QPointer>
#include <QCoreApplication>

namespace mtr::ui::common {

namespace {

// The model's fitting services over the render pipeline's layer geometry.
class GeometryLayerFitting : public LayerFitting {
public:
  // No value means there was no project, settings or fit item to ask. A fit item that is present
  // gives its number whatever it is, so a caller can tell a missing item from a stored choice.
  std::optional<int> overlayFit(const std::shared_ptr<app::Project>& project) override {
    if (!project) return std::nullopt;
    const auto settings = project->layerManager()->currentLayerSettings(app::kOverlayLayer);
    if (!settings) return std::nullopt;
    const auto fit = app::fitItemOf(settings->transformList());
    if (!fit) return std::nullopt;
    return fit->fit();
  }

  bool applyLayerFit(const std::shared_ptr<app::Project>& project, int fit) override {
    return project && app::applyLayerFit(project, fit);
  }

  bool applyLayerFit(const std::shared_ptr<app::Project>& project,
                     const std::shared_ptr<app::ImageLayer>& layer) override {
    // The chain stops at the first null pointer, so the geometry code gets a real project and
    // layer or is not called.
    return project && layer && app::applyLayerFit(project, layer);
  }

  std::vector<Layer> imageLayers(const std::shared_ptr<app::Project>& project) override {
    std::vector<Layer> result;
    if (!project) return result;
    // Null entries are skipped, so positions can shift against the project's list: A, null, B
    // comes back as A, B, with B at index 1 instead of 2.
    for (const auto& layer : project->layerManager()->imageLayerList()->layers()) {
      if (layer) result.push_back(Layer{layer->type(), layer});
    }
    return result;
  }
};

// What a toolset's panel hears: every document-side data type, never the
// window system's.
const QSet<DataType> kPanelObserverFilter = {
    DataTypeApplication, DataTypeCanvas,     DataTypeForegroundLayer, DataTypeBackgroundLayer, DataTypeOverlayLayer,
    DataTypeImageLayer,  DataTypeMask,       DataTypeUnposted,        DataTypeTextItem,        DataTypeDocument,
};

// The panel of a toolset, by its index.
AbstractControls* makeControls(int toolset, const std::shared_ptr<MattoraModel>& model,
                               const std::shared_ptr<AbstractPrintingHandler>& printing,
                               const std::shared_ptr<AbstractHostedPages>& pages, QWidget* parent) {
  // Toolset 0 also needs the printing handler, and 1 and 10 the hosted pages. An unknown index
  // gives null, which controls() passes on without recording an entry.
  switch (toolset) {
  case 0: return new CanvasSizeControls(model, printing, parent);
  case 1: return new ImportControls(model, pages, parent);
  case 2: return new KeyControls(model, parent);
  case 3: return new MasksControls(model, parent);
  case 4: return new FiltersControls(model, parent);
  case 5: return new PositionControls(model, parent);
  case 6: return new LayersControls(model, parent);
  case 7: return new EffectsControls(model, parent);
  case 8: return new OverlayControls(model, parent);
  case 9: return new TextControls(model, parent);
  case 10: return new ExportControls(model, pages, parent);
  default: return nullptr;
  }
}

}  // namespace

struct MtrDashboard::MtrDashboardImpl {
  std::weak_ptr<MtrDocument> document;
  std::shared_ptr<MattoraModel> model;
  std::shared_ptr<AbstractPrintingHandler> printing;
  std::shared_ptr<AbstractHostedPages> pages;
  // Not owned: the panels belong to their section shells, which may go first.
  QHash<int, QPointer<AbstractControls>> panels;
};

MtrDashboard::MtrDashboard(std::shared_ptr<MtrDocument>& document) : d(std::make_unique<MtrDashboardImpl>()) {
  d->document = document;
  d->model = std::make_shared<MattoraModel>(document);
  d->model->setLayerFitting(std::make_shared<GeometryLayerFitting>());
}

MtrDashboard::~MtrDashboard() {
  // This drops the guarded pointers and deletes no panel; the widgets stay with their Qt parents.
  d->panels.clear();
  // The printing handler reaches the document through the model.
  d->printing.reset();
  d->pages.reset();
  d->model.reset();
}

std::shared_ptr<MattoraModel> MtrDashboard::model() const { return d->model; }

std::shared_ptr<AbstractPrintingHandler> MtrDashboard::printingHandler() const { return d->printing; }

void MtrDashboard::setPrintingHandler(std::shared_ptr<AbstractPrintingHandler> handler) {
  d->printing = std::move(handler);
}

std::shared_ptr<AbstractHostedPages> MtrDashboard::hostedPages() const { return d->pages; }

void MtrDashboard::setHostedPages(std::shared_ptr<AbstractHostedPages> pages) { d->pages = std::move(pages); }

QWidget* MtrDashboard::controls(int toolset, QWidget* section) {
  // A QPointer turns null once its panel is destroyed, so an entry left by a closed section reads
  // as missing and a new panel replaces it. A live panel is returned as it is, and the section
  // argument is then ignored.
  if (AbstractControls* made = d->panels.value(toolset)) return made;
  AbstractControls* panel = makeControls(toolset, d->model, d->printing, d->pages, section);
  if (!panel) return nullptr;
  d->panels.insert(toolset, panel);
  panel->setModel(d->model, kPanelObserverFilter, 0);
  return panel;
}

void MtrDashboard::releaseControls(int toolset) {
  const auto it = d->panels.find(toolset);
  if (it == d->panels.end()) return;
  // The pointer is copied out first because erasing the entry invalidates the iterator. If it is
  // null, the panel is already gone and removing the stale entry is enough.
  AbstractControls* panel = it.value();
  d->panels.erase(it);
  if (!panel) return;
  // The panel is unregistered while it still exists, so the model is not left with a deleted
  // observer. Deleting a child widget also detaches it from its parent, so the section will not
  // delete it again.
  d->model->removeObserver(panel);
  delete panel;
}

}  // namespace mtr::ui::common
