#pragma once

#include <QWidget>

#include <memory>

#include "ui/model/modelobserveradaptor.h"
#include "ui/model/screentype.h"
#include "ui/model/windowsystemmodel.h"

namespace mtr::ui {

namespace common {
class MtrDocument;
}

// The 55-pixel bar across the top of the main window: logo, File and the
// four command icons, and the centred screen tabs; in plug-in mode Send Back
// and Cancel in their place. Clicks become its signals, which the window
// connects to its commands; the screen tabs switch screens through the
// window-system model.
class RibbonBar : public QWidget, public common::ModelObserverAdaptor<WindowSystemModel> {
  Q_OBJECT
public:
  // `document` gives the screen shortcuts and the export-state signal.
  explicit RibbonBar(std::shared_ptr<common::MtrDocument> document, QWidget* parent = nullptr);
  ~RibbonBar() override;

  void notified(const common::Notification& n) override;

  // The parts tests and screenshots look at.
  QWidget* fileButton() const;
  QWidget* sendBackButton() const;
  QWidget* cancelButton() const;
  QWidget* screenButton(common::ScreenType screen) const;
  QWidget* screenButtonHolder() const;

signals:
  void SignalSaveProject();
  void SignalPrintCanvas();
  void SignalExportCanvas();
  void SignalEmailCanvas();
  void SignalSendBackToPhotoshop();
  void SignalCancelPhotoshop();

private slots:
  void SlotSetScreen(mtr::ui::common::ScreenType screen);
  void SlotActionScreen();
  void SlotShowFileMenu();
  void SlotLogoClicked();
  void SlotEnableSendToPhotoshopButton(bool enable);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void applyProjectMode(int mode);

  struct RibbonBarImpl;
  std::unique_ptr<RibbonBarImpl> d;
};

}  // namespace mtr::ui
