#pragma once

#include <QApplication>
#include <QObject>

#include <memory>

namespace mtr::ui::common {

class FileMenuWidget;
class MtrDashboard;
class MtrDocument;
class MtrWebControl;
struct ColorSettings;

// Gives the pixel memory the renders keep for each other back to the
// system once it has lain idle a few seconds, and the heap's free pages with
// it, on a timer owned by `owner`; the giving back itself is done on the
// heap's thread (app::runOnHeapThread), never on the window's.
void startIdlePixelMemoryTrim(QObject* owner);

// The colour settings as the settings store holds them now.
ColorSettings storedColorSettings();

// The program's QApplication: carries the application's name and version,
// applies the application-wide style sheet once the event loop runs, owns
// the document holder and the panel factory, builds the current project
// (start-up, New Project, Open) and catches exceptions that escape event
// handlers. Code anywhere reaches the one instance through instance().
class MtrApplication : public QApplication {
  Q_OBJECT
public:
  MtrApplication(int& argc, char** argv);
  ~MtrApplication() override;

  // The running application object; null when the QApplication in use is
  // not an MtrApplication (tests).
  static MtrApplication* instance();

  std::shared_ptr<MtrDocument>& document();
  std::shared_ptr<MtrDashboard>& dashboard();

  // The hidden host of the Home and Help pages' control page; empty until
  // start-up makes it.
  std::shared_ptr<MtrWebControl> webControl() const;
  void setWebControl(std::shared_ptr<MtrWebControl> control);

  QWidget* mainWindow() const;
  // Stores the window here and in the document holder, lets the pages
  // reach it, and makes the file menu page on it.
  void setMainWindow(QWidget* window);

  // The file menu page; null until a main window is set.
  static FileMenuWidget* fileMenu();
  // Makes the one file menu page on `window` (hidden), replacing an earlier
  // one. Its Revert follows the window's project file from the start.
  static FileMenuWidget* makeFileMenu(std::shared_ptr<MtrDocument> document, QWidget* window);

  // Makes and installs the current project (createStartupProject of the
  // start-up code) and returns the result of building the requested one;
  // `warning` as there.
  int createStartupProject(int mode, const QString& path, QString* warning = nullptr);

  // Every event passes through here. An exception that escaped its handler
  // ends the event loop with 0 after one box, which first offers to save the
  // project when a main window exists; it returns false.
  bool notify(QObject* receiver, QEvent* event) override;

private slots:
  void SlotSetStyle();

private:
  struct MtrApplicationImpl;
  std::unique_ptr<MtrApplicationImpl> d;
};

}  // namespace mtr::ui::common

namespace mtr::ui {

// Turns the application's activation and deactivation into the signal hub's
// SignalApplicationActivated; consumes nothing.
class EventFilter : public QObject {
  Q_OBJECT
public:
  // The hub of `document` (the application's document holder when empty).
  explicit EventFilter(std::shared_ptr<common::MtrDocument> document = {});
  ~EventFilter() override;

  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  std::weak_ptr<common::MtrDocument> m_document;
};

}  // namespace mtr::ui
