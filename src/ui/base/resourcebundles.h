#pragma once

namespace mtr::ui::common {

// Registers the application's two resource bundles: the interface's
// (":/Files/" style sheets and texts, ":/Icons/", ":/Images/", ":/Cursors/")
// and the document model's built-in documents. Both live in static
// libraries, whose automatic registration the linker may drop. Any program
// that links this file has them registered before main() already; main()
// calls this once more so that the file is always linked. Repeated calls
// cost nothing. Each bundle unregisters itself after main() returns.
void registerResourceBundles();

}  // namespace mtr::ui::common
