#pragma once

#include <QDialog>

#include <memory>

namespace mtr::ui::common {

// The about box: the product picture with the version and the licence
// notices of the program in a scrolling text box. It closes on any key and
// on a click anywhere outside the text box, the main window included.
class AboutDialog : public QDialog {
  Q_OBJECT
public:
  // Modal, frameless, fixed to its picture's size; deletes itself on close.
  explicit AboutDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
  ~AboutDialog() override;

  // The licence notices shown (Latin-1 text; empty when the file is missing).
  static QString licenseText(const QString& path);

protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  struct AboutDialogImpl;
  std::unique_ptr<AboutDialogImpl> d;
};

}  // namespace mtr::ui::common
