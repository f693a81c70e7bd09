#include "app/project/documentresources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE names a function declared in the global namespace, so it
// cannot be used inside mtr::app.
static void registerDocumentBundle() { Q_INIT_RESOURCE(mattora_documents); }

namespace mtr::app {

void initDocumentResources() {
  static const bool registered = (registerDocumentBundle(), true);
  (void)registered;
}

}  // namespace mtr::app
