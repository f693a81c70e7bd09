/*
 * Pins down what a picture layer keeps, writes and reads back, and the number codes it answers
 * with. XML goes in through a template whose items can be swapped one at a time, is parsed and
 * handed to load(), and what save() writes is compared as text or loaded into a second layer. The
 * image checks run on tiny files in a temporary directory and cover both the verdict on a file and
 * how long a passed verdict is remembered. The codes are compared as plain numbers, so renumbering
 * them fails here.
 */
#include "app/project/imagelayer.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

#include "xmltestsupport.h"

namespace mtr::app {
namespace {

using test::parseRoot;
using test::writtenBy;

// The braces matter: saved XML is expected to hold the id in this form. The LoadCodes case without
// braces uses the same digits, so one comparison serves both spellings.
const char* const kLayerId = "{0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0}";

// A complete "layer" element; `changes` replaces an item's whole markup (an
// empty string removes it). The attributes are the items "enabled" and
// "backgroundBatched".
QString imageLayerXml(const std::map<QString, QString>& changes = {}) {
  // The replacement goes in as it stands, so an empty string leaves nothing at that place: {"id",
  // ""} drops the whole element, while {"id", "<id></id>"} keeps an empty one. The two lead to
  // different load codes.
  const auto item = [&](const char* name, const QString& markup) {
    const auto change = changes.find(QString::fromLatin1(name));
    return change == changes.end() ? markup : change->second;
  };
  // One arg() call takes at most nine strings, so the first fills %1 to %9 and the second %10 and
  // %11. The order of the arguments is therefore the order in the markup, and a new item needs
  // both a placeholder and its argument at the same position.
  return QStringLiteral("<layer %1 %2>%3%4%5%6%7%8%9%10%11</layer>")
      .arg(item("enabled", "enabled=\"0\""), item("backgroundBatched", "backgroundBatched=\"1\""),
           item("id", QStringLiteral("<id><![CDATA[%1]]></id>").arg(kLayerId)), item("type", "<type>0</type>"),
           item("name", "<name><![CDATA[Beach]]></name>"), item("path", "<path><![CDATA[/img/beach.jpg]]></path>"),
           item("width", "<width>4000</width>"), item("height", "<height>3000</height>"),
           item("dpiX", "<dpiX>300</dpiX>"))
      .arg(item("dpiY", "<dpiY>240</dpiY>"),
           item("thumbnailFilename", "<thumbnailFilename><![CDATA[t1.png]]></thumbnailFilename>"));
}

// Hands back load()'s code untouched for the caller to judge. Markup that does not parse is
// recorded as a failure with its text, but load() still runs, on a null element.
int loadLayerInto(ImageLayer& layer, const QString& xml) {
  QDomDocument document;
  const QDomElement root = parseRoot(xml, document);
  EXPECT_FALSE(root.isNull()) << xml.toStdString();
  return layer.load(root);
}

QString savedLayer(ImageLayer& layer) {
  return writtenBy([&](QXmlStreamWriter& w) { EXPECT_EQ(layer.save(w), 0); });
}

// Copying is the foreground layer's business; this exposes it for the test.
class CopyableLayer : public ImageLayer {
public:
  using ImageLayer::ImageLayer;
  // Constructors taken over by the using declaration do not include the copy constructor, hence
  // this line. Being defaulted, it copies just what ImageLayer's own copy constructor does.
  CopyableLayer(const CopyableLayer&) = default;
  using ImageLayer::setId;
};

// The constructor with name and path makes a fresh id each time, so two layers with equal
// arguments still differ. The other one keeps the id it is given and leaves the texts empty. The
// defaults seen here, backdrop 1 and a green key colour, are what later tests expect of fields
// that are not saved.
TEST(ImageLayerTest, Construction) {
  const ImageLayer a(kOverlayLayer, "Overlay", "/tmp/a.png");
  const ImageLayer b(kOverlayLayer, "Overlay", "/tmp/a.png");
  EXPECT_FALSE(a.id().isNull());
  EXPECT_NE(a.id(), b.id());
  // A literal instead of kOverlayLayer, because this number is what stands in the file's type
  // element.
  EXPECT_EQ(a.type(), 2);
  EXPECT_EQ(a.name(), "Overlay");
  EXPECT_EQ(a.path(), "/tmp/a.png");
  EXPECT_EQ(a.size(), QSize(0, 0));
  EXPECT_EQ(a.dpiX(), 0);
  EXPECT_TRUE(a.isEnabled());
  EXPECT_FALSE(a.isBackgroundBatched());
  EXPECT_FALSE(a.hasCopyMarker());
  EXPECT_EQ(a.detectedBackdrop(), 1);
  EXPECT_EQ(a.detectedKeyColor().red, 0);
  EXPECT_EQ(a.detectedKeyColor().green, 255);
  EXPECT_EQ(a.detectedKeyColor().blue, 0);

  const QUuid id = QUuid::fromString(QLatin1String(kLayerId));
  const ImageLayer c(kPlainImageLayer, id);
  EXPECT_EQ(c.id(), id);
  EXPECT_TRUE(c.name().isEmpty());
  EXPECT_TRUE(c.path().isEmpty());
  EXPECT_TRUE(c.thumbnailFilename().isEmpty());
}

TEST(ImageLayerTest, BlankOverlaySavesCompleteElement) {
  const QUuid id = QUuid::fromString(QLatin1String(kLayerId));
  ImageLayer overlay(kOverlayLayer, id);
  // Compared as one string, so the order of attributes and elements counts, and empty texts must
  // still be written: load() answers 5 when one of those elements is missing.
  EXPECT_EQ(savedLayer(overlay),
            QStringLiteral("<layer enabled=\"1\" backgroundBatched=\"0\"><id><![CDATA[%1]]></id><type>2</type>"
                           "<name><![CDATA[]]></name><path><![CDATA[]]></path><width>0</width><height>0</height>"
                           "<dpiX>0</dpiX><dpiY>0</dpiY><thumbnailFilename><![CDATA[]]></thumbnailFilename></layer>")
                .arg(kLayerId));
}

// The setters get values other than the defaults, so a field lost on the way shows up as its
// default in the loaded layer.
TEST(ImageLayerTest, RoundTripKeepsSavedFieldsOnly) {
  // The & and < in the name would break the markup if they were written outside CDATA or
  // unescaped.
  ImageLayer source(kBackgroundLayer, "Beach & <sea>", "/img/beach.jpg");
  source.setSize(QSize(4000, 3000));
  source.setDpiX(300);
  source.setDpiY(240);
  source.setEnabled(false);
  source.setBackgroundBatched(true);
  source.setThumbnailFilename("t1.png");
  source.setCopyMarker(true);
  source.setDetectedBackdrop(2);
  source.setDetectedKeyColor(1, 2, 3);

  ImageLayer loaded(kPlainImageLayer, QString(), QString());
  ASSERT_EQ(loadLayerInto(loaded, savedLayer(source)), 0);
  EXPECT_EQ(loaded.id(), source.id());
  EXPECT_EQ(loaded.type(), 0);
  EXPECT_EQ(loaded.name(), source.name());
  EXPECT_EQ(loaded.path(), "/img/beach.jpg");
  EXPECT_EQ(loaded.size(), QSize(4000, 3000));
  EXPECT_EQ(loaded.dpiX(), 300);
  EXPECT_EQ(loaded.dpiY(), 240);
  EXPECT_FALSE(loaded.isEnabled());
  EXPECT_TRUE(loaded.isBackgroundBatched());
  EXPECT_EQ(loaded.thumbnailFilename(), "t1.png");
  // Not part of the file.
  EXPECT_FALSE(loaded.hasCopyMarker());
  EXPECT_EQ(loaded.detectedBackdrop(), 1);
  EXPECT_EQ(loaded.detectedKeyColor().green, 255);
  // Saving the loaded layer again must give the same text, id included, so a loaded and resaved
  // project does not drift.
  EXPECT_EQ(savedLayer(loaded), savedLayer(source));
}

// Code 5 stands for an item that is missing or cannot be read as its kind, 14 for an id that is
// there but gives no usable, non-null id, and 15 for a type that is a number outside the accepted
// range. So "one" as type gives 5, but 4 gives 15. Only backgroundBatched may be missing or
// garbled without failing the load.
TEST(ImageLayerTest, LoadCodes) {
  struct Case {
    const char* name;
    std::map<QString, QString> changes;
    int code;
  };
  const Case cases[] = {
      {"valid", {}, 0},
      {"id without braces", {{"id", "<id>0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0</id>"}}, 0},
      {"id empty", {{"id", "<id></id>"}}, 14},
      {"id garbled", {{"id", "<id>{xyz}</id>"}}, 14},
      {"id null", {{"id", "<id>{00000000-0000-0000-0000-000000000000}</id>"}}, 14},
      {"id missing", {{"id", ""}}, 5},
      {"type 4", {{"type", "<type>4</type>"}}, 15},
      {"type -1", {{"type", "<type>-1</type>"}}, 15},
      {"type garbled", {{"type", "<type>one</type>"}}, 5},
      {"type missing", {{"type", ""}}, 5},
      {"name missing", {{"name", ""}}, 5},
      {"path missing", {{"path", ""}}, 5},
      {"width garbled", {{"width", "<width>4e3</width>"}}, 5},
      {"height missing", {{"height", ""}}, 5},
      {"dpiX missing", {{"dpiX", ""}}, 5},
      {"dpiY garbled", {{"dpiY", "<dpiY/>"}}, 5},
      {"enabled missing", {{"enabled", ""}}, 5},
      {"enabled garbled", {{"enabled", "enabled=\"true\""}}, 5},
      {"thumbnail missing", {{"thumbnailFilename", ""}}, 5},
      {"batched missing", {{"backgroundBatched", ""}}, 0},
      {"batched garbled", {{"backgroundBatched", "backgroundBatched=\"yes\""}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageLayer layer(kPlainImageLayer, QString(), QString());
    // Set beforehand so that a missing or garbled attribute has to turn it off; a load that merely
    // skipped the attribute would leave true and fail the check below.
    layer.setBackgroundBatched(true);
    EXPECT_EQ(loadLayerInto(layer, imageLayerXml(c.changes)), c.code);
    if (c.code == 0) {
      // The template says "1", so true is due unless the case changed this attribute: "batched
      // missing" has a count of 1 and expects false.
      EXPECT_EQ(layer.isBackgroundBatched(), c.changes.count("backgroundBatched") == 0);
      EXPECT_EQ(layer.id(), QUuid::fromString(QLatin1String(kLayerId)));
    }
  }
}

TEST(ImageLayerTest, WindowsPathsUseThisPlatformsSeparators) {
  ImageLayer layer(kPlainImageLayer, QString(), QString());
  ASSERT_EQ(loadLayerInto(layer, imageLayerXml({{"path", "<path><![CDATA[C:\\Photos\\a b\\x.jpg]]></path>"}})), 0);
  // toNativeSeparators changes slashes to backslashes on Windows and nothing elsewhere, so the
  // expected path is C:/Photos/a b/x.jpg on other platforms. The drive letter stays in both.
  EXPECT_EQ(layer.path(), QDir::toNativeSeparators("C:/Photos/a b/x.jpg"));
  EXPECT_EQ(nativePathFromFile("img\\b.jpg"), QDir::toNativeSeparators("img/b.jpg"));
  layer.setPath("/a/b.jpg");
  EXPECT_EQ(layer.path(), QDir::toNativeSeparators("/a/b.jpg"));
}

// Clearing resets what belongs to the picture: path, size, resolution, thumbnail and both
// switches, with enabled going back to true. Id, type, name, copy marker and the detected backdrop
// and colour stay.
TEST(ImageLayerTest, ClearImageKeepsIdentity) {
  ImageLayer layer(kOverlayLayer, "Frame", "/img/frame.png");
  const QUuid id = layer.id();
  layer.setSize(QSize(10, 20));
  layer.setDpiX(72);
  layer.setDpiY(72);
  layer.setEnabled(false);
  layer.setBackgroundBatched(true);
  layer.setThumbnailFilename("f.png");
  layer.setCopyMarker(true);
  layer.setDetectedBackdrop(2);
  layer.setDetectedKeyColor(0, 0, 255);
  layer.clearImage();
  EXPECT_EQ(layer.id(), id);
  EXPECT_EQ(layer.type(), kOverlayLayer);
  EXPECT_EQ(layer.name(), "Frame");
  EXPECT_TRUE(layer.path().isEmpty());
  EXPECT_EQ(layer.size(), QSize(0, 0));
  EXPECT_EQ(layer.dpiX(), 0);
  EXPECT_EQ(layer.dpiY(), 0);
  EXPECT_TRUE(layer.isEnabled());
  EXPECT_FALSE(layer.isBackgroundBatched());
  EXPECT_TRUE(layer.thumbnailFilename().isEmpty());
  EXPECT_TRUE(layer.hasCopyMarker());
  EXPECT_EQ(layer.detectedBackdrop(), 2);
  EXPECT_EQ(layer.detectedKeyColor().blue, 255);

  // A cleared layer must remain loadable: its empty path is still written as an element, and only
  // a missing one gives 5.
  ImageLayer reloaded(kPlainImageLayer, QString(), QString());
  EXPECT_EQ(loadLayerInto(reloaded, savedLayer(layer)), 0);
  EXPECT_EQ(reloaded.name(), "Frame");
}

TEST(ImageLayerTest, CopyTakesEveryFieldAndStaysIndependent) {
  CopyableLayer source(kBackgroundLayer, "Sky", "/img/sky.jpg");
  source.setCopyMarker(true);
  source.setDetectedBackdrop(2);
  source.setDetectedKeyColor(9, 8, 7);
  source.setSize(QSize(3, 4));
  CopyableLayer copy(source);
  EXPECT_EQ(copy.id(), source.id());
  EXPECT_TRUE(copy.hasCopyMarker());
  EXPECT_EQ(copy.detectedBackdrop(), 2);
  EXPECT_EQ(copy.detectedKeyColor().red, 9);
  EXPECT_EQ(copy.size(), QSize(3, 4));
  // This covers the saved fields only; the copy marker and the detected values are not in the XML
  // and so need their own checks above.
  EXPECT_EQ(savedLayer(copy), savedLayer(source));

  copy.setName("Other");
  copy.setId(QUuid::createUuid());
  EXPECT_EQ(source.name(), "Sky");
  EXPECT_NE(copy.id(), source.id());
}

// A portable bitmap that announces width x height: its header is all the
// check reads, so a few bytes stand for a photo of any size.
QString writeBitmapHeader(const QTemporaryDir& dir, const QString& name, int width, int height) {
  const QString path = dir.filePath(name);
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  // The 16 zero bytes are far less than the pixels announced: 8500 x 8500 at one bit each would
  // take 1063 bytes a row, about 9 MB. QFile closes when the function returns, so the file is
  // complete before a layer looks at it.
  file.write("P4\n" + QByteArray::number(width) + ' ' + QByteArray::number(height) + "\n" + QByteArray(16, '\0'));
  return path;
}

// Opening for writing empties a file that is already there, so the same name can be reused with
// new content. Under a .jpg name it shows that the suffix does not make a file an image.
QString writeText(const QTemporaryDir& dir, const QString& name) {
  const QString path = dir.filePath(name);
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("just some words\n");
  return path;
}

// Code 1 means no path, 2 nothing at that path, 3 something there that is not a readable image, a
// folder included, and 4 a picture too large. The limit itself passes: 8500 x 8500 gives 0, one
// column more gives 4.
TEST(ImageLayerTest, ValidateImageResults) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QDir(dir.path()).mkdir("folder.jpg"));
  const struct {
    QString path;
    int expected;
  } cases[] = {
      {QString(), 1},
      {dir.filePath("missing.jpg"), 2},
      {writeText(dir, "text.jpg"), 3},
      {dir.filePath("folder.jpg"), 3},
      {writeBitmapHeader(dir, "huge.pbm", 9000, 9000), 4},
      {writeBitmapHeader(dir, "wide.pbm", 8501, 8500), 4},
      {writeBitmapHeader(dir, "limit.pbm", 8500, 8500), 0},
      {writeBitmapHeader(dir, "small.pbm", 3, 2), 0},
  };
  for (const auto& c : cases) {
    ImageLayer layer(kBackgroundLayer, "bg", c.path);
    EXPECT_EQ(layer.validateImage(), c.expected) << c.path.toStdString();
    // Asking again gives the same answer: only a pass is remembered.
    EXPECT_EQ(layer.validateImage(), c.expected) << c.path.toStdString();
  }
}

TEST(ImageLayerTest, PassedCheckIsRememberedUntilCleared) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = writeBitmapHeader(dir, "photo.pbm", 8500, 8500);
  CopyableLayer layer(kForegroundLayer, "fg", path);
  ASSERT_EQ(layer.validateImage(), 0);
  // Copied after the pass, so that the copy starts with the check already remembered.
  const CopyableLayer copy(layer);

  ASSERT_TRUE(QFile::remove(path));
  // checkImage() answers from the remembered pass although the file is gone; validateImage() looks
  // for the file first and so gives 2.
  EXPECT_EQ(layer.checkImage(), 0);
  EXPECT_EQ(copy.checkImage(), 0);  // the unsaved flag travels with a copy
  EXPECT_EQ(layer.validateImage(), 2);  // the file's existence is asked every time

  // Whatever the file has become, the layer keeps its verdict until told.
  writeText(dir, "photo.pbm");
  EXPECT_EQ(layer.validateImage(), 0);
  layer.clearImageChecked();
  EXPECT_EQ(layer.validateImage(), 3);
  // The copy has a flag of its own, which clearing the original's leaves alone.
  EXPECT_EQ(copy.checkImage(), 0);

  // Emptying the layer forgets the check too.
  ImageLayer other(kBackgroundLayer, "bg", writeBitmapHeader(dir, "other.pbm", 4, 4));
  ASSERT_EQ(other.validateImage(), 0);
  other.clearImage();
  EXPECT_EQ(other.validateImage(), 1);
  // By now photo.pbm holds text, so the pass earned by other.pbm must not answer for it: 3 is due,
  // not 0.
  other.setPath(dir.filePath("photo.pbm"));
  EXPECT_EQ(other.validateImage(), 3);
}

}  // namespace
}  // namespace mtr::app
