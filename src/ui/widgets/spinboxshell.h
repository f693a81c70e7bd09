#pragma once

// The shell that SpinBox and DoubleSpinBox share: a frameless editor between
// two arrow buttons inside a dark 90 x 22 box.

class QAbstractSpinBox;
class QWidget;

namespace mtr::ui::common {

class ToolButton;

struct SpinShell {
  ToolButton* down = nullptr;
  ToolButton* up = nullptr;
};

// Styles the editor, makes the arrow buttons and lays them out on the box;
// the box becomes the editor's event filter.
SpinShell buildSpinShell(QWidget* box, QAbstractSpinBox* editor);
// The box's dark fill and grey outline.
void paintSpinShell(QWidget* box);

}  // namespace mtr::ui::common
