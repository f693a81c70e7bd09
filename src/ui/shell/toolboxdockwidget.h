#pragma once

#include <QDockWidget>
#include <QHash>

#include <memory>

#include "ui/model/modelobserveradaptor.h"
#include "ui/model/windowsystemmodel.h"
#include "ui/shell/windowowner.h"

class QMimeData;
class QStackedWidget;

namespace mtr::ui {

class AbstractSection;

// The toolbox's title bar: the upper-case caption beside a rip-off button
// that floats and docks the toolbox, over a picture cut in three.
class ToolboxDockTitleBar : public QWidget {
  Q_OBJECT
public:
  explicit ToolboxDockTitleBar(QWidget* parent = nullptr);
  ~ToolboxDockTitleBar() override;

  bool eventFilter(QObject* watched, QEvent* event) override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  QWidget* ripOffButton() const;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  struct ToolboxDockTitleBarImpl;
  std::unique_ptr<ToolboxDockTitleBarImpl> d;
};

// The dock beside the Edit screen: one section shell per toolset in a
// stack, showing the project's current toolset. It cannot be closed; files
// dragged over it switch to the Import toolset.
class ToolboxDockWidget : public QDockWidget, public common::ModelObserverAdaptor<WindowSystemModel> {
  Q_OBJECT
public:
  ToolboxDockWidget(const QString& title, const WindowOwner& owner, QWidget* parent = nullptr);
  ~ToolboxDockWidget() override;

  void buildSections();
  void releaseSections();
  AbstractSection* section(int toolset) const;
  QStackedWidget* sectionStack() const;

  void notified(const common::Notification& n) override;

private slots:
  void SlotDockIsFloating(bool floating);
  void SlotDockVisibilityChanged(bool visible);

protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;

private:
  struct ToolboxDockWidgetImpl;
  std::unique_ptr<ToolboxDockWidgetImpl> d;
};

// Switches the project to the Import toolset for a drag of files, unless
// the project is in plug-in mode or the toolset already takes files (Import,
// Layers, Overlay). Shared by the toolbox and the main window.
bool switchToImportForDrag(const std::shared_ptr<WindowSystemModel>& model, const QMimeData* data);

}  // namespace mtr::ui
