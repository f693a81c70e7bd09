#pragma once

#include <memory>

#include "ui/panels/abstractcontrols.h"

namespace mtr::ui::common {

class AbstractHostedPages;

// The Batch Export toolset: the "Export Options" above the batch export
// page, both from the output library through `pages`. The panel registers
// them with the model and removes them again when it goes; it has no
// controls of its own and is never activated.
class ExportControls : public AbstractControls {
  Q_OBJECT
public:
  // Without `pages` the panel stays empty.
  ExportControls(const std::shared_ptr<MattoraModel>& model, const std::shared_ptr<AbstractHostedPages>& pages,
                 QWidget* parent);
  ~ExportControls() override;

  const QUuid& id() const override;

  QWidget* settingsPage() const;
  QWidget* exportPage() const;

private:
  struct ExportControlsImpl;
  ExportControlsImpl* d;
};

}  // namespace mtr::ui::common
