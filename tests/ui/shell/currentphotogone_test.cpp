// The canvas in the real window when the photo on show leaves the list: the
// texts that show the photo's file name must not keep it.

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "app/items/textitem.h"
#include "app/items/textlist.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/foregroundimagelayersettings.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/base/mediaactions.h"
#include "ui/base/shortcutscontroller.h"
#include "ui/canvas/canvasview.h"
#include "ui/canvas/textgraphicsitems.h"
#include "ui/canvas/textitemshandler.h"
#include "ui/media/mediatreewidget.h"
#include "ui/media/multipleimport.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/projectmetatypes.h"
#include "ui/panels/importcontrols.h"
#include "ui/panels/mtrdashboard.h"
#include "ui/shell/hostedpages.h"
#include "ui/shell/mainappwindow.h"
#include "ui/shell/mtrapplication.h"
#include "ui/shell/screens.h"
#include "ui/shell/sections.h"
#include "ui/shell/startup.h"
#include "ui/shell/toolboxdockwidget.h"
#include "ui/shell/toolsetwidget.h"
#include "ui/shell/viewer.h"
#include "ui/widgets/choicecontrols.h"
#include "../scriptedprompter.h"
#include "shelltestsupport.h"
#include "shellwindow.h"

using namespace mtr;
using namespace mtr::ui::common;
using mtr::ui::MainAppWindow;

namespace {

class CurrentPhotoGone : public test::ShellWindowTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(buildWindow());
    window->resize(1280, 800);
    window->show();
    view = qobject_cast<CanvasView*>(window->editScreen()->viewer()->view());
    ASSERT_TRUE(view);
    import = openImport();
    ASSERT_TRUE(import && import->hotFolderSwitch());
  }
  void TearDown() override {
    prompts->buttons.push_back(QMessageBox::Discard);
    window->close();
    window.reset();
    MtrApplication::makeFileMenu(nullptr, nullptr);
  }

  MultipleImport* openImport() {
    QTest::mouseClick(window->editScreen()->toolsetWidget()->button(app::ToolsetImport), Qt::LeftButton);
    QCoreApplication::processEvents();
    auto* controls = qobject_cast<ImportControls*>(window->toolbox()->section(app::ToolsetImport)->panel());
    return controls ? qobject_cast<MultipleImport*>(controls->foregroundPage()) : nullptr;
  }

  std::shared_ptr<app::LayerManager> layers() const { return document->project()->layerManager(); }

  // A text of the shared list that shows the current photo's file name,
  // announced as the text panel announces it.
  QUuid addFileNameText() {
    auto text = std::make_shared<app::TextItem>();
    text->setUseOption(app::TextItem::kUseFileName);
    layers()->foregroundLayerList()->defaultSettings()->textList().add(text);
    model->notifyInserted(Notification(DataTypeTextItem, text->id(), DataFieldObject, QVariant(), 1));
    return text->id();
  }

  QString shownText(const QUuid& id) const {
    TextLayerGraphicsItem* item = view->textItemsHandler()->textItem(id);
    return item ? item->text() : QStringLiteral("<no item>");
  }

  // Imported as a file chosen in the import dialog, then shown on the
  // canvas once its thumbnail and its decode are in.
  QUuid importAndShow(const QString& name, Qt::GlobalColor colour) {
    const QString path = QDir(folder.path()).filePath(name);
    QImage picture(QSize(48, 32), QImage::Format_RGB32);
    picture.fill(colour);
    EXPECT_TRUE(picture.save(path, "PNG"));
    const QUuid id = importImageFiles(model, DataTypeForegroundLayer, {path});
    EXPECT_TRUE(QTest::qWaitFor([&] { return import->tree()->rowForId(id) && layers()->foregroundLayer(id)->size().isValid(); }, 60000));
    // The canvas's next-photo arrow asks the list to show it.
    if (layers()->currentForegroundId() != id)
      model->notify(Notification(DataTypeForegroundLayer, id, DataFieldPreviousNextLayer, QVariant(), 1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return layers()->currentForegroundId() == id; }, 60000));
    return id;
  }

  QTemporaryDir folder;
  CanvasView* view = nullptr;
  MultipleImport* import = nullptr;
  test::ScopedPrompter prompts;
};

TEST_F(CurrentPhotoGone, TheHotFolderSwitchEmptiesTheListAndTheCanvasTextsWithIt) {
  const QUuid text = addFileNameText();
  importAndShow("Bride.png", Qt::red);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownText(text) == "Bride.png"; }, 60000));

  prompts->choices.push_back(0);  // "Continue": the list is emptied
  import->hotFolderSwitch()->click();
  ASSERT_TRUE(layers()->foregroundLayerList()->isUsingHotFolder());
  ASSERT_EQ(layers()->layerCount(app::kForegroundLayer), 0);
  EXPECT_TRUE(layers()->currentForegroundId().isNull());
  EXPECT_EQ(shownText(text), QString());
}

// Removing the photo on show from several: the next one is shown and named;
// removing the last one leaves the text empty, whichever road removes it.
TEST_F(CurrentPhotoGone, RemovingThePhotoOnShowNamesTheNextOrNothing) {
  const QUuid text = addFileNameText();
  importAndShow("Groom.png", Qt::blue);
  const QUuid bride = importAndShow("Bride.png", Qt::red);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownText(text) == "Bride.png"; }, 60000));

  removeImageLayer(model, bride, DataTypeForegroundLayer);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownText(text) == "Groom.png"; }, 60000));

  removeAllImageLayers(model, DataTypeForegroundLayer);
  EXPECT_EQ(layers()->layerCount(app::kForegroundLayer), 0);
  EXPECT_EQ(shownText(text), QString());
}

}  // namespace
