/*
 * Turns text or bytes into one byte array and hands it, with its type and base address, to the
 * page that the subclass returns from page(). A missing page, or content at or over the size
 * limit, ends the request with no error to the caller. attachPage does the wiring a subclass needs
 * for its page, and triggerPageAction passes numbered actions on after a range check.
 */
#include "ui/shell/abstractwebwidget.h"

#include <QDebug>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "ui/shell/webpage.h"
#include "ui/shell/webviewwrapper.h"

namespace mtr::ui::common {

namespace {

// The page takes its content as a data address, which the engine limits to
// 2 MB; more would be dropped without a word, so say so.
constexpr qsizetype kMaximumContentBytes = 2 * 1024 * 1024;

void setPageContent(WebPage* page, const QByteArray& bytes, const QString& mimeType, const QString& baseUrl) {
  if (!page) return;
  // The size is taken after any Base64 decoding: 2097152 bytes are refused, 2097151 are passed on.
  if (bytes.size() >= kMaximumContentBytes) {
    qWarning() << "Page content of" << bytes.size() << "bytes is above the engine's limit and was not shown";
    return;
  }
  page->setContent(bytes, mimeType, QUrl(baseUrl));
}

}  // namespace

// Needs all three pointers non-null. A second call with the same page and wrapper would connect
// the signals again, and the wrapper would be told of each load twice.
void AbstractWebWidget::attachPage(QWebEngineView* view, WebPage* page, WebViewWrapper* wrapper, bool debug) {
  view->setPage(page);
  view->setContextMenuPolicy(debug ? Qt::DefaultContextMenu : Qt::NoContextMenu);
  page->setDebugMode(debug);
  page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
  connect(page, &QWebEnginePage::loadStarted, wrapper, &WebViewWrapper::SignalJavaScriptWindowObjectCleared);
  connect(page, &QWebEnginePage::loadFinished, wrapper, &WebViewWrapper::SignalFinishedLoading);
}

void AbstractWebWidget::setContent(const QString& content, const QString& mimeType, const QString& baseUrl) {
  setPageContent(page(), content.toUtf8(), mimeType, baseUrl);
}

// Characters outside Latin-1 do not survive toLatin1; such text needs setContent.
void AbstractWebWidget::setContentAscii(const QString& content, const QString& mimeType, const QString& baseUrl) {
  setPageContent(page(), content.toLatin1(), mimeType, baseUrl);
}

void AbstractWebWidget::setContentBase64ByteArray(const QByteArray& content, const QString& mimeType,
                                                  const QString& baseUrl) {
  setPageContent(page(), QByteArray::fromBase64(content), mimeType, baseUrl);
}

void AbstractWebWidget::setContentBase64(const QString& content, const QString& mimeType, const QString& baseUrl) {
  setPageContent(page(), QByteArray::fromBase64(content.toUtf8()), mimeType, baseUrl);
}

void AbstractWebWidget::setContentByteArray(const QByteArray& content, const QString& mimeType,
                                            const QString& baseUrl) {
  setPageContent(page(), content, mimeType, baseUrl);
}

void AbstractWebWidget::triggerPageAction(int action, bool checked) {
  // NoWebAction is -1, so the range test drops it too, before the cast.
  if (!page() || action < 0 || action >= QWebEnginePage::WebActionCount) return;
  page()->triggerAction(static_cast<QWebEnginePage::WebAction>(action), checked);
}

}  // namespace mtr::ui::common
