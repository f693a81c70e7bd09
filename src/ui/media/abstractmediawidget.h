#pragma once

#include <QUuid>
#include <QWidget>

#include "app/project/layerlistview.h"

namespace mtr::ui::common {

// A row of a photo list: paints its background, the current photo's blue,
// the selection outline and the hover tint, and stops painting once the row
// is disposed.
class AbstractMediaWidget : public QWidget {
  Q_OBJECT
public:
  explicit AbstractMediaWidget(QWidget* parent = nullptr);
  ~AbstractMediaWidget() override;

  virtual QUuid id() const = 0;
  virtual int dataType() const = 0;
  virtual void setViewType(app::TreeViewType type);
  virtual void clearThumbnail() = 0;
  virtual void cancelEdit() = 0;
  virtual void startEdit() = 0;

  void setSelected(bool selected);
  void setCurrent(bool current);
  // Stops painting and deletes the row through the event loop.
  void dispose();

  bool isHovered() const { return m_hovered; }
  bool isSelected() const { return m_selected; }
  bool isCurrent() const { return m_current; }

protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  bool m_hovered = false;
  bool m_hoverTracking = false;
  bool m_paintingOn = true;
  bool m_selected = false;
  bool m_current = false;
};

}  // namespace mtr::ui::common
