// Texts on the canvas: one item per text of the current photo, the selected
// text's frame and handles on the Text toolset, and the drags that write
// position, size and angle back into the document.

#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QMouseEvent>
#include <QStyleOptionGraphicsItem>
#include <QTest>

#include <cmath>

#include "app/items/textitem.h"
#include "app/items/textlist.h"
#include "app/project/foregroundimagelayersettings.h"
#include "app/project/layermanager.h"
#include "app/render/outputfinishing.h"
#include "app/render/textlayout.h"
#include "canvastestsupport.h"
#include "ui/canvas/graphicsitemtype.h"
#include "ui/canvas/textgraphicsitems.h"
#include "ui/canvas/textitemshandler.h"
#include "ui/model/projectmetatypes.h"

using namespace mtr::ui::common;
using namespace mtr::ui::common::test;
using mtr::app::TextItem;

namespace {

constexpr int kTextToolset = 9;
constexpr int kTextKeyToolset = 2;

class TextItemsTest : public CanvasHarness {
protected:
  void SetUp() override {
    CanvasHarness::SetUp();
    project->canvas().setScale(0.5f);
    project->setCurrentToolset(kTextToolset);
    handler = view->textItemsHandler();
  }
  void TearDown() override {
    QTest::keyRelease(view.get(), Qt::Key_Control);
    CanvasHarness::TearDown();
  }

  mtr::app::TextList& texts() { return project->layerManager()->currentForegroundSettings()->textList(); }

  // A text added to the list and announced, as the text panel does.
  std::shared_ptr<TextItem> addText(const QString& words, bool select = true) {
    auto text = std::make_shared<TextItem>();
    text->setTextString(words.toUtf8().toBase64());
    EXPECT_EQ(texts().add(text), 0);
    if (select) texts().setCurrentSelectedTextIndex(text->id());
    model->notifyInserted(Notification(DataTypeTextItem, text->id(), DataFieldObject, QVariant(), 1));
    heard.records.clear();
    return text;
  }

  int sceneItemsOfType(int type) const {
    int count = 0;
    for (QGraphicsItem* item : scene->items())
      if (item->type() == type) ++count;
    return count;
  }

  bool press(QGraphicsItem* item, QPointF at, Qt::MouseButton button = Qt::LeftButton) {
    QMouseEvent event(QEvent::MouseButtonPress, at, at, button, button, Qt::NoModifier);
    return handler->mousePress(item, &event);
  }
  void move(QPointF at) {
    QMouseEvent event(QEvent::MouseMove, at, at, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    handler->mouseMove(&event);
  }
  void release(QPointF at) {
    QMouseEvent event(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    handler->mouseRelease(&event);
  }
  void holdCtrl() {
    QTest::keyPress(view.get(), Qt::Key_Control, Qt::ControlModifier);
    ASSERT_TRUE(QApplication::keyboardModifiers() & Qt::ControlModifier);
  }
  void expectOneTransformPost(const QUuid& id) {
    ASSERT_EQ(heard.records.size(), 1u);
    EXPECT_EQ(int(heard.records[0].field), int(DataFieldTextTransform));
    EXPECT_EQ(heard.records[0].id, id);
    EXPECT_EQ(heard.records[0].state, NotificationModel::kFinal);
  }

  TextItemsHandler* handler = nullptr;
};

TEST_F(TextItemsTest, AnnouncedTextGetsOneItemPlacedOnItsAnchorWithFrameOnlyOnTheTextToolset) {
  auto text = addText(QStringLiteral("Caption"));
  text->setAlignment(TextItem::kAlignCenter);
  handler->rebuildTextItems();
  handler->selectTextItem(text->id(), true);
  // The text panel announces every text again when it refreshes.
  model->notifyInserted(Notification(DataTypeTextItem, text->id(), DataFieldObject, QVariant(), 1));
  EXPECT_EQ(sceneItemsOfType(TextLayerItemType), 1);
  EXPECT_EQ(handler->textItemCount(), 1);
  ASSERT_TRUE(handler->frameItem());
  EXPECT_EQ(sceneItemsOfType(TextRotateItemType), 1);

  // Centred at the canvas centre: the box straddles it, its top on the centre line.
  auto* item = handler->textItem(text->id());
  const QPointF centre = project->canvas().transform().map(QPointF(0, 0));
  const QRectF onScreen = item->sceneBoundingRect();
  EXPECT_NEAR(onScreen.center().x(), centre.x(), 1e-6);
  EXPECT_NEAR(onScreen.top(), centre.y(), 1e-6);
  EXPECT_EQ(handler->frameItem()->sceneBoundingRect().center(), onScreen.center());
  EXPECT_EQ(handler->rotateItem()->pos(), centre);
  for (QGraphicsItem* handle : {static_cast<QGraphicsItem*>(handler->frameItem()->scaleHandle()),
                                static_cast<QGraphicsItem*>(handler->rotateItem())})
    EXPECT_TRUE(handle->flags() & QGraphicsItem::ItemIgnoresTransformations);

  // Position (1, -1): the anchor on the right and top edges; zoom 0.5 halves it.
  text->setPosition(QPointF(1.0, -1.0));
  text->setAngle(30);
  model->notify(Notification(DataTypeDocument, text->id(), DataFieldTextTransform, QVariant(), 1));
  EXPECT_EQ(handler->frameItem()->sceneAnchor(), project->canvas().transform().map(QPointF(200, -150)));
  EXPECT_DOUBLE_EQ(handler->frameItem()->handleRotation(), 30.0);

  // Other toolsets draw the text without a frame.
  project->setCurrentToolset(kTextKeyToolset);
  view->updateToolItems();
  EXPECT_EQ(sceneItemsOfType(TextLayerItemType), 1);
  EXPECT_FALSE(handler->frameItem());
  EXPECT_EQ(sceneItemsOfType(TextQuadItemType) + sceneItemsOfType(TextScaleItemType) +
                sceneItemsOfType(TextRotateItemType),
            0);

  // A removed text leaves the scene before the removal returns.
  model->notifyRemoved(Notification(DataTypeTextItem, text->id(), DataFieldObject, QVariant(), 1));
  EXPECT_EQ(sceneItemsOfType(TextLayerItemType), 0);
  EXPECT_EQ(handler->textItemCount(), 0);
}

TEST_F(TextItemsTest, TheUseOptionPicksTheStringAndPanelRecordsRestyleTheItem) {
  auto text = addText(QStringLiteral("Mine"));
  text->setUseOption(TextItem::kUseFileName);
  handler->rebuildTextItems();
  EXPECT_EQ(handler->textItem(text->id())->text(), QStringLiteral("fg.png"));

  const QString words = QStringLiteral("Grüße\nzwei Zeilen");
  post(DataFieldTextString, words.toUtf8().toBase64(), DataTypeTextItem, text->id());
  post(DataFieldTextColor, QColor(10, 20, 30), DataTypeTextItem, text->id());
  post(DataFieldTextOpacity, 0.25, DataTypeTextItem, text->id());
  post(DataFieldTextAlignment, QVariant::fromValue(Qt::Alignment(Qt::AlignRight)), DataTypeTextItem, text->id());
  auto* item = handler->textItem(text->id());
  EXPECT_EQ(item->text(), words);
  EXPECT_EQ(item->textColor(), QColor(10, 20, 30));
  EXPECT_DOUBLE_EQ(item->textOpacity(), 0.25);
  // Right-aligned: the anchor is the box's top-right corner; two lines make one box.
  EXPECT_DOUBLE_EQ(item->boundingRect().right(), 0.0);
  EXPECT_GT(item->boundingRect().height(), 1.5 * QFontMetricsF(item->font()).height() * 0.9);
  EXPECT_EQ(handler->frameItem()->textBox(), item->boundingRect());

  // Without a current photo the file name is empty and no outline is drawn.
  project->layerManager()->setCurrentForegroundId(QUuid());
  auto shared = std::make_shared<TextItem>();
  shared->setUseOption(TextItem::kUseFileName);
  EXPECT_TRUE(mtr::app::textItemString(*shared, nullptr).isEmpty());
}

TEST_F(TextItemsTest, TheMatteViewHidesEveryTextAndFullColourShowsOnlyEnabledOnes) {
  auto shown = addText(QStringLiteral("shown"));
  auto hidden = addText(QStringLiteral("hidden"), false);
  post(DataFieldTextEnabled, false, DataTypeTextItem, hidden->id());
  hidden->setEnabled(false);
  EXPECT_TRUE(handler->textItem(shown->id())->isVisible());
  EXPECT_FALSE(handler->textItem(hidden->id())->isVisible());

  post(DataFieldCanvasColorView, QVariant::fromValue(mtr::app::CanvasColorForegroundAlpha));
  EXPECT_FALSE(handler->textItem(shown->id())->isVisible());
  EXPECT_FALSE(handler->textItem(hidden->id())->isVisible());

  post(DataFieldCanvasColorView, QVariant::fromValue(mtr::app::CanvasColorFullColor));
  EXPECT_TRUE(handler->textItem(shown->id())->isVisible());
  EXPECT_FALSE(handler->textItem(hidden->id())->isVisible());

  // Enabled again while the matte shows: it stays hidden until full colour.
  post(DataFieldCanvasColorView, QVariant::fromValue(mtr::app::CanvasColorForegroundAlpha));
  post(DataFieldTextEnabled, true, DataTypeTextItem, hidden->id());
  EXPECT_FALSE(handler->textItem(hidden->id())->isVisible());
  post(DataFieldCanvasColorView, QVariant::fromValue(mtr::app::CanvasColorFullColor));
  EXPECT_TRUE(handler->textItem(hidden->id())->isVisible());
}

TEST_F(TextItemsTest, ScaleHandleDragsOnePointPerPixelWithinLimitsAndRightClicksReset) {
  auto text = addText(QStringLiteral("Size me"));
  handler->rebuildTextItems();
  handler->selectTextItem(text->id(), true);
  auto* scaleHandle = handler->frameItem()->scaleHandle();
  struct Case {
    int start;
    int dy;
    int expected;
  };
  for (const Case& c : {Case{72, 10, 82}, Case{50, -100, 1}, Case{1990, 40, 2000}, Case{72, -71, 1}}) {
    text->setFontSize(c.start);
    heard.records.clear();
    ASSERT_TRUE(press(scaleHandle, QPointF(300, 200)));
    EXPECT_TRUE(scaleHandle->isSelected());
    move(QPointF(317, 200 + c.dy / 2));
    release(QPointF(317, 200 + c.dy));
    EXPECT_EQ(text->fontSize(), c.expected) << c.start << " + " << c.dy;
    EXPECT_FALSE(scaleHandle->isSelected());
    EXPECT_EQ(handler->textItem(text->id())->font().pointSize(), c.expected);
    ASSERT_EQ(heard.records.size(), 2u);  // every step writes and posts
  }

  text->setFontSize(300);
  text->setAngle(120);
  heard.records.clear();
  EXPECT_TRUE(press(scaleHandle, QPointF(0, 0), Qt::RightButton));
  EXPECT_EQ(text->fontSize(), 72);
  expectOneTransformPost(text->id());
  heard.records.clear();
  EXPECT_TRUE(press(handler->rotateItem(), QPointF(0, 0), Qt::RightButton));
  EXPECT_DOUBLE_EQ(text->angle(), 0.0);
  expectOneTransformPost(text->id());
  // A right click on the frame is the view's (a pan), and changes nothing.
  heard.records.clear();
  EXPECT_FALSE(press(handler->frameItem(), QPointF(0, 0), Qt::RightButton));
  EXPECT_TRUE(heard.records.empty());
}

TEST_F(TextItemsTest, FrameDragMovesByHalfCanvasUnitsAtTheZoomAndCtrlLocksTheAxis) {
  project->canvas().setSize(1001, 801);
  auto text = addText(QStringLiteral("Move me"));
  handler->rebuildTextItems();
  handler->selectTextItem(text->id(), true);
  auto* frame = handler->frameItem();

  ASSERT_TRUE(press(frame, QPointF(400, 300)));
  move(QPointF(450, 300));
  release(QPointF(500, 300));
  EXPECT_NEAR(text->position().x(), 100.0 / (500 * 0.5), 1e-12);
  EXPECT_NEAR(text->position().y(), 0.0, 1e-12);
  ASSERT_EQ(heard.records.size(), 2u);
  EXPECT_EQ(int(heard.records.back().field), int(DataFieldTextTransform));

  // Ctrl: the first step longer than 5 px picks the axis, which then holds.
  text->setPosition(QPointF(0, 0));
  holdCtrl();
  ASSERT_TRUE(press(frame, QPointF(400, 300)));
  move(QPointF(403, 304));  // 5 px: still free
  EXPECT_NEAR(text->position().y(), 4.0 / (400 * 0.5), 1e-12);
  move(QPointF(420, 302));  // mostly sideways: horizontal
  move(QPointF(440, 360));
  release(QPointF(440, 360));
  EXPECT_NEAR(text->position().x(), 40.0 / 250.0, 1e-12);
  EXPECT_NEAR(text->position().y(), 0.0, 1e-12);
}

TEST_F(TextItemsTest, RotateHandleTurnsAboutTheAnchorAndCtrlSnapsTo45Degrees) {
  auto text = addText(QStringLiteral("Turn me"));
  handler->rebuildTextItems();
  handler->selectTextItem(text->id(), true);
  const QPointF anchor = handler->frameItem()->sceneAnchor();
  // A press straight above the anchor, then a release at the angle given.
  auto turnTo = [&](double degreesFromUp) {
    text->setAngle(0);
    const QPointF start = anchor + QPointF(0, -200);
    const double r = (90.0 - degreesFromUp) * M_PI / 180.0;
    const QPointF end = anchor + QPointF(std::round(400 * std::cos(r)), std::round(-400 * std::sin(r)));
    EXPECT_TRUE(press(handler->rotateItem(), start));
    EXPECT_TRUE(handler->rotateItem()->isSelected());
    release(end);
    EXPECT_FALSE(handler->rotateItem()->isSelected());
    return text->angle();
  };
  EXPECT_NEAR(turnTo(30), 30.0, 0.2);  // clockwise on screen
  EXPECT_NEAR(turnTo(-30), 330.0, 0.2);
  holdCtrl();
  struct Case {
    double turn;
    double snapped;
  };
  for (const Case& c : {Case{22.0, 0.0}, Case{23.0, 45.0}, Case{100.0, 90.0}, Case{-1.0, 360.0}})
    EXPECT_DOUBLE_EQ(turnTo(c.turn), c.snapped) << c.turn;
}

// The canvas item and the output render lay a text out alike: the glyphs
// land in the same box, also when the canvas paints on a screen of another
// resolution than the output's 96 dpi.
TEST_F(TextItemsTest, CanvasItemAndOutputRenderDrawEachAlignmentInTheSameBox) {
  if (QFontDatabase::families().isEmpty()) GTEST_SKIP() << "no fonts";
  const int w = 400, h = 300;
  project->canvas().setScale(1.0f);
  for (int alignment : {TextItem::kAlignLeft, TextItem::kAlignCenter, TextItem::kAlignRight}) {
    while (texts().count() > 0) texts().remove((*texts().begin())->id());
    auto text = addText(QStringLiteral("Agfa 1x\nSecond line"));
    text->setFontName(QStringLiteral("Arial"));
    text->setFontSize(24);
    text->setBold(alignment == TextItem::kAlignCenter);
    text->setAlignment(alignment);
    text->setPosition(QPointF(0.1, -0.3));
    text->setAngle(alignment == TextItem::kAlignRight ? 10 : 0);
    handler->rebuildTextItems();
    auto* item = handler->textItem(text->id());
    ASSERT_TRUE(item);

    QImage output(w, h, QImage::Format_ARGB32);
    output.fill(Qt::transparent);
    mtr::app::renderTextItems(project, output, 0, fg->id());

    for (int dotsPerMetre : {3780, 5669}) {
      QImage canvas(w, h, QImage::Format_ARGB32);
      canvas.fill(Qt::transparent);
      canvas.setDotsPerMeterX(dotsPerMetre);
      canvas.setDotsPerMeterY(dotsPerMetre);
      canvas.setDevicePixelRatio(1.0);
      QPainter painter(&canvas);
      const QPointF canvasTopLeft = project->canvas().transform().map(QPointF(-int(w * 0.5), -int(h * 0.5)));
      QTransform toImage;
      toImage.translate(-canvasTopLeft.x(), -canvasTopLeft.y());
      painter.setTransform(item->sceneTransform() * toImage);
      QStyleOptionGraphicsItem option;
      item->paint(&painter, &option, nullptr);
      painter.end();

      auto inkBox = [](const QImage& image) {
        QRect box;
        for (int y = 0; y < image.height(); ++y)
          for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128) box |= QRect(x, y, 1, 1);
        return box;
      };
      const QRect a = inkBox(canvas);
      const QRect b = inkBox(output);
      ASSERT_FALSE(b.isEmpty());
      for (int d : {a.left() - b.left(), a.top() - b.top(), a.right() - b.right(), a.bottom() - b.bottom()})
        EXPECT_LE(std::abs(d), 1) << "alignment " << alignment << " at " << dotsPerMetre << ": " << a.x() << ","
                                  << a.y() << " " << a.width() << "x" << a.height() << " vs " << b.x() << ","
                                  << b.y() << " " << b.width() << "x" << b.height();
    }
  }
}

// A caption running off a small canvas, past the primary screen's width (the
// view on a larger second screen) and under the view's controls: outside
// the canvas it is dimmed exactly as the photo there is, and the controls
// look as they do without it.
TEST_F(TextItemsTest, OutsideTheCanvasATextIsDimmedAsThePhotoAndStaysOffTheControls) {
  if (QFontDatabase::families().isEmpty()) GTEST_SKIP() << "no fonts";
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  view->resize(screen.width() + 200, std::max(600, screen.height()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->width() == screen.width() + 200; }, kEventWaitMs));
  settle();
  // The 400 x 300 background reaches 100 pixels past each side of a canvas
  // of half its size.
  project->canvas().setSize(200, 150);
  project->canvas().setScale(1.0f);
  project->setCurrentToolset(kTextKeyToolset);
  loadPhotos();
  const auto render = [&] {
    post(DataFieldCompositeRenderChanged, QVariant::fromValue(RenderLayerData(1, 3, 1000)));
    settle();
    return view->grab().toImage().convertToFormat(QImage::Format_RGB32);
  };
  const QImage before = render();
  const QRect canvas = view->mapFromScene(scene->canvasRect()).boundingRect();
  const QRegion controls = view->controlsArea();
  ASSERT_FALSE(controls.isEmpty());
  ASSERT_GT(view->width(), screen.width());

  // The grabs have the screen's device pixels; the places above are in
  // pixels.
  const qreal density = before.devicePixelRatio();
  const auto device = [&](QPoint at) { return (QPointF(at) * density).toPoint(); };
  // How the photo is drawn outside the canvas: its blue, dimmed.
  const QColor photo(before.pixel(device(QPoint(canvas.right() + 50, canvas.center().y()))));
  const double dimming = photo.blue() / 200.0;
  ASSERT_GT(dimming, 0.05);
  ASSERT_LT(dimming, 0.5);

  // A white caption from left of the canvas, across the toolbar's row and
  // on past the view's right edge.
  auto text = addText(QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"));
  text->setFontName(QStringLiteral("DejaVu Sans"));
  text->setFontSize(60);
  text->setColor(Qt::white);
  const QPointF origin = project->canvas().transform().map(QPointF(0, 0));
  text->setPosition(QPointF(-2.0, -(origin.y() - 2) / 75.0));
  handler->rebuildTextItems();
  const QImage after = render();
  const QRect box = view->mapFromScene(handler->textItem(text->id())->sceneBoundingRect()).boundingRect();
  ASSERT_TRUE(box.intersects(controls.boundingRect()));
  ASSERT_GT(box.right(), screen.width() + 50);

  // The controls a pixel in from their edges, where a device pixel may
  // share the picture around them.
  QRegion inner;
  for (const QRect& r : controls) inner += r.adjusted(1, 1, -1, -1);
  int brightest = 0;
  for (int y = 0; y < after.height(); ++y) {
    for (int x = 0; x < after.width(); ++x) {
      const QPoint at(int(x / density), int(y / density));
      if (inner.contains(at)) {
        ASSERT_EQ(after.pixel(x, y), before.pixel(x, y)) << "the controls at " << x << "," << y;
      } else if (!controls.contains(at) && !canvas.adjusted(-2, -2, 2, 2).contains(at)) {
        brightest = std::max(brightest, qGray(after.pixel(x, y)));
      }
    }
  }
  // White under the same dimming as the photo: no brighter, and there.
  EXPECT_NEAR(brightest, 255 * dimming, 4);
}

}  // namespace
