#include "ui/panels/mtrdashboard.h"

#include "app/project/imagelayer.h"
#include "app/project/imagelayerlist.h"
#include "app/project/imagelayersettings.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/items/fittransformitem.h"
#include "app/render/layergeometry.h"
#include "ui/base/abstractprintinghandler.h"
#include "ui/model/layerfitting.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"

namespace mtr::ui::common {

namespace {

// The model's fitting services over the render pipeline's layer geometry.
class GeometryLayerFitting : public LayerFitting {
public:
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
    return project && layer && app::applyLayerFit(project, layer);
  }

  std::vector<Layer> imageLayers(const std::shared_ptr<app::Project>& project) override {
    std::vector<Layer> result;
    if (!project) return result;
    for (const auto& layer : project->layerManager()->imageLayerList()->layers()) {
      if (layer) result.push_back(Layer{layer->type(), layer});
    }
    return result;
  }
};

}  // namespace

struct MtrDashboard::MtrDashboardImpl {
  std::weak_ptr<MtrDocument> document;
  std::shared_ptr<MattoraModel> model;
  std::shared_ptr<AbstractPrintingHandler> printing;
};

MtrDashboard::MtrDashboard(std::shared_ptr<MtrDocument>& document) : d(std::make_unique<MtrDashboardImpl>()) {
  d->document = document;
  d->model = std::make_shared<MattoraModel>(document);
  d->model->setLayerFitting(std::make_shared<GeometryLayerFitting>());
}

MtrDashboard::~MtrDashboard() {
  // The printing handler reaches the document through the model.
  d->printing.reset();
  d->model.reset();
}

std::shared_ptr<MattoraModel> MtrDashboard::model() const { return d->model; }

std::shared_ptr<AbstractPrintingHandler> MtrDashboard::printingHandler() const { return d->printing; }

void MtrDashboard::setPrintingHandler(std::shared_ptr<AbstractPrintingHandler> handler) {
  d->printing = std::move(handler);
}

QWidget* MtrDashboard::controls(int toolset, QWidget* section) {
  (void)toolset;
  (void)section;
  return nullptr;
}

void MtrDashboard::releaseControls(int toolset) { (void)toolset; }

}  // namespace mtr::ui::common
