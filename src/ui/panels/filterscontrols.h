#pragma once

#include <memory>

#include "app/project/imagelayer.h"
#include "ui/panels/abstractcontrols.h"

namespace mtr::ui::common {

class FiltersWidget;
class TabWidget;

// The Filters toolset: the filter stacks of the current foreground and of
// the current background on a Foreground/Background tab strip that follows
// the document's current layer type.
class FiltersControls : public AbstractControls {
  Q_OBJECT
public:
  FiltersControls(const std::shared_ptr<MattoraModel>& model, QWidget* parent);
  ~FiltersControls() override;

  const QUuid& id() const override;
  void activate() override;
  void notified(const Notification& n) override;

  TabWidget* tabs() const;
  FiltersWidget* foregroundPage() const;
  FiltersWidget* backgroundPage() const;

public slots:
  void SlotTabClicked(int index, mtr::app::LayerType layerType);

protected:
  void showEvent(QShowEvent* event) override;

private:
  void rebuildPage(int layerType);
  void makePage(int layerType);
  void buildStalePages();
  void showCurrentLayerTab();

  struct FiltersControlsImpl;
  FiltersControlsImpl* d;
};

}  // namespace mtr::ui::common
