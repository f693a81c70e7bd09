#pragma once

// The collapsible box around every parameter panel, the foreground and
// background tab, and the caption label of panel rows.

#include <QLabel>
#include <QWidget>

#include "app/project/imagelayer.h"

namespace mtr::ui::common {

class CheckBox;
class Label;
class ToolButton;

enum MoveDirection : int { MoveUp = 0, MoveDown = 1 };

// The title bar: an expand toggle, the title, move buttons, a reset button
// and an enable check box, each only when asked for.
class ContainerTitle : public QWidget {
  Q_OBJECT
public:
  ContainerTitle(const QString& title, bool expandToggle, bool moveButtons, bool resetButton, bool enableCheckBox,
                 QWidget* parent = nullptr);
  ~ContainerTitle() override;

  void setToggles(bool enabled, bool expanded);
  void setTitle(const QString& title);

  Label* label() const;
  ToolButton* expandToggle() const;
  ToolButton* moveUpButton() const;
  ToolButton* moveDownButton() const;
  ToolButton* resetButton() const;
  CheckBox* enableCheckBox() const;

signals:
  void SignalExpandBody(bool);
  void SignalMove(mtr::ui::common::MoveDirection);
  void SignalReset();
  void SignalEnableBody(int);

public slots:
  void SlotExpandedToggled(bool on);
  void SlotEnableStateChanged(int state);
  void SlotMove();

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  struct ContainerTitleImpl;
  ContainerTitleImpl* d;
};

class ContainerBody : public QWidget {
  Q_OBJECT
public:
  explicit ContainerBody(QWidget* parent = nullptr);

protected:
  void paintEvent(QPaintEvent* event) override;
};

class Container : public QWidget {
  Q_OBJECT
public:
  enum Feature : int {
    ResetButton = 0x04,
    MoveButtons = 0x08,
    EnableCheckBox = 0x10,
    ExpandToggle = 0x20,
  };

  Container(const QString& title, const int& flags, QWidget* parent = nullptr);
  ~Container() override;

  void setBodyLayout(QLayout* layout);
  void setTitle(const QString& title);
  // Shows the item's stored state without emitting anything.
  void setEnabledExpanded(bool enabled, bool expanded);

  ContainerTitle* title() const;
  ContainerBody* body() const;

signals:
  void SignalExpandBody(bool);
  void SignalMove(mtr::ui::common::MoveDirection);
  void SignalReset();
  void SignalEnableBody(bool);

public slots:
  void SlotExpandBody(bool expand);
  void SlotEnableBody(int state);

private:
  struct ContainerImpl;
  ContainerImpl* d;
};

// One tab of the foreground/background tab strip.
class Tab : public QWidget {
  Q_OBJECT
public:
  Tab(const QString& text, int index, int layerType, QWidget* parent = nullptr);
  ~Tab() override;

  int index() const;
  void setState(bool selected);
  bool isSelected() const;
  Label* label() const;

signals:
  void SignalTabClicked(int, mtr::app::LayerType);
  void SignalDragEnterOccurred(int, mtr::app::LayerType);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;

private:
  struct TabImpl;
  TabImpl* d;
};

// The light grey caption in front of a panel row.
class ToolboxLabel : public QLabel {
  Q_OBJECT
public:
  ToolboxLabel(const QString& text, QWidget* parent = nullptr);
};

}  // namespace mtr::ui::common
