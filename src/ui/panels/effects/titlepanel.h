#pragma once

#include <QWidget>

namespace mtr::ui::common {

// A section heading inside a panel body. `borders` says which edges of the
// outline lie inside the widget: bit 0 left, 1 right, 2 top, 3 bottom; an
// edge whose bit is clear is drawn just outside and so not seen, which lets
// headings of adjoining panels share one line.
class TitlePanel : public QWidget {
  Q_OBJECT
public:
  TitlePanel(const QString& title, int borders, QWidget* parent = nullptr);
  QString text() const;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  int m_borders;
  QString m_title;
};

}  // namespace mtr::ui::common
