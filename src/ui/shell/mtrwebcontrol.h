#pragma once

// The hidden host of the control page: the page whose script drives the
// Home and Help pages and talks to the application through the web channel,
// vets every link clicked in them and is told of every failed page load.

#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>

#include "ui/shell/abstractwebwidget.h"

class QWebEngineLoadingInfo;
class QWebEnginePage;
class QWebEngineProfile;

namespace mtr::ui::common {

class MtrWebAssistant;

// "config.xml" beside the executable.
QString webConfigFilePath();
// The text of the last element named `key` below the root "config"; empty
// when the file is missing, unreadable or malformed before that element.
QString readWebConfigValue(const QString& filePath, const QString& key);
// Debug mode from "debug": a non-zero integer.
bool webConfigDebug(const QString& filePath);

// The pages are drawn in software into the window's own picture. A web view
// drawn through OpenGL makes its whole window composed through OpenGL, and
// every frame of the window then passes the driver, a full frame at a time
// (a window that gains such a view while on screen is even made anew). Our
// pages are still, local and small; the photo windows are not. Takes effect
// before the first web view only: the process's start calls it, and so does
// the control, which comes before any page.
void drawPagesInSoftware();

// The network error code (QNetworkReply's numbering) a failed page load
// stands for; 0 for a load that is not reported (none, cancelled, refused by
// the application itself).
int networkErrorCode(const QWebEngineLoadingInfo& info);
// The message reported to the control page for a network error code.
QString networkErrorMessage(int code);

class MtrWebControl : public AbstractWebWidget {
  Q_OBJECT
public:
  // Starts loading the control page: the "webControlUrl" of the config file
  // when given, else "control.html" of the web-content folder.
  explicit MtrWebControl(const QString& name, QWidget* parent = nullptr,
                         const QString& configFile = webConfigFilePath());
  ~MtrWebControl() override;

  WebViewWrapper* webViewWrapper() override;
  void loadUrl(const QUrl& url, const QUrl& fallbackUrl, int timeoutSeconds) override;
  void showWebControl() override;
  WebPage* page() const override;

  // Where the control page was loaded from: always a local file unless the
  // config file names another address.
  QUrl controlPageUrl() const;
  MtrWebAssistant* assistant() const;
  bool isControlReady() const;
  bool isDebug() const;
  void connectToMainWindow(QWidget* window);
  void announceWebViewConstructed(const QString& name, QObject* wrapper);
  void announceWebViewDestroyed(const QString& name);
  void announceUserNowViewingScreen(const QString& name);

  // The one profile of every page: User-Agent, "X-Mtr" header, disk cache
  // and persistent storage.
  QWebEngineProfile* profile() const;
  QByteArray userAgent() const;

  // Asks the control page's canLoadUrl; on a yes the address is loaded into
  // `target` (null: a new window, which is only asked about).
  void askCanLoadUrl(QWebEnginePage* target, const QUrl& url, const QString& viewName);
  void notifyPageError(const QString& message, const QString& url, int errorCode, int httpStatus);
  // Reports a failed load of any host's page to the control page.
  void reportLoading(const QWebEngineLoadingInfo& info);

signals:
  void SignalControlIsReady();

private:
  struct MtrWebControlImpl;
  std::unique_ptr<MtrWebControlImpl> d;
};

}  // namespace mtr::ui::common
