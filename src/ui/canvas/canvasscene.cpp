#include "ui/canvas/canvasscene.h"

namespace mtr::ui::common {

struct CanvasScene::CanvasSceneImpl {
  std::weak_ptr<MtrDocument> document;
};

CanvasScene::CanvasScene(std::shared_ptr<MtrDocument> document, QObject* parent)
    : QGraphicsScene(parent), d(std::make_unique<CanvasSceneImpl>()) {
  d->document = document;
}

CanvasScene::~CanvasScene() = default;

} // namespace mtr::ui::common
