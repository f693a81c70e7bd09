/*
 * Checks how a canvas is saved to XML and read back, and the transforms, scene rectangle and page
 * sizes derived from it. The load tests start from a complete element, replace or drop single
 * parts, and read the result into a new canvas; 0 means success and 5 a refused file. There are
 * three outcomes for bad input: optional values take a default, an unusable size swaps in the
 * whole blank canvas, and other errors refuse the file. The view origin is neither saved nor
 * touched by a load.
 */
#include "app/project/canvas.h"

#include <QDomDocument>

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "xmltestsupport.h"

namespace mtr::app {
namespace {

using test::parseRoot;
using test::writtenBy;

// A complete "canvas" element inside "project"; `changes` replaces an
// element's whole markup (an empty string removes it).
QString projectWithCanvas(const std::map<QString, QString>& changes = {}) {
  // Each value here is valid, so a case that fails does so through its own change. The actual size
  // is twice the view size, which lets a mix-up of the two show.
  const std::pair<const char*, const char*> items[] = {
      {"canvasDimensionType", "<canvasDimensionType>3</canvasDimensionType>"},
      {"canvasPresetType", "<canvasPresetType>6</canvasPresetType>"},
      {"printerPageSize", "<printerPageSize>2</printerPageSize>"},
      {"width", "<width>1200</width>"},
      {"height", "<height>1800</height>"},
      {"actualWidth", "<actualWidth>2400</actualWidth>"},
      {"actualHeight", "<actualHeight>3600</actualHeight>"},
      {"positionX", "<positionX>-7</positionX>"},
      {"positionY", "<positionY>9</positionY>"},
      {"scale", "<scale>0.5</scale>"},
      {"orientation", "<orientation>0</orientation>"},
      {"dpi", "<dpi>300</dpi>"},
      {"printAsCard", "<printAsCard>1</printAsCard>"},
      {"useCanvasColor", "<useCanvasColor>1</useCanvasColor>"},
      {"canvasColor", "<canvasColor red=\"10\" green=\"20\" blue=\"30\"/>"},
  };
  QString body;
  for (const auto& [name, markup] : items) {
    // A key that matches no name in the list is ignored without notice, so a misspelt one would
    // test the unchanged file.
    const auto change = changes.find(QString::fromLatin1(name));
    body += change == changes.end() ? QString::fromLatin1(markup) : change->second;
  }
  return QStringLiteral("<project><canvas>%1</canvas></project>").arg(body);
}

int loadCanvasInto(Canvas& canvas, const QString& xml) {
  QDomDocument document;
  const QDomElement root = parseRoot(xml, document);
  // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return void. The
  // canvas gets the project element and looks for its own child in it.
  EXPECT_FALSE(root.isNull()) << xml.toStdString();
  return canvas.load(root);
}

TEST(CanvasTest, ConstructorDefaults) {
  const Canvas canvas;
  // 30 is the stored number for a custom page, which a load also falls back to when the element is
  // missing.
  EXPECT_EQ(canvas.printerPageSize(), 30);
  EXPECT_EQ(canvas.pageSizeId(), QPageSize::Custom);
  EXPECT_EQ(canvas.canvasDimensionType(), 2);
  EXPECT_EQ(canvas.canvasPresetType(), 0);
  // A new canvas is 0 by 0, a size that a load would not accept from a file.
  EXPECT_EQ(canvas.width(), 0);
  EXPECT_EQ(canvas.actualHeight(), 0);
  EXPECT_EQ(canvas.scale(), 1.0f);
  EXPECT_EQ(canvas.orientation(), 1);
  EXPECT_EQ(canvas.dpi(), 1);
  EXPECT_FALSE(canvas.printAsCard());
  EXPECT_FALSE(canvas.useCanvasColor());
  EXPECT_EQ(canvas.canvasColor(), QColor(255, 255, 255, 255));
}

TEST(CanvasTest, SavesEveryFieldInOrder) {
  Canvas canvas;
  canvas.setCanvasDimensionType(0);
  canvas.setCanvasPresetType(6);
  canvas.setPrinterPageSize(0);
  canvas.setSize(1200, 1800);
  canvas.setActualSize(2400, 3600);
  canvas.setPosition(-7, 9);
  // 0.33 has no exact float form. Nine significant digits, 0.330000013, are enough to read the
  // same float back, so the round trip below can compare for equality.
  canvas.setScale(0.33f);
  canvas.setOrientation(1);
  canvas.setDpi(300);
  canvas.setPrintAsCard(true);
  canvas.setUseCanvasColor(true);
  canvas.setCanvasColor(QColor(1, 2, 3, 40));  // alpha is not stored
  // Starts at -1 so that the check for 0 also proves that save ran.
  int result = -1;
  const QString xml = writtenBy([&](QXmlStreamWriter& w) { result = canvas.save(w); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(xml,
            "<canvas><canvasDimensionType>0</canvasDimensionType><canvasPresetType>6</canvasPresetType>"
            "<printerPageSize>0</printerPageSize><width>1200</width><height>1800</height>"
            "<actualWidth>2400</actualWidth><actualHeight>3600</actualHeight>"
            "<positionX>-7</positionX><positionY>9</positionY><scale>0.330000013</scale>"
            "<orientation>1</orientation><dpi>300</dpi><printAsCard>1</printAsCard>"
            "<useCanvasColor>1</useCanvasColor><canvasColor red=\"1\" green=\"2\" blue=\"3\"/></canvas>");
}

TEST(CanvasTest, RoundTripKeepsSavedFieldsAndLeavesViewOrigin) {
  Canvas source;
  source.setCanvasDimensionType(1);
  // 13 is the highest preset a load accepts, and 29 the last page number before 30, which means
  // custom.
  source.setCanvasPresetType(13);
  source.setPrinterPageSize(29);
  source.setSize(640, 480);
  source.setActualSize(6400, 4800);
  source.setPosition(-3, 4);
  source.setScale(0.33f);
  source.setOrientation(0);
  source.setDpi(72);
  source.setPrintAsCard(true);
  source.setUseCanvasColor(true);
  source.setCanvasColor(QColor(0, 128, 255));
  source.setViewOrigin(50, 60);
  const QString xml = writtenBy([&](QXmlStreamWriter& w) {
    // save writes only the canvas element, while load expects it inside a parent, so the test
    // supplies the project element.
    w.writeStartElement(QStringLiteral("project"));
    EXPECT_EQ(source.save(w), 0);
    w.writeEndElement();
  });

  Canvas loaded;
  // Differs from the source's (50, 60), so finding (5, 6) afterwards shows that the origin was
  // neither taken from the file nor reset.
  loaded.setViewOrigin(5, 6);
  ASSERT_EQ(loadCanvasInto(loaded, xml), 0);
  EXPECT_EQ(loaded.canvasDimensionType(), 1);
  EXPECT_EQ(loaded.canvasPresetType(), 13);
  EXPECT_EQ(loaded.printerPageSize(), 29);
  EXPECT_EQ(loaded.pageSizeId(), QPageSize::Tabloid);
  EXPECT_EQ(loaded.width(), 640);
  EXPECT_EQ(loaded.height(), 480);
  EXPECT_EQ(loaded.actualWidth(), 6400);
  EXPECT_EQ(loaded.actualHeight(), 4800);
  EXPECT_EQ(loaded.positionX(), -3);
  EXPECT_EQ(loaded.positionY(), 4);
  EXPECT_EQ(loaded.scale(), 0.33f);
  EXPECT_EQ(loaded.orientation(), 0);
  EXPECT_EQ(loaded.dpi(), 72);
  EXPECT_TRUE(loaded.printAsCard());
  EXPECT_TRUE(loaded.useCanvasColor());
  EXPECT_EQ(loaded.canvasColor(), QColor(0, 128, 255, 255));
  EXPECT_EQ(loaded.viewOriginX(), 5);
  EXPECT_EQ(loaded.viewOriginY(), 6);
}

TEST(CanvasTest, OptionalItemsFallBack) {
  Canvas canvas;
  // Mixes missing elements with unreadable text, since both have to lead to the same fallback.
  ASSERT_EQ(loadCanvasInto(canvas, projectWithCanvas({{"canvasPresetType", ""},
                                                {"printAsCard", "<printAsCard>yes</printAsCard>"},
                                                {"printerPageSize", ""},
                                                {"actualWidth", ""},
                                                {"actualHeight", "<actualHeight>x</actualHeight>"},
                                                {"useCanvasColor", ""},
                                                {"canvasColor", ""}})),
            0);
  EXPECT_EQ(canvas.canvasPresetType(), 0);
  EXPECT_FALSE(canvas.printAsCard());
  EXPECT_EQ(canvas.printerPageSize(), 30);
  // Without the actual size, the picture is as large as the view's canvas.
  EXPECT_EQ(canvas.actualWidth(), 1200);
  // The fallback works for each side alone: the unreadable actual height takes 1800 from height,
  // just as the missing actual width takes 1200 from width.
  EXPECT_EQ(canvas.actualHeight(), 1800);
  EXPECT_FALSE(canvas.useCanvasColor());
  EXPECT_EQ(canvas.canvasColor(), QColor(Qt::white));
}

TEST(CanvasTest, LoadChecksAndFallbacks) {
  struct Case {
    const char* name;
    std::map<QString, QString> changes;
    int code;
    // Left empty, this and the colour are not checked, as in the cases where the load is refused.
    std::optional<int> presetType;
    std::optional<QColor> color;
  };
  // A preset of 14 quietly becomes 0, but a dimension type of 4 refuses the file. Colours go both
  // ways: a missing or unreadable part turns the whole colour white, with no mixing of good and
  // bad parts, while a readable number outside 0 to 255, such as 300, refuses the file.
  const Case cases[] = {
      {"valid", {}, 0, 6, QColor(10, 20, 30)},
      {"preset 14", {{"canvasPresetType", "<canvasPresetType>14</canvasPresetType>"}}, 0, 0, {}},
      {"preset -1", {{"canvasPresetType", "<canvasPresetType>-1</canvasPresetType>"}}, 0, 0, {}},
      {"preset x", {{"canvasPresetType", "<canvasPresetType>x</canvasPresetType>"}}, 0, 0, {}},
      {"preset 13", {{"canvasPresetType", "<canvasPresetType>13</canvasPresetType>"}}, 0, 13, {}},
      {"dimension 4", {{"canvasDimensionType", "<canvasDimensionType>4</canvasDimensionType>"}}, 5, {}, {}},
      {"dimension -1", {{"canvasDimensionType", "<canvasDimensionType>-1</canvasDimensionType>"}}, 5, {}, {}},
      {"dimension missing", {{"canvasDimensionType", ""}}, 5, {}, {}},
      {"orientation 2", {{"orientation", "<orientation>2</orientation>"}}, 5, {}, {}},
      {"orientation missing", {{"orientation", ""}}, 5, {}, {}},
      {"positionY missing", {{"positionY", ""}}, 5, {}, {}},
      {"scale garbled", {{"scale", "<scale>1e</scale>"}}, 5, {}, {}},
      {"dpi missing", {{"dpi", ""}}, 5, {}, {}},
      {"colour without blue", {{"canvasColor", "<canvasColor red=\"0\" green=\"128\"/>"}}, 0, {}, QColor(Qt::white)},
      {"colour garbled", {{"canvasColor", "<canvasColor red=\"a\" green=\"0\" blue=\"0\"/>"}}, 0, {}, QColor(Qt::white)},
      {"colour red 300", {{"canvasColor", "<canvasColor red=\"300\" green=\"0\" blue=\"0\"/>"}}, 5, {}, {}},
      {"colour blue -1", {{"canvasColor", "<canvasColor red=\"0\" green=\"0\" blue=\"-1\"/>"}}, 5, {}, {}},
      {"colour 255", {{"canvasColor", "<canvasColor red=\"255\" green=\"0\" blue=\"255\"/>"}}, 0, {}, QColor(255, 0, 255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas;
    EXPECT_EQ(loadCanvasInto(canvas, projectWithCanvas(c.changes)), c.code);
    if (c.presetType) { EXPECT_EQ(canvas.canvasPresetType(), *c.presetType); }
    if (c.color) { EXPECT_EQ(canvas.canvasColor(), *c.color); }
  }
}

TEST(CanvasTest, ACanvasWithoutAUsableSizeBecomesTheBlankProjectsCanvas) {
  const Canvas& blank = Canvas::defaultDocumentCanvas();
  // Pins the blank canvas's own values first, so that a change to them is reported here and not as
  // a puzzling failure in the cases below.
  ASSERT_EQ(QSize(blank.actualWidth(), blank.actualHeight()), QSize(1200, 1800));
  ASSERT_EQ(blank.dpi(), 300);
  ASSERT_EQ(blank.canvasDimensionType(), 2);  // sized as the foreground photo
  // Comparing the saved text covers each saved field at once. The view origin is not in it and is
  // therefore checked separately.
  const auto saved = [](Canvas& canvas) { return writtenBy([&](QXmlStreamWriter& w) { canvas.save(w); }); };
  // The lambda needs a canvas it may modify, and the shared default is const, so a copy is saved.
  Canvas blankCopy = blank;
  const QString blankXml = saved(blankCopy);

  struct Case {
    const char* name;
    std::map<QString, QString> changes;
    // True when the file's own values must survive; false when the whole canvas is replaced, not
    // just the bad size.
    bool kept;
  };
  // The number of pixels is limited as well as the sides: 8500 x 8500 = 72,250,000 is kept, 9000 x
  // 9000 = 81,000,000 is not, although 9000 is a fair side. For two sides of 2147483647 the
  // product does not fit in 32 bits, so an overflow must not let them through.
  const Case cases[] = {
      {"width missing", {{"width", ""}}, false},
      {"height garbled", {{"height", "<height>1.5</height>"}}, false},
      {"width 0", {{"width", "<width>0</width>"}}, false},
      {"actual height 0", {{"actualHeight", "<actualHeight>0</actualHeight>"}}, false},
      {"both sizes 0",
       {{"width", "<width>0</width>"},
        {"height", "<height>0</height>"},
        {"actualWidth", "<actualWidth>0</actualWidth>"},
        {"actualHeight", "<actualHeight>0</actualHeight>"}},
       false},
      {"width -1", {{"width", "<width>-1</width>"}}, false},
      {"a side of 65536", {{"actualWidth", "<actualWidth>65536</actualWidth>"}}, false},
      {"more pixels than any photo", {{"actualWidth", "<actualWidth>9000</actualWidth>"},
                                      {"actualHeight", "<actualHeight>9000</actualHeight>"}},
       false},
      {"near INT_MAX", {{"width", "<width>2147483647</width>"}, {"height", "<height>2147483647</height>"}}, false},
      {"the largest the panel makes", {{"actualWidth", "<actualWidth>8500</actualWidth>"},
                                       {"actualHeight", "<actualHeight>8500</actualHeight>"}},
       true},
      {"one pixel", {{"width", "<width>1</width>"}, {"height", "<height>1</height>"}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas;
    canvas.setViewOrigin(5, 6);
    ASSERT_EQ(loadCanvasInto(canvas, projectWithCanvas(c.changes)), 0);
    if (c.kept) {
      // The file's type is 3 and the blank canvas's is 2, so this tells which of the two was kept.
      EXPECT_EQ(canvas.canvasDimensionType(), 3);
      EXPECT_EQ(canvas.canvasColor(), QColor(10, 20, 30));
      EXPECT_NE(saved(canvas), blankXml);
    } else {
      EXPECT_EQ(saved(canvas), blankXml);
    }
    EXPECT_EQ(canvas.viewOriginX(), 5);
    EXPECT_EQ(canvas.viewOriginY(), 6);
  }
  // What else the file gets wrong still fails the read.
  Canvas canvas;
  EXPECT_EQ(loadCanvasInto(canvas, projectWithCanvas({{"width", ""}, {"orientation", "<orientation>2</orientation>"}})),
            5);
}

TEST(CanvasTest, MissingCanvasElementFails) {
  Canvas canvas;
  // The blank canvas makes up for a bad size only; with no canvas element at all the load is
  // refused.
  EXPECT_EQ(loadCanvasInto(canvas, QStringLiteral("<project><exportSettings/></project>")), 5);
}

TEST(CanvasTest, TransformMapsThroughOriginScaleAndPosition) {
  Canvas canvas;
  canvas.setViewOrigin(100, 50);
  canvas.setScale(2.0f);
  // The position is added before scaling, so it counts in unscaled canvas units. The point (3, 4)
  // lands at x = 100 + 2 x (-7) = 86 and y = 50 + 2 x 9 = 68.
  canvas.setPosition(-10, 5);
  // viewOrigin + scale x (position + p)
  EXPECT_EQ(canvas.transform().map(QPointF(3, 4)), QPointF(100 + 2 * (-10 + 3), 50 + 2 * (5 + 4)));
}

TEST(CanvasTest, TransformForTruncatesScaledTranslations) {
  Canvas canvas;
  canvas.setViewOrigin(101, 51);
  canvas.setPosition(-7, 9);
  canvas.setScale(1.5f);
  struct Case {
    int factor;
    QPointF origin;
    QPointF position;
  };
  // Origin and position are each reduced and then cut to whole numbers. At factor 1, 101 x 0.5 =
  // 50.5 becomes 50 and -7 x 0.5 = -3.5 becomes -3, not -4 as rounding down would give.
  const Case cases[] = {
      {0, {101, 51}, {-7, 9}},
      {1, {50, 25}, {-3, 4}},
      {2, {33, 16}, {-2, 2}},  // 0.33, truncated toward zero
      {3, {25, 12}, {-1, 2}},
      {9, {25, 12}, {-1, 2}},  // any other level is a quarter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    QTransform expected;
    expected.translate(c.origin.x(), c.origin.y());
    // The zoom stays at 1.5 on each level; only the two translations around it shrink.
    expected.scale(1.5, 1.5);
    expected.translate(c.position.x(), c.position.y());
    EXPECT_EQ(canvas.transformFor(c.factor), expected);
  }
}

TEST(CanvasTest, SceneRectSpansOneMorePixelAndCentres) {
  Canvas canvas;
  canvas.setSize(1200, 1800);
  // A QRect made from two points includes both corners, so this one is 600 + 600 + 1 = 1201 pixels
  // wide for a canvas of 1200.
  EXPECT_EQ(canvas.sceneRect(), QRect(QPoint(-600, -900), QPoint(600, 900)));

  // An odd size truncates the half; the view's transform then moves and scales it.
  canvas.setSize(5, 3);
  canvas.setViewOrigin(10, 20);
  canvas.setScale(2.0f);
  // Half of 5 is cut to 2 and half of 3 to 1, which gives the top left corner (-2, -1). Adding the
  // full size gives the other corner, (3, 2).
  EXPECT_EQ(canvas.sceneRect(), QTransform().translate(10, 20).scale(2, 2).mapRect(QRect(QPoint(-2, -1), QPoint(3, 2))));
}

TEST(CanvasTest, PrinterPageSizesMapExplicitly) {
  // The stored numbers follow an order of their own, with B10 at 16 ahead of B2 at 17, so they
  // have to be looked up and cannot be calculated. Numbers outside the range, such as 31 and -1,
  // mean custom.
  const std::pair<int, QPageSize::PageSizeId> cases[] = {
      {0, QPageSize::A4},       {1, QPageSize::B5},       {2, QPageSize::Letter},  {3, QPageSize::Legal},
      {4, QPageSize::Executive}, {5, QPageSize::A0},      {8, QPageSize::A3},      {9, QPageSize::A5},
      {13, QPageSize::A9},      {14, QPageSize::B0},      {16, QPageSize::B10},    {17, QPageSize::B2},
      {24, QPageSize::C5E},     {25, QPageSize::Comm10E}, {27, QPageSize::Folio},  {29, QPageSize::Tabloid},
      {30, QPageSize::Custom},  {31, QPageSize::Custom},  {-1, QPageSize::Custom},
  };
  for (const auto& [stored, id] : cases) {
    SCOPED_TRACE(stored);
    EXPECT_EQ(pageSizeIdFromPrinterPageSize(stored), id);
  }
  // Also covers the numbers left out of the table above. Since each one comes back unchanged, no
  // two of them can share a page size.
  for (int stored = 0; stored <= 30; ++stored) {
    EXPECT_EQ(printerPageSizeFromPageSizeId(pageSizeIdFromPrinterPageSize(stored)), stored);
  }
  // Sizes the old numbering never had are stored as custom.
  EXPECT_EQ(printerPageSizeFromPageSizeId(QPageSize::A10), 30);
  EXPECT_EQ(printerPageSizeFromPageSizeId(QPageSize::A4Extra), 30);

  Canvas canvas;
  // Setting by page id and reading the stored number has to go through the same mapping, in which
  // Letter is 2.
  canvas.setPageSizeId(QPageSize::Letter);
  EXPECT_EQ(canvas.printerPageSize(), 2);
}

}  // namespace
}  // namespace mtr::app
