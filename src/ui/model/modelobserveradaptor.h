#pragma once

#include <memory>

#include "ui/model/commonmodel.h"

namespace mtr::ui::common {

// The typed observer base of every view: T is the model the view follows
// (MattoraModel or WindowSystemModel). The model pointer is converted
// without a type check, as the view attached itself to a T. Like every
// observer, an adaptor detaches itself from its model when it is destroyed.
template <class T>
class ModelObserverAdaptor : public Observer {
public:
  ModelObserverAdaptor() = default;
  ~ModelObserverAdaptor() override = default;

  // The observer's model as a T; empty when detached.
  std::shared_ptr<T> model() const { return std::static_pointer_cast<T>(Observer::model()); }

  void modelChanged(std::shared_ptr<CommonModel> previous, std::shared_ptr<CommonModel> current) override {
    modelChanged(std::static_pointer_cast<T>(previous), std::static_pointer_cast<T>(current));
  }
  virtual void modelChanged(std::shared_ptr<T> previous, std::shared_ptr<T> current) {
    (void)previous;
    (void)current;
  }
};

}  // namespace mtr::ui::common
