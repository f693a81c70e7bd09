#pragma once

#include <QWidget>

#include <memory>

#include "ui/model/mattoramodel.h"
#include "ui/model/modelobserveradaptor.h"

namespace mtr::ui::common {

class MediaTreeWidget;

// The import list of one layer kind on the Import toolset: foreground photos
// (data type 1102) or background photos (1103). Its host registers it with
// the model for its own kind and the application's records; the page
// registers its list for its own kind. For now the page holds the list
// alone: the import and remove buttons, the preview, the search field, the
// view controls and the hot-folder switch are still to come.
class MultipleImport : public QWidget, public ModelObserverAdaptor<MattoraModel> {
  Q_OBJECT
public:
  MultipleImport(const std::shared_ptr<MattoraModel>& model, int dataType, QWidget* parent);
  ~MultipleImport() override;

  int dataType() const;
  MediaTreeWidget* tree() const;

  void removed(const Notification& notification) override;
  void notified(const Notification& notification) override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  struct MultipleImportImpl;
  std::unique_ptr<MultipleImportImpl> d;
};

}  // namespace mtr::ui::common
