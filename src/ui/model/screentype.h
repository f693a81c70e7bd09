#pragma once

#include <QMetaType>

namespace mtr::ui::common {

// The main window's screens; the window-system model keeps the current one.
enum ScreenType : int {
  ScreenHome = 1000,
  ScreenEdit = 1001,
  ScreenHelp = 1002,
};

}  // namespace mtr::ui::common

Q_DECLARE_METATYPE(mtr::ui::common::ScreenType)
