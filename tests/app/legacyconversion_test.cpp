/*
 * Feeds small hand-written documents in the old formats 2.0, 4.0, 5.0 and 6.0 to the conversion
 * code and checks the project that comes out. One group of tests calls the item readers directly
 * on settings or on lists built in the test; the other writes a whole document to disk and opens
 * it through Project, so that choosing a converter, converting and loading run as one path. The
 * whole-file tests depend on two process-wide settings, the installed converters and TMPDIR, which
 * their fixture sets before each test and puts back after it. Where a value must stay untouched,
 * several tests compare with a freshly made blank project instead of a fixed number.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/items/alphablurkeyitem.h"
#include "app/items/autochromakeyitem.h"
#include "app/items/backgrounddepthoffieldfilteritem.h"
#include "app/items/blurfilteritem.h"
#include "app/items/bleachbypasscompositeitem.h"
#include "app/items/brightnessfilteritem.h"
#include "app/items/colorbalancefilteritem.h"
#include "app/items/cropkeyitem.h"
#include "app/items/depthoffieldcompositeitem.h"
#include "app/items/dualcontrolmaskhandle.h"
#include "app/items/fittransformitem.h"
#include "app/items/lightspillkeyitem.h"
#include "app/items/monocontrolmaskhandle.h"
#include "app/items/redeyekeyitem.h"
#include "app/items/saturationfilteritem.h"
#include "app/items/shadowcastfilteritem.h"
#include "app/items/sharpenfilteritem.h"
#include "app/items/silhouettefilteritem.h"
#include "app/items/spillsuppressionkeyitem.h"
#include "app/items/threestripcolorcompositeitem.h"
#include "app/items/tintcompositeitem.h"
#include "app/items/transformationtransformitem.h"
#include "app/items/transparencyfilteritem.h"
#include "app/items/vignettecompositeitem.h"
#include "app/items/whitebalancefilteritem.h"
#include "app/items/yuvblurkeyitem.h"
#include "app/legacy/legacyconversion.h"
#include "app/legacy/legacyitems.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/project/projectconverters.h"
#include "xmltestsupport.h"

// These tests move the working folder and TMPDIR while a project opens; they
// must not run on parallel threads of one process.
namespace mtr::app {
namespace {

// The id under which the old documents here store their background layer. After a conversion the
// tests look that layer up by the list's backgroundId(), never by this constant, because
// references to it (selection, composite order, a photo's own background, per-layer settings) are
// expected to follow the layer to the project's own id.
const char* const kLegacyBackgroundId = "{c47e0b93-5d21-4a6f-8e3c-07b9f2d15a64}";
const char* const kOverlayId = "{6b1c9a52-0f3e-4d27-9a8e-2c5b7d41e903}";
const char* const kPhotoA = "{00000000-0000-4000-8000-00000000000a}";
const char* const kPhotoB = "{00000000-0000-4000-8000-00000000000b}";
const char* const kPhotoC = "{00000000-0000-4000-8000-00000000000c}";
// An id that is neither the background's nor a photo's. What kind of layer it becomes depends on
// the document and the edition: an overlay when the 5.0 document with product 2000 gives it type
// 2, a plain image layer in the other cases tested.
const char* const kPlainId = "{00000000-0000-4000-8000-0000000000f1}";

// Finds the item by its type number and casts it to the class the test reads. The pointer is to
// the list's own item, so a test can fetch it once and watch later reads change it. It is null if
// the item found is of another class.
template <class Item, class List>
std::shared_ptr<Item> itemOf(const List& list, int type) {
  return std::dynamic_pointer_cast<Item>(legacyItemOfType(list, type));
}

// Gives the item types in list order, so that a test can check which items lead the list and not
// just that they are there.
template <class List>
std::vector<int> legacyTypesOf(const List& list) {
  std::vector<int> types;
  for (const auto& item : list) types.push_back(item->itemType());
  return types;
}

// Wraps the body in a project element with its format and, unless the product is null, its product
// code. The format and product are filled in before the body is joined on. Place markers in the
// body therefore survive: the 2.0 test passes a body with %1 and %2 and fills them later, once per
// case. Filling them after joining would let the format take the body's %1.
QString oldProject(const char* format, const char* product, const QString& body) {
  QString head = QStringLiteral("<project><fileFormat>%1</fileFormat>").arg(QLatin1String(format));
  if (product) head += QStringLiteral("<product>%1</product>").arg(QLatin1String(product));
  return head + body + QStringLiteral("</project>");
}

// Fixture for whole files: a private folder that holds the old documents, with a "tmp" folder
// inside it that serves as the system's temporary folder. Old files and converter output stay
// apart, so whatever remains in "tmp" after a conversion was left there by it.
class LegacyConversionTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("tmp")));
    // qgetenv gives a null array for a variable that is not set and an empty one for a variable
    // set to nothing. TearDown relies on that difference to choose between removing TMPDIR and
    // writing its old value back.
    previousTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tempFolder()));
    // Converted files must land where the tests look for leftovers.
    ASSERT_EQ(QDir(QDir::tempPath()).canonicalPath(), QDir(tempFolder()).canonicalPath());
    // Projects opened from here on go through the legacy converters. The call returns the set that
    // was installed before, which must be kept because TearDown installs it again; without that,
    // later tests in the same process would run with these converters.
    previousConverters = setProjectConverters(legacyProjectConverters());
  }
  void TearDown() override {
    setProjectConverters(previousConverters);
    if (previousTemp.isNull())
      qunsetenv("TMPDIR");
    else
      qputenv("TMPDIR", previousTemp);
  }

  // The folder TMPDIR points to during a test. It lies inside the fixture's folder and goes away
  // with it.
  QString tempFolder() const { return dir.filePath(QStringLiteral("tmp")); }
  // Names of the plain files left in the temporary folder. Subfolders are not listed, so a folder
  // left behind would not show here.
  QStringList leftovers() const { return QDir(tempFolder()).entryList(QDir::Files | QDir::NoDotAndDotDot); }

  // Writes the text as UTF-8 and returns the full path. A file of the same name is replaced. The
  // QFile is closed when the function returns, which flushes it, so the caller can open the path
  // at once. The check is an EXPECT because gtest's ASSERT macros cannot be used in a function
  // that returns a value.
  QString write(const QString& name, const QString& xml) {
    const QString file = dir.filePath(name);
    QFile out(file);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(xml.toUtf8());
    return file;
  }

  // Opens the old document as a project file; the conversion's temporary
  // file must be gone afterwards, whatever the result.
  std::unique_ptr<Project> open(const QString& xml, int expected = 0, const char* suffix = "mtr5pro") {
    // The name depends on the suffix alone, so a test that opens several documents in a loop
    // replaces the previous one. Documents that state a product code can be opened under the
    // default suffix: the 5.0 test does so for three products and still gets three different
    // results.
    const QString file = write(QStringLiteral("old.") + QLatin1String(suffix), xml);
    // Starts at a value that no test expects, so a constructor that never stored its result would
    // be noticed.
    int result = -1;
    auto project = std::make_unique<Project>(0, file, &result);
    EXPECT_EQ(result, expected);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(QLatin1Char(' ')).toStdString();
    return project;
  }

  QTemporaryDir dir;
  // The value of TMPDIR before the test; null means that it was not set.
  QByteArray previousTemp;
  ProjectConverters previousConverters;
};

// ---- Shared routines ----

TEST(LegacyPresetTypeTest, MatchesThePaperSizeAtTheDpiAndOrientation) {
  // The first five members set up the canvas; the last two are the preset number expected back and
  // the dimension type the canvas should have afterwards.
  struct Case {
    int dimensionType, dpi, width, height, orientation;
    int preset, dimensionAfter;
  };
  // A preset matches when its paper size times the resolution gives the canvas in pixels. At 300
  // dpi, 4 x 6 inches is 1200 x 1800. A4 is 210 x 297 mm, which gives 2480.3 x 3507.9 and so 2480
  // x 3508; cutting the fraction off would give 3507 and miss it. At 0 dpi every size shrinks to 0
  // x 0, so the first preset wins. With no match the preset is 0 and a canvas of type 0 turns to
  // type 3.
  const std::vector<Case> cases = {
      {0, 300, 1200, 1800, 1, 6, 0},   // 4 x 6 inch
      {0, 300, 1200, 1800, 0, 0, 3},   // landscape reads every preset the other way round
      {0, 300, 1800, 1200, 0, 6, 0},
      {0, 300, 2480, 3508, 1, 1, 0},   // A4, rounded half up
      {0, 0, 0, 0, 1, 1, 0},           // an empty canvas matches the first preset
      {2, 300, 1200, 1800, 1, 0, 2},   // not a preset canvas: untouched
      {0, 2147483647, 5, 5, 1, 0, 3},  // no overflow on absurd resolutions
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.dpi << " " << c.width << "x" << c.height << " " << c.orientation);
    Canvas canvas;
    canvas.setCanvasDimensionType(c.dimensionType);
    canvas.setDpi(c.dpi);
    canvas.setActualSize(c.width, c.height);
    canvas.setOrientation(c.orientation);
    // The lookup must come before the dimension type is read, since it is expected to change the
    // type as well as return the preset. A canvas of 1200 x 1800 with orientation 0 goes in as
    // type 0, gives preset 0 and is of type 3 on the next line.
    EXPECT_EQ(canvas.legacyPresetType(), c.preset);
    EXPECT_EQ(canvas.canvasDimensionType(), c.dimensionAfter);
  }
}

// Fixture for the single readers. It makes a blank project and hands its settings to them without
// any file or converter. A blank project is needed because the item readers fill in items that a
// list already holds, and its lists hold the items the tests ask for.
class LegacyItemsTest : public ::testing::Test {
protected:
  void SetUp() override {
    int result = -1;
    project = std::make_unique<Project>(&result);
    ASSERT_EQ(result, 0);
    // A null id asks for the settings that photos without settings of their own share; a photo's
    // id asks for that photo's own.
    settings = project->layerManager()->foregroundSettings(QUuid());
    ASSERT_TRUE(settings);
  }
  // The parsed tree is kept in the fixture's document, which the next call uses again. An element
  // should therefore be used up before another is parsed, as the tests here do.
  QDomElement parse(const QString& xml) { return test::parseRoot(xml, document); }

  std::unique_ptr<Project> project;
  ForegroundImageLayerSettingsPtr settings;
  QDomDocument document;
};

// Runs readers over the blank project's items and checks the conversion of each kind of value:
// flags, whole numbers, fractions, colours given as attributes or as child elements, and points.
TEST_F(LegacyItemsTest, ItemCopiesTakeFlagsAndEachKindOfValue) {
  FilterList& filters = settings->filterList();
  const auto brightness = itemOf<BrightnessFilterItem>(filters, kBrightnessFilterItem);
  ASSERT_TRUE(brightness);
  // Nothing in the element: enabled, collapsed and every value 0, except a
  // channel selection, which has no 0 and keeps the default's.
  const int channels = brightness->colorOrAlpha();
  // The item is fetched once, above, and read into several times. What is checked after each call
  // is that the reader overwrote the same object.
  readLegacyBrightnessFilterItem(parse(QStringLiteral("<brightnessFilterItem/>")), filters);
  EXPECT_TRUE(brightness->isEnabled());
  EXPECT_TRUE(brightness->isCollapsed());
  EXPECT_EQ(brightness->brightness(), 0.0);
  EXPECT_EQ(brightness->colorOrAlpha(), channels);
  // The tag is "b" here and the values still arrive: the reader goes by the attributes and
  // children of the element it is given, not by its name. Finding the right element is the
  // caller's part.
  readLegacyBrightnessFilterItem(parse(QStringLiteral("<b enabled=\"0\" collapsed=\"0\"><brightness>0.25</brightness>"
                                                      "<colorOrAlpha>5</colorOrAlpha></b>")),
                                 filters);
  EXPECT_FALSE(brightness->isEnabled());
  EXPECT_FALSE(brightness->isCollapsed());
  EXPECT_EQ(brightness->brightness(), 0.25);
  EXPECT_EQ(brightness->colorOrAlpha(), 5);
  // An absent element gives the same as an empty one.
  readLegacyBrightnessFilterItem(QDomElement(), filters);
  // The call before this one left the item disabled with a brightness of 0.25. Both have to be
  // gone: a reader sets every value it handles, also when the file says nothing, so nothing of an
  // earlier state can mix with the file's.
  EXPECT_TRUE(brightness->isEnabled());
  EXPECT_EQ(brightness->brightness(), 0.0);

  // Colour balance reads child elements, white balance a colour's attributes.
  readLegacyColorBalanceFilterItem(
      parse(QStringLiteral("<c><red>1.5</red><green>0.5</green><blue>x</blue></c>")), filters);
  // The "x" given for blue is no number and comes out as 0, without disturbing red and green
  // beside it.
  const auto balance = itemOf<ColorBalanceFilterItem>(filters, kColorBalanceFilterItem);
  EXPECT_EQ(balance->red(), 1.5);
  EXPECT_EQ(balance->green(), 0.5);
  EXPECT_EQ(balance->blue(), 0.0);
  // The colour has no blue attribute, which counts as 0, so red 10 and green 20 give the colour
  // (10, 20, 0).
  readLegacyWhiteBalanceFilterItem(parse(QStringLiteral("<w><whiteBalance red=\"10\" green=\"20\"/></w>")), filters);
  EXPECT_EQ(itemOf<WhiteBalanceFilterItem>(filters, kWhiteBalanceFilterItem)->whiteBalance(), QColor(10, 20, 0));

  // "blur" is an int, an unsigned or a double depending on the item.
  const QDomElement blur = parse(QStringLiteral("<x><blur>2.5</blur><shadowQuad><topRightX>0.5</topRightX>"
                                                "</shadowQuad></x>"));
  // Four readers get the same element. For sharpen and shadow the value is a whole number, which
  // "2.5" is not, so they end at 0 and not at a rounded 2. Blur and YUV blur take fractions and
  // get 2.5.
  readLegacySharpenFilterItem(blur, filters);
  readLegacyShadowCastFilterItem(blur, filters);
  readLegacyBlurFilterItem(blur, filters);
  readLegacyYuvBlurKeyItem(blur, settings->keyList());
  EXPECT_EQ(itemOf<SharpenFilterItem>(filters, kSharpenFilterItem)->blur(), 0);
  const auto shadow = itemOf<ShadowCastFilterItem>(filters, kShadowCastFilterItem);
  EXPECT_EQ(shadow->blur(), 0);
  // Index 1 of the quad is the top right corner. Its x is in the element and its y is not, so the
  // point is (0.5, 0).
  EXPECT_EQ(shadow->shadowQuad()[1], QPointF(0.5, 0));
  EXPECT_EQ(itemOf<BlurFilterItem>(filters, kBlurFilterItem)->blur(), 2.5);
  EXPECT_EQ(itemOf<YuvBlurKeyItem>(settings->keyList(), kYuvBlurKeyItem)->blur(), 2.5);

  // Byte colours keep the low eight bits; the adaptive colour only on request.
  const QDomElement chroma = parse(QStringLiteral(
      "<a><keyColor red=\"300\" green=\"-1\" blue=\"7\"/><isAdaptiveColor>1</isAdaptiveColor><gain>3</gain></a>"));
  const auto autoKey = itemOf<AutoChromaKeyItem>(settings->keyList(), kAutoChromaKeyItem);
  readLegacyAutoChromaKeyItem(chroma, settings->keyList(), false);
  // Keeping the low eight bits makes 300 into 300 - 256 = 44 and -1 into 255. Limiting the values
  // to the range instead would give 255 and 0.
  EXPECT_EQ(autoKey->keyColor().red, 44);
  EXPECT_EQ(autoKey->keyColor().green, 255);
  EXPECT_EQ(autoKey->keyColor().blue, 7);
  // The element asks for the adaptive colour, but the caller said not to read it. The flag then
  // ends up off; it does not keep what the item had. The gain from the same element is read all
  // the same.
  EXPECT_FALSE(autoKey->isAdaptiveColor());
  EXPECT_EQ(autoKey->gain(), 3.0);
  readLegacyAutoChromaKeyItem(chroma, settings->keyList(), true);
  EXPECT_TRUE(autoKey->isAdaptiveColor());

  // A list without the item's type is left as it is.
  FilterList empty;
  readLegacySilhouetteFilterItem(QDomElement(), empty);
  EXPECT_TRUE(empty.isEmpty());
}

TEST_F(LegacyItemsTest, SpillSimulationIsReadOnlyWhenAsked) {
  KeyList& keys = settings->keyList();
  const auto spill = itemOf<SpillSuppressionKeyItem>(keys, kSpillSuppressionKeyItem);
  // A mark that differs from the 0.5 in the element, so that it shows whether the reader touched
  // the amount.
  spill->setSimulateAmount(0.75);
  const QDomElement element =
      parse(QStringLiteral("<s><spillType>2</spillType><simulateAmount>0.5</simulateAmount></s>"));
  // With false the spill type is still read, but the simulation amount stays exactly as it was,
  // here 0.75. This differs from the adaptive colour of the chroma key, which is switched off when
  // it is not asked for.
  readLegacySpillSuppressionKeyItem(element, keys, false);
  EXPECT_EQ(spill->spillType(), 2);
  EXPECT_EQ(spill->simulateAmount(), 0.75);
  readLegacySpillSuppressionKeyItem(element, keys, true);
  EXPECT_EQ(spill->simulateAmount(), 0.5);
}

// One settings element with a mask list, a text list and a transform list goes through the three
// list readers. Unlike the single-item readers, those for masks and texts build new members, so
// order, selection and ids matter as well as values.
TEST_F(LegacyItemsTest, MasksTextsAndTransformsAreCopied) {
  const QDomElement old = parse(QStringLiteral(
      "<settings><maskList><nameSuffix>4</nameSuffix><currentMaskMode>1</currentMaskMode>"
      "<mask><maskName>only a name</maskName></mask>"
      "<mask isEnabled=\"0\" isClosed=\"0\" isInverted=\"0\" isRemove=\"0\"><feather>3</feather><handleList>"
      "<handle><type>0</type><positionX>0.1</positionX><positionY>2</positionY></handle>"
      "<handle><type>1</type><controlPositionX>5</controlPositionX></handle>"
      "<handle><type>7</type></handle>"
      "<handle><type>2</type><rightControlPositionY>9</rightControlPositionY></handle>"
      "</handleList></mask></maskList>"
      "<textList><nameSuffix>2</nameSuffix><textItem isEnabled=\"0\"><textString>Grüße</textString>"
      "<isBold>1</isBold><color red=\"255\"/><positionY>0.1</positionY></textItem></textList>"
      "<transformList><fitTransformItem><fit>3</fit></fitTransformItem></transformList></settings>"));
  readLegacyMasks(old, settings->maskList());
  readLegacyTexts(old, settings->textList());
  // A list made by hand instead of the project's own. Both items have to be in it before the read,
  // because the values are read into items that are already there.
  TransformList transforms;
  transforms.append(std::make_shared<TransformationTransformItem>());
  transforms.append(std::make_shared<FitTransformItem>());
  readLegacyTransforms(old, transforms);

  const MaskList& masks = settings->maskList();
  ASSERT_EQ(masks.count(), 2);
  EXPECT_EQ(masks.nameSuffix(), 4);
  EXPECT_EQ(masks.currentMaskMode(), 1);
  const MaskPtr first = *masks.begin();
  const MaskPtr second = *(masks.begin() + 1);
  // The first mask read becomes the selected one. The selection is stored as a mask id, so each
  // mask also needs an id of its own, which the next line checks.
  EXPECT_EQ(masks.currentSelectedMaskIndex(), first->id());
  EXPECT_NE(first->id(), second->id());
  EXPECT_EQ(first->maskName(), QStringLiteral("only a name"));
  // Flags that the file leaves out count as set for a mask. The first mask has nothing but a name
  // and is enabled, closed, inverted and a remove mask; the second states "0" for all four and has
  // none of them.
  EXPECT_TRUE(first->isEnabled() && first->isClosed() && first->isInverted() && first->isRemove());
  EXPECT_EQ(first->handleCount(), 0u);
  EXPECT_FALSE(second->isEnabled() || second->isClosed() || second->isInverted() || second->isRemove());
  EXPECT_EQ(second->feather(), 3);
  // Four handles are in the file and three arrive: the one of type 7 is dropped, and reading goes
  // on with the next.
  ASSERT_EQ(second->handleCount(), 3u);
  const auto handles = std::vector<MaskHandlePtr>(second->begin(), second->end());
  EXPECT_EQ(handles[0]->type(), 0);
  // Coordinates pass through single precision. 0.1 as a float is about 0.1000000015, so the
  // expected value is widened from 0.1f; a plain 0.1 would not compare equal.
  EXPECT_EQ(handles[0]->position(), QPointF(double(0.1f), 2));
  EXPECT_EQ(std::dynamic_pointer_cast<MonoControlMaskHandle>(handles[1])->controlPosition(), QPointF(5, 0));
  // This handle is the fourth in the file and sits at index 2 because the unknown one before it
  // was left out. The cast also checks that type 2 made a handle with two control points.
  EXPECT_EQ(std::dynamic_pointer_cast<DualControlMaskHandle>(handles[2])->rightControlPosition(), QPointF(0, 9));

  const TextList& texts = settings->textList();
  ASSERT_EQ(texts.count(), 1);
  const TextItemPtr text = *texts.begin();
  // As with masks, the first text read is the selected one, by id.
  EXPECT_EQ(texts.currentSelectedTextIndex(), text->id());
  EXPECT_EQ(texts.nameSuffix(), 2);
  EXPECT_FALSE(text->isEnabled());
  EXPECT_EQ(text->textString(), QStringLiteral("Grüße").toUtf8());
  EXPECT_TRUE(text->isBold());
  EXPECT_FALSE(text->isItalic());
  // What the file leaves out becomes empty or 0, not a usable default: this text has no font name
  // and a font size of 0.
  EXPECT_TRUE(text->fontName().isEmpty());
  EXPECT_EQ(text->fontSize(), 0);
  EXPECT_EQ(text->color(), QColor(255, 0, 0));
  EXPECT_EQ(text->position(), QPointF(0, double(0.1f)));

  // Without a transformation element the transformation is all zero; the fit
  // is read only when its element is there.
  EXPECT_EQ(itemOf<TransformationTransformItem>(transforms, kTransformationTransformItem)->scaleX(), 0.0);
  // The fit is 3, taken from the fitTransformItem element in the same transform list that has no
  // transformationTransformItem.
  EXPECT_EQ(itemOf<FitTransformItem>(transforms, kFitTransformItem)->fit(), 3);
}

// The Masks and Text panels count default names ("Mask #n", "Text #n") from 1
// again whenever their list is empty. A converted list keeps the old file's
// counter only when it holds something and the file has one; otherwise it
// keeps a new list's, so that the panels find nothing to change in it.
TEST_F(LegacyItemsTest, NameCountersComeFromTheFileOnlyForListsThatHoldSomething) {
  // One row holds the content of both lists and the counter expected for each.
  struct Case {
    const char* what;
    const char* masks;  // the children of "maskList"; null: no list
    const char* texts;  // the children of "textList"; null: no list
    int maskCounter;
    int textCounter;
  };
  const Case cases[] = {
      {"no lists", nullptr, nullptr, 1, 1},
      {"empty lists without counters", "", "", 1, 1},
      {"empty lists with counters", "<nameSuffix>0</nameSuffix>", "<nameSuffix>6</nameSuffix>", 1, 1},
      {"members without counters", "<mask/>", "<textItem/>", 1, 1},
      {"members with counters", "<nameSuffix>4</nameSuffix><mask/>", "<nameSuffix>2</nameSuffix><textItem/>", 4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QString xml = QStringLiteral("<settings>");
    if (c.masks) xml += QStringLiteral("<maskList>%1</maskList>").arg(QLatin1String(c.masks));
    if (c.texts) xml += QStringLiteral("<textList>%1</textList>").arg(QLatin1String(c.texts));
    const QDomElement old = parse(xml + QStringLiteral("</settings>"));
    MaskList masks;
    TextList texts;
    readLegacyMasks(old, masks);
    readLegacyTexts(old, texts);
    // For example, the empty text list with a stored counter of 6 ends at 1, a new list's value,
    // while the stored 2 beside one text is kept. The lists are made anew for each row, so no
    // counter carries over.
    EXPECT_EQ(masks.nameSuffix(), c.maskCounter);
    EXPECT_EQ(texts.nameSuffix(), c.textCounter);
  }
}

// ---- Whole conversions ----

TEST_F(LegacyConversionTest, Standard60FileConvertsItsBlocks) {
  // Six ids are filled in: %1 and %4 are photo A, %2 is the background, %3 and %5 are the plain
  // layer, and %6 is photo B. The global background thus names the plain layer, which makes it
  // visible further down that the converter does not follow that id. All are given in one arg
  // call, which replaces them in a single pass.
  const QString xml = oldProject("6.0", "1000", QStringLiteral(R"(
    <currentThumbnailFolder>thumbs</currentThumbnailFolder>
    <currentForegroundId>%1</currentForegroundId>
    <currentToolset>7</currentToolset>
    <canvas><canvasDimensionType>0</canvasDimensionType><canvasPresetType>7</canvasPresetType>
      <width>640</width><height>480</height><actualWidth>1500</actualWidth><actualHeight>1000</actualHeight>
      <orientation>1</orientation><dpi>300</dpi><scale>0.5</scale><useCanvasColor>1</useCanvasColor>
      <canvasColor/></canvas>
    <exportSettings><format>4</format><quality>80</quality><pngCompressionLevel>6</pngCompressionLevel>
      <embedColorProfile>0</embedColorProfile><prefix>ignored</prefix></exportSettings>
    <layerList><currentSelectedLayer>%2</currentSelectedLayer>
      <globalBackground enabled="0"><globalBackgroundId>%3</globalBackgroundId></globalBackground>
      <compositeOrder><id>%2</id><id>%4</id></compositeOrder>
      <layer enabled="0"><id>%2</id><path>images/bg.jpg</path><thumbnail>bg.png</thumbnail><dpiX>72</dpiX></layer>
      <layer><id>%5</id><name>logo</name><path>/abs/logo.png</path></layer>
    </layerList>
    <foregroundImageLayerList enabled="1">
      <foregroundImageLayer unique="1" batched="1"><id>%4</id><name>first</name><path>a.jpg</path>
        <eyeDetection><eye><originX>0.25</originX><radius>3</radius></eye><eye><originY>1</originY></eye></eyeDetection>
      </foregroundImageLayer>
      <foregroundImageLayer><id>%6</id><name>second</name></foregroundImageLayer>
      <defaultImageSettings><foregroundLayerSettings>
        <keyList><autoChromaKeyItem enabled="1" collapsed="0"><isAdaptiveColor>1</isAdaptiveColor>
          <gamma>1.5</gamma></autoChromaKeyItem><redEyeKeyItem><autoDetect>0</autoDetect></redEyeKeyItem></keyList>
        <filterList><blurFilterItem><blur>4</blur></blurFilterItem><brightnessFilterItem/>
          <sharpenFilterItem><blur>9</blur></sharpenFilterItem></filterList>
        <compositeList><tintCompositeItem><type>3</type></tintCompositeItem><vignetteCompositeItem/></compositeList>
        <textList><textItem><textString>hello</textString><fontName>Arial</fontName><fontSize>20</fontSize>
          <opacity>1</opacity><zoom>1</zoom></textItem></textList>
      </foregroundLayerSettings>
      <layerSettings><layerSetting><parentId>%2</parentId><filterList><brightnessFilterItem enabled="1">
        <brightness>0.5</brightness></brightnessFilterItem></filterList></layerSetting></layerSettings>
      </defaultImageSettings>
    </foregroundImageLayerList>)")
                                                      .arg(QLatin1String(kPhotoA), QLatin1String(kLegacyBackgroundId),
                                                           QLatin1String(kPlainId), QLatin1String(kPhotoA),
                                                           QLatin1String(kPlainId), QLatin1String(kPhotoB)));
  const auto project = open(xml, 0, "mtr6");
  EXPECT_EQ(project->fileFormat(), QStringLiteral("6.0"));
  EXPECT_EQ(project->currentThumbnailFolder(), QStringLiteral("thumbs"));
  // The file says 7; the toolset is not carried over as it stands but becomes 1.
  EXPECT_EQ(project->currentToolset(), 1);
  const Canvas& canvas = project->canvas();
  EXPECT_EQ(canvas.canvasPresetType(), 7);  // kept, although the size matches no preset
  EXPECT_EQ(canvas.canvasDimensionType(), 0);
  EXPECT_EQ(canvas.width(), 640);
  EXPECT_EQ(canvas.scale(), 0.5f);
  // The canvasColor element has no attributes, and absent colour parts count as 0, which gives
  // black.
  EXPECT_EQ(canvas.canvasColor(), QColor(0, 0, 0));
  const ExportSettings& exports = project->exportSettings();
  EXPECT_EQ(exports.format(), 4);
  EXPECT_EQ(exports.quality(), 80);
  EXPECT_EQ(exports.pngCompressionLevel(), 6);
  EXPECT_FALSE(exports.embedColorProfile());
  // The file does not mention EXIF data, and the setting comes out on. The prefix is the opposite
  // case: it is in the file, yet a standard 6.0 project is expected to come out without one.
  EXPECT_TRUE(exports.preserveExifData());
  EXPECT_TRUE(exports.prefix().empty());

  const auto layers = project->layerManager();
  const auto imageLayers = layers->imageLayerList();
  EXPECT_EQ(layers->currentForegroundId(), QUuid::fromString(QLatin1String(kPhotoA)));
  EXPECT_EQ(imageLayers->currentSelectedLayer(), imageLayers->backgroundId());
  EXPECT_FALSE(imageLayers->isGlobalBackgroundEnabled());
  EXPECT_EQ(imageLayers->globalBackgroundId(), imageLayers->backgroundId());  // not the id in the file
  // The order of the file is kept, with the background's old id replaced by the project's. An
  // entry that kept the old id would name no layer if the two ids differ.
  EXPECT_EQ(imageLayers->compositeOrder(),
            (QList<QUuid>{imageLayers->backgroundId(), QUuid::fromString(QLatin1String(kPhotoA))}));
  const auto background = layers->imageLayer(imageLayers->backgroundId());
  ASSERT_TRUE(background);
  EXPECT_EQ(background->type(), kBackgroundLayer);
  EXPECT_EQ(background->name(), QStringLiteral("bg"));
  // The path in the file is relative and has to be resolved against the folder of the old file.
  // The converted document is written to the temporary folder, so a path left relative would come
  // to mean a place there. The layer has no name in the file either and takes "bg" from its file
  // name.
  EXPECT_EQ(background->path(), QDir(dir.path()).filePath(QStringLiteral("images/bg.jpg")));
  EXPECT_EQ(background->thumbnailFilename(), QStringLiteral("bg.png"));
  EXPECT_EQ(background->dpiX(), 72);
  EXPECT_FALSE(background->isEnabled());
  const auto plain = layers->imageLayer(QUuid::fromString(QLatin1String(kPlainId)));
  ASSERT_TRUE(plain);
  // Neither a background id nor a type is given for this layer, so it becomes a plain image layer.
  EXPECT_EQ(plain->type(), kPlainImageLayer);
  EXPECT_EQ(plain->name(), QStringLiteral("logo"));

  // The first photo only, without its flags; its eyes are kept.
  EXPECT_EQ(layers->layerCount(kForegroundLayer), 1);
  const auto photo = layers->foregroundLayer(QUuid::fromString(QLatin1String(kPhotoA)));
  ASSERT_TRUE(photo);
  EXPECT_FALSE(photo->isUnique());
  EXPECT_FALSE(photo->isBatched());
  EXPECT_EQ(photo->path(), QDir(dir.path()).filePath(QStringLiteral("a.jpg")));
  ASSERT_TRUE(photo->hasDetection());
  ASSERT_EQ(photo->eyes().size(), 2u);
  EXPECT_EQ(photo->eyes()[0].originX, 0.25);
  EXPECT_EQ(photo->eyes()[0].radius, 3.0);
  EXPECT_EQ(photo->eyes()[1].originY, 1.0);

  const auto shared = layers->foregroundSettings(QUuid());
  const auto autoKey = itemOf<AutoChromaKeyItem>(shared->keyList(), kAutoChromaKeyItem);
  // The adaptive colour set in a standard 6.0 file comes through. The 5.0 test has the same
  // element and expects it off, so the two formats must not share one setting for this.
  EXPECT_TRUE(autoKey->isAdaptiveColor());
  EXPECT_EQ(autoKey->gamma(), 1.5);
  EXPECT_FALSE(itemOf<RedEyeKeyItem>(shared->keyList(), kRedEyeKeyItem)->isAutoDetect());
  // Blur and brightness lead in the file's order; sharpen is not a 6.0 filter.
  const std::vector<int> filterOrder = legacyTypesOf(shared->filterList());
  // Stops the test before the indexed reads below if the list is shorter than that.
  ASSERT_GE(filterOrder.size(), 3u);
  EXPECT_EQ(filterOrder[0], kBlurFilterItem);
  EXPECT_EQ(filterOrder[1], kBrightnessFilterItem);
  EXPECT_EQ(filterOrder[2], kSharpenFilterItem);
  EXPECT_EQ(itemOf<BlurFilterItem>(shared->filterList(), kBlurFilterItem)->blur(), 4.0);
  EXPECT_FALSE(itemOf<SharpenFilterItem>(shared->filterList(), kSharpenFilterItem)->isEnabled());
  // Composites follow the same rule as filters: those in the file lead, in the file's order.
  EXPECT_EQ(legacyTypesOf(shared->compositeList()).front(), kTintCompositeItem);
  EXPECT_EQ(itemOf<TintCompositeItem>(shared->compositeList(), kTintCompositeItem)->type(), 3);
  ASSERT_EQ(shared->textList().count(), 1);
  EXPECT_EQ((*shared->textList().begin())->textString(), QByteArray("hello"));

  // The file ties these settings to the background by its old id. They must be found under the
  // project's background id; the null second id asks for the copy shared by all photos without
  // their own.
  const auto backgroundFilters = layers->layerSettingsFor(imageLayers->backgroundId(), QUuid());
  ASSERT_TRUE(backgroundFilters);
  EXPECT_EQ(itemOf<BrightnessFilterItem>(backgroundFilters->filterList(), kBrightnessFilterItem)->brightness(), 0.5);
}

// A 6.0 document of the lite kind, filled on purpose with blocks that are not to be taken over:
// eye detection, YUV blur, a tint composite and a mask. What is read from it are the canvas and
// the photo; the rest has to look like a blank project.
TEST_F(LegacyConversionTest, Lite60FileKeepsWhatTheLiteEditionLacked) {
  const QString xml = oldProject("6.0", nullptr, QStringLiteral(R"(
    <canvas><canvasPresetType>2</canvasPresetType><orientation>1</orientation>
      <width>1240</width><height>1754</height><actualWidth>1240</actualWidth><actualHeight>1754</actualHeight></canvas>
    <exportSettings><embedColorProfile>0</embedColorProfile></exportSettings>
    <foregroundImageLayerList><foregroundImageLayer><id>%1</id>
      <eyeDetection><eye><radius>2</radius></eye></eyeDetection></foregroundImageLayer>
      <defaultImageSettings><foregroundLayerSettings>
        <keyList><autoChromaKeyItem enabled="1" collapsed="1"/><yuvBlurKeyItem><blur>3</blur></yuvBlurKeyItem></keyList>
        <compositeList><tintCompositeItem><type>3</type></tintCompositeItem></compositeList>
        <maskList><mask/></maskList>
      </foregroundLayerSettings></defaultImageSettings>
    </foregroundImageLayerList>)")
                                                     .arg(QLatin1String(kPhotoA)));
  int defaults = -1;
  // The measure for "not converted". Comparing with a blank project keeps the checks below true if
  // the defaults of an item change.
  const Project blank(&defaults);
  const auto blankShared = blank.layerManager()->foregroundSettings(QUuid());
  // This document has no product code and carries the lite suffix, unlike the standard 6.0 file
  // above, which states product 1000.
  const auto project = open(xml, 0, "mtr6lite");
  EXPECT_EQ(project->canvas().canvasPresetType(), 2);
  // The file turns the colour profile off, but the setting is not taken from a lite file and stays
  // on. The standard 6.0 test expects the same element to be obeyed.
  EXPECT_TRUE(project->exportSettings().embedColorProfile());
  const auto layers = project->layerManager();
  const auto photo = layers->foregroundLayer(QUuid::fromString(QLatin1String(kPhotoA)));
  ASSERT_TRUE(photo);
  EXPECT_FALSE(photo->hasDetection());
  const auto shared = layers->foregroundSettings(QUuid());
  const auto autoKey = itemOf<AutoChromaKeyItem>(shared->keyList(), kAutoChromaKeyItem);
  // The file has this key enabled and collapsed, and both flags come out off.
  EXPECT_FALSE(autoKey->isEnabled());
  EXPECT_FALSE(autoKey->isCollapsed());
  // The file's 3 is not read; the blur equals that of a blank project.
  EXPECT_EQ(itemOf<YuvBlurKeyItem>(shared->keyList(), kYuvBlurKeyItem)->blur(),
            itemOf<YuvBlurKeyItem>(blankShared->keyList(), kYuvBlurKeyItem)->blur());
  // Comparing the whole sequence of types shows that the tint composite in the file did not move
  // to the front, which is what happens for a standard 6.0 file.
  EXPECT_EQ(legacyTypesOf(shared->compositeList()), legacyTypesOf(blankShared->compositeList()));
  EXPECT_EQ(itemOf<TintCompositeItem>(shared->compositeList(), kTintCompositeItem)->type(),
            itemOf<TintCompositeItem>(blankShared->compositeList(), kTintCompositeItem)->type());
  EXPECT_EQ(shared->maskList().count(), 0);
}

TEST_F(LegacyConversionTest, Format50EditionsChooseWhatIsConverted) {
  // One file, read as each of the three editions.
  const QString body = QStringLiteral(R"(
    <exportSettings><prefix>pre-</prefix><tiffCompressionType>1</tiffCompressionType></exportSettings>
    <layerList><globalBackground enabled="1"><globalBackgroundId>%4</globalBackgroundId></globalBackground>
      <layer><id>%5</id><type>2</type><path>/p/beach.day.jpg</path><thumbnail>t.png</thumbnail>
        <thumbnailFilename>ignored.png</thumbnailFilename></layer>
      <layer><id>%6</id><path>/p/beach.day.jpg</path></layer>
    </layerList>
    <foregroundImageLayerList>
      <foregroundImageLayer unique="1" viewed="1"><id>%1</id>
        <uniqueBackgroundId>%6</uniqueBackgroundId>
        <foregroundLayerSettings><keyList><cropKeyItem><left>0.25</left></cropKeyItem></keyList></foregroundLayerSettings>
      </foregroundImageLayer>
      <foregroundImageLayer><id>%2</id></foregroundImageLayer>
      <foregroundImageLayer exported="1"><id>%3</id></foregroundImageLayer>
      <foregroundImageLayer><id>%3</id><name>same id again</name></foregroundImageLayer>
      <hotFolder usingHotFolder="1"><directory>/hot</directory></hotFolder>
      <defaultImageSettings><foregroundLayerSettings>
        <keyList><autoChromaKeyItem><isAdaptiveColor>1</isAdaptiveColor></autoChromaKeyItem>
          <erodeKeyItem><distance>4</distance></erodeKeyItem></keyList>
        <compositeList><threeStripColorCompositeItem><redStrength>0.75</redStrength></threeStripColorCompositeItem>
          <bleachBypassCompositeItem/></compositeList>
        <filterList><whiteBalanceFilterItem/><silhouetteFilterItem><color green="9"/></silhouetteFilterItem></filterList>
        <textList><textItem><fontName>Arial</fontName><fontSize>9</fontSize><zoom>1</zoom></textItem></textList>
      </foregroundLayerSettings></defaultImageSettings>
    </foregroundImageLayerList>)")
                           .arg(QLatin1String(kPhotoA), QLatin1String(kPhotoB), QLatin1String(kPhotoC),
                                QLatin1String(kPlainId), QLatin1String(kPlainId), QLatin1String(kLegacyBackgroundId));
  // Expectations for one product. The plain layer's type also serves as the sign of the
  // professional edition in the loop below.
  struct Case {
    const char* product;
    int photos;
    int plainType;  // the type the layer with "type" 2 gets
  };
  for (const Case& c : {Case{"2000", 3, kOverlayLayer}, Case{"1000", 1, kPlainImageLayer},
                        Case{"3000", 1, kPlainImageLayer}}) {
    SCOPED_TRACE(c.product);
    // Most checks below are written as equalities with "pro" or "lite", so one line states both
    // that a value is read in one edition and that it is not in the others.
    const bool pro = c.plainType == kOverlayLayer;
    const bool lite = std::string(c.product) == "3000";
    // The format, the body and the file suffix are the same for the three runs, so the product
    // code alone makes the difference.
    const auto project = open(oldProject("5.0", c.product, body));
    // The prefix is read for product 2000 only, while the TIFF compression on the next line comes
    // through in all three runs.
    EXPECT_EQ(project->exportSettings().prefix(), pro ? L"pre-" : L"");
    EXPECT_EQ(project->exportSettings().tiffCompressionType(), 1);
    const auto layers = project->layerManager();
    // The body has four photo elements, the last with the id of the third. For product 2000 the
    // repeated id is not added again, which leaves 3. The other two products keep the first photo
    // alone.
    EXPECT_EQ(layers->layerCount(kForegroundLayer), c.photos);
    const auto list = layers->imageLayerList();
    const auto added = layers->imageLayer(QUuid::fromString(QLatin1String(kPlainId)));
    if (pro) {
      ASSERT_TRUE(added);
      EXPECT_EQ(added->type(), kOverlayLayer);
      // Here the id in the file is obeyed. The other products set it to the project's background,
      // as the other branch checks.
      EXPECT_EQ(list->globalBackgroundId(), QUuid::fromString(QLatin1String(kPlainId)));
      EXPECT_EQ(layers->foregroundLayerList()->hotFolderDirectory(), QStringLiteral("/hot"));
      const auto unique = layers->foregroundLayer(QUuid::fromString(QLatin1String(kPhotoA)));
      ASSERT_TRUE(unique);
      EXPECT_TRUE(unique->isUnique());
      EXPECT_TRUE(unique->isViewed());
      // The photo refers to the background by its old id, so this reference has to be translated
      // together with the layer.
      EXPECT_EQ(unique->uniqueBackgroundId(), list->backgroundId());
      // The crop of 0.25 belongs to this photo. The line after it makes sure that it did not end
      // up in the shared settings too, which would change every photo without its own.
      EXPECT_EQ(itemOf<CropKeyItem>(unique->settings()->keyList(), kCropKeyItem)->left(), 0.25);
      EXPECT_NE(itemOf<CropKeyItem>(layers->foregroundSettings(QUuid())->keyList(), kCropKeyItem)->left(), 0.25);
      EXPECT_TRUE(layers->foregroundLayer(QUuid::fromString(QLatin1String(kPhotoC)))->isExported());
      // Of the two elements with this id the first one counts. It has no name, while the second is
      // called "same id again", so an empty name shows that the repeat did not overwrite it.
      EXPECT_TRUE(layers->foregroundLayer(QUuid::fromString(QLatin1String(kPhotoC)))->name().isEmpty());
    } else {
      ASSERT_TRUE(added);
      EXPECT_EQ(added->type(), c.plainType);
      // The layer has both a "thumbnail" and a "thumbnailFilename" element, and the first of them
      // is the one that is read.
      EXPECT_EQ(added->thumbnailFilename(), QStringLiteral("t.png"));
      EXPECT_EQ(list->globalBackgroundId(), list->backgroundId());
      EXPECT_FALSE(layers->foregroundLayerList()->isUsingHotFolder());
      const auto only = layers->foregroundLayer(QUuid::fromString(QLatin1String(kPhotoA)));
      ASSERT_TRUE(only);
      EXPECT_FALSE(only->isUnique());
    }
    const auto background = layers->imageLayer(list->backgroundId());
    ASSERT_TRUE(background);
    // The background has no name in the file. For products 1000 and 3000 the name is made from the
    // path up to the first dot, so "beach.day.jpg" gives "beach" and not "beach.day". For product
    // 2000 it stays empty.
    EXPECT_EQ(background->name(), pro ? QString() : QStringLiteral("beach"));

    const auto shared = layers->foregroundSettings(QUuid());
    const auto autoKey = itemOf<AutoChromaKeyItem>(shared->keyList(), kAutoChromaKeyItem);
    // The key element has no "enabled" attribute, which counts as enabled when the element is
    // read. The lite edition does not take the flag and leaves the key off.
    EXPECT_EQ(autoKey->isEnabled(), !lite);
    // Read without the adaptive colour (off); the lite edition keeps the default's.
    EXPECT_EQ(autoKey->isAdaptiveColor(), lite);
    EXPECT_EQ(shared->textList().count(), lite ? 0 : 1);
    const auto threeStrip =
        itemOf<ThreeStripColorCompositeItem>(shared->compositeList(), kThreeStripColorCompositeItem);
    // The expression on the left is true just when the strength came from the file. For the other
    // products this asks no more than that it is not 0.75.
    EXPECT_EQ(threeStrip->redStrength() == 0.75, pro);
    if (!lite) {
      // For product 1000 the order of the composites is taken from the file although the strength
      // above is not, so order and values have to be checked apart.
      const std::vector<int> order = legacyTypesOf(shared->compositeList());
      EXPECT_EQ(order[0], kThreeStripColorCompositeItem);
      EXPECT_EQ(order[1], kBleachBypassCompositeItem);
    }
    EXPECT_EQ(itemOf<SilhouetteFilterItem>(shared->filterList(), kSilhouetteFilterItem)->color().green() == 9, !lite);
  }
}

TEST_F(LegacyConversionTest, Format40TakesTheGlobalBackgroundFromTheBackgroundLayer) {
  // The ids are the background for %1 and photos A, B and C for %2 to %4. The first photo is
  // unique and has settings of its own; the second has such blocks too but is not marked unique,
  // so that the two can be told apart.
  const QString xml = oldProject("4.0", "2000", QStringLiteral(R"(
    <exportSettings><pngCompressionLevel>7</pngCompressionLevel><suffix>-final</suffix></exportSettings>
    <layerList><globalBackground enabled="1"/>
      <layer enabled="0"><id>%1</id><name>sky</name><path>/p/sky.jpg</path></layer></layerList>
    <foregroundImageLayerList>
      <foregroundImageLayer unique="1"><id>%2</id>
        <foregroundLayerSettings><keyList><autoChromaKeyItem enabled="1" collapsed="1"/></keyList>
          <compositeList><vignetteCompositeItem><type>2</type></vignetteCompositeItem></compositeList>
        </foregroundLayerSettings>
        <layerSettings><layerSetting><parentId>%1</parentId><transformList><transformationTransformItem>
          <scaleX>2</scaleX><scaleY>2</scaleY></transformationTransformItem></transformList></layerSetting></layerSettings>
      </foregroundImageLayer>
      <foregroundImageLayer batched="1"><id>%3</id>
        <foregroundLayerSettings><keyList><cropKeyItem><left>0.5</left></cropKeyItem></keyList></foregroundLayerSettings>
        <layerSettings><layerSetting><parentId>%1</parentId></layerSetting></layerSettings>
      </foregroundImageLayer>
      <foregroundImageLayer exported="1"><id>%4</id></foregroundImageLayer>
      <batchSorting arrangedBy="5"/>
    </foregroundImageLayerList>)")
                                                      .arg(QLatin1String(kLegacyBackgroundId), QLatin1String(kPhotoA),
                                                           QLatin1String(kPhotoB), QLatin1String(kPhotoC)));
  const auto project = open(xml, 0, "mtr4pro");
  // The file's compression level of 7 is not taken and 0 is expected, while the suffix from the
  // same block is kept.
  EXPECT_EQ(project->exportSettings().pngCompressionLevel(), 0);
  EXPECT_EQ(project->exportSettings().suffix(), L"-final");
  const auto layers = project->layerManager();
  const auto list = layers->imageLayerList();
  EXPECT_EQ(list->globalBackgroundId(), list->backgroundId());
  // The globalBackground element says enabled, but the background layer itself is disabled, and
  // the layer's flag is the one that counts in this format.
  EXPECT_FALSE(list->isGlobalBackgroundEnabled());
  EXPECT_EQ(layers->layerCount(kForegroundLayer), 3);
  const auto foregrounds = layers->foregroundLayerList();
  EXPECT_EQ(foregrounds->arrangedBy(), 5);
  // The batchSorting element gives no sort order, which reads as 0.
  EXPECT_EQ(foregrounds->sortOrder(), 0);

  const auto unique = layers->foregroundLayer(QUuid::fromString(QLatin1String(kPhotoA)));
  ASSERT_TRUE(unique && unique->isUnique());
  // The file names no background for this photo. A unique photo gets the project's background; the
  // shared photo further down gets none.
  EXPECT_EQ(unique->uniqueBackgroundId(), list->backgroundId());
  const auto ownKeys = layers->foregroundSettings(unique->id());
  const auto ownChroma = itemOf<AutoChromaKeyItem>(ownKeys->keyList(), kAutoChromaKeyItem);
  // Enabled and collapsed are both set in the file and both come out off, as they do for the key
  // in the shared settings at the end of this test.
  EXPECT_FALSE(ownChroma->isEnabled());
  EXPECT_FALSE(ownChroma->isCollapsed());
  EXPECT_EQ(itemOf<VignetteCompositeItem>(ownKeys->compositeList(), kVignetteCompositeItem)->type(), 2);
  // The second id is the photo's, so this is its own copy of the background's settings and not the
  // shared one. The file ties it to the layer by the old background id.
  const auto ownBackground = layers->layerSettingsFor(list->backgroundId(), unique->id());
  EXPECT_EQ(itemOf<TransformationTransformItem>(ownBackground->transformList(), kTransformationTransformItem)->scaleX(),
            2.0);

  // A shared photo's own blocks are not read.
  const auto shared = layers->foregroundLayer(QUuid::fromString(QLatin1String(kPhotoB)));
  EXPECT_FALSE(shared->isUnique());
  EXPECT_TRUE(shared->isBatched());
  EXPECT_TRUE(shared->uniqueBackgroundId().isNull());
  // The shared photo's crop of 0.5 must not end up in the settings that all such photos use.
  EXPECT_NE(itemOf<CropKeyItem>(layers->foregroundSettings(QUuid())->keyList(), kCropKeyItem)->left(), 0.5);
  EXPECT_TRUE(layers->foregroundLayer(QUuid::fromString(QLatin1String(kPhotoC)))->isExported());
  EXPECT_FALSE(
      itemOf<AutoChromaKeyItem>(layers->foregroundSettings(QUuid())->keyList(), kAutoChromaKeyItem)->isEnabled());
}

TEST_F(LegacyConversionTest, Format20MapsItsCompositesOntoTodaysItems) {
  // %1 and %2 are left open here and filled in the loop, so the same document can be read with
  // three values for the source of the depth of field.
  const QString xml = oldProject("2.0", nullptr, QStringLiteral(R"(
    <currentForegroundId>%1</currentForegroundId>
    <backgroundImage enabled="0"><filename>wall</filename><path>/p/wall.jpg</path></backgroundImage>
    <overlayImage><filename>frame</filename><path>art\frame.png</path></overlayImage>
    <foregroundImageList>
      <foregroundImage unique="1" viewed="1"><filename>kid</filename><path>/p/kid.jpg</path>
        <foregroundImageSettings><compositeList><lightSpillCompositeItem><blur>2.5</blur></lightSpillCompositeItem>
        </compositeList></foregroundImageSettings></foregroundImage>
      <foregroundImage><filename>dog</filename></foregroundImage>
      <hotFolder usingHotFolder="1"><directory>C:\hot</directory></hotFolder>
      <defaultImageSettings>
        <foregroundImageSettings>
          <keyList><autoChromaKeyItem enabled="1"/><spillSuppressionKeyItem><applyMethod>1</applyMethod>
            <redStrength>0.5</redStrength></spillSuppressionKeyItem></keyList>
          <filterList><blurFilterItem><blur>3</blur></blurFilterItem><brightnessFilterItem/></filterList>
          <compositeList>
            <flattenCompositeItem enabled="1"><foregroundTransparency>0.25</foregroundTransparency></flattenCompositeItem>
            <silhouetteCompositeItem><color red="5"/></silhouetteCompositeItem>
            <depthOfFieldCompositeItem><source>%2</source><angle>30</angle><blur>12</blur></depthOfFieldCompositeItem>
          </compositeList>
        </foregroundImageSettings>
        <backgroundImageSettings><filterList><saturationFilterItem><saturation>1.5</saturation>
          </saturationFilterItem></filterList></backgroundImageSettings>
        <overlayImageSettings><transformList><transformationTransformItem><rotation>90</rotation><scaleX>1</scaleX>
          <scaleY>1</scaleY></transformationTransformItem></transformList></overlayImageSettings>
      </defaultImageSettings>
    </foregroundImageList>)"));
  // The source number and where the depth of field is expected to land: 0 moves it to the
  // background's filter, 1 keeps it a composite of the foreground, and 2 puts it in neither place.
  struct Case {
    const char* source;
    bool foregroundDepth;
    bool backgroundDepth;
  };
  for (const Case& c : {Case{"0", false, true}, Case{"1", true, false}, Case{"2", false, false}}) {
    SCOPED_TRACE(c.source);
    const auto project = open(xml.arg(QLatin1String(kPhotoA), QLatin1String(c.source)), 0, "mtr3pro");
    const auto layers = project->layerManager();
    const auto list = layers->imageLayerList();
    // The photos of this document carry no ids, so the current photo it names cannot be one of
    // them. The converted project has no current photo at all.
    EXPECT_TRUE(layers->currentForegroundId().isNull());
    const auto background = layers->imageLayer(list->backgroundId());
    ASSERT_TRUE(background);
    EXPECT_FALSE(background->isEnabled());
    // In this format the "filename" element holds the display name; the path comes from its own
    // element.
    EXPECT_EQ(background->name(), QStringLiteral("wall"));
    EXPECT_EQ(list->globalBackgroundId(), list->backgroundId());
    // The global background takes its state from the background image, which is disabled in this
    // file.
    EXPECT_FALSE(list->isGlobalBackgroundEnabled());
    EXPECT_EQ(layers->overlayLayer()->name(), QStringLiteral("frame"));
    // A relative path (here written on Windows) is found beside the old file.
    EXPECT_EQ(layers->overlayLayer()->path(), QDir(dir.path()).filePath(QStringLiteral("art/frame.png")));
    EXPECT_TRUE(layers->foregroundLayerList()->isUsingHotFolder());
    EXPECT_EQ(layers->layerCount(kForegroundLayer), 2);

    const auto shared = layers->foregroundSettings(QUuid());
    const auto chroma = itemOf<AutoChromaKeyItem>(shared->keyList(), kAutoChromaKeyItem);
    EXPECT_FALSE(chroma->isEnabled());
    EXPECT_FALSE(chroma->isCollapsed());
    const auto spill = itemOf<SpillSuppressionKeyItem>(shared->keyList(), kSpillSuppressionKeyItem);
    EXPECT_EQ(spill->redStrength(), 0.5);
    // The method in the file is 1, yet 0 is expected, while the red strength of the same element
    // is taken over. The item is thus converted value by value.
    EXPECT_EQ(spill->applyMethod(), 0);
    // The flatten composite has no counterpart among the composites: its flag and its foreground
    // transparency of 0.25 move to a filter. The silhouette composite becomes a filter in the same
    // way.
    const auto transparency = itemOf<TransparencyFilterItem>(shared->filterList(), kTransparencyFilterItem);
    EXPECT_TRUE(transparency->isEnabled());
    EXPECT_EQ(transparency->transparency(), 0.25);
    EXPECT_EQ(itemOf<SilhouetteFilterItem>(shared->filterList(), kSilhouetteFilterItem)->color(), QColor(5, 0, 0));
    const std::vector<int> order = legacyTypesOf(shared->filterList());
    // The filters from the file's own filter list lead; those made from composites do not push in
    // front of them.
    EXPECT_EQ(order[0], kBlurFilterItem);
    EXPECT_EQ(order[1], kBrightnessFilterItem);

    const auto depth = itemOf<DepthOfFieldCompositeItem>(shared->compositeList(), kDepthOfFieldCompositeItem);
    // True on both sides or on neither: the angle of 30 may reach the foreground's composite for
    // source 1 alone. The background's filter is checked the same way below, with the blur of 12
    // as well.
    EXPECT_EQ(depth->angle() == 30.0, c.foregroundDepth);
    const auto backgroundSettings = layers->layerSettingsFor(list->backgroundId(), QUuid());
    const auto backgroundDepth =
        itemOf<BackgroundDepthOfFieldFilterItem>(backgroundSettings->filterList(), kBackgroundDepthOfFieldFilterItem);
    EXPECT_EQ(backgroundDepth->angle() == 30.0 && backgroundDepth->blur() == 12, c.backgroundDepth);
    EXPECT_EQ(itemOf<SaturationFilterItem>(backgroundSettings->filterList(), kSaturationFilterItem)->saturation(),
              1.5);
    // Version 2.0 has one block of overlay settings. It must be found under the project's overlay
    // id in the shared settings.
    const auto overlaySettings = layers->layerSettingsFor(list->overlayId(), QUuid());
    EXPECT_EQ(itemOf<TransformationTransformItem>(overlaySettings->transformList(), kTransformationTransformItem)
                  ->rotation(),
              90.0);

    // The unique photo: its own background, and zero values where its own
    // settings say nothing.
    QList<ForegroundImageLayerPtr> photos = layers->foregroundLayerList()->layers();
    // The ids of these photos are not known to the test, since the document has none, so the photo
    // is found by its unique flag.
    const auto kid = std::find_if(photos.begin(), photos.end(), [](const auto& p) { return p->isUnique(); });
    ASSERT_NE(kid, photos.end());
    EXPECT_EQ((*kid)->name(), QStringLiteral("kid"));
    EXPECT_TRUE((*kid)->isViewed());
    EXPECT_EQ((*kid)->uniqueBackgroundId(), list->backgroundId());
    const auto own = layers->foregroundSettings((*kid)->id());
    // The light spill is a composite in the old file and a key item now, so it is looked up in the
    // key list of the photo's own settings.
    EXPECT_EQ(itemOf<LightSpillKeyItem>(own->keyList(), kLightSpillKeyItem)->blur(), 2.5);
    const auto ownCrop = itemOf<CropKeyItem>(own->keyList(), kCropKeyItem);
    EXPECT_TRUE(ownCrop->isEnabled());
    EXPECT_EQ(ownCrop->left(), 0.0);
  }

  // Without a background image there is no background layer to take its settings.
  const auto bare = open(oldProject("2.0", "2000", QStringLiteral("<foregroundImageList/>")), 0, "mtr3pro");
  EXPECT_EQ(bare->layerManager()->layerCount(kBackgroundLayer), 0);
  // Nor a canvas: a new project's, not an empty one read as the first paper size.
  EXPECT_EQ(bare->canvas().canvasPresetType(), 0);
  // The width of a new project's canvas; an empty canvas would show 0.
  EXPECT_EQ(bare->canvas().actualWidth(), 1200);
}

TEST_F(LegacyConversionTest, ARelativeHotFolderIsFoundBesideTheOldFile) {
  // The converted file is written to the temporary folder: a relative hot
  // folder must not come to mean a folder there.
  struct Case {
    const char* format;
    const char* suffix;
    const char* listElement;
    const char* stored;
    QString expected;
  };
  // The folder that holds the old files, as an absolute path. "." in a file has to come out as
  // this folder, "in/hot" as a folder below it, and the absolute "/hot" unchanged.
  const QString old = QDir(dir.path()).absolutePath();
  const Case cases[] = {
      {"2.0", "mtr3pro", "foregroundImageList", ".", old},
      {"2.0", "mtr3pro", "foregroundImageList", "hot", QDir(old).filePath(QStringLiteral("hot"))},
      {"4.0", "mtr4pro", "foregroundImageLayerList", ".", old},
      {"4.0", "mtr4pro", "foregroundImageLayerList", "in/hot", QDir(old).filePath(QStringLiteral("in/hot"))},
      {"4.0", "mtr4pro", "foregroundImageLayerList", "/hot", QStringLiteral("/hot")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + c.stored);
    // The name of the list element differs between the formats, and arg replaces both its opening
    // and its closing tag.
    const QString body = QStringLiteral("<%1><hotFolder usingHotFolder=\"1\"><directory>%2</directory></hotFolder></%1>")
                             .arg(QLatin1String(c.listElement), QLatin1String(c.stored));
    const auto project = open(oldProject(c.format, "2000", body), 0, c.suffix);
    const auto list = project->layerManager()->foregroundLayerList();
    EXPECT_TRUE(list->isUsingHotFolder());
    // Both paths are cleaned before the comparison, since joining a folder with "." may leave a
    // trailing "/." that names the same folder. As std::string, both are readable when the check
    // fails.
    EXPECT_EQ(QDir::cleanPath(list->hotFolderDirectory()).toStdString(), QDir::cleanPath(c.expected).toStdString());
  }
}

TEST_F(LegacyConversionTest, OldFilesThatCannotBeConvertedLeaveTheProjectAsItWas) {
  int result = -1;
  // One project for every case, so that a load which fails halfway would be seen by the cases
  // after it as well.
  Project project(&result);
  ASSERT_EQ(result, 0);
  // A mark on the canvas. If a failed load had already replaced the canvas, the 12 would be gone.
  project.canvas().setPosition(12, 34);
  const auto manager = project.layerManager();

  QString manyLayers;
  // The loop includes its end value, so it makes one layer more than the limit allows.
  for (int i = 0; i <= kMaxLegacyImageLayers; ++i)
    manyLayers += QStringLiteral("<layer><id>%1</id></layer>").arg(QUuid::createUuid().toString());
  QString manyMasks;
  // Counts from 0 to 100, which makes 101 masks.
  for (int i = 0; i <= 100; ++i) manyMasks += QStringLiteral("<mask/>");
  // Two lists that are too long and one layer of a type that does not exist. Each lies in a
  // different part of the document, so the refusal is tried while layers and while settings are
  // read.
  const std::vector<std::pair<const char*, QString>> cases = {
      {"layers", oldProject("5.0", "2000", QStringLiteral("<layerList>%1</layerList>").arg(manyLayers))},
      {"layer type", oldProject("5.0", "2000",
                                QStringLiteral("<layerList><layer><id>%1</id><type>7</type></layer></layerList>")
                                    .arg(QLatin1String(kPlainId)))},
      {"masks", oldProject("6.0", "1000",
                           QStringLiteral("<foregroundImageLayerList><defaultImageSettings><foregroundLayerSettings>"
                                          "<maskList>%1</maskList></foregroundLayerSettings></defaultImageSettings>"
                                          "</foregroundImageLayerList>")
                               .arg(manyMasks))},
  };
  for (const auto& [what, xml] : cases) {
    SCOPED_TRACE(what);
    // Every case is expected to give the same result code, whatever the cause. The checks after it
    // make sure that the temporary file, the layer manager and the canvas show no trace of the
    // attempt.
    EXPECT_EQ(project.load(write(QStringLiteral("bad.mtr5pro"), xml)), 6);
    EXPECT_TRUE(leftovers().isEmpty());
    EXPECT_EQ(project.layerManager(), manager);
    EXPECT_EQ(project.canvas().positionX(), 12);
  }
  // Paths with characters no file name should hold are kept as they are and
  // read like those of any project.
  const QString oddPath = oldProject(
      "4.0", "2000",
      QStringLiteral("<layerList><layer><id>{00000000-0000-4000-8000-0000000000f2}</id>"
                     "<path>&#9;..\\..\\C:\\a&#10;b]]&gt;</path></layer></layerList>"));
  // This load succeeds and replaces the contents of the project, so it has to come after the loop
  // that checks that they are unchanged.
  EXPECT_EQ(project.load(write(QStringLiteral("odd.mtr4pro"), oddPath)), 0);
  EXPECT_TRUE(leftovers().isEmpty());
  // Called directly, a converter hands back nothing for a file that is no XML.
  EXPECT_TRUE(convertProject50Pro(write(QStringLiteral("text.mtr5pro"), QStringLiteral("not <xml"))).isEmpty());
  // A path that leads to no file gives the same empty answer as text that is no XML.
  EXPECT_TRUE(convertProject20(dir.filePath(QStringLiteral("missing.mtr3pro"))).isEmpty());
  EXPECT_TRUE(leftovers().isEmpty());
}

// Every converter: the format a file states, its product code, the suffix
// its files carry.
struct ConverterCase {
  const char* format;
  // Null leaves the product element out of the document.
  const char* product;
  const char* suffix;
};
// A new converter needs a row here to be covered by the two tests below, which go through the
// whole table.
constexpr ConverterCase kConverters[] = {
    {"2.0", nullptr, "mtr3pro"}, {"4.0", "2000", "mtr4pro"}, {"5.0", "2000", "mtr5pro"},
    {"5.0", "1000", "mtr5"},     {"5.0", "3000", "mtr5lite"}, {"6.0", "1000", "mtr6"},
    {"6.0", "3000", "mtr6lite"},
};

// Older files may hold no canvas at all, or one without a size: every
// converter's project opens on a new project's canvas, not on an empty one.
TEST_F(LegacyConversionTest, AFileWithoutACanvasSizeOpensOnTheBlankProjectsCanvas) {
  int result = -1;
  Project blank(&result);
  ASSERT_EQ(result, 0);
  // Compares canvases by the XML they save, so one comparison covers every value a canvas writes.
  const auto saved = [](Canvas& canvas) { return test::writtenBy([&](QXmlStreamWriter& w) { canvas.save(w); }); };
  const QString blankCanvas = saved(blank.canvas());
  // Makes sure that the blank canvas has a real size. If it were empty, the comparisons below
  // could not tell it from an empty canvas read out of the file.
  ASSERT_EQ(blank.canvas().actualWidth(), 1200);

  // Has a preset, an orientation and a resolution but no width or height. Since the result must
  // equal the blank canvas, none of these may be carried over: without a size the whole block is
  // set aside.
  const QString noSize = QStringLiteral(
      "<canvas><canvasDimensionType>0</canvasDimensionType><canvasPresetType>7</canvasPresetType>"
      "<orientation>1</orientation><dpi>300</dpi></canvas>");
  for (const ConverterCase& c : kConverters) {
    for (const QString& canvas : {QString(), noSize}) {
      SCOPED_TRACE(::testing::Message() << c.format << " " << c.suffix
                                        << (canvas.isEmpty() ? " no canvas" : " no size"));
      const auto project = open(oldProject(c.format, c.product, canvas), 0, c.suffix);
      EXPECT_EQ(saved(project->canvas()), blankCanvas);
    }
  }
}

// A project converted from a file without masks or texts holds, in the shared
// settings and in a photo's own, the name counters a new project holds: the
// panels that open it find nothing to change, and leaving it untouched does
// not ask to save it.
TEST_F(LegacyConversionTest, ListsWithoutMasksOrTextsConvertToANewProjectsCounters) {
  int result = -1;
  Project blank(&result);
  ASSERT_EQ(result, 0);
  const auto blankShared = blank.layerManager()->foregroundSettings(QUuid());
  // The tests' starting point: a new list counts from 1. With another value the checks against 1
  // below would prove nothing about a new project.
  ASSERT_EQ(blankShared->maskList().nameSuffix(), 1);
  ASSERT_EQ(blankShared->textList().nameSuffix(), 1);

  // The counters say 0 here, which differs from a new list's 1, so a counter copied from an empty
  // list would show.
  const QString emptyLists = QStringLiteral(
      "<maskList><nameSuffix>0</nameSuffix><currentMaskMode>0</currentMaskMode></maskList>"
      "<textList><nameSuffix>0</nameSuffix></textList>");
  for (const ConverterCase& c : kConverters) {
    for (const QString& lists : {QString(), emptyLists}) {
      SCOPED_TRACE(::testing::Message() << c.format << " " << c.suffix
                                        << (lists.isEmpty() ? " no lists" : " empty lists"));
      // Format 2.0 has other element names and photos without an id, so it needs a document of its
      // own.
      const bool format20 = std::string(c.format) == "2.0";
      // One photo with settings of its own, as the formats that know them store it.
      const QString body =
          format20 ? QStringLiteral("<foregroundImageList><foregroundImage unique=\"1\"><filename>kid</filename>"
                                    "<foregroundImageSettings>%1</foregroundImageSettings></foregroundImage>"
                                    "<defaultImageSettings><foregroundImageSettings>%1</foregroundImageSettings>"
                                    "</defaultImageSettings></foregroundImageList>")
                         .arg(lists)
                   : QStringLiteral("<foregroundImageLayerList><foregroundImageLayer unique=\"1\"><id>%1</id>"
                                    "<foregroundLayerSettings>%2</foregroundLayerSettings></foregroundImageLayer>"
                                    "<defaultImageSettings><foregroundLayerSettings>%2</foregroundLayerSettings>"
                                    "</defaultImageSettings></foregroundImageLayerList>")
                         .arg(QLatin1String(kPhotoA), lists);
      const auto project = open(oldProject(c.format, c.product, body), 0, c.suffix);
      const auto layers = project->layerManager();
      // Begins with the shared settings and adds those of each photo that is still unique after
      // the conversion. Products that do not keep the unique flag leave just the shared ones to
      // check.
      std::vector<ForegroundImageLayerSettingsPtr> settings = {layers->foregroundSettings(QUuid())};
      for (const ForegroundImageLayerPtr& photo : layers->foregroundLayerList()->layers())
        if (photo->isUnique()) settings.push_back(layers->foregroundSettings(photo->id()));
      for (const ForegroundImageLayerSettingsPtr& one : settings) {
        ASSERT_TRUE(one);
        EXPECT_EQ(one->maskList().count(), 0);
        EXPECT_EQ(one->maskList().nameSuffix(), 1);
        EXPECT_EQ(one->textList().count(), 0);
        EXPECT_EQ(one->textList().nameSuffix(), 1);
      }
    }
  }
}

// Checks the limits on photos without building files for them. The function takes the numbers of
// ordinary and unique photos and counts, for each photo, one link per layer and one more.
TEST(LegacyPhotoCountTest, PhotosAreLimitedTogetherWithTheLayersTheyLinkTo) {
  int result = -1;
  const Project project(&result);
  const LayerManager& layers = *project.layerManager();  // the overlay alone: two links per photo
  // Turns the exception into a yes or no. An exception of another kind is not caught and fails the
  // test.
  const auto fails = [&layers](int photos, int unique) {
    try {
      checkLegacyPhotoCount(layers, photos, unique);
      return false;
    } catch (const LegacyLimitExceeded&) {
      return true;
    }
  };
  // The limits themselves are still allowed; one more is refused. Ordinary and unique photos have
  // limits of their own.
  EXPECT_FALSE(fails(kMaxLegacyForegrounds, 0));
  EXPECT_TRUE(fails(kMaxLegacyForegrounds + 1, 0));
  EXPECT_FALSE(fails(0, kMaxLegacyUniqueForegrounds));
  EXPECT_TRUE(fails(0, kMaxLegacyUniqueForegrounds + 1));
  // 100 layers join the overlay, which makes 101, and one more link per photo gives 102.
  for (int i = 0; i < 100; ++i)
    project.layerManager()->addImageLayer(std::make_shared<ImageLayer>(kPlainImageLayer, QUuid::createUuid()));
  // 102 links per photo now.
  EXPECT_FALSE(fails(int(kMaxLegacyPhotoLayerLinks / 102), 0));
  // The division rounds down, so its result is the largest number of photos whose links, at 102
  // each, fit the limit. One photo more goes over it.
  EXPECT_TRUE(fails(int(kMaxLegacyPhotoLayerLinks / 102) + 1, 0));
  // Unique photos are measured against a separate limit for copies of layers.
  EXPECT_TRUE(fails(0, int(kMaxLegacyUniqueLayerCopies / 102) + 1));
}

TEST_F(LegacyConversionTest, ProjectsOfThisEditionAreReadWithoutConversion) {
  int calls = 0;
  // Starts from the full set and wraps one converter so that its calls are counted; the wrapper
  // still converts, so the project opens as usual.
  ProjectConverters counting = legacyProjectConverters();
  counting.convertProject60 = [&calls](const QString& path) {
    ++calls;
    return convertProject60(path);
  };
  // Replaces the set that SetUp installed. The wrapper refers to the local counter and stays
  // installed until TearDown, so no project may be opened between the end of this test and that
  // point.
  setProjectConverters(counting);
  QFile blank(QStringLiteral(":/Files/DefaultXml_RIDed.xml"));
  // Without this stop, a resource that is not linked into the test would give an empty document
  // and a confusing failure below.
  ASSERT_TRUE(blank.open(QIODevice::ReadOnly));
  const QString current = QString::fromUtf8(blank.readAll());
  open(current, 0, "mtr6pro");
  // A 6.0 document with product 2000 is already in the current form and is loaded directly.
  EXPECT_EQ(calls, 0);
  // The same document written by the standard edition is converted.
  QString standard = current;
  // The product code is all that changes in the document. If the text to be replaced were not
  // found, the document would stay a current one and the count below would remain 0.
  standard.replace(QStringLiteral("<product>2000</product>"), QStringLiteral("<product>1000</product>"));
  open(standard, 0, "mtr6");
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace mtr::app
