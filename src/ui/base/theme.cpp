/*
 * Holds what the user interface shares: which file suffixes count as projects or images, the fonts
 * and colours, a self-painting text label, and the loading of pictures and style sheets. Suffix
 * tests lower the name's case first and then look it up in fixed lists. Pictures and style sheets
 * both follow the application's pixel ratio, so a dense screen gets "@2x" files and matching
 * border widths. A style sheet passes through two process-wide tables, one of raw file texts and
 * one of finished sheets per density. Each table has its own mutex and is never emptied, so a file
 * changed on disk is not read again.
 */
#include "ui/base/theme.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QStringList>
#include <QTextStream>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace mtr::ui::common {

namespace {

// Entries here and in the lists below must be lower case: contains() compares exactly, and callers
// lower their input first.
const QStringList& projectSuffixes() {
  static const QStringList suffixes{QStringLiteral("mtr6pro"), QStringLiteral("mtr6"),    QStringLiteral("mtr6lite"),
                                    QStringLiteral("mtr5pro"), QStringLiteral("mtr5"),    QStringLiteral("mtr5lite"),
                                    QStringLiteral("mtr4pro"), QStringLiteral("mtr4"),    QStringLiteral("mtr3pro"),
                                    QStringLiteral("mtr3")};
  return suffixes;
}

// A subset of the project suffixes: "mtr4" is recognised but not openable, while "mtr4pro" is
// both.
const QStringList& refusedProjectSuffixes() {
  static const QStringList suffixes{QStringLiteral("mtr4"), QStringLiteral("mtr3")};
  return suffixes;
}

const QStringList& imageSuffixes() {
  static const QStringList suffixes{QStringLiteral("bmp"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                    QStringLiteral("png"), QStringLiteral("tif"), QStringLiteral("tiff")};
  return suffixes;
}

// Takes the text after the last dot, so "a.b.PNG" gives "png"; a name without a dot gives an empty
// text, which matches no list.
QString lowerSuffix(const QString& path) { return QFileInfo(path).suffix().toLower(); }

// Components run from 0 to 255; one outside that range makes the colour invalid.
QColor rgba(int r, int g, int b, int alpha) { return QColor(r, g, b, alpha); }

}  // namespace

QString applicationDisplayName() { return QStringLiteral("Mattora 6 Pro"); }
QString settingsApplicationName() { return QStringLiteral("Mattora6Pro"); }
QString organizationName() { return QStringLiteral("Orvent"); }

// Without dots the text is "600024", the leading zeros of the last part kept.
QString applicationVersionText(bool withDots) {
  QString version = QStringLiteral("6.0.0024");
  if (!withDots) version.remove(QLatin1Char('.'));
  return version;
}

// `openable` is written on every call, also when the file is not recognised, so the caller need
// not initialise it.
bool isProjectFile(const QString& path, bool& openable) {
  const QString suffix = lowerSuffix(path);
  const bool recognised = projectSuffixes().contains(suffix);
  openable = recognised && !refusedProjectSuffixes().contains(suffix);
  return recognised;
}

bool isPluginHandOverFile(const QString& path) { return lowerSuffix(path) == QLatin1String("mtrplugtmp"); }

bool isImageFile(const QString& path) { return imageSuffixes().contains(lowerSuffix(path)); }

// Expects the bare suffix without its dot, not a path. "tga" is accepted only here; isImageFile()
// refuses it.
bool isHotFolderImageSuffix(const QString& suffix) {
  const QString lower = suffix.toLower();
  return imageSuffixes().contains(lower) || lower == QLatin1String("tga");
}

QString imageFileFilter() {
  return QApplication::translate("mtr::ui::common",
                                 "Image files (*.bmp *.jpg *.jpeg *.png *.tif *.tiff);;JPEG files (*.jpg *.jpeg);;"
                                 "PNG files (*.png);;TIFF files (*.tif *.tiff)");
}

// Control characters too: a name holding one could not be saved with the
// project.
QRegularExpression fileNameRegExp() {
  // The pattern is not anchored and also matches an empty text, so a plain search succeeds on any
  // name; a full match is needed to test one.
  return QRegularExpression(QStringLiteral("[^/:*?\"<>\\\\|\\x{0}-\\x{1f}\\x{7f}]*"));
}

// The steps ascend; keep them so when adding one. The reference stays valid until the program
// ends.
const std::vector<float>& zoomPresets() {
  static const std::vector<float> presets{0.00169f, 0.002f, 0.003f, 0.004f,  0.005f, 0.007f, 0.01f,  0.015f,
                                          0.02f,    0.03f,  0.04f,  0.05f,   0.0625f, 0.0833f, 0.125f, 0.167f,
                                          0.25f,    0.333f, 0.5f,   0.667f,  1.0f,   2.0f,   3.0f,   4.0f};
  return presets;
}

QString Theme::fontFamily() { return QStringLiteral("Trebuchet MS"); }

QFont Theme::font(int pixelSize) {
  QFont f(fontFamily());
  f.setPixelSize(pixelSize);
  f.setStyleStrategy(QFont::PreferAntialias);
  f.setWeight(QFont::Normal);
  return f;
}

QFont Theme::demiBoldFont(int pixelSize) {
  QFont f = font(pixelSize);
  f.setWeight(QFont::DemiBold);
  return f;
}

QColor Theme::highlightBlue(int alpha) { return rgba(46, 103, 183, alpha); }
QColor Theme::white(int alpha) { return rgba(255, 255, 255, alpha); }
QColor Theme::lime(int alpha) { return rgba(152, 201, 8, alpha); }
QColor Theme::lightGreen(int alpha) { return rgba(192, 229, 89, alpha); }
QColor Theme::cyan(int alpha) { return rgba(70, 180, 193, alpha); }
QColor Theme::lightGrey(int alpha) { return rgba(203, 203, 203, alpha); }
QColor Theme::labelGrey(int alpha) { return rgba(191, 191, 191, alpha); }
QColor Theme::disabledGrey(int alpha) { return rgba(122, 122, 122, alpha); }
QColor Theme::darkGrey(int alpha) { return rgba(77, 77, 77, alpha); }
QColor Theme::yellow(int alpha) { return rgba(251, 243, 27, alpha); }
QColor Theme::black(int alpha) { return rgba(0, 0, 0, alpha); }
QColor Theme::offWhite(int alpha) { return rgba(248, 248, 248, alpha); }
QColor Theme::midGrey(int alpha) { return rgba(151, 151, 151, alpha); }
QColor Theme::transparent() { return QColor(Qt::transparent); }

// Qt turns to a substitute only when the named family is not installed.
void installFontSubstitutions() {
  // DejaVu Sans is the closest humanist sans that Debian always has; it has
  // no metric twin of Trebuchet, so layouts were checked with it. Liberation
  // Sans has Arial's metrics exactly.
  QFont::insertSubstitution(QStringLiteral("Trebuchet MS"), QStringLiteral("DejaVu Sans"));
  QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
}

Label::Label(const QString& text, const QFont& font, QWidget* parent)
    : QLabel(text, parent), m_color(Theme::labelGrey()) {
  setFont(font);
}

// With `update` false the new value waits for the next repaint, so several changes can share one.
void Label::setOptions(int options, bool update) {
  m_options = options;
  if (update) this->update();
}

void Label::setColor(const QColor& color, bool update) {
  m_color = color;
  if (update) this->update();
}

// Replaces QLabel's own painting: the text is drawn as it stands, so markup shows as typed, and
// the label's word wrap setting has no effect.
void Label::paintEvent(QPaintEvent*) {
  QRect rect = contentsRect();
  QString shown = text();
  if (m_options & ElideMiddle) {
    shown = QFontMetrics(font()).elidedText(shown, Qt::ElideMiddle, rect.width());
  }
  int flags = int(alignment());
  // Without this flag an "&" in the text is drawn as a character; with it "&Open" shows an
  // underlined O.
  if (m_options & ShowMnemonic) flags |= Qt::TextShowMnemonic;
  // An unset indent is -1 in QLabel and must not shift the text.
  if (indent() > 0) rect.setLeft(rect.left() + indent());

  QPainter painter(this);
  painter.setBrush(Qt::NoBrush);
  // The disabled colour wins over setColor(), whose value is kept and returns when the label is
  // enabled.
  painter.setPen(isEnabled() ? m_color : Theme::disabledGrey());
  painter.setFont(font());
  painter.drawText(rect, flags, shown);
}

QIcon iconFromFile(const QString& path) {
  // Loaded from the file, the icon finds the "@2x" picture beside it itself.
  return QIcon(path);
}

namespace {

// The "@2x" file's path when the screens want it, else an empty text.
QString denserPicturePath(const QString& path) {
  const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
  if (ratio <= 1.0 || !path.endsWith(QLatin1String(".png"))) return {};
  QString denser = path;
  denser.insert(denser.size() - 4, QLatin1String("@2x"));
  return denser;
}

}  // namespace

QPixmap pictureFromFile(const QString& path) {
  const QString denser = denserPicturePath(path);
  if (!denser.isEmpty()) {
    QPixmap picture(denser);
    if (!picture.isNull()) {
      // Keeps the layout size: a picture 64 pixels wide still takes 32 units.
      picture.setDevicePixelRatio(2.0);
      return picture;
    }
  }
  // Also reached when the denser file is missing or unreadable.
  return QPixmap(path);
}

QImage imageFromFile(const QString& path) {
  const QString denser = denserPicturePath(path);
  if (!denser.isEmpty()) {
    QImage picture(denser);
    if (!picture.isNull()) {
      picture.setDevicePixelRatio(2.0);
      return picture;
    }
  }
  return QImage(path);
}

void setApplicationWindowIcon(QWidget* widget) {
  if (widget) widget->setWindowIcon(iconFromFile(QStringLiteral(":/Icons/Icon32_RIDed.png")));
}

QString readTextFileCached(const QString& path) {
  // Style sheets are read by every control's constructor; a process-wide
  // table keeps that to one read per file. Misses are kept too, so a missing
  // sheet costs one failed open, not one per control.
  static QMutex mutex;
  static QHash<QString, QString> cache;
  // Held during the read too, so a second thread asking for the same file waits and then finds the
  // entry.
  QMutexLocker lock(&mutex);
  const auto found = cache.constFind(path);
  if (found != cache.constEnd()) return found.value();
  QString text;
  QFile file(path);
  if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    QTextStream stream(&file);
    text = stream.readAll();
  }
  cache.insert(path, text);
  return text;
}

namespace {

// The density of the picture Qt loads for `path` on the densest screen: the
// largest "@Nx" twin there is up to the screen's ratio rounded up, as Qt's
// own search for it goes, else 1.
int loadedPictureDensity(const QString& path) {
  static const bool plainOnly = !qEnvironmentVariableIsEmpty("QT_HIGHDPI_DISABLE_2X_IMAGE_LOADING");
  const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
  const int dot = path.lastIndexOf(QLatin1Char('.'));
  if (ratio <= 1.0 || plainOnly || dot < 0) return 1;
  // Tries the densest twin first: a ratio of 2.5 looks for "@3x", then "@2x". The cap keeps the
  // number to one digit.
  for (int n = std::min(int(std::ceil(ratio)), 9); n > 1; --n) {
    QString twin = path;
    twin.insert(dot, QStringLiteral("@%1x").arg(n));
    if (QFile::exists(twin)) return n;
  }
  return 1;
}

}  // namespace

QString styleSheetFromFile(const QString& path) {
  // Made once per file and screen density, as the file is read once.
  static QMutex mutex;
  static QHash<QString, QString> made;
  const QString key = path + QLatin1Char('@') + QString::number(qApp ? qApp->devicePixelRatio() : 1.0);
  {
    // Released before the sheet is built. Two threads may then build the same one, but the later
    // insert only replaces it with an equal text.
    QMutexLocker lock(&mutex);
    const auto found = made.constFind(key);
    if (found != made.constEnd()) return found.value();
  }
  const QString text = readTextFileCached(path);
  // "border-image: url(picture) top right bottom left": one to four slice
  // widths, plain numbers (Qt takes no unit there).
  static const QRegularExpression borderImage(
      QStringLiteral(R"(border-image\s*:\s*url\(\s*([^)\s]+)\s*\)((?:\s+\d+(?![\w%.])){1,4}))"));
  static const QRegularExpression number(QStringLiteral(R"(\d+)"));
  QString out;
  // Everything before `done` is already in `out`; the rest of `text` is still to be copied.
  qsizetype done = 0;
  for (auto it = borderImage.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    const int density = loadedPictureDensity(match.captured(1));
    // Leaves `done` where it is, so this rule is copied unchanged with the next piece.
    if (density == 1) continue;
    const QString widths = match.captured(2);
    out += text.mid(done, match.capturedStart(2) - done);
    qsizetype at = 0;
    for (auto w = number.globalMatch(widths); w.hasNext();) {
      const QRegularExpressionMatch one = w.next();
      // Slice widths count the picture's own pixels, so they grow with it: " 4 6" at density 2
      // becomes " 8 12". The text between the numbers is copied as it was.
      out += widths.mid(at, one.capturedStart() - at) + QString::number(one.captured().toInt() * density);
      at = one.capturedEnd();
    }
    out += widths.mid(at);
    done = match.capturedEnd(2);
  }
  const QString sheet = done == 0 ? text : out + text.mid(done);
  QMutexLocker lock(&mutex);
  made.insert(key, sheet);
  return sheet;
}

// Qt keeps override cursors on a stack. Changing the top one instead of pushing another lets a
// single restoreOverrideCursor() undo any number of these calls.
void setOrChangeOverrideCursor(const QCursor& cursor) {
  if (QApplication::overrideCursor()) {
    QApplication::changeOverrideCursor(cursor);
  } else {
    QApplication::setOverrideCursor(cursor);
  }
}

void setOrChangeOverrideCursorShape(Qt::CursorShape shape) { setOrChangeOverrideCursor(QCursor(shape)); }

void restoreOverrideCursor() { QApplication::restoreOverrideCursor(); }

// The whole screen, including space taken by panels; a null rectangle when there is no screen.
QRect primaryScreenGeometry() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry() : QRect();
}

}  // namespace mtr::ui::common
