#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QWidget>

class QWebEngineView;

namespace mtr::ui::common {

class WebPage;
class WebViewWrapper;

// A host of one web page: the hidden control page or a screen's visible
// page. The control page's script drives every host through its wrapper.
class AbstractWebWidget : public QWidget {
  Q_OBJECT
public:
  using QWidget::QWidget;

  virtual WebViewWrapper* webViewWrapper() = 0;
  // Loads the address; when the load has not finished after timeoutSeconds
  // the fallback address is loaded instead (visible pages only).
  virtual void loadUrl(const QUrl& url, const QUrl& fallbackUrl, int timeoutSeconds) = 0;
  // The content operations differ only in how the bytes are made; all of
  // them end in the page's setContent.
  void setContent(const QString& content, const QString& mimeType, const QString& baseUrl);
  void setContentAscii(const QString& content, const QString& mimeType, const QString& baseUrl);
  void setContentBase64ByteArray(const QByteArray& content, const QString& mimeType, const QString& baseUrl);
  void setContentBase64(const QString& content, const QString& mimeType, const QString& baseUrl);
  void setContentByteArray(const QByteArray& content, const QString& mimeType, const QString& baseUrl);
  // A QWebEnginePage::WebAction; the page decides whether it is carried out.
  void triggerPageAction(int action, bool checked);
  // Only the control shows its own, otherwise hidden, window.
  virtual void showWebControl() = 0;

  virtual WebPage* page() const = 0;

protected:
  // What both hosts do with their page: installed on the view, its starts
  // and ends told to the wrapper; in debug mode the context menu, every
  // page action and any certificate.
  static void attachPage(QWebEngineView* view, WebPage* page, WebViewWrapper* wrapper, bool debug);
};

}  // namespace mtr::ui::common
