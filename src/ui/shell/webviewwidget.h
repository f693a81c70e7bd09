#pragma once

#include <memory>

#include "ui/shell/abstractwebwidget.h"

namespace mtr::ui::common {

class MtrWebControl;

// The visible page of the Home or Help screen. What it shows is up to the
// control page, which receives its wrapper when the screen announces it;
// every link clicked in it is vetted by the control page first.
class WebViewWidget : public AbstractWebWidget {
  Q_OBJECT
public:
  // The control must exist; the view keeps it alive.
  WebViewWidget(const std::weak_ptr<MtrWebControl>& control, const QString& name, QWidget* parent = nullptr);
  ~WebViewWidget() override;

  WebViewWrapper* webViewWrapper() override;
  void loadUrl(const QUrl& url, const QUrl& fallbackUrl, int timeoutSeconds) override;
  void showWebControl() override;
  WebPage* page() const override;

  bool isLoadFinished() const;

private slots:
  void SlotUserClickedLink(bool hasTargetFrame, const QUrl& requestedUrl);
  void SlotLoadTimeout();
  void SlotFinishedLoading(bool ok);

private:
  struct WebViewWidgetImpl;
  std::unique_ptr<WebViewWidgetImpl> d;
};

}  // namespace mtr::ui::common
