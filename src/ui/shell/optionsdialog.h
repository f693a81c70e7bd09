#pragma once

#include <QDialog>

#include <memory>

namespace mtr::app {
class ColorProfileManager;
}

namespace mtr::ui::common {

// The preferences window: the General, Email and Color pages behind a
// column of tabs, above Reset, OK and Cancel. The pages show the stored
// settings and store them only on OK; the opener compares the settings
// before and after exec() to learn what changed.
class OptionsDialog : public QDialog {
  Q_OBJECT
public:
  // The installed display profiles come from `profiles` when given, else
  // from the application's document holder.
  explicit OptionsDialog(QWidget* parent = nullptr, std::shared_ptr<const app::ColorProfileManager> profiles = {});
  ~OptionsDialog() override;

  void done(int result) override;

signals:
  // After OK, once the dialog has closed.
  void SignalFinished();

protected:
  void keyPressEvent(QKeyEvent* event) override;

private slots:
  void SlotTabClicked(QWidget* pane);
  void SlotResetOptions();
  void SlotApplyChanges();

private:
  struct OptionsDialogImpl;
  std::unique_ptr<OptionsDialogImpl> d;
};

}  // namespace mtr::ui::common
