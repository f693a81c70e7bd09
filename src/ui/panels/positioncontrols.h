#pragma once

#include <memory>

#include "app/project/imagelayer.h"
#include "ui/panels/abstractcontrols.h"

namespace mtr::ui::common {

class PositionWidget;
class TabWidget;

// The Position toolset: the placement of the current foreground and of the
// background behind it, on a Foreground/Background tab strip that follows
// the document's current layer type.
class PositionControls : public AbstractControls {
  Q_OBJECT
public:
  PositionControls(const std::shared_ptr<MattoraModel>& model, QWidget* parent);
  ~PositionControls() override;

  const QUuid& id() const override;
  void activate() override;
  void notified(const Notification& n) override;

  TabWidget* tabs() const;
  PositionWidget* foregroundWidget() const;
  PositionWidget* backgroundWidget() const;

public slots:
  void SlotTabClicked(int index, mtr::app::LayerType layerType);

private:
  struct PositionControlsImpl;
  PositionControlsImpl* d;
};

}  // namespace mtr::ui::common
