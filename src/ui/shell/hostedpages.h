#pragma once

#include "ui/base/abstracthostedpages.h"

namespace mtr::ui::common {

// The pages of the Import and Batch Export toolsets, made from the media and
// output libraries, which the panels cannot include.
class HostedPages : public AbstractHostedPages {
public:
  HostedPage importPage(const std::shared_ptr<MattoraModel>& model, int dataType, QWidget* parent) override;
  HostedPage exportPage(const std::shared_ptr<MattoraModel>& model, QWidget* parent) override;
  HostedPage exportSettingsPage(QWidget* parent) override;
};

}  // namespace mtr::ui::common
