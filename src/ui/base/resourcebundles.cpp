#include "ui/base/resourcebundles.h"

#include <QtGlobal>

#include <mutex>

#include "app/project/documentresources.h"

// Q_INIT_RESOURCE names a function declared in the global namespace, so it
// cannot be used inside mtr::ui::common.
static void registerInterfaceBundle() { Q_INIT_RESOURCE(mattora_ui); }

namespace mtr::ui::common {

void registerResourceBundles() {
  static std::once_flag once;
  std::call_once(once, [] {
    registerInterfaceBundle();
    mtr::app::initDocumentResources();
  });
}

namespace {

// Makes resource paths readable from the first line of main(), before the
// application object exists.
const bool registeredBeforeMain = (registerResourceBundles(), true);

}  // namespace

}  // namespace mtr::ui::common
