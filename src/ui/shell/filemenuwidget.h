#pragma once

#include <QWidget>

#include <memory>

namespace mtr::ui::common {

class MtrDocument;

// The file menu: a fixed-size page that the ribbon's File button drops
// below itself, with the project and output commands on the left, the
// recent projects on the right and Options and Exit below. Its actions also
// sit on the main window, so their shortcuts work while the page is hidden.
// The page only emits signals; the main window does the work.
class FileMenuWidget : public QWidget {
  Q_OBJECT
public:
  FileMenuWidget(std::shared_ptr<MtrDocument> document, QWidget* parent = nullptr);
  ~FileMenuWidget() override;

  void reloadRecentProjects();
  void setRevertEnabled(bool enabled);
  // The eight command shortcuts are off in plug-in mode (2); Exit keeps its.
  void setProjectMode(int mode);

  // For tests and the window: the command rows by text, the Options and
  // Exit buttons, the recent list, and the actions.
  QWidget* row(const QString& text) const;
  QWidget* optionsButton() const;
  QWidget* exitButton() const;
  QWidget* recentList() const;
  QList<QAction*> commandActions() const;

signals:
  void SignalNewProject();
  void SignalLoadProject();
  void SignalSaveProject();
  void SignalSaveAsProject();
  void SignalRevertProject();
  void SignalExportCanvas();
  void SignalEmailCanvas();
  void SignalPrintCanvas();
  void SignalShowOptionsDialog();
  void SignalCloseApplication();

protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  struct FileMenuWidgetImpl;
  std::unique_ptr<FileMenuWidgetImpl> d;
};

}  // namespace mtr::ui::common
