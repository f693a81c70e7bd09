#pragma once

#include <QMenu>

namespace mtr::ui::common {

// The kit's drop-down menu; its colours and spacing come from the
// application style sheet's QMenu rules.
class Menu : public QMenu {
  Q_OBJECT
public:
  explicit Menu(QWidget* parent = nullptr);
};

}  // namespace mtr::ui::common
