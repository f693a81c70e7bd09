#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

namespace mtr::ui::common {

class AbstractWebWidget;

// One page host as the control page's script sees it: the control's own
// ("WebControlWrapper") and one per visible page, handed to script with the
// bridge's SignalWebViewConstructed. Lives exactly as long as its host.
class WebViewWrapper : public QObject {
  Q_OBJECT
public:
  WebViewWrapper(const QString& name, AbstractWebWidget* widget, QObject* parent = nullptr);
  ~WebViewWrapper() override;

signals:
  // A new page is starting in the host.
  void SignalJavaScriptWindowObjectCleared();
  void SignalFinishedLoading(bool ok);

public slots:
  QString SlotGetName() const;
  void SlotSetContent(const QString& content, const QString& mimeType, const QString& baseUrl);
  void SlotSetContentAscii(const QString& content, const QString& mimeType, const QString& baseUrl);
  void SlotSetContentBase64ByteArray(const QByteArray& content, const QString& mimeType, const QString& baseUrl);
  void SlotSetContentBase64(const QString& content, const QString& mimeType, const QString& baseUrl);
  void SlotSetContentByteArray(const QByteArray& content, const QString& mimeType, const QString& baseUrl);
  void SlotTriggerPageAction(int action, bool checked);
  void SlotTriggerPageAction(int action);
  void SlotLoadUrl(const QString& link);
  void SlotShowWebControl();

private:
  struct WebViewWrapperImpl;
  std::unique_ptr<WebViewWrapperImpl> d;
};

}  // namespace mtr::ui::common
