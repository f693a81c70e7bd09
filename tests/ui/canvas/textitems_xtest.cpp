// The Text toolset on a real X server, used as a new user would: two
// captions added from the panel, one typed, made bold, sized with its handle
// and turned with Ctrl held; the output render puts the caption where the
// canvas shows it. Screenshots go into the build folder (text-*.png).

#include <QHBoxLayout>
#include <QSettings>
#include <QTemporaryDir>

#include "app/items/textitem.h"
#include "app/items/textlist.h"
#include "app/project/foregroundimagelayersettings.h"
#include "app/project/layermanager.h"
#include "app/render/outputfinishing.h"
#include "canvastestsupport.h"
#include "ui/base/theme.h"
#include "ui/canvas/textgraphicsitems.h"
#include "ui/canvas/textitemshandler.h"
#include "ui/model/projectmetatypes.h"
#include "ui/panels/textcontrols.h"
#include "ui/panels/textpropertieswidget.h"
#include "ui/widgets/spinslider.h"
#include "ui/widgets/textentry.h"
#include "ui/widgets/button.h"
#include "ui/widgets/toolbutton.h"

namespace mtr::ui::common::test {
namespace {

class TextOnScreen : public CanvasHarness {
protected:
  void SetUp() override {
    ASSERT_TRUE(settingsDir.isValid());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    CanvasHarness::SetUp();
    project->setCurrentToolset(app::ToolsetText);
    project->canvas().setScale(1.0f);
    panel = new TextControls(model, &window);
    panel->setFixedWidth(toolboxMinimumWidth());
    panel->setModel(model, {DataTypeApplication, DataTypeForegroundLayer, DataTypeDocument, DataTypeTextItem});
    showBeside(window, panel, QSize(1100, 820));
    loadPhotos();
    model->notify(Notification(DataTypeApplication, document->id(), DataFieldProjectOpened));
    settle();
  }
  void TearDown() override {
    QTest::keyRelease(view->viewport(), Qt::Key_Control);
    view->setParent(nullptr);
  }

  QImage shoot(const char* name) {
    QCoreApplication::processEvents();
    const QImage shot = window.grab().toImage();
    shot.save(QStringLiteral(MATTORA_BUILD_DIR "/text-%1.png").arg(QLatin1String(name)));
    return shot;
  }
  QPoint onViewport(const QPointF& scenePos) const { return view->mapFromScene(scenePos); }
  void drag(QGraphicsItem* item, QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    (void)item;
    QWidget* port = view->viewport();
    QTest::mousePress(port, Qt::LeftButton, modifiers, from);
    QTest::mouseMove(port, (from + to) / 2);
    QTest::mouseMove(port, to);
    QTest::mouseRelease(port, Qt::LeftButton, modifiers, to);
    QCoreApplication::processEvents();
  }

  QTemporaryDir settingsDir;
  QWidget window;
  TextControls* panel = nullptr;
};

TEST_F(TextOnScreen, ACaptionIsTypedStyledSizedAndTurnedLikeTheOutputDrawsIt) {
  TextItemsHandler* handler = view->textItemsHandler();
  panel->addButton()->click();
  TextPropertiesWidget* properties = panel->properties();
  QTest::keyClicks(properties->textEdit(), QStringLiteral("Summer 2026"));
  // Smaller and into the top-left corner; the next text takes the size.
  emit properties->sizeSlider()->SignalSliderUpdate(30, CacheTypeFinal);
  auto& list = project->layerManager()->currentForegroundSettings()->textList();
  app::TextItemPtr first;
  ASSERT_EQ(list.textItem(list.currentSelectedTextIndex(), first), 0);
  first->setPosition(QPointF(-0.9, -0.9));
  model->notify(Notification(DataTypeDocument, first->id(), DataFieldTextTransform, QVariant(), 1));
  panel->addButton()->click();
  QTest::keyClicks(properties->textEdit(), QStringLiteral("Happy birthday!"));
  properties->boldButton()->click();
  auto& texts = project->layerManager()->currentForegroundSettings()->textList();
  ASSERT_EQ(texts.count(), 2);
  app::TextItemPtr caption;
  ASSERT_EQ(texts.textItem(texts.currentSelectedTextIndex(), caption), 0);
  EXPECT_TRUE(caption->isBold());
  ASSERT_TRUE(handler->frameItem());
  EXPECT_EQ(handler->textItem(caption->id())->text(), QStringLiteral("Happy birthday!"));
  settle();
  shoot("added");

  // The size handle, 18 px down: 18 points more.
  EXPECT_EQ(caption->fontSize(), 30);
  const QPoint grip = onViewport(handler->frameItem()->sceneAnchor());
  drag(handler->frameItem()->scaleHandle(), grip, grip + QPoint(0, 18));
  EXPECT_EQ(caption->fontSize(), 48);
  EXPECT_EQ(properties->sizeSlider()->value(), 48);

  // Moved by its frame, then turned with Ctrl: the angle snaps to 45°.
  const QPoint inside = onViewport(handler->frameItem()->sceneBoundingRect().center()) + QPoint(20, 0);
  drag(handler->frameItem(), inside, inside + QPoint(-150, 40));
  EXPECT_GT(caption->position().y(), 0.0);
  const QPointF anchor = handler->frameItem()->sceneAnchor();
  const QPoint knob = onViewport(anchor + QPointF(0, -81));
  QTest::keyPress(view->viewport(), Qt::Key_Control, Qt::ControlModifier);
  drag(handler->rotateItem(), knob, onViewport(anchor + QPointF(70, -60)), Qt::ControlModifier);
  QTest::keyRelease(view->viewport(), Qt::Key_Control);
  EXPECT_DOUBLE_EQ(caption->angle(), 45.0);
  settle();
  shoot("turned");

  // The output draws the caption where the canvas shows it.
  QImage output(project->canvas().width(), project->canvas().height(), QImage::Format_ARGB32);
  output.fill(Qt::transparent);
  app::renderTextItems(project, output, 0, fg->id());
  output.save(QStringLiteral(MATTORA_BUILD_DIR "/text-output.png"));
  const QPointF canvasCentre = project->canvas().transform().map(QPointF(0, 0));
  const QPointF anchorOnCanvas = anchor - canvasCentre + QPointF(output.width() / 2, output.height() / 2);
  // Just inside the turned box's first glyphs: ink in the output near it.
  bool ink = false;
  for (int dy = 0; dy < 60 && !ink; ++dy)
    for (int dx = 0; dx < 60 && !ink; ++dx) {
      const QPoint p = (anchorOnCanvas + QPointF(dx, dy)).toPoint();
      ink = output.rect().contains(p) && qAlpha(output.pixel(p)) > 200;
    }
  EXPECT_TRUE(ink);
}

}  // namespace
}  // namespace mtr::ui::common::test
