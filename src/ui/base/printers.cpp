/*
 * Checks for printers through Qt's list of names, keeping no result between calls.
 */
#include "ui/base/printers.h"

#include <QPrinterInfo>

namespace mtr::ui::common {

bool hasPrinters() { return !QPrinterInfo::availablePrinterNames().isEmpty(); }

}  // namespace mtr::ui::common
