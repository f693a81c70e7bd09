#pragma once

// What the script of the hidden control page reaches of the application
// (the window object "MtrApplication"), and the folders the pages and the
// import dialogs start in.

#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

// contentFolderPath and its folder ids live with the other folders, so that
// the import lists can start in the sample folders too.
#include "ui/base/paths.h"

class QWidget;

namespace mtr::ui::common {

// <data location>/<organisation>/<settings name>/WebCache/: the pages' disk
// cache and persistent storage. Not created here.
QString webCacheFolder();
// The product's identifiers inside the pages' User-Agent and for script.
QString programCode();
QString programPlatformCode();

// The application as page script sees it. Slots are called from script
// through the web channel; results reach script through its callbacks.
class MtrWebAssistant : public QObject {
  Q_OBJECT
public:
  explicit MtrWebAssistant(QObject* parent = nullptr);
  ~MtrWebAssistant() override;

  // Connects the project and about signals to the window's slots
  // SlotNewProject(), SlotLoadProject(QString) and SlotShowAboutDialog(),
  // where the window has them.
  void setMainWindow(QWidget* window);
  bool isControlReady() const;

signals:
  void SignalNewProject();
  void SignalOpenProject(const QString& filePath);
  void SignalShowAboutDialog();
  void SignalWebViewConstructed(const QString& name, QObject* webViewWrapper);
  void SignalWebViewDestroyed(const QString& name);
  void SignalUserNowViewingScreen(const QString& name);
  void SignalControlIsReady();

public slots:
  void SlotControlIsReady();
  QString getReadableProgramVersion() const;
  QString getProgramVersion() const;
  QString getProgramPlatformCode() const;
  QString getProgramCode() const;
  QString getWebContentPath() const;
  // Only web and mail addresses: a page must never start a program or open
  // a local file through the desktop.
  void launchBrowser(const QString& url);
  void showAboutDialog();
  void newProject();
  void openProject();
  QVariant getRecentProjects();
  void openRecentProject(const QString& filePath);
  int getProgramWidth() const;
  int getProgramHeight() const;
  int getOffsetX() const;
  int getOffsetY() const;
  int getDesktopWidth() const;
  int getDesktopHeight() const;
  int getDesktopOriginX() const;
  int getDesktopOriginY() const;

private:
  struct MtrWebAssistantImpl;
  std::unique_ptr<MtrWebAssistantImpl> d;
};

}  // namespace mtr::ui::common
