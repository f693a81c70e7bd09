#pragma once

// The small widgets of the ribbon bar: the screen tabs, the file-area
// buttons, the divider and the product logo.

#include <QLabel>
#include <QPixmap>
#include <QToolButton>

#include "ui/model/screentype.h"

namespace mtr::ui::common {

// A tall upper-case screen tab; the tabs of one ribbon are one-of-many and
// a selected tab cannot be clicked again.
class RibbonButton : public QToolButton {
  Q_OBJECT
public:
  RibbonButton(int screen, const QString& text, QWidget* parent = nullptr);

  void select();
  int screen() const { return m_screen; }
  QSize sizeHint() const override;

signals:
  void SignalSetScreen(mtr::ui::common::ScreenType screen);

public slots:
  void SlotClicked();

protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  int m_screen;
};

// The compact buttons of the ribbon's file area.
class RibbonFileButton : public QToolButton {
  Q_OBJECT
public:
  RibbonFileButton(const QString& text, const QIcon& icon, QWidget* parent = nullptr, bool dropDownArrow = false);
  ~RibbonFileButton() override;

  void setBorders(const int& borderSides);
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  struct RibbonFileButtonImpl;
  RibbonFileButtonImpl* d;
};

// A two-pixel groove between ribbon groups.
class RibbonDivider : public QLabel {
  Q_OBJECT
public:
  explicit RibbonDivider(QWidget* parent = nullptr);

protected:
  void paintEvent(QPaintEvent* event) override;
};

// The clickable product picture at the ribbon's edge.
class ProductLogo : public QToolButton {
  Q_OBJECT
public:
  explicit ProductLogo(QWidget* parent = nullptr);

  // A null pixmap brings the default picture back.
  void setLogo(const QPixmap& logo);
  const QPixmap& logo() const { return m_logo; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QPixmap m_logo;
};

}  // namespace mtr::ui::common
