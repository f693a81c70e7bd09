#include "ui/shell/mtrapplication.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <memory>

#include "app/files/heapretention.h"
#include "imaging/core/ovimage8.h"
#include "ui/base/settings.h"
#include "ui/base/shortcutscontroller.h"
#include "ui/base/theme.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/signalslotcontroller.h"
#include "ui/output/emailsender.h"
#include "ui/output/exportcommands.h"
#include "ui/output/printinghandler.h"
#include "ui/panels/mtrdashboard.h"
#include "ui/shell/mtrwebcontrol.h"
#include "ui/shell/filemenuwidget.h"
#include "ui/shell/hostedpages.h"
#include "ui/shell/mainappwindow.h"
#include "ui/shell/startup.h"

namespace mtr::ui::common {

namespace {

// The drag threshold of the whole interface, in pixels.
constexpr int kStartDragDistance = 5;
// Pixel memory the renders keep for each other goes back to the system
// once nobody has asked for it this long: a photo switch or a batch's next
// photo asks again within a second or two, while a window left alone keeps
// nothing it does not show.
constexpr int kIdlePixelMemoryMilliseconds = 3000;

QPointer<FileMenuWidget>& fileMenuPage() {
  static QPointer<FileMenuWidget> page;
  return page;
}

}  // namespace

void startIdlePixelMemoryTrim(QObject* owner) {
  auto* trim = new QTimer(owner);
  // A round that outlasts the timer's period is not queued again behind
  // itself.
  auto running = std::make_shared<std::atomic<bool>>(false);
  QObject::connect(trim, &QTimer::timeout, owner, [running] {
    if (running->exchange(true)) return;
    // Never on the window's thread: the trim after a folder of thousands of
    // rows went held the window for a second.
    app::runOnHeapThread([running] {
      const std::int64_t kept = orv::image::keptPixelMemoryBytes();
      orv::image::releaseIdlePixelMemory(kIdlePixelMemoryMilliseconds);
      // Kept pixel memory going idle marks the end of a burst of renders (a
      // photo shown, a batch): the heap's free pages of that burst (the
      // preview's buffers, the workers' rows, a decode's scratch) go back
      // too. Left to the allocator they stayed resident, 150 MB and more
      // after twenty photos shown; at other times nothing is trimmed, so
      // that a render's next buffers still come back already touched.
      if (orv::image::keptPixelMemoryBytes() < kept) app::trimFreeHeap();
      running->store(false);
    });
  });
  trim->start(kIdlePixelMemoryMilliseconds);
}

ColorSettings storedColorSettings() {
  ColorSettings settings;
  settings.enableManagement = Settings::colorEnableManagement();
  settings.profileType = Settings::colorProfileType();
  settings.systemProfilePath = Settings::colorSystemProfilePath();
  settings.customProfilePath = Settings::colorCustomProfilePath();
  settings.renderIntent = Settings::colorRenderIntent();
  settings.alwaysUseEmbedded = Settings::colorAlwaysUseEmbedded();
  return settings;
}

struct MtrApplication::MtrApplicationImpl {
  MtrApplicationImpl() {
    document = std::make_shared<MtrDocument>();
    document->setShortcutsController(std::make_shared<ShortcutsController>());
    document->applyColorSettings(storedColorSettings());
    dashboard = std::make_shared<MtrDashboard>(document);
    dashboard->setPrintingHandler(std::make_shared<PrintingHandler>(dashboard->model()));
    dashboard->setHostedPages(std::make_shared<HostedPages>());
    mtr::ui::MainAppWindow::setExportCanvas(exportCanvas);
    mtr::ui::MainAppWindow::setExportToImageEditor(exportToImageEditor);
    mtr::ui::MainAppWindow::setEmailDialogFactory([](std::shared_ptr<MattoraModel> model, QWidget* parent) {
      const std::shared_ptr<MtrDocument> document = model ? model->document() : nullptr;
      return document ? new EmailSender(model, document->renderProcessor(), document->colorProfileManager(), parent)
                      : nullptr;
    });
  }
  ~MtrApplicationImpl() {
    webControl.reset();
    dashboard.reset();
    document.reset();
  }

  QPointer<QWidget> mainWindow;
  std::shared_ptr<MtrDocument> document;
  std::shared_ptr<MtrDashboard> dashboard;
  std::shared_ptr<MtrWebControl> webControl;
  // A failure box runs its own event loop; a second failure meanwhile must
  // not stack another box.
  bool failing = false;
};

MtrApplication::MtrApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // Fonts and names first: the document's shortcut controller and every
  // widget after it see them.
  installFontSubstitutions();
  d = std::make_unique<MtrApplicationImpl>();
  QApplication::setStartDragDistance(kStartDragDistance);
  // Qualified: inside this class the bare name is QGuiApplication's own
  // applicationDisplayName(), which before this line is the executable's
  // name, "mattora".
  QCoreApplication::setApplicationName(common::applicationDisplayName());
  QCoreApplication::setApplicationVersion(applicationVersionText(true));
  QTimer::singleShot(0, this, &MtrApplication::SlotSetStyle);
  startIdlePixelMemoryTrim(this);
}

MtrApplication::~MtrApplication() = default;

MtrApplication* MtrApplication::instance() { return qobject_cast<MtrApplication*>(QCoreApplication::instance()); }

std::shared_ptr<MtrDocument>& MtrApplication::document() { return d->document; }

std::shared_ptr<MtrDashboard>& MtrApplication::dashboard() { return d->dashboard; }

QWidget* MtrApplication::mainWindow() const { return d->mainWindow; }

std::shared_ptr<MtrWebControl> MtrApplication::webControl() const { return d->webControl; }

void MtrApplication::setWebControl(std::shared_ptr<MtrWebControl> control) { d->webControl = std::move(control); }

void MtrApplication::setMainWindow(QWidget* window) {
  d->mainWindow = window;
  d->document->setMainWindow(window);
  if (d->webControl) d->webControl->connectToMainWindow(window);
  makeFileMenu(d->document, window);
}

FileMenuWidget* MtrApplication::fileMenu() { return fileMenuPage(); }

FileMenuWidget* MtrApplication::makeFileMenu(std::shared_ptr<MtrDocument> document, QWidget* window) {
  delete fileMenuPage().data();
  if (!window) return nullptr;
  auto* page = new FileMenuWidget(document, window);
  page->setWindowFlags(page->windowFlags() | Qt::CustomizeWindowHint);
  page->hide();
  fileMenuPage() = page;
  // The window may already hold a project file (one named on the command
  // line): Revert must be offered for it at once.
  if (auto* main = qobject_cast<mtr::ui::MainAppWindow*>(window)) page->setRevertEnabled(!main->projectPath().isEmpty());
  return page;
}

int MtrApplication::createStartupProject(int mode, const QString& path, QString* warning) {
  return common::createStartupProject(*d->document, mode, path, warning);
}

void MtrApplication::SlotSetStyle() { setStyleSheet(styleSheetFromFile(QStringLiteral(":/Files/MainWindow.css"))); }

bool MtrApplication::notify(QObject* receiver, QEvent* event) {
  return deliverGuarded([&] { return QApplication::notify(receiver, event); }, d->mainWindow, d->failing);
}

}  // namespace mtr::ui::common

namespace mtr::ui {

EventFilter::EventFilter(std::shared_ptr<common::MtrDocument> document) : m_document(document) {
  if (!document) {
    if (common::MtrApplication* application = common::MtrApplication::instance()) {
      m_document = application->document();
    }
  }
}

EventFilter::~EventFilter() = default;

bool EventFilter::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::ApplicationActivate || type == QEvent::ApplicationDeactivate) {
    if (const std::shared_ptr<common::MtrDocument> document = m_document.lock()) {
      if (document->signalSlotController()) {
        emit document->signalSlotController()->SignalApplicationActivated(type == QEvent::ApplicationActivate);
      }
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace mtr::ui
