#pragma once

#include <memory>
#include <optional>
#include <vector>

namespace mtr::app {
class ImageLayer;
class Project;
}  // namespace mtr::app

namespace mtr::ui::common {

// What the fit-posting operations of MattoraModel need of a project: the
// overlay's fit setting, the layer geometry's fitting, and the layers of the
// image layer list. The render pipeline's layer geometry provides it over the
// layer manager; MattoraModel only decides what to post.
class LayerFitting {
public:
  struct Layer {
    int kind = 0;  // a LayerType
    std::shared_ptr<app::ImageLayer> layer;
  };

  virtual ~LayerFitting() = default;

  // The fit value of the overlay's fit transform item (as the current
  // foreground sees the overlay); nothing when the project has no overlay or
  // the overlay no fit item.
  virtual std::optional<int> overlayFit(const std::shared_ptr<app::Project>& project) = 0;
  // Fits the overlay by `fit`; true when its transformation changed.
  virtual bool applyLayerFit(const std::shared_ptr<app::Project>& project, int fit) = 0;
  // Fits `layer` by its own fit item; true when its transformation changed.
  virtual bool applyLayerFit(const std::shared_ptr<app::Project>& project,
                             const std::shared_ptr<app::ImageLayer>& layer) = 0;
  // Every layer of the project's image layer list with its kind, in the
  // list's order.
  virtual std::vector<Layer> imageLayers(const std::shared_ptr<app::Project>& project) = 0;
};

}  // namespace mtr::ui::common
