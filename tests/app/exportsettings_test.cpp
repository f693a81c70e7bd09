/*
 * Checks how ExportSettings starts out, writes itself as an "exportSettings" element and reads one
 * back, judged by the codes load and save return and by the fields afterwards. Load cases take
 * their text from projectWithExport, which builds a whole project with single elements swapped or
 * dropped, and pass it through loadSettingsInto. The save test sends its own output through that
 * same reader, so writing and reading are held to one text. The last tests cover a project without
 * the element and a text that XML cannot hold.
 */
#include "app/project/exportsettings.h"

#include <QDomDocument>

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "xmltestsupport.h"

namespace mtr::app {
namespace {

using test::parseRoot;
using test::writtenBy;

// A complete "exportSettings" element inside "project"; `changes` replaces an
// element's whole markup (an empty string removes it).
QString projectWithExport(const std::map<QString, QString>& changes = {}) {
  // The two flags embedColorProfile and preserveExifData are stored as 0 although the constructor
  // sets them true. A case that ends with both true therefore shows a reset by load, not the
  // stored value.
  const std::pair<const char*, const char*> items[] = {
      {"format", "<format>4</format>"},
      {"quality", "<quality>85</quality>"},
      {"pngCompressionLevel", "<pngCompressionLevel>6</pngCompressionLevel>"},
      {"tiffCompressionType", "<tiffCompressionType>1</tiffCompressionType>"},
      {"path", "<path><![CDATA[/out]]></path>"},
      {"prefix", "<prefix><![CDATA[pre_]]></prefix>"},
      {"suffix", "<suffix><![CDATA[_post]]></suffix>"},
      {"embedColorProfile", "<embedColorProfile>0</embedColorProfile>"},
      {"preserveExifData", "<preserveExifData>0</preserveExifData>"},
      {"useBatchedBackgrounds", "<useBatchedBackgrounds>1</useBatchedBackgrounds>"},
      {"codecCollapsed", "<codecCollapsed>1</codecCollapsed>"},
      {"selectionCollapsed", "<selectionCollapsed>0</selectionCollapsed>"},
  };
  QString body;
  for (const auto& [name, markup] : items) {
    const auto change = changes.find(QString::fromLatin1(name));
    // A key that matches no name in the table changes nothing and raises no error: a misspelled
    // one would quietly test the valid text.
    body += change == changes.end() ? QString::fromLatin1(markup) : change->second;
  }
  return QStringLiteral("<project><exportSettings>%1</exportSettings></project>").arg(body);
}

// Returns load's code and leaves what was read in `settings`. Text that does not parse is reported
// as a failure, but load still runs, on a null element.
int loadSettingsInto(ExportSettings& settings, const QString& xml) {
  QDomDocument document;
  const QDomElement root = parseRoot(xml, document);
  EXPECT_FALSE(root.isNull()) << xml.toStdString();
  return settings.load(root);
}

// The optional fields fall back to these same values when load cannot use what is stored: 0 for
// both compression fields, true for the profile and EXIF pair, false for batched backgrounds.
TEST(ExportSettingsTest, ConstructorDefaults) {
  const ExportSettings settings;
  EXPECT_EQ(settings.format(), 3);
  EXPECT_EQ(settings.quality(), 100);
  EXPECT_EQ(settings.pngCompressionLevel(), 0);
  EXPECT_EQ(settings.tiffCompressionType(), 0);
  EXPECT_TRUE(settings.path().empty());
  EXPECT_TRUE(settings.embedColorProfile());
  EXPECT_TRUE(settings.preserveExifData());
  EXPECT_FALSE(settings.useBatchedBackgrounds());
  EXPECT_FALSE(settings.codecCollapsed());
  EXPECT_FALSE(settings.selectionCollapsed());
}

// The format number is the index: 0 gives "tga", the default 3 gives "png", and 5, the first
// number past the end, gives an empty string. Load refuses that same 5.
TEST(ExportSettingsTest, FileSuffixes) {
  const char* const expected[] = {"tga", "bmp", "tiff", "png", "jpg"};
  for (int format = 0; format < 5; ++format) EXPECT_EQ(ExportSettings::fileSuffix(format), expected[format]);
  EXPECT_TRUE(ExportSettings::fileSuffix(5).isEmpty());
}

TEST(ExportSettingsTest, SavesEveryFieldInOrderAndReadsBack) {
  ExportSettings source;
  source.setFormat(2);
  source.setQuality(-4);  // no setter checks
  source.setPngCompressionLevel(9);
  source.setTiffCompressionType(1);
  // Backslash, ampersand and angle brackets must reach the file unescaped, because the path is
  // written as CDATA.
  source.setPath(L"C:\\out & <more>");
  source.setPrefix(L"\u00e9t\u00e9_");
  // "]]>" is the end mark of a CDATA section, so written as it stands it would cut the suffix
  // short. Only reading it back shows that it survives.
  source.setSuffix(L"]]>x");
  source.setEmbedColorProfile(false);
  source.setPreserveExifData(true);
  source.setUseBatchedBackgrounds(true);
  source.setCodecCollapsed(true);
  source.setSelectionCollapsed(true);
  // Starts at a code other than success, so that a save that was not run cannot pass for one that
  // returned 0.
  int result = -1;
  const QString xml = writtenBy([&](QXmlStreamWriter& w) {
    w.writeStartElement(QStringLiteral("project"));
    result = source.save(w);
    w.writeEndElement();
  });
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(xml.startsWith(
      "<project><exportSettings><format>2</format><quality>-4</quality><pngCompressionLevel>9</pngCompressionLevel>"
      "<tiffCompressionType>1</tiffCompressionType><path><![CDATA[C:\\out & <more>]]></path>"))
      << xml.toStdString();
  // Prefix and suffix lie between the two compared stretches of text; they are checked through the
  // loaded copy instead.
  EXPECT_TRUE(xml.endsWith(
      "<embedColorProfile>0</embedColorProfile><preserveExifData>1</preserveExifData>"
      "<useBatchedBackgrounds>1</useBatchedBackgrounds><codecCollapsed>1</codecCollapsed>"
      "<selectionCollapsed>1</selectionCollapsed></exportSettings></project>"))
      << xml.toStdString();

  ExportSettings loaded;
  ASSERT_EQ(loadSettingsInto(loaded, xml), 0);
  EXPECT_EQ(loaded.format(), 2);
  EXPECT_EQ(loaded.quality(), -4);
  EXPECT_EQ(loaded.pngCompressionLevel(), 9);
  EXPECT_EQ(loaded.tiffCompressionType(), 1);
  EXPECT_EQ(loaded.path(), source.path());
  EXPECT_EQ(loaded.prefix(), source.prefix());
  EXPECT_EQ(loaded.suffix(), source.suffix());
  EXPECT_FALSE(loaded.embedColorProfile());
  EXPECT_TRUE(loaded.preserveExifData());
  EXPECT_TRUE(loaded.useBatchedBackgrounds());
  EXPECT_TRUE(loaded.codecCollapsed());
  EXPECT_TRUE(loaded.selectionCollapsed());
}

// Load treats its fields in two ways. Format, quality, path, suffix and the two collapsed flags
// are required, and a bad one gives 5; the compression fields, the profile and EXIF pair and the
// batched flag fall back and still give 0. A readable number is not always range-checked: quality
// 500 and PNG level 42 are kept, while format 5 fails and TIFF type 2 becomes 0.
TEST(ExportSettingsTest, LoadChecksAndFallbacks) {
  struct Case {
    const char* name;
    std::map<QString, QString> changes;
    int code;
    // An empty optional means the field is not compared in that case, not that it should be unset.
    std::optional<int> png;
    std::optional<int> tiff;
    std::optional<bool> embed;
    std::optional<bool> exif;
    std::optional<bool> batched;
  };
  const Case cases[] = {
      {"valid", {}, 0, 6, 1, false, false, true},
      {"format 5", {{"format", "<format>5</format>"}}, 5, {}, {}, {}, {}, {}},
      {"format -1", {{"format", "<format>-1</format>"}}, 5, {}, {}, {}, {}, {}},
      {"format missing", {{"format", ""}}, 5, {}, {}, {}, {}, {}},
      {"quality garbled", {{"quality", "<quality>high</quality>"}}, 5, {}, {}, {}, {}, {}},
      {"quality 500 kept", {{"quality", "<quality>500</quality>"}}, 0, {}, {}, {}, {}, {}},
      {"png missing", {{"pngCompressionLevel", ""}}, 0, 0, {}, {}, {}, {}},
      {"png 42 kept", {{"pngCompressionLevel", "<pngCompressionLevel>42</pngCompressionLevel>"}}, 0, 42, {}, {}, {}, {}},
      {"tiff 2", {{"tiffCompressionType", "<tiffCompressionType>2</tiffCompressionType>"}}, 0, {}, 0, {}, {}, {}},
      {"tiff garbled", {{"tiffCompressionType", "<tiffCompressionType>z</tiffCompressionType>"}}, 0, {}, 0, {}, {}, {}},
      {"path missing", {{"path", ""}}, 5, {}, {}, {}, {}, {}},
      {"suffix missing", {{"suffix", ""}}, 5, {}, {}, {}, {}, {}},
      // The pair resets together: a stored 0 does not survive its partner's absence.
      {"exif missing", {{"preserveExifData", ""}}, 0, {}, {}, true, true, {}},
      {"embed garbled", {{"embedColorProfile", "<embedColorProfile>no</embedColorProfile>"}}, 0, {}, {}, true, true, {}},
      {"batched missing", {{"useBatchedBackgrounds", ""}}, 0, {}, {}, {}, {}, false},
      {"codecCollapsed missing", {{"codecCollapsed", ""}}, 5, {}, {}, {}, {}, {}},
      {"selectionCollapsed garbled", {{"selectionCollapsed", "<selectionCollapsed>2</selectionCollapsed>"}}, 5, {}, {}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExportSettings settings;
    // Start from values the file must overwrite or reset.
    settings.setPngCompressionLevel(3);
    // With 1 already set, the "tiff 2" case reaches 0 only if load writes the fallback itself;
    // merely skipping the bad element would leave 1. The PNG level 3 and the batched flag work the
    // same way.
    settings.setTiffCompressionType(1);
    settings.setUseBatchedBackgrounds(true);
    EXPECT_EQ(loadSettingsInto(settings, projectWithExport(c.changes)), c.code);
    if (c.png) { EXPECT_EQ(settings.pngCompressionLevel(), *c.png); }
    if (c.tiff) { EXPECT_EQ(settings.tiffCompressionType(), *c.tiff); }
    if (c.embed) { EXPECT_EQ(settings.embedColorProfile(), *c.embed); }
    if (c.exif) { EXPECT_EQ(settings.preserveExifData(), *c.exif); }
    if (c.batched) { EXPECT_EQ(settings.useBatchedBackgrounds(), *c.batched); }
  }
}

// A missing element gives the same 5 as a bad required field inside it, so the code alone does not
// tell the two apart.
TEST(ExportSettingsTest, MissingElementFails) {
  ExportSettings settings;
  EXPECT_EQ(loadSettingsInto(settings, QStringLiteral("<project><canvas/></project>")), 5);
}

TEST(ExportSettingsTest, UnwritableTextFailsTheSave) {
  ExportSettings settings;
  settings.setPrefix(std::wstring(1, L'\x01'));  // XML cannot carry it
  // Save gives up with 18 before closing its element, so the text written so far is not a complete
  // document and must not be kept as one.
  const QString xml = writtenBy([&](QXmlStreamWriter& w) { EXPECT_EQ(settings.save(w), 18); });
  EXPECT_FALSE(xml.contains("</exportSettings>"));
}

}  // namespace
}  // namespace mtr::app
