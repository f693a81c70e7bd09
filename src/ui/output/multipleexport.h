#pragma once

#include <QWidget>

#include <memory>

#include "ui/model/mattoramodel.h"
#include "ui/model/modelobserveradaptor.h"

namespace mtr::ui::common {

// The batch export page of the Batch Export toolset, below the export
// options. Its host registers it with the model. For now the page is empty:
// the list of pictures to export and the export button are still to come.
class MultipleExport : public QWidget, public ModelObserverAdaptor<MattoraModel> {
  Q_OBJECT
public:
  MultipleExport(const std::shared_ptr<MattoraModel>& model, QWidget* parent);
  ~MultipleExport() override;

  void removed(const Notification& notification) override;
  void notified(const Notification& notification) override;

private:
  struct MultipleExportImpl;
  std::unique_ptr<MultipleExportImpl> d;
};

}  // namespace mtr::ui::common
