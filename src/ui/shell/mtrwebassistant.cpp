/*
 * Gives page script, through slots, the program's version and codes, the geometry of window and
 * screen and the recent projects, and carries its commands out to the main window. Commands travel
 * as signals that setMainWindow ties to the window's slots; before that call they reach no window.
 * Window sizes and positions are read at the moment script asks. The object also remembers that
 * the control page has reported itself ready, so that a late caller can ask instead of waiting for
 * the signal.
 */
#include "ui/shell/mtrwebassistant.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>

#include "ui/base/paths.h"
#include "ui/base/settings.h"
#include "ui/base/theme.h"

namespace mtr::ui::common {

namespace {

const QString kRecentGroup = QStringLiteral("MRU");
const QString kRecentKey = QStringLiteral("Project");

// Without a screen this is a null rectangle, whose width, height, left and top read 0, so the
// getters below need no check.
QRect primaryAvailableGeometry() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

}  // namespace

// Empty when the system names no data folder, so a caller must test for that; otherwise the path
// ends in a slash.
QString webCacheFolder() {
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (data.isEmpty()) return {};
  return QDir(data).path() + QLatin1Char('/') + organizationName() + QLatin1Char('/') + settingsApplicationName() +
         QStringLiteral("/WebCache/");
}

QString programCode() { return QStringLiteral("MTR6PRO"); }

QString programPlatformCode() { return programCode() + QStringLiteral("-LINUX64"); }

struct MtrWebAssistant::MtrWebAssistantImpl {
  bool controlIsReady = false;
  // Clears itself when the window is destroyed; the window getters then answer 0.
  QPointer<QWidget> mainWindow;
};

MtrWebAssistant::MtrWebAssistant(QObject* parent) : QObject(parent), d(std::make_unique<MtrWebAssistantImpl>()) {}

MtrWebAssistant::~MtrWebAssistant() = default;

// Call it once for a window, since each call adds its own connections.
void MtrWebAssistant::setMainWindow(QWidget* window) {
  d->mainWindow = window;
  if (!window) return;
  // By name: the window class lives above the pages and may lack a slot
  // while it is being built up; a missing one only leaves that command dead.
  const QMetaObject* meta = window->metaObject();
  // indexOfSlot compares normalized signatures, so an argument must be spelled QString here and
  // below, not const QString&.
  if (meta->indexOfSlot("SlotNewProject()") >= 0)
    connect(this, SIGNAL(SignalNewProject()), window, SLOT(SlotNewProject()));
  if (meta->indexOfSlot("SlotLoadProject(QString)") >= 0)
    connect(this, SIGNAL(SignalOpenProject(QString)), window, SLOT(SlotLoadProject(QString)));
  if (meta->indexOfSlot("SlotShowAboutDialog()") >= 0)
    connect(this, SIGNAL(SignalShowAboutDialog()), window, SLOT(SlotShowAboutDialog()));
}

bool MtrWebAssistant::isControlReady() const { return d->controlIsReady; }

void MtrWebAssistant::SlotControlIsReady() {
  // Set before the signal, so that a receiver asking isControlReady() already gets true.
  d->controlIsReady = true;
  emit SignalControlIsReady();
}

QString MtrWebAssistant::getReadableProgramVersion() const { return applicationVersionText(true); }

QString MtrWebAssistant::getProgramVersion() const { return applicationVersionText(true).remove(QLatin1Char('.')); }

QString MtrWebAssistant::getProgramPlatformCode() const { return programPlatformCode(); }

QString MtrWebAssistant::getProgramCode() const { return programCode(); }

QString MtrWebAssistant::getWebContentPath() const {
  return QDir::fromNativeSeparators(contentFolderPath(WebContentFolder));
}

void MtrWebAssistant::launchBrowser(const QString& url) {
  // Strict parsing rejects a malformed address instead of repairing it. A bare "page.html" has no
  // scheme and is refused as relative, a file address by its scheme.
  const QUrl address(url, QUrl::StrictMode);
  const QString scheme = address.scheme().toLower();
  if (!address.isValid() || address.isRelative() ||
      (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto"))) {
    qDebug("launchBrowser refused %s", qPrintable(url));
    return;
  }
  openWithShell(address.toString(QUrl::FullyEncoded));
}

void MtrWebAssistant::showAboutDialog() { emit SignalShowAboutDialog(); }

void MtrWebAssistant::newProject() { emit SignalNewProject(); }

// The empty path says that no file was named; openRecentProject sends the same signal with one.
void MtrWebAssistant::openProject() { emit SignalOpenProject(QString()); }

QVariant MtrWebAssistant::getRecentProjects() {
  const QStringList stored = Settings::stringListValue(kRecentGroup, kRecentKey);
  QStringList list = stored;
  int kept = 0;
  // Checking stops once enough files are found. With a limit of 2 and the entries A, missing, B,
  // C, the loop keeps A, drops the missing one, keeps B and stops; A, B, C are stored and C stays
  // unchecked.
  for (int i = 0; i < list.size() && kept < maxRecentProjects();) {
    const QFileInfo info(list.at(i));
    if (info.fileName().isEmpty() || !info.exists()) {
      list.removeAt(i);  // the next entry moves into place and is looked at next
    } else {
      ++kept;
      ++i;
    }
  }
  // Written back only when an entry went: every write is the whole settings
  // file saved and synced to disk, and the Home page asks each time it shows.
  if (list != stored) Settings::setStringListValue(kRecentGroup, kRecentKey, list);
  QVariantList paths;
  // The list can be longer than the limit, because unchecked entries stay in it.
  for (int i = 0; i < qMin(maxRecentProjects(), int(list.size())); ++i)
    paths << QFileInfo(list.at(i)).absoluteFilePath();
  return paths;
}

void MtrWebAssistant::openRecentProject(const QString& filePath) { emit SignalOpenProject(filePath); }

int MtrWebAssistant::getProgramWidth() const { return d->mainWindow ? d->mainWindow->geometry().width() : 0; }

int MtrWebAssistant::getProgramHeight() const { return d->mainWindow ? d->mainWindow->geometry().height() : 0; }

// For a top-level window pos() includes the frame, while the width and height above leave it out.
int MtrWebAssistant::getOffsetX() const { return d->mainWindow ? d->mainWindow->pos().x() : 0; }

int MtrWebAssistant::getOffsetY() const { return d->mainWindow ? d->mainWindow->pos().y() : 0; }

int MtrWebAssistant::getDesktopWidth() const { return primaryAvailableGeometry().width(); }

int MtrWebAssistant::getDesktopHeight() const { return primaryAvailableGeometry().height(); }

// Not always 0: a 30 pixel panel along the top, for instance, makes the vertical origin 30.
int MtrWebAssistant::getDesktopOriginX() const { return primaryAvailableGeometry().left(); }

int MtrWebAssistant::getDesktopOriginY() const { return primaryAvailableGeometry().top(); }

}  // namespace mtr::ui::common
