#pragma once

// The constants every part of the interface shares: the application's names
// and version, the file types it recognises, sizes and limits used by
// several modules, the zoom steps, the theme's fonts and colours, the text
// label and the small loaders and cursor helpers of every widget.

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QRect>
#include <QRegularExpression>
#include <QSize>
#include <QString>

#include <vector>

class QWidget;

namespace mtr::ui::common {

// Names and version ----------------------------------------------------------

// The edition's title: the application name, and the title of every message box.
QString applicationDisplayName();
// The edition's one-word identifier: the application part of the settings
// identity and of the cache and temporary folders. The plug-in reads it too.
QString settingsApplicationName();
// The organisation part of the settings identity and the top cache folder.
QString organizationName();
// "6.0.0024", or "600024" without the dots.
QString applicationVersionText(bool withDots = true);

// File types -----------------------------------------------------------------

// True for the ten project suffixes (case ignored); `openable` tells whether
// this edition opens it ("mtr4" and "mtr3" are recognised but refused).
bool isProjectFile(const QString& path, bool& openable);
// The plug-in's hand-over file.
bool isPluginHandOverFile(const QString& path);
// The six image suffixes the application opens.
bool isImageFile(const QString& path);
// The image suffixes plus "tga"; `suffix` without the dot.
bool isHotFolderImageSuffix(const QString& suffix);
// The filter of every image open dialog.
QString imageFileFilter();
// Any run of characters that may stand in a file name: no slash, colon,
// asterisk, question mark, double quote, angle brackets, backslash or bar.
// Unanchored; QRegularExpressionValidator anchors it itself.
QRegularExpression fileNameRegExp();

// Sizes and limits -----------------------------------------------------------

constexpr int maxRecentProjects() { return 10; }
constexpr QSize thumbnailSize() { return QSize(60, 60); }
constexpr int toolsetPanelWidth() { return 150; }
constexpr int canvasTopMargin() { return 25; }
constexpr int canvasBottomMargin() { return 43; }
constexpr int toolboxMinimumWidth() { return 360; }
constexpr int toolboxMaximumWidth() { return 650; }
constexpr int emailMinimumImageSize() { return 320; }
constexpr int emailMaximumImageSize() { return 1920; }
constexpr int emailJpegQuality() { return 80; }
constexpr float minimumZoom() { return 0.01f; }
constexpr float maximumZoom() { return 4.0f; }
// The zoom widget's 24 steps, ascending; the first six lie below minimumZoom,
// the canvas code that applies a zoom enforces the limits.
const std::vector<float>& zoomPresets();

// Theme ----------------------------------------------------------------------

class Theme {
public:
  // "Trebuchet MS"; on this platform a substitution (installFontSubstitutions)
  // maps it to DejaVu Sans.
  static QString fontFamily();
  // Pixel-sized, antialiased; the sizes in use are 11, 12, 14 and 20.
  static QFont font(int pixelSize);
  static QFont demiBoldFont(int pixelSize);

  static QColor highlightBlue(int alpha = 255);
  static QColor white(int alpha = 255);
  static QColor lime(int alpha = 255);
  static QColor lightGreen(int alpha = 255);
  static QColor cyan(int alpha = 255);
  static QColor lightGrey(int alpha = 255);
  static QColor labelGrey(int alpha = 255);
  static QColor disabledGrey(int alpha = 255);
  static QColor darkGrey(int alpha = 255);
  static QColor yellow(int alpha = 255);
  static QColor black(int alpha = 255);
  static QColor offWhite(int alpha = 255);
  static QColor midGrey(int alpha = 255);
  static QColor transparent();

  // Icons of the e-mail and export progress dialogs.
  static constexpr QSize progressIconSize() { return QSize(48, 48); }
  // The file menu check box's mark.
  static constexpr QSize checkMarkSize() { return QSize(16, 16); }
};

// Maps the design's font families to the metric twins installed here:
// "Trebuchet MS" to DejaVu Sans, "Arial" to Liberation Sans. The application
// object calls it once, before any widget is made.
void installFontSubstitutions();

// The text label of the whole interface: draws its text in its own colour,
// elided in the middle by default, grey when disabled.
class Label : public QLabel {
  Q_OBJECT
public:
  enum Option : int {
    ElideMiddle = 1,
    ShowMnemonic = 2,
  };

  Label(const QString& text, const QFont& font, QWidget* parent = nullptr);

  int options() const { return m_options; }
  void setOptions(int options, bool update = true);
  const QColor& color() const { return m_color; }
  void setColor(const QColor& color, bool update = true);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  int m_options = ElideMiddle;
  QColor m_color;
};

// Loaders and cursors ----------------------------------------------------------

// The interface's pictures come in two sizes: "x.png" and, drawn at twice
// its size for high-density screens, "x@2x.png". The icon holds both and
// shows the one the screen it is painted on needs.
QIcon iconFromFile(const QString& path);
// The picture at the density of the densest screen: "x@2x.png" with a device
// pixel ratio of 2 when a screen has more than one device pixel per pixel,
// so that it paints at the size of "x.png", else "x.png" itself.
QPixmap pictureFromFile(const QString& path);
QImage imageFromFile(const QString& path);
// A style sheet file as the screens need it. On a screen of more than one
// device pixel per pixel Qt takes a border image's "x@2x.png" and reads the
// slice widths after the url as that picture's own pixels: the widths,
// written for "x.png", are doubled where the "@2x" picture is taken, or the
// caps get half their share of the picture and the rest is stretched over
// the middle.
QString styleSheetFromFile(const QString& path);
// ":/Icons/Icon32_RIDed.png" as the widget's window icon.
void setApplicationWindowIcon(QWidget* widget);
// The whole text of a file, read once per path for the life of the process.
// A file that failed to open is remembered as empty and not tried again.
QString readTextFileCached(const QString& path);

// Change the active override cursor, or set one when none is active: never
// more than one is stacked, so one restoreOverrideCursor always ends it.
void setOrChangeOverrideCursor(const QCursor& cursor);
void setOrChangeOverrideCursorShape(Qt::CursorShape shape);
void restoreOverrideCursor();

// The full geometry of the primary screen, its origin included.
QRect primaryScreenGeometry();

}  // namespace mtr::ui::common
