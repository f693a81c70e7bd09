#pragma once

// The user's preferences: static accessors over the settings store (an INI
// file in the XDG configuration folder, organisation "Orvent", application
// "Mattora6Pro"). Every call opens its own handle, so the accessors may run
// on any thread; every write is flushed at once, so the next read anywhere
// sees it. Group and key names are folded to lower case: "Foreground" and
// "foreground" name one value. A getter returns its key's default when the
// key is missing, unconvertible or out of range; a setter drops a value out
// of range without a word and the stored one stays.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace mtr::ui::common {

enum class ProtectFailure;  // protect.h

// Length of each recent-places list ("RecentFolders"); the recent-projects
// list takes maxRecentProjects (theme.h).
constexpr int maxRecentFolders() { return 5; }

// The empty default text of the text settings and option fields.
const QString& emptyDefaultText();
// The default attachment name "mattoraImage", made before main and so never
// translated.
const QString& defaultAttachmentName();

class Settings {
public:
  // Raw accessors for keys without their own.
  static bool contains(const QString& group, const QString& key);
  static QString stringValue(const QString& group, const QString& key);
  static void setStringValue(const QString& group, const QString& key, const QString& text);
  static QStringList stringListValue(const QString& group, const QString& key);
  static void setStringListValue(const QString& group, const QString& key, const QStringList& list);
  static QByteArray byteArrayValue(const QString& group, const QString& key);
  static void setByteArrayValue(const QString& group, const QString& key, const QByteArray& bytes);
  // 0 when absent or not a decimal integer.
  static int intValue(const QString& group, const QString& key);
  static void setIntValue(const QString& group, const QString& key, int value);
  // false when absent or not "true"/"false"/"1"/"0" (case ignored).
  static bool boolValue(const QString& group, const QString& key);
  static void setBoolValue(const QString& group, const QString& key, bool value);
  // Any value (reals and colours of the last text style); invalid when absent.
  static QVariant variantValue(const QString& group, const QString& key);
  static void setVariantValue(const QString& group, const QString& key, const QVariant& value);

  // Puts `entry` at the front of a recent list, drops its other copies and
  // cuts the list to `limit`; writes and flushes.
  static void addToRecentList(const QString& group, const QString& key, const QString& entry, int limit);

  // "MainWindow"
  static QByteArray mainWindowGeometry();
  static void setMainWindowGeometry(const QByteArray& value);
  static QByteArray mainWindowState();
  static void setMainWindowState(const QByteArray& value);
  static int toolsetPosition();  // 0 left, 1 right
  static void setToolsetPosition(int value);
  static int viewerControlsPosition();  // 0 left, 1 right, 2 centred
  static void setViewerControlsPosition(int value);
  static int viewerDownsampleType();  // 1 half, 3 quarter
  static void setViewerDownsampleType(int value);

  // "Options"
  static QString openInEditorPath();
  static void setOpenInEditorPath(const QString& value);
  static bool saveWithRelativePaths();
  static void setSaveWithRelativePaths(bool value);
  static int daysToKeepThumbnailCacheFiles();  // 0 to 365
  static void setDaysToKeepThumbnailCacheFiles(int value);

  // "Email"
  static QString emailUsername();
  static void setEmailUsername(const QString& value);
  // The plain password; only its protected form is stored, as Base64 text.
  // A password that cannot be protected is not stored: the stored one stays,
  // the result is false and `failure`, when given, says why.
  static QString emailPassword();
  static bool setEmailPassword(const QString& value, ProtectFailure* failure = nullptr);
  static QString emailHost();
  static void setEmailHost(const QString& value);
  static int emailPort();  // 0 and above
  static void setEmailPort(int value);
  static bool emailUsingSsl();
  static void setEmailUsingSsl(bool value);
  static QString emailSendersEmail();
  static void setEmailSendersEmail(const QString& value);
  static QString emailSendersName();
  static void setEmailSendersName(const QString& value);
  static QString emailBccAddress();
  static void setEmailBccAddress(const QString& value);
  static QString emailDefaultSubject();
  static void setEmailDefaultSubject(const QString& value);
  static QString emailPlainTextPath();
  static void setEmailPlainTextPath(const QString& value);
  static QString emailHtmlTextPath();
  static void setEmailHtmlTextPath(const QString& value);
  static int emailMaxImageSize();  // 320 to 1920
  static void setEmailMaxImageSize(int value);
  static bool emailAutoGenerateFilename();
  static void setEmailAutoGenerateFilename(bool value);
  // An empty stored name also reads as the default name.
  static QString emailCustomFilename();
  static void setEmailCustomFilename(const QString& value);

  // "Export"
  static int exportFormat();  // 2 TIFF, 3 PNG, 4 JPEG
  static void setExportFormat(int value);
  static int exportQuality();  // 0 to 100
  static void setExportQuality(int value);
  static int exportPngCompression();  // 0 to 9
  static void setExportPngCompression(int value);
  static int exportTiffCompressionType();  // 0, 1
  static void setExportTiffCompressionType(int value);
  static bool exportEmbedColorProfile();
  static void setExportEmbedColorProfile(bool value);
  static bool exportPreserveExifData();
  static void setExportPreserveExifData(bool value);

  // "Canvas"
  static int canvasDimensionType();  // 0 to 3
  static void setCanvasDimensionType(int value);
  static int canvasPresetType();  // 0 to 13
  static void setCanvasPresetType(int value);
  static int canvasActualWidth();  // 16 to 8500, as the three below
  static void setCanvasActualWidth(int value);
  static int canvasActualHeight();
  static void setCanvasActualHeight(int value);
  static int canvasWidth();
  static void setCanvasWidth(int value);
  static int canvasHeight();
  static void setCanvasHeight(int value);
  static int canvasOrientation();  // 0, 1
  static void setCanvasOrientation(int value);
  static int canvasDpi();  // 0 and above
  static void setCanvasDpi(int value);
  static bool canvasPrintAsCard();
  static void setCanvasPrintAsCard(bool value);

  // "Color"
  static bool colorEnableManagement();
  static void setColorEnableManagement(bool value);
  static int colorProfileType();  // 0 sRGB, 1 custom path, 2 system path
  static void setColorProfileType(int value);
  static QString colorSystemProfilePath();
  static void setColorSystemProfilePath(const QString& value);
  static QString colorCustomProfilePath();
  static void setColorCustomProfilePath(const QString& value);
  static int colorRenderIntent();  // 0 to 3
  static void setColorRenderIntent(int value);
  static bool colorAlwaysUseEmbedded();
  static void setColorAlwaysUseEmbedded(bool value);

  // "MRU"/"Project": most recent first, at most maxRecentProjects.
  static QStringList recentProjects();
  static void setRecentProjects(const QStringList& paths);
  static void addRecentProject(const QString& path);

  // "RecentFolders": one start location per file dialog (key "project",
  // "export", ...), and the recent-places lists "foreground", "background",
  // "overlay" and "layer" (at most maxRecentFolders).
  static QString recentFolder(const QString& key);
  static void setRecentFolder(const QString& key, const QString& location);
  static QStringList recentFolderList(const QString& kind);
  static void setRecentFolderList(const QString& kind, const QStringList& paths);
  static void addRecentFolder(const QString& kind, const QString& path);
};

}  // namespace mtr::ui::common
