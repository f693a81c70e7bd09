/*
 * Forwards calls from script to the page host, which does the actual work. The host is held
 * weakly: once it is destroyed, the forwarding slots do nothing, while SlotGetName still answers
 * from the wrapper's own copy of the name.
 */
#include "ui/shell/webviewwrapper.h"

#include <QPointer>
#include <QUrl>

#include "ui/shell/abstractwebwidget.h"

namespace mtr::ui::common {

struct WebViewWrapper::WebViewWrapperImpl {
  QString name;
  // Script may still hold the wrapper for a moment after its host has gone.
  QPointer<AbstractWebWidget> widget;
};

// WebViewWidget passes no parent and keeps the wrapper in a shared pointer; giving it a parent as
// well would make two owners delete it.
WebViewWrapper::WebViewWrapper(const QString& name, AbstractWebWidget* widget, QObject* parent)
    : QObject(parent), d(std::make_unique<WebViewWrapperImpl>()) {
  setObjectName(QStringLiteral("WebViewWrapper"));
  d->name = name;
  d->widget = widget;
}

WebViewWrapper::~WebViewWrapper() = default;

QString WebViewWrapper::SlotGetName() const { return d->name; }

void WebViewWrapper::SlotSetContent(const QString& content, const QString& mimeType, const QString& baseUrl) {
  if (d->widget) d->widget->setContent(content, mimeType, baseUrl);
}

void WebViewWrapper::SlotSetContentAscii(const QString& content, const QString& mimeType, const QString& baseUrl) {
  if (d->widget) d->widget->setContentAscii(content, mimeType, baseUrl);
}

void WebViewWrapper::SlotSetContentBase64ByteArray(const QByteArray& content, const QString& mimeType,
                                                   const QString& baseUrl) {
  if (d->widget) d->widget->setContentBase64ByteArray(content, mimeType, baseUrl);
}

void WebViewWrapper::SlotSetContentBase64(const QString& content, const QString& mimeType, const QString& baseUrl) {
  if (d->widget) d->widget->setContentBase64(content, mimeType, baseUrl);
}

void WebViewWrapper::SlotSetContentByteArray(const QByteArray& content, const QString& mimeType,
                                             const QString& baseUrl) {
  if (d->widget) d->widget->setContentByteArray(content, mimeType, baseUrl);
}

void WebViewWrapper::SlotTriggerPageAction(int action, bool checked) {
  if (d->widget) d->widget->triggerPageAction(action, checked);
}

// A separate overload rather than a default argument, with the unchecked state filled in.
void WebViewWrapper::SlotTriggerPageAction(int action) { SlotTriggerPageAction(action, false); }

// The empty second address means no fallback: WebViewWidget then leaves its load timer stopped, so
// the timeout of 0 is not used.
void WebViewWrapper::SlotLoadUrl(const QString& link) {
  if (d->widget) d->widget->loadUrl(QUrl(link), QUrl(), 0);
}

void WebViewWrapper::SlotShowWebControl() {
  if (d->widget) d->widget->showWebControl();
}

}  // namespace mtr::ui::common
