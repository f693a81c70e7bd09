#pragma once

#include <QUuid>

#include <memory>

#include "ui/model/notificationmodel.h"
#include "ui/model/notificationvocabulary.h"

namespace mtr::ui::common {

class CommonModel;

// The one instantiation of the framework: observers hold their model as a
// shared pointer to CommonModel, records name objects by QUuid, and a default
// record has kind 1000 and field 1000.
using NotificationModel = notification::NotificationModel<std::shared_ptr<CommonModel>, QUuid, DataType,
                                                          DataField, DataTypeNone, DataFieldObject>;
using Notification = NotificationModel::Notification;
using NotificationGroup = NotificationModel::NotificationGroup;
using Observer = NotificationModel::Observer;

// The base of the application's models; nothing of its own beyond the
// framework's state.
class CommonModel : public NotificationModel {
public:
  CommonModel();
  ~CommonModel() override;
};

}  // namespace mtr::ui::common
