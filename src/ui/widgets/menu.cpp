/*
 * Gives each menu its font in code when it is built.
 */
#include "ui/widgets/menu.h"

#include "ui/base/theme.h"

namespace mtr::ui::common {

Menu::Menu(QWidget* parent) : QMenu(parent) { setFont(Theme::demiBoldFont(12)); }

}  // namespace mtr::ui::common
