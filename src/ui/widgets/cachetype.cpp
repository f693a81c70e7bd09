/*
 * A function-local static runs Qt's registration under both names on the first call only.
 */
#include "ui/widgets/cachetype.h"

namespace mtr::ui::common {

void registerCacheTypeMetaType() {
  static const bool registered = [] {
    qRegisterMetaType<CacheType>("CacheType");
    qRegisterMetaType<CacheType>("mtr::ui::common::CacheType");
    return true;
  }();
  (void)registered;
}

}  // namespace mtr::ui::common
