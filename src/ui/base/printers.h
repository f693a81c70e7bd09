#pragma once

namespace mtr::ui::common {

// True when the system knows at least one printer (local or network).
bool hasPrinters();

}  // namespace mtr::ui::common
