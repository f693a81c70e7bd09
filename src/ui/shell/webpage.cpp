/*
 * Turns link clicks and new-window requests into SignalUserClickedLink while links are delegated,
 * and filters page actions by debug mode. An ordinary click is caught in acceptNavigationRequest;
 * a request for a window goes through createWindow to a short-lived page that reports the address
 * it is sent to.
 */
#include "ui/shell/webpage.h"

#include <QWebEngineCertificateError>
#include <QWebEngineView>

namespace mtr::ui::common {

namespace {

// Catches the first address a new-window request navigates to and hands it
// to the page that asked; the window itself never opens.
class NewWindowRequest : public QWebEnginePage {
public:
  // Being a child of the opener, the request goes with it at the latest, even if no navigation
  // ever comes.
  NewWindowRequest(WebPage* opener) : QWebEnginePage(opener->profile(), opener), m_opener(opener) {}

protected:
  // Each navigation is refused, and m_reported keeps a second one from being signalled before
  // deleteLater takes effect.
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
    if (!m_reported) {
      m_reported = true;
      emit m_opener->SignalUserClickedLink(false, url);
      deleteLater();
    }
    return false;
  }

private:
  WebPage* m_opener;
  bool m_reported = false;
};

bool isRefusedOutsideDebug(QWebEnginePage::WebAction action) {
  switch (action) {
    case QWebEnginePage::OpenLinkInNewWindow:
    case QWebEnginePage::OpenLinkInNewTab:
    case QWebEnginePage::OpenLinkInNewBackgroundTab:
    case QWebEnginePage::DownloadLinkToDisk:
    case QWebEnginePage::DownloadImageToDisk:
    case QWebEnginePage::DownloadMediaToDisk:
    case QWebEnginePage::CopyImageToClipboard:
    case QWebEnginePage::Back:
    case QWebEnginePage::Forward:
    case QWebEnginePage::Stop:
    case QWebEnginePage::InspectElement:
    case QWebEnginePage::ViewSource:
    case QWebEnginePage::SavePage:
      return true;
    default:
      return false;
  }
}

}  // namespace

WebPage::WebPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
  connect(this, &QWebEnginePage::certificateError, this, [this](QWebEngineCertificateError error) {
    if (m_debug) error.acceptCertificate();
    else error.rejectCertificate();
  });
}

WebPage::~WebPage() = default;

void WebPage::triggerAction(WebAction action, bool checked) {
  if (!m_debug && isRefusedOutsideDebug(action)) return;
  // InspectElement is on the refused list, so this point is reached with it only in debug mode.
  if (action == InspectElement && !devToolsPage()) {
    // Developer tools open in a window of their own, made on first use and
    // gone with the page.
    auto* tools = new QWebEngineView();
    tools->setAttribute(Qt::WA_DeleteOnClose);
    tools->resize(900, 600);
    // The tools view has no parent, so this connection is what ties its life to the page.
    connect(this, &QObject::destroyed, tools, &QObject::deleteLater);
    setDevToolsPage(tools->page());
    tools->show();
  }
  QWebEnginePage::triggerAction(action, checked);
}

// Addresses loaded from code are not of the link-clicked type, so a host can load an approved link
// without it being signalled again.
bool WebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  if (type == NavigationTypeLinkClicked && m_delegateLinks) {
    emit SignalUserClickedLink(true, url);
    return false;
  }
  return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

QWebEnginePage* WebPage::createWindow(WebWindowType) {
  if (!m_delegateLinks) return nullptr;
  return new NewWindowRequest(this);
}

}  // namespace mtr::ui::common
