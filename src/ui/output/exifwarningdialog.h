#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>

namespace mtr::ui::common {

// The pictures of a run that were written without the foreground photo's
// EXIF/XMP/IPTC data, listed by file name; above them, when the run failed
// to write some, those ("file: why" rows, listed as given), and the folders
// whose file names could not be kept ("folder: why" rows).
class ExifWarningDialog : public QDialog {
  Q_OBJECT
public:
  ExifWarningDialog(const QStringList& paths, QWidget* parent = nullptr, const QStringList& failures = {},
                    const QStringList& namesNotKept = {});
  ~ExifWarningDialog() override;

  // The rows as listed.
  QStringList rows() const;
  QStringList failureRows() const;
  QStringList namesRows() const;

protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  struct ExifWarningDialogImpl;
  std::unique_ptr<ExifWarningDialogImpl> d;
};

// Runs the warning through the prompter when any picture lost its data or
// was not written, or names could not be kept.
void showExifWarnings(const QStringList& paths, QWidget* parent, const QStringList& failures = {},
                      const QStringList& namesNotKept = {});

}  // namespace mtr::ui::common
