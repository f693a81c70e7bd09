#pragma once

#include <memory>

#include "ui/model/commonmodel.h"
#include "ui/model/screentype.h"

namespace mtr::ui {

namespace common {
class MtrDocument;
}

struct WindowSystemModelImpl;

// The model of the main window: carries the window-state notifications (data
// type 1200) and keeps the screen the window shows. The main window writes
// the screen before it posts the matching record.
class WindowSystemModel : public common::CommonModel, public std::enable_shared_from_this<WindowSystemModel> {
public:
  // Keeps `document`; the screen starts at Home.
  explicit WindowSystemModel(std::shared_ptr<common::MtrDocument> document);
  ~WindowSystemModel() override;

  const std::shared_ptr<common::MtrDocument>& document() const;
  common::ScreenType screen() const;
  void setScreen(common::ScreenType screen);

private:
  std::unique_ptr<WindowSystemModelImpl> d;
};

}  // namespace mtr::ui
