#include "ui/media/multipleimport.h"

namespace mtr::ui::common {

struct MultipleImport::MultipleImportImpl {
  std::weak_ptr<MattoraModel> model;
  int dataType = DataTypeForegroundLayer;
};

MultipleImport::MultipleImport(const std::shared_ptr<MattoraModel>& model, int dataType, QWidget* parent)
    : QWidget(parent), d(std::make_unique<MultipleImportImpl>()) {
  d->model = model;
  d->dataType = dataType;
}

MultipleImport::~MultipleImport() = default;

int MultipleImport::dataType() const { return d->dataType; }

// The list has no rows yet, so removed layers and changed photos leave
// nothing to update.
void MultipleImport::removed(const Notification&) {}
void MultipleImport::notified(const Notification&) {}

}  // namespace mtr::ui::common
