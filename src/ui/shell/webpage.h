#pragma once

#include <QUrl>
#include <QWebEnginePage>

namespace mtr::ui::common {

// The page of every web host. A visible page hands each clicked link to the
// control page's judgement instead of following it, and outside debug mode
// refuses the actions that would leave the application's own pages.
class WebPage : public QWebEnginePage {
  Q_OBJECT
public:
  WebPage(QWebEngineProfile* profile, QObject* parent = nullptr);
  ~WebPage() override;

  // Debug mode: every page action, and certificates the engine doubts.
  bool isDebugMode() const { return m_debug; }
  void setDebugMode(bool debug) { m_debug = debug; }
  // True for the visible pages: links go out as SignalUserClickedLink.
  bool delegatesLinks() const { return m_delegateLinks; }
  void setDelegateLinks(bool delegate) { m_delegateLinks = delegate; }

  void triggerAction(WebAction action, bool checked = false) override;

signals:
  // hasTargetFrame is false for a link meant for a new window.
  void SignalUserClickedLink(bool hasTargetFrame, const QUrl& url);

protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;

private:
  bool m_debug = false;
  bool m_delegateLinks = false;
};

}  // namespace mtr::ui::common
