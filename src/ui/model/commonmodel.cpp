#include "ui/model/commonmodel.h"

#include "ui/model/metatypes.h"

namespace mtr::ui::common {

CommonModel::CommonModel() {
  // Payload names must be known before the first record is posted.
  registerNotificationMetaTypes();
}

CommonModel::~CommonModel() = default;

}  // namespace mtr::ui::common
