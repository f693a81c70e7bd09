// The Import list beside the canvas in the real window: the row of the photo
// on show stays in sight however that photo became current, by the "]" and
// "[" keys or by the canvas's arrows, in a maximised window and in a small
// list. The window is written as pictures to the build folder for a look.

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "app/project/foregroundimagelayer.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/base/mediaactions.h"
#include "ui/base/shortcutscontroller.h"
#include "ui/canvas/canvasnavigation.h"
#include "ui/canvas/canvasview.h"
#include "ui/widgets/toolbutton.h"
#include "ui/media/imagelayertreewidgets.h"
#include "ui/media/mediatreewidget.h"
#include "ui/media/treewidgetitem.h"
#include "ui/media/multipleimport.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/projectmetatypes.h"
#include "ui/panels/importcontrols.h"
#include "ui/panels/mtrdashboard.h"
#include "ui/shell/hostedpages.h"
#include "ui/shell/mainappwindow.h"
#include "ui/shell/mtrapplication.h"
#include "ui/shell/ribbonbar.h"
#include "ui/shell/screens.h"
#include "ui/shell/sections.h"
#include "ui/shell/startup.h"
#include "ui/shell/toolboxdockwidget.h"
#include "ui/shell/toolsetwidget.h"
#include "ui/shell/viewer.h"
#include "ui/model/screentype.h"
#include "../scriptedprompter.h"
#include "shelltestsupport.h"
#include "shellwindow.h"

using namespace mtr;
using namespace mtr::ui::common;
using mtr::ui::MainAppWindow;

namespace {

constexpr int kPhotos = 30;
constexpr int kSteps = 25;

class ListFollowsPhoto : public test::ShellWindowTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(buildWindow());
    window->show();
    QTest::mouseClick(window->ribbon()->screenButton(ScreenEdit), Qt::LeftButton);
    QTest::mouseClick(window->editScreen()->toolsetWidget()->button(app::ToolsetImport), Qt::LeftButton);
    QCoreApplication::processEvents();
    auto* controls = qobject_cast<ImportControls*>(window->toolbox()->section(app::ToolsetImport)->panel());
    auto* page = controls ? qobject_cast<MultipleImport*>(controls->foregroundPage()) : nullptr;
    ASSERT_TRUE(page);
    list = page->tree();
    auto* view = qobject_cast<CanvasView*>(window->editScreen()->viewer()->view());
    ASSERT_TRUE(view);
    navigation = view->navigation();
  }
  void TearDown() override {
    prompts->buttons.push_back(QMessageBox::Discard);
    if (window) window->close();
    window.reset();
    MtrApplication::makeFileMenu(nullptr, nullptr);
  }

  std::shared_ptr<app::LayerManager> layers() const { return document->project()->layerManager(); }

  // Thirty photos chosen in the import dialog, listed by name, each with its
  // thumbnail.
  std::vector<QUuid> importPhotos() {
    QStringList paths;
    for (int i = 0; i < kPhotos; ++i) {
      const QString path = QDir(folder.path()).filePath(QStringLiteral("shot_%1.png").arg(i, 2, 10, QChar('0')));
      QImage picture(QSize(48, 32), QImage::Format_RGB32);
      picture.fill(QColor(20 + 7 * i, 200, 40));
      EXPECT_TRUE(picture.save(path, "PNG"));
      paths << path;
    }
    importImageFiles(model, DataTypeForegroundLayer, paths);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          if (list->topLevelItemCount() != kPhotos) return false;
          for (int i = 0; i < kPhotos; ++i) {
            const auto* item = static_cast<TreeWidgetItem*>(list->topLevelItem(i));
            const ImageLayerTreeWidget* row = list->rowForId(item->id());
            if (!row || row->isLoading()) return false;
          }
          return !layers()->currentForegroundId().isNull();
        },
        60000));
    std::vector<QUuid> ids;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      ids.push_back(static_cast<TreeWidgetItem*>(list->topLevelItem(i))->id());
    }
    return ids;
  }

  // Whether the whole row of `id` lies inside the list's visible area.
  bool rowInSight(const QUuid& id) const {
    QTreeWidgetItem* item = list->itemForId(id);
    return item && list->viewport()->rect().contains(list->visualItemRect(item));
  }

  // A key pressed and let go as the keyboard hands it to the window: to the
  // widget with the keyboard focus.
  void press(char key) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
    QTest::keyClick(target, key);
  }

  QTemporaryDir folder;
  MediaTreeWidget* list = nullptr;
  CanvasNavigation* navigation = nullptr;
  test::ScopedPrompter prompts;
};

TEST_F(ListFollowsPhoto, TheCurrentRowStaysInSightThroughTheKeysAndTheCanvasArrows) {
  const std::vector<QUuid> ids = importPhotos();
  ASSERT_EQ(int(ids.size()), kPhotos);
  struct Shape {
    const char* name;
    bool maximised;
    QSize size;
  };
  struct Road {
    const char* name;
    std::function<void()> next;
    std::function<void()> previous;
  };
  const std::vector<Road> roads = {
      {"keys", [&] { press(']'); }, [&] { press('['); }},
      {"canvas arrows", [&] { QTest::mouseClick(navigation->stepButton(1), Qt::LeftButton); },
       [&] { QTest::mouseClick(navigation->stepButton(0), Qt::LeftButton); }},
  };
  for (const Shape& shape : {Shape{"maximised", true, QSize()}, Shape{"small", false, QSize(1000, 640)}}) {
    if (shape.maximised) {
      window->showMaximized();
    } else {
      window->showNormal();
      window->resize(shape.size);
    }
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // The photo at the top made current as the canvas's arrow asks for it.
    model->notify(Notification(DataTypeForegroundLayer, ids.front(), DataFieldPreviousNextLayer, QVariant(), 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return layers()->currentForegroundId() == ids.front(); }, 60000));
    QCoreApplication::processEvents();
    // Fewer rows than photos fit, or the list has nothing to follow.
    ASSERT_FALSE(rowInSight(ids[kSteps])) << shape.name;
    for (const Road& road : roads) {
      SCOPED_TRACE(testing::Message() << shape.name << ", " << road.name);
      for (int step = 1; step <= kSteps; ++step) {
        road.next();
        ASSERT_EQ(layers()->currentForegroundId(), ids[step]) << "after " << step << " steps down";
        EXPECT_TRUE(rowInSight(ids[step])) << "after " << step << " steps down";
      }
      const QString shot = QStringLiteral("listfollowsphoto_%1_%2.png")
                               .arg(QLatin1String(shape.name), QString::fromLatin1(road.name).replace(' ', '_'));
      EXPECT_TRUE(window->grab().save(QDir::current().filePath(shot)));
      for (int step = kSteps - 1; step >= 0; --step) {
        road.previous();
        ASSERT_EQ(layers()->currentForegroundId(), ids[step]) << "back at " << step;
        EXPECT_TRUE(rowInSight(ids[step])) << "back at " << step;
      }
    }
  }
}

}  // namespace
