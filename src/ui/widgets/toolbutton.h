/*
 * Declares an icon button shaped by flags fixed at construction, whose icon, visibility and
 * enabled state can then follow the actions connected to its slots.
 */
#pragma once

#include <QColor>
#include <QToolButton>

namespace mtr::ui::common {

// The small square icon button of the kit.
class ToolButton : public QToolButton {
  Q_OBJECT
public:
  enum Flag : int {
    NoBackground = 0x1,
    BackgroundOnlyDisabled = 0x2,
    AutoExclusive = 0x4,
    Checkable = 0x8,
    SizeFromIcon = 0x10,
    KeepIcon = 0x20,
    Flat = 0x100,
  };

  ToolButton(const QIcon& icon, const int& flags, QWidget* parent = nullptr);
  ToolButton(const QIcon& icon, const int& flags, const QSize& size, const int& borderSides,
             const QColor& frameColor, QWidget* parent = nullptr);
  ~ToolButton() override;

  // Does nothing on a SizeFromIcon button; on others it also replaces the size given at
  // construction.
  void setBorders(const int& borderSides);

signals:
  void MenuActionTriggered(int actionId);

public slots:
  void SlotActionChanged();
  void SlotMenuActionTriggered();
  void SlotMenuActionToggled();

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void init(const QIcon& icon);
  void takeMenuActionIcon(QAction* action);

  struct ToolButtonImpl;
  // Owned: allocated by each constructor and deleted by the destructor.
  ToolButtonImpl* d;
};

}  // namespace mtr::ui::common
