#pragma once

#include <memory>

#include "app/project/imagelayer.h"
#include "ui/panels/abstractcontrols.h"

namespace mtr::ui::common {

class AbstractHostedPages;
class TabWidget;

// The Import toolset: the import lists of foreground and of background
// photos on a Foreground/Background tab strip that follows the document's
// current layer type. The lists come from the media library through
// `pages`; the panel registers them with the model and removes them again
// when it goes. When the application is activated it looks whether the
// layers' files are still there.
class ImportControls : public AbstractControls {
  Q_OBJECT
public:
  // Without `pages` the tabs hold empty pages.
  ImportControls(const std::shared_ptr<MattoraModel>& model, const std::shared_ptr<AbstractHostedPages>& pages,
                 QWidget* parent);
  ~ImportControls() override;

  const QUuid& id() const override;
  void activate() override;
  void notified(const Notification& n) override;

  TabWidget* tabs() const;
  QWidget* foregroundPage() const;
  QWidget* backgroundPage() const;

  // Posts 1509 for every layer whose file is gone and 1508 for every layer
  // whose file is there but was changed outside; layers without a file stay
  // silent. It only asks whether each file exists: with hundreds of photos
  // reading their headers would stall every return to the window, and the
  // image check runs again anyway when a photo is next used.
  void recheckLayerFiles();

public slots:
  void SlotTabClicked(int index, mtr::app::LayerType layerType);
  void SlotDragEnterOccurred(int index, mtr::app::LayerType layerType);
  void SlotEnableForeground(bool isEnabled);
  void SlotEnableBackground(bool isEnabled);

private:
  void showCurrentLayerTab();

  struct ImportControlsImpl;
  ImportControlsImpl* d;
};

}  // namespace mtr::ui::common
