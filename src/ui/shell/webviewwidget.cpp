#include "ui/shell/webviewwidget.h"

#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineView>

#include "ui/shell/mtrwebcontrol.h"
#include "ui/shell/webpage.h"
#include "ui/shell/webviewwrapper.h"

namespace mtr::ui::common {

struct WebViewWidget::WebViewWidgetImpl {
  std::shared_ptr<MtrWebControl> control;
  std::shared_ptr<WebViewWrapper> wrapper;
  QWebEngineView* view = nullptr;
  WebPage* page = nullptr;
  QTimer* loadTimer = nullptr;
  bool debug = false;
  bool loadFinished = false;
  QUrl fallbackUrl;
};

WebViewWidget::WebViewWidget(const std::weak_ptr<MtrWebControl>& control, const QString& name, QWidget* parent)
    : AbstractWebWidget(parent), d(std::make_unique<WebViewWidgetImpl>()) {
  d->control = control.lock();
  Q_ASSERT(d->control);
  d->wrapper = std::make_shared<WebViewWrapper>(name, this);
  d->view = new QWebEngineView(this);
  d->page = new WebPage(d->control->profile(), d->view);
  d->loadTimer = new QTimer(this);
  d->debug = d->control->isDebug();

  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(d->view);
  // The view's own flag first: whoever hears the wrapper may ask for it.
  connect(d->page, &QWebEnginePage::loadFinished, this, &WebViewWidget::SlotFinishedLoading);
  attachPage(d->view, d->page, d->wrapper.get(), d->debug);
  d->view->setAcceptDrops(false);
  d->page->setDelegateLinks(true);
  // The page's own dark background shows while it loads, not a white flash.
  d->page->setBackgroundColor(QColor(26, 26, 26));

  setObjectName(QStringLiteral("WebViewWidget"));
  connect(d->loadTimer, &QTimer::timeout, this, &WebViewWidget::SlotLoadTimeout);
  connect(d->page, &WebPage::SignalUserClickedLink, this, &WebViewWidget::SlotUserClickedLink);
  // The control page hears of this page's failures.
  connect(d->page, &QWebEnginePage::loadingChanged, d->control.get(), &MtrWebControl::reportLoading);
}

WebViewWidget::~WebViewWidget() {
  // The page goes before the control that holds its profile.
  delete d->view;
  d->view = nullptr;
  d->page = nullptr;
  d->wrapper.reset();
}

WebViewWrapper* WebViewWidget::webViewWrapper() { return d->wrapper.get(); }

void WebViewWidget::loadUrl(const QUrl& url, const QUrl& fallbackUrl, int timeoutSeconds) {
  d->loadFinished = false;
  d->fallbackUrl = QUrl();
  if (!url.isValid() || !d->page) return;
  d->page->load(url);
  if (fallbackUrl.isValid()) {
    d->fallbackUrl = fallbackUrl;
    d->loadTimer->start(timeoutSeconds * 1000);
  }
}

void WebViewWidget::showWebControl() {}

WebPage* WebViewWidget::page() const { return d->page; }

bool WebViewWidget::isLoadFinished() const { return d->loadFinished; }

void WebViewWidget::SlotUserClickedLink(bool hasTargetFrame, const QUrl& requestedUrl) {
  d->control->askCanLoadUrl(hasTargetFrame ? d->page : nullptr, requestedUrl, d->wrapper->SlotGetName());
}

void WebViewWidget::SlotLoadTimeout() {
  d->loadTimer->stop();
  if (d->loadFinished) return;
  // Past the page's own refusal of Stop, which is for script and menus.
  d->page->QWebEnginePage::triggerAction(QWebEnginePage::Stop);
  loadUrl(d->fallbackUrl, QUrl(), 0);
}

void WebViewWidget::SlotFinishedLoading(bool ok) {
  if (!ok) return;
  d->loadFinished = true;
  d->loadTimer->stop();
}

}  // namespace mtr::ui::common

