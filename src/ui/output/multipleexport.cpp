#include "ui/output/multipleexport.h"

namespace mtr::ui::common {

struct MultipleExport::MultipleExportImpl {
  std::weak_ptr<MattoraModel> model;
};

MultipleExport::MultipleExport(const std::shared_ptr<MattoraModel>& model, QWidget* parent)
    : QWidget(parent), d(std::make_unique<MultipleExportImpl>()) {
  d->model = model;
}

MultipleExport::~MultipleExport() = default;

// The page lists nothing yet, so removed layers and changed photos leave
// nothing to update.
void MultipleExport::removed(const Notification&) {}
void MultipleExport::notified(const Notification&) {}

}  // namespace mtr::ui::common
