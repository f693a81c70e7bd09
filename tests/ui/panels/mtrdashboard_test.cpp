/*
 * Checks that a dashboard builds its model around the given document and that the model looks the
 * project up there, so a project set later is seen without rebuilding anything. Fitting is tried
 * first with no project, then with a blank one.
 */
#include <gtest/gtest.h>

#include "app/project/documentresources.h"
#include "app/project/project.h"
#include "ui/base/abstractprintinghandler.h"
#include "ui/model/layerfitting.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/panels/mtrdashboard.h"
#include "../model/modeltestsupport.h"

using namespace mtr;
using namespace mtr::ui::common;

TEST(MtrDashboard, ItsModelFollowsTheDocumentAndFitsLayersThroughTheLayerGeometry) {
  app::initDocumentResources();
  auto document = std::make_shared<MtrDocument>();
  MtrDashboard dashboard(document);
  const std::shared_ptr<MattoraModel> model = dashboard.model();
  ASSERT_TRUE(model);
  EXPECT_EQ(model->document(), document);
  EXPECT_FALSE(model->project());
  ASSERT_TRUE(model->layerFitting());
  EXPECT_FALSE(model->notifyOverlayFitChanged(1000, true)) << "no project, nothing to fit";

  int result = -1;
  document->setProject(std::make_shared<app::Project>(&result));
  ASSERT_EQ(result, 0);
  EXPECT_EQ(model->project(), document->project());
  const auto fit = model->layerFitting()->overlayFit(document->project());
  ASSERT_TRUE(fit.has_value()) << "the blank project's overlay carries a fit";
  test::Recorder<> records("panel", nullptr);
  records.setModel(model, {DataTypeDocument});
  // A final value always posts, unless the overlay is placed by hand.
  EXPECT_EQ(model->notifyOverlayFitChanged(1000, true), *fit != 3);
  // A posted fit makes two records. With fit 3 the call returns false and nothing is recorded.
  EXPECT_EQ(records.records.size(), *fit != 3 ? 2u : 0u);

  EXPECT_FALSE(dashboard.printingHandler());
  // No controls come back for toolset 2, and releasing them must still be harmless.
  EXPECT_EQ(dashboard.controls(2, nullptr), nullptr);
  dashboard.releaseControls(2);
}
