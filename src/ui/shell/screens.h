#pragma once

// The three pages of the main window's central stack.

#include <QWidget>

#include <memory>

#include "ui/model/modelobserveradaptor.h"
#include "ui/model/screentype.h"
#include "ui/model/windowsystemmodel.h"
#include "ui/shell/windowowner.h"

namespace mtr::ui::common {
class MtrWebControl;
}

namespace mtr::ui {

class ToolsetWidget;
class Viewer;

// A page of the stack; the main window asks the current one before it
// switches away and tells the next one just before it shows it.
class AbstractScreen : public QWidget, public common::ModelObserverAdaptor<WindowSystemModel> {
  Q_OBJECT
public:
  explicit AbstractScreen(QWidget* parent = nullptr);
  virtual common::ScreenType screenType() const = 0;
  virtual void activate();
  virtual bool canLeave();
};

// Home and Help show one local page each: a page host of the application's
// web control, announced to the control page once that is ready. Without a
// web control (an application object of tests) the screen holds a plain
// widget named after its page.
class PageScreen : public AbstractScreen {
  Q_OBJECT
public:
  PageScreen(const QString& pageName, QWidget* parent);
  ~PageScreen() override;
  QWidget* pageHost() const { return m_pageHost; }

private slots:
  void SlotControlIsReady();

private:
  void announce();

  QString m_pageName;
  QWidget* m_pageHost;
  std::weak_ptr<common::MtrWebControl> m_control;
  bool m_registered = false;
};

class HomeScreen : public PageScreen {
  Q_OBJECT
public:
  explicit HomeScreen(QWidget* parent = nullptr);
  common::ScreenType screenType() const override { return common::ScreenHome; }
};

class HelpScreen : public PageScreen {
  Q_OBJECT
public:
  explicit HelpScreen(QWidget* parent = nullptr);
  common::ScreenType screenType() const override { return common::ScreenHelp; }
};

// The viewer with the toolset selector floating over its left or right edge.
class EditScreen : public AbstractScreen {
  Q_OBJECT
public:
  EditScreen(const WindowOwner& owner, QWidget* parent = nullptr);
  ~EditScreen() override;
  common::ScreenType screenType() const override { return common::ScreenEdit; }
  void notified(const common::Notification& n) override;

  Viewer* viewer() const;
  ToolsetWidget* toolsetWidget() const;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void placeToolset();

  struct EditScreenImpl;
  std::unique_ptr<EditScreenImpl> d;
};

}  // namespace mtr::ui
