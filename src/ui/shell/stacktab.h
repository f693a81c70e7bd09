#pragma once

#include <QToolButton>

namespace mtr::ui::common {

// A tab of the options dialog's column: the checked one is drawn in the
// strip's blue and runs into the strip in front of its page.
class StackTab : public QToolButton {
  Q_OBJECT
public:
  StackTab(const QString& text, QWidget* parent = nullptr);

  QSize sizeHint() const override;

protected:
  // A checked tab cannot be clicked again or unchecked.
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace mtr::ui::common
