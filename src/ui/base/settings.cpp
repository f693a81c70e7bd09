/*
 * Keeps the application's preferences in a per-user INI file and hands them out as typed values.
 * The named accessors end in the generic getters and setters, which open a fresh Store for each
 * access. Integer settings are described by constants holding default and range, checked on
 * reading and on writing, so the named accessors neither store nor return a number outside its
 * range. The generic calls make no such check. The e-mail password takes a path of its own: it is
 * sealed before it is stored and opened when it is read.
 */
#include "ui/base/settings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSettings>

#include <limits>
#include <string>

#include "ui/base/protect.h"
#include "ui/base/theme.h"

namespace mtr::ui::common {

namespace {

// Makes the upper test in accepts() hold for any int, so that only the minimum limits the value.
constexpr int kNoUpperBound = std::numeric_limits<int>::max();

// One handle per call: accessors run on worker threads too, and a handle of
// their own needs no lock. Names are folded to one case so that a group or
// key reads the same whatever case a caller spells it in.
class Store {
public:
  // The group stays open for the life of the handle, so the methods below pass bare keys. Group
  // "Email" with key "Port" ends up as email/port in the file. Reading and writing must fold
  // alike, or a stored value would not be found again.
  explicit Store(const QString& group)
      : m_settings(QSettings::IniFormat, QSettings::UserScope, organizationName(), settingsApplicationName()) {
    m_settings.beginGroup(group.toLower());
  }
  ~Store() { m_settings.endGroup(); }

  bool contains(const QString& key) const { return m_settings.contains(key.toLower()); }
  QVariant value(const QString& key) const { return m_settings.value(key.toLower()); }
  void write(const QString& key, const QVariant& value) {
    // sync() writes the change to the file before the call returns and takes in what other
    // processes have stored there, so a setter costs disk access.
    m_settings.setValue(key.toLower(), value);
    m_settings.sync();
  }

private:
  QSettings m_settings;
};

// Integers are read as decimal text; anything else is not a number.
int toInt(const QVariant& value, bool& ok) {
  ok = false;
  if (!value.isValid()) return 0;
  if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong ||
      value.typeId() == QMetaType::UInt) {
    return value.toInt(&ok);
  }
  return value.toString().trimmed().toInt(&ok);
}

// QVariant's own conversion calls any text but "false", "0" and "" true.
bool toBool(const QVariant& value, bool& ok) {
  ok = true;
  if (value.typeId() == QMetaType::Bool) return value.toBool();
  const QString text = value.toString().trimmed().toLower();
  if (text == QLatin1String("true") || text == QLatin1String("1")) return true;
  if (text == QLatin1String("false") || text == QLatin1String("0")) return false;
  ok = false;
  return false;
}

// Describes one integer setting: where it is stored, what it reads as when absent, and which
// values are allowed. Both bounds are inclusive.
struct IntKey {
  const char* group;
  const char* key;
  int defaultValue;
  int minimum;
  int maximum;
  // A value inside the range that is still refused (the downsample type
  // takes half, 1, and quarter, 3, but not 2).
  int excluded = std::numeric_limits<int>::min();

  bool accepts(int value) const { return value >= minimum && value <= maximum && value != excluded; }
};

// An absent key and a refused value both give the default. The key is looked up first because
// intValue() answers 0 for a missing one, and 0 is a valid setting for many keys. Text that is no
// number also arrives as 0 and then meets the range: "abc" for MaxImageSize gives 640, since 0 is
// below 320, while for DaysToKeepThumbnailCacheFiles it gives 0.
int readInt(const IntKey& k) {
  const QString group = QLatin1String(k.group);
  const QString key = QLatin1String(k.key);
  if (!Store(group).contains(key)) return k.defaultValue;
  const int value = Settings::intValue(group, key);
  return k.accepts(value) ? value : k.defaultValue;
}

// A refused value is dropped without a message and the stored one stays. Callers that need to know
// whether it was taken must read the setting back.
void writeInt(const IntKey& k, int value) {
  if (k.accepts(value)) Settings::setIntValue(QLatin1String(k.group), QLatin1String(k.key), value);
}

// The default stands in only for an absent key. A key that is there but holds neither true nor
// false reads as false, even where the default is true.
bool readBool(const char* group, const char* key, bool defaultValue) {
  if (!Store(QLatin1String(group)).contains(QLatin1String(key))) return defaultValue;
  return Settings::boolValue(QLatin1String(group), QLatin1String(key));
}

void writeBool(const char* group, const char* key, bool value) {
  Settings::setBoolValue(QLatin1String(group), QLatin1String(key), value);
}

// An absent key gives an empty string, so for text settings "never set" and "set to nothing" look
// the same.
QString readText(const char* group, const char* key) {
  return Settings::stringValue(QLatin1String(group), QLatin1String(key));
}

void writeText(const char* group, const char* key, const QString& value) {
  Settings::setStringValue(QLatin1String(group), QLatin1String(key), value);
}

// The numbers are default, minimum, maximum and, where given, the excluded value. readInt()
// returns the default unchecked, so it has to lie inside its own range. Renaming a group or key,
// other than in case, cuts the setting off from what users have already stored.
const IntKey kToolsetPosition{"MainWindow", "ToolsetPosition", 0, 0, 1};
const IntKey kViewerControlsPosition{"MainWindow", "ViewerControlsPosition", 1, 0, 2};
// Reads as 3 when absent. The range 1 to 3 without 2 leaves 1 and 3, so a stored 2 reads as 3 and
// a request to store 2 is ignored.
const IntKey kViewerDownsampleType{"MainWindow", "ViewerDownsampleType", 3, 1, 3, 2};
const IntKey kDaysToKeep{"Options", "DaysToKeepThumbnailCacheFiles", 30, 0, 365};
const IntKey kEmailPort{"Email", "Port", 25, 0, kNoUpperBound};
const IntKey kEmailMaxImageSize{"Email", "MaxImageSize", 640, 320, 1920};
const IntKey kExportFormat{"Export", "Format", 3, 2, 4};
const IntKey kExportQuality{"Export", "Quality", 100, 0, 100};
const IntKey kExportPngCompression{"Export", "PngCompression", 0, 0, 9};
const IntKey kExportTiffCompressionType{"Export", "TiffCompressionType", 0, 0, 1};
const IntKey kCanvasDimensionType{"Canvas", "DimensionType", 2, 0, 3};
const IntKey kCanvasPresetType{"Canvas", "PresetType", 0, 0, 13};
const IntKey kCanvasActualWidth{"Canvas", "ActualWidth", 1200, 16, 8500};
const IntKey kCanvasActualHeight{"Canvas", "ActualHeight", 1800, 16, 8500};
const IntKey kCanvasWidth{"Canvas", "Width", 1200, 16, 8500};
const IntKey kCanvasHeight{"Canvas", "Height", 1800, 16, 8500};
const IntKey kCanvasOrientation{"Canvas", "Orientation", 1, 0, 1};
const IntKey kCanvasDpi{"Canvas", "Dpi", 300, 0, kNoUpperBound};
const IntKey kColorProfileType{"Color", "ColorProfileType", 0, 0, 2};
const IntKey kColorRenderIntent{"Color", "ColorRenderIntent", 0, 0, 3};

const QString kRecentFolders = QStringLiteral("RecentFolders");

// Made before main, when no translator can be installed yet: the name of a
// file the recipient sees stays the same whatever language the interface
// speaks later. Through translate() all the same, so that it is listed with
// the other texts.
const QString kDefaultAttachmentName = QCoreApplication::translate("mtr::ui::common::Settings", "mattoraImage");

}  // namespace

// Returns a reference to a string that lives as long as the program, so callers may keep the
// reference. As a local static it is made on first call and is thus ready even during static
// initialisation.
const QString& emptyDefaultText() {
  static const QString text;
  return text;
}

const QString& defaultAttachmentName() { return kDefaultAttachmentName; }

bool Settings::contains(const QString& group, const QString& key) { return Store(group).contains(key); }

QString Settings::stringValue(const QString& group, const QString& key) {
  return Store(group).value(key).toString();
}

void Settings::setStringValue(const QString& group, const QString& key, const QString& text) {
  Store(group).write(key, text);
}

// An INI file does not tell a list of one from plain text, so such a list can come back as a
// string; toStringList() turns that into a list of one again.
QStringList Settings::stringListValue(const QString& group, const QString& key) {
  return Store(group).value(key).toStringList();
}

void Settings::setStringListValue(const QString& group, const QString& key, const QStringList& list) {
  Store(group).write(key, list);
}

QByteArray Settings::byteArrayValue(const QString& group, const QString& key) {
  return Store(group).value(key).toByteArray();
}

void Settings::setByteArrayValue(const QString& group, const QString& key, const QByteArray& bytes) {
  Store(group).write(key, bytes);
}

// Missing and unreadable values both give 0. Where that must be told apart from a stored 0, ask
// contains() first, as readInt() does.
int Settings::intValue(const QString& group, const QString& key) {
  bool ok = false;
  const int value = toInt(Store(group).value(key), ok);
  return ok ? value : 0;
}

// Stores the number as given; the ranges apply only in writeInt().
void Settings::setIntValue(const QString& group, const QString& key, int value) { Store(group).write(key, value); }

// True only for a value that was understood and is true; missing or unreadable gives false.
bool Settings::boolValue(const QString& group, const QString& key) {
  bool ok = false;
  const bool value = toBool(Store(group).value(key), ok);
  return ok && value;
}

void Settings::setBoolValue(const QString& group, const QString& key, bool value) { Store(group).write(key, value); }

// The type may differ from the one written: a number stored as int can return as text once it has
// been read from the file. The typed getters above convert it.
QVariant Settings::variantValue(const QString& group, const QString& key) { return Store(group).value(key); }

void Settings::setVariantValue(const QString& group, const QString& key, const QVariant& value) {
  Store(group).write(key, value);
}

// Puts the entry at the front and cuts the list at the old end. With a, b, c stored and a limit of
// 3, adding b gives b, a, c, and adding d to the original list gives d, a, b.
void Settings::addToRecentList(const QString& group, const QString& key, const QString& entry, int limit) {
  QStringList list = stringListValue(group, key);
  // Removing comes before prepending, or the new entry would go as well. The comparison is exact:
  // two spellings of one path, differing in case for instance, count as two entries.
  list.removeAll(entry);
  list.prepend(entry);
  while (list.size() > limit) list.removeLast();
  setStringListValue(group, key, list);
}

// Geometry and state are opaque bytes here, stored and returned unchanged; before the first save
// they are empty.
QByteArray Settings::mainWindowGeometry() { return byteArrayValue(QStringLiteral("MainWindow"), QStringLiteral("Geometry")); }
void Settings::setMainWindowGeometry(const QByteArray& value) {
  setByteArrayValue(QStringLiteral("MainWindow"), QStringLiteral("Geometry"), value);
}
QByteArray Settings::mainWindowState() { return byteArrayValue(QStringLiteral("MainWindow"), QStringLiteral("State")); }
void Settings::setMainWindowState(const QByteArray& value) {
  setByteArrayValue(QStringLiteral("MainWindow"), QStringLiteral("State"), value);
}
int Settings::toolsetPosition() { return readInt(kToolsetPosition); }
// As with the other integer setters, a value outside the range leaves the setting untouched: here
// only 0 and 1 are taken.
void Settings::setToolsetPosition(int value) { writeInt(kToolsetPosition, value); }
int Settings::viewerControlsPosition() { return readInt(kViewerControlsPosition); }
void Settings::setViewerControlsPosition(int value) { writeInt(kViewerControlsPosition, value); }
int Settings::viewerDownsampleType() { return readInt(kViewerDownsampleType); }
void Settings::setViewerDownsampleType(int value) { writeInt(kViewerDownsampleType, value); }

QString Settings::openInEditorPath() { return readText("Options", "OpenInEditorPath"); }
void Settings::setOpenInEditorPath(const QString& value) { writeText("Options", "OpenInEditorPath", value); }
bool Settings::saveWithRelativePaths() { return readBool("Options", "SaveWithRelativePaths", false); }
void Settings::setSaveWithRelativePaths(bool value) { writeBool("Options", "SaveWithRelativePaths", value); }
int Settings::daysToKeepThumbnailCacheFiles() { return readInt(kDaysToKeep); }
void Settings::setDaysToKeepThumbnailCacheFiles(int value) { writeInt(kDaysToKeep, value); }

QString Settings::emailUsername() { return readText("Email", "Username"); }
void Settings::setEmailUsername(const QString& value) { writeText("Email", "Username", value); }

// Undoes setEmailPassword() in reverse order: Base64 first, then the seal, then UTF-8. A value
// that does not open gives an empty string, so the caller cannot tell it from a password that was
// never set.
QString Settings::emailPassword() {
  const QString group = QStringLiteral("Email");
  const QString key = QStringLiteral("Password");
  if (!contains(group, key)) return {};
  const QByteArray sealed = QByteArray::fromBase64(byteArrayValue(group, key));
  const std::string plain = unprotectString(sealed.toStdString());
  // A NUL ends the text, as it did for every value stored so far.
  return QString::fromUtf8(plain.c_str());
}

// Seals the password, then stores it. Returns false with the old password still in place when
// sealing fails. An empty password is no failure: it passes through unsealed, replaces the stored
// one and returns true.
bool Settings::setEmailPassword(const QString& value, ProtectFailure* failure) {
  // UTF-8, so that a password outside Latin-1 ("é€") survives whole.
  const QByteArray plain = value.toUtf8();
  ProtectFailure why = ProtectFailure::None;
  // The size is passed explicitly so that the whole text is sealed, even with a NUL inside; the
  // cut at a NUL happens only on reading.
  const std::string sealed = protectString(std::string(plain.constData(), std::size_t(plain.size())), &why);
  // Written on success too, as None, so the caller need not set it beforehand.
  if (failure) *failure = why;
  // An empty seal of a real password would read back as no password: the
  // next send would fail to log in, far from the cause.
  if (sealed.empty() && !plain.isEmpty()) {
    // Logs the reason as its number in ProtectFailure, never the password.
    qDebug("Settings: the e-mail password could not be protected (%d); the stored one stays", int(why));
    return false;
  }
  // Sealed bytes can take any value, so they go into the text file as Base64. A password of 8
  // ASCII characters becomes 37 sealed bytes and 52 characters in the file. emailPassword() must
  // use the same group, key and encoding.
  setByteArrayValue(QStringLiteral("Email"), QStringLiteral("Password"),
                    QByteArray(sealed.data(), qsizetype(sealed.size())).toBase64());
  return true;
}

QString Settings::emailHost() { return readText("Email", "Host"); }
void Settings::setEmailHost(const QString& value) { writeText("Email", "Host", value); }
// Reads as 25 when absent or negative.
int Settings::emailPort() { return readInt(kEmailPort); }
void Settings::setEmailPort(int value) { writeInt(kEmailPort, value); }
bool Settings::emailUsingSsl() { return readBool("Email", "UsingSSL", false); }
void Settings::setEmailUsingSsl(bool value) { writeBool("Email", "UsingSSL", value); }
QString Settings::emailSendersEmail() { return readText("Email", "SendersEmail"); }
void Settings::setEmailSendersEmail(const QString& value) { writeText("Email", "SendersEmail", value); }
QString Settings::emailSendersName() { return readText("Email", "SendersName"); }
void Settings::setEmailSendersName(const QString& value) { writeText("Email", "SendersName", value); }
QString Settings::emailBccAddress() { return readText("Email", "BccAddress"); }
void Settings::setEmailBccAddress(const QString& value) { writeText("Email", "BccAddress", value); }
QString Settings::emailDefaultSubject() { return readText("Email", "DefaultSubject"); }
void Settings::setEmailDefaultSubject(const QString& value) { writeText("Email", "DefaultSubject", value); }
QString Settings::emailPlainTextPath() { return readText("Email", "PlainTextPath"); }
void Settings::setEmailPlainTextPath(const QString& value) { writeText("Email", "PlainTextPath", value); }
QString Settings::emailHtmlTextPath() { return readText("Email", "HtmlTextPath"); }
void Settings::setEmailHtmlTextPath(const QString& value) { writeText("Email", "HtmlTextPath", value); }
int Settings::emailMaxImageSize() { return readInt(kEmailMaxImageSize); }
// Takes 320 to 1920; a request for 200 is ignored, not raised to 320.
void Settings::setEmailMaxImageSize(int value) { writeInt(kEmailMaxImageSize, value); }
bool Settings::emailAutoGenerateFilename() { return readBool("Email", "AutoGenerateFilename", true); }
void Settings::setEmailAutoGenerateFilename(bool value) { writeBool("Email", "AutoGenerateFilename", value); }
// An empty name counts as none, so storing an empty text brings the default name back. The getter
// therefore never returns an empty name as long as the default has text.
QString Settings::emailCustomFilename() {
  const QString name = readText("Email", "CustomFilename");
  return name.isEmpty() ? defaultAttachmentName() : name;
}
void Settings::setEmailCustomFilename(const QString& value) { writeText("Email", "CustomFilename", value); }

// Takes 2 to 4 and reads as 3 otherwise, so a caller passing 0 or 1 changes nothing.
int Settings::exportFormat() { return readInt(kExportFormat); }
void Settings::setExportFormat(int value) { writeInt(kExportFormat, value); }
int Settings::exportQuality() { return readInt(kExportQuality); }
void Settings::setExportQuality(int value) { writeInt(kExportQuality, value); }
int Settings::exportPngCompression() { return readInt(kExportPngCompression); }
void Settings::setExportPngCompression(int value) { writeInt(kExportPngCompression, value); }
int Settings::exportTiffCompressionType() { return readInt(kExportTiffCompressionType); }
void Settings::setExportTiffCompressionType(int value) { writeInt(kExportTiffCompressionType, value); }
// On until switched off, as is the Exif setting below: the default applies only while the key is
// absent.
bool Settings::exportEmbedColorProfile() { return readBool("Export", "EmbedColorProfile", true); }
void Settings::setExportEmbedColorProfile(bool value) { writeBool("Export", "EmbedColorProfile", value); }
bool Settings::exportPreserveExifData() { return readBool("Export", "PreserveExifData", true); }
void Settings::setExportPreserveExifData(bool value) { writeBool("Export", "PreserveExifData", value); }

int Settings::canvasDimensionType() { return readInt(kCanvasDimensionType); }
void Settings::setCanvasDimensionType(int value) { writeInt(kCanvasDimensionType, value); }
int Settings::canvasPresetType() { return readInt(kCanvasPresetType); }
void Settings::setCanvasPresetType(int value) { writeInt(kCanvasPresetType, value); }
// The actual size and the plain size below are separate keys with equal defaults and limits.
// Setting one does not touch the other, so a caller that wants them in step must write both.
int Settings::canvasActualWidth() { return readInt(kCanvasActualWidth); }
void Settings::setCanvasActualWidth(int value) { writeInt(kCanvasActualWidth, value); }
int Settings::canvasActualHeight() { return readInt(kCanvasActualHeight); }
void Settings::setCanvasActualHeight(int value) { writeInt(kCanvasActualHeight, value); }
int Settings::canvasWidth() { return readInt(kCanvasWidth); }
void Settings::setCanvasWidth(int value) { writeInt(kCanvasWidth, value); }
int Settings::canvasHeight() { return readInt(kCanvasHeight); }
void Settings::setCanvasHeight(int value) { writeInt(kCanvasHeight, value); }
int Settings::canvasOrientation() { return readInt(kCanvasOrientation); }
void Settings::setCanvasOrientation(int value) { writeInt(kCanvasOrientation, value); }
int Settings::canvasDpi() { return readInt(kCanvasDpi); }
void Settings::setCanvasDpi(int value) { writeInt(kCanvasDpi, value); }
bool Settings::canvasPrintAsCard() { return readBool("Canvas", "PrintAsCard", false); }
void Settings::setCanvasPrintAsCard(bool value) { writeBool("Canvas", "PrintAsCard", value); }

// Unlike the embedded-profile switch further down, this one is on when absent.
bool Settings::colorEnableManagement() { return readBool("Color", "ColorEnableManagement", true); }
void Settings::setColorEnableManagement(bool value) { writeBool("Color", "ColorEnableManagement", value); }
int Settings::colorProfileType() { return readInt(kColorProfileType); }
void Settings::setColorProfileType(int value) { writeInt(kColorProfileType, value); }
QString Settings::colorSystemProfilePath() { return readText("Color", "ColorSystemProfilePath"); }
void Settings::setColorSystemProfilePath(const QString& value) { writeText("Color", "ColorSystemProfilePath", value); }
QString Settings::colorCustomProfilePath() { return readText("Color", "ColorCustomProfilePath"); }
void Settings::setColorCustomProfilePath(const QString& value) { writeText("Color", "ColorCustomProfilePath", value); }
int Settings::colorRenderIntent() { return readInt(kColorRenderIntent); }
void Settings::setColorRenderIntent(int value) { writeInt(kColorRenderIntent, value); }
bool Settings::colorAlwaysUseEmbedded() { return readBool("Color", "ColorAlwaysUseEmbedded", false); }
void Settings::setColorAlwaysUseEmbedded(bool value) { writeBool("Color", "ColorAlwaysUseEmbedded", value); }

QStringList Settings::recentProjects() { return stringListValue(QStringLiteral("MRU"), QStringLiteral("Project")); }
// Replaces the whole list as given, without removing duplicates or applying the limit;
// addRecentProject() does both.
void Settings::setRecentProjects(const QStringList& paths) {
  setStringListValue(QStringLiteral("MRU"), QStringLiteral("Project"), paths);
}
void Settings::addRecentProject(const QString& path) {
  addToRecentList(QStringLiteral("MRU"), QStringLiteral("Project"), path, maxRecentProjects());
}

// Single folders and the folder lists below share one group. A name used for both would make one
// overwrite the other, and names differing only in case are the same key.
QString Settings::recentFolder(const QString& key) { return stringValue(kRecentFolders, key); }
void Settings::setRecentFolder(const QString& key, const QString& location) {
  setStringValue(kRecentFolders, key, location);
}
QStringList Settings::recentFolderList(const QString& kind) { return stringListValue(kRecentFolders, kind); }
void Settings::setRecentFolderList(const QString& kind, const QStringList& paths) {
  setStringListValue(kRecentFolders, kind, paths);
}
// Each kind has a list of its own, so the limit applies per kind and not to all folders together.
void Settings::addRecentFolder(const QString& kind, const QString& path) {
  addToRecentList(kRecentFolders, kind, path, maxRecentFolders());
}

}  // namespace mtr::ui::common
