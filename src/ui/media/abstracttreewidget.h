#pragma once

#include <QTreeWidget>

#include <memory>

class QRubberBand;

namespace mtr::ui::common {

// The drop frame over a list: a transparent child that never takes input and
// draws a green outline while files are dragged over the list.
class TreeWidgetOverlay : public QWidget {
  Q_OBJECT
public:
  explicit TreeWidgetOverlay(QWidget* parent);

  bool isHighlighted() const { return m_highlighted; }
  void setHighlighted(bool highlighted) { m_highlighted = highlighted; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  bool m_highlighted = false;
};

// The dark, header-less, single-column list the photo lists are built on. It
// adds a rubber-band selection that stays anchored to the content while the
// list scrolls, automatic scrolling near the edges during a rubber-band or
// file drag, a remembered sort order and the drop frame. It knows nothing of
// the document: subclasses say where a band may start and what it selects.
class AbstractTreeWidget : public QTreeWidget {
  Q_OBJECT
public:
  explicit AbstractTreeWidget(QWidget* parent = nullptr);
  ~AbstractTreeWidget() override;

  virtual bool isDropHighlighted() const;
  // Called with every new rubber-band rectangle (viewport coordinates).
  virtual void selectItemsInRect(const QRect& rect);
  // Whether a press at `pos` (viewport coordinates) may start a rubber band.
  virtual bool acceptsRubberBandAt(const QPoint& pos);

  void setDropHighlighted(bool on);
  int sortColumn() const;
  Qt::SortOrder sortOrder() const;
  // Sorts only when the order changes.
  void setSortOrder(Qt::SortOrder order);
  void setIgnoreReleaseOutside(bool ignore);
  // Scrolls the item into view, its right end too when the list scrolls
  // sideways.
  void scrollItemIntoView(QTreeWidgetItem* item);

  void autoScroll(const QPoint& pos);
  void updateRubberBand(const QPoint& pos);

  QRubberBand* rubberBand() const;
  TreeWidgetOverlay* overlay() const;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  struct AbstractTreeWidgetImpl;
  std::unique_ptr<AbstractTreeWidgetImpl> d;
};

}  // namespace mtr::ui::common
