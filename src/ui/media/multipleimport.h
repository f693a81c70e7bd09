#pragma once

#include <QWidget>

#include <memory>

#include "ui/model/mattoramodel.h"
#include "ui/model/modelobserveradaptor.h"

namespace mtr::ui::common {

// The import list of one layer kind on the Import toolset: foreground photos
// (data type 1102) or background photos (1103). Its host registers it with
// the model. For now the page is empty: the list, its buttons and its
// answers to the document's records are still to come.
class MultipleImport : public QWidget, public ModelObserverAdaptor<MattoraModel> {
  Q_OBJECT
public:
  MultipleImport(const std::shared_ptr<MattoraModel>& model, int dataType, QWidget* parent);
  ~MultipleImport() override;

  int dataType() const;

  void removed(const Notification& notification) override;
  void notified(const Notification& notification) override;

private:
  struct MultipleImportImpl;
  std::unique_ptr<MultipleImportImpl> d;
};

}  // namespace mtr::ui::common
