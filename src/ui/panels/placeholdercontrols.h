#pragma once

#include "ui/panels/abstractcontrols.h"

namespace mtr::ui::common {

class TabWidget;

// The panel of a toolset whose own panel is still to come: its caption and,
// where the panel has them, the Foreground/Background tabs, with the
// toolset's section activation, so that the toolbox and the canvas already
// follow the toolsets as they will.
class PlaceholderControls : public AbstractControls {
  Q_OBJECT
public:
  enum Activation { ActivateNothing, ActivateForeground, ActivateTabs, ActivateLayers };

  PlaceholderControls(const std::shared_ptr<MattoraModel>& model, const QString& title, Activation activation,
                      QWidget* parent);
  ~PlaceholderControls() override;

  const QUuid& id() const override;
  void activate() override;
  void notified(const Notification& n) override;

  TabWidget* tabs() const;

private:
  struct PlaceholderControlsImpl;
  PlaceholderControlsImpl* d;
};

}  // namespace mtr::ui::common
