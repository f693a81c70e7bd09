#pragma once

// CacheType as the value controls' signals carry it; declared to Qt's
// meta-type system so that queued connections and signal spies take it.

#include <QMetaType>

#include "ui/model/renderlayerdata.h"

Q_DECLARE_METATYPE(mtr::ui::common::CacheType)

namespace mtr::ui::common {

// Registers the type under its short and full names; every control that
// emits it calls this on construction. Cheap after the first call.
void registerCacheTypeMetaType();

}  // namespace mtr::ui::common
