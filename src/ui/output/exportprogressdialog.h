#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>

namespace mtr::ui::common {

class MattoraModel;

// "59 seconds", "1 minute and 1 second", "1 day and 1 hour": the two
// largest units, the smaller left out when it is 0.
QString formatDuration(quint32 milliseconds);
// "", "image" or "images" for 0, 1 or more.
QString imageCountWord(int n);
// The next estimate waits again as the first of the program's run does: for
// processes that run many exports as separate runs (the tests).
void restartExportEstimates();

// Accompanies a batch (mode 0) or an automatic export (mode 1): when it
// started, how long it runs, the progress with an estimate of what is left
// (batch) or the queue and processed counts (automatic), and once complete
// the folder with a button that opens it. Shown with show(): modal, but the
// caller's code goes on. Closing it by any means but OK reports a cancel.
class ExportProgressDialog : public QDialog {
  Q_OBJECT
public:
  enum State : int { Running = 0, Complete = 1, Cancelling = 3 };

  ExportProgressDialog(std::shared_ptr<MattoraModel> model, const QString& title, const QString& folder, int mode,
                       QWidget* parent = nullptr);
  ~ExportProgressDialog() override;

  int state() const;
  // Changes the sections behind a fade and a height animation.
  void setState(int state);
  void setProgress(double percent);
  void setQueueState(int remaining, int processed);

  void done(int r) override;

signals:
  void SignalCancel();

public slots:
  void SlotOpenFolderDirectory();
  void SlotUpdateElapsedTime();
  void SlotAdjustContents();
  void SlotAdjustHeader();

protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void applySections();
  void applyHeader();
  void placeContent();
  int headerHeight() const;
  int wantedHeight() const;
  void updateRemainingTime();

  struct ExportProgressDialogImpl;
  std::unique_ptr<ExportProgressDialogImpl> d;
};

// The dark frame of the export dialogs: the window's colour with a lighter
// panel 10 pixels in; and their green button strip.
void paintExportDialogFrame(QWidget* dialog);
void paintExportButtonStrip(QWidget* strip);
// Centres a dialog over its parent, or over its screen when it has none.
void centreOverParent(QWidget* dialog);

}  // namespace mtr::ui::common
