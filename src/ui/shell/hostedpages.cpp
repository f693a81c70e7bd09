/*
 * Makes each page by constructing its widget under the caller's parent and wrapping it with
 * hostedPage(); the class keeps no state, so each call gives a new page and the arguments pass
 * straight through.
 */
#include "ui/shell/hostedpages.h"

#include "ui/media/multipleimport.h"
#include "ui/output/multipleexport.h"
#include "ui/output/multipleexportsettingswidget.h"

namespace mtr::ui::common {

HostedPage HostedPages::importPage(const std::shared_ptr<MattoraModel>& model, int dataType, QWidget* parent) {
  return hostedPage(new MultipleImport(model, dataType, parent));
}

HostedPage HostedPages::exportPage(const std::shared_ptr<MattoraModel>& model, QWidget* parent) {
  return hostedPage(new MultipleExport(model, parent));
}

HostedPage HostedPages::exportSettingsPage(QWidget* parent) {
  return hostedPage(new MultipleExportSettingsWidget(parent));
}

}  // namespace mtr::ui::common
