#pragma once

// The scene that draws the composite of the current project. For now it is
// empty; rendering comes with the canvas editor.

#include <QGraphicsScene>

#include <memory>

#include "ui/model/mattoramodel.h"
#include "ui/model/modelobserveradaptor.h"
#include "ui/model/mtrdocument.h"

namespace mtr::ui::common {

class CanvasScene : public QGraphicsScene, public ModelObserverAdaptor<MattoraModel> {
  Q_OBJECT
public:
  // The observer part is registered by the owner.
  CanvasScene(std::shared_ptr<MtrDocument> document, QObject* parent = nullptr);
  ~CanvasScene() override;

private:
  struct CanvasSceneImpl;
  std::unique_ptr<CanvasSceneImpl> d;
};

} // namespace mtr::ui::common
