#pragma once

// The program's main window over the start-up project, built as the program
// builds it, for the tests that drive the real window: each sizes, shows and
// steers it its own way.

#include <gtest/gtest.h>

#include <memory>

#include "ui/base/shortcutscontroller.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/panels/mtrdashboard.h"
#include "ui/shell/hostedpages.h"
#include "ui/shell/mainappwindow.h"
#include "ui/shell/startup.h"

namespace mtr::ui::common::test {

class ShellWindowTest : public ::testing::Test {
protected:
  // The window, not yet shown; false when the start-up project cannot be made.
  bool buildWindow() {
    document = std::make_shared<MtrDocument>();
    document->setShortcutsController(std::make_shared<ShortcutsController>());
    if (createStartupProject(*document, app::kOpenProjectFile, QString()) != 0) return false;
    dashboard = std::make_shared<MtrDashboard>(document);
    dashboard->setHostedPages(std::make_shared<HostedPages>());
    window = std::make_unique<mtr::ui::MainAppWindow>(document, dashboard, QString());
    model = dashboard->model();
    return true;
  }

  std::shared_ptr<MtrDocument> document;
  std::shared_ptr<MtrDashboard> dashboard;
  std::shared_ptr<MattoraModel> model;
  std::unique_ptr<mtr::ui::MainAppWindow> window;
};

}  // namespace mtr::ui::common::test
