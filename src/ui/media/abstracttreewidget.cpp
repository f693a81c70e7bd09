/*
 * Extends a flat, one-column tree list with rubber-band selection, scrolling near the edges and an
 * overlay that frames the list for drops and keyboard focus. A press where acceptsRubberBandAt()
 * agrees shows the band; mouse moves and a timer both feed updateRubberBand(), which passes the
 * rectangle to selectItemsInRect(). Both hooks do nothing here, so a subclass has to override them
 * to get a working band. The timer keeps the list scrolling while the pointer rests near or beyond
 * an edge, and the release stops it and hides the band.
 */
#include "ui/media/abstracttreewidget.h"

#include <QBasicTimer>
#include <QCursor>
#include <QDragMoveEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QScrollBar>

#include "ui/widgets/kitpainting.h"

namespace mtr::ui::common {

namespace {

constexpr int kAutoScrollMargin = 40;       // pixels from an edge
constexpr double kAutoScrollSpeed = 0.3;    // of the distance into the margin
constexpr int kAutoScrollIntervalMs = 10;
// Qt's own drag auto-scroll stays off; this is only its margin setting.
constexpr int kItemViewAutoScrollMargin = 16;

int visibleWidth(const QScrollBar* bar) { return bar && bar->isVisible() ? bar->width() : 0; }
int visibleHeight(const QScrollBar* bar) { return bar && bar->isVisible() ? bar->height() : 0; }

}  // namespace

TreeWidgetOverlay::TreeWidgetOverlay(QWidget* parent) : QWidget(parent) {
  QPalette transparent(palette());
  transparent.setColor(QPalette::Window, Qt::transparent);
  transparent.setColor(QPalette::Base, Qt::transparent);
  setPalette(transparent);
  // The overlay covers the whole list, so without this it would take the clicks meant for the
  // rows.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TreeWidgetOverlay::paintEvent(QPaintEvent*) {
  if (!m_highlighted) {
    // Where the keyboard has brought the focus to the list, a frame along
    // its edges says so (a row alone may look the same, selected or not).
    if (showsKeyboardFocus(parentWidget())) {
      QPainter painter(this);
      drawFocusFrame(painter, rect().adjusted(0, 0, -1, -1));
    }
    return;
  }
  QPainter painter(this);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QColor(29, 206, 29));
  painter.drawRect(QRect(QPoint(0, 0), QPoint(width() - 1, height() - 1)));
}

struct AbstractTreeWidget::AbstractTreeWidgetImpl {
  bool dropHighlighted = false;
  QRubberBand* rubberBand = nullptr;
  TreeWidgetOverlay* overlay = nullptr;
  QPoint pressPos;
  // Scroll bar values at the press. updateRubberBand() compares them with the current ones to
  // learn how far the content has moved since.
  int horizontalAtPress = 0;
  int verticalAtPress = 0;
  QBasicTimer autoScrollTimer;
  int sortColumn = 0;
  Qt::SortOrder sortOrder = Qt::AscendingOrder;
  bool ignoreReleaseOutside = true;
};

AbstractTreeWidget::AbstractTreeWidget(QWidget* parent)
    : QTreeWidget(parent), d(std::make_unique<AbstractTreeWidgetImpl>()) {
  // The new viewport must be in place before the band is created as its child: the band's geometry
  // and the mouse positions then share the viewport's coordinates. The filter on it is what lets
  // eventFilter() see drag moves.
  auto* port = new QWidget;
  setViewport(port);
  port->setAcceptDrops(true);
  port->installEventFilter(this);
  d->rubberBand = new QRubberBand(QRubberBand::Rectangle, port);
  d->overlay = new TreeWidgetOverlay(this);
  // Keeps the overlay above the viewport, which is its sibling and would otherwise paint over the
  // frames.
  d->overlay->raise();
  setFrameShape(QFrame::NoFrame);
  setFrameShadow(QFrame::Plain);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setColumnCount(1);
  setIndentation(0);
  setRootIsDecorated(false);
  setHeaderHidden(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setItemsExpandable(false);
  setExpandsOnDoubleClick(false);
  setSortingEnabled(true);
  sortItems(d->sortColumn, d->sortOrder);
  setAutoScroll(false);
  setAutoScrollMargin(kItemViewAutoScrollMargin);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setDragEnabled(false);
  setDropIndicatorShown(false);
  setStyleSheet(QStringLiteral(
      "QTreeView{ background-color: rgb(26, 26, 26); border: 0px; }\t\tQTreeView::branch { border-image: none; "
      "image: none; }"));
}

AbstractTreeWidget::~AbstractTreeWidget() { d->autoScrollTimer.stop(); }

bool AbstractTreeWidget::isDropHighlighted() const { return d->dropHighlighted; }
void AbstractTreeWidget::selectItemsInRect(const QRect&) {}
bool AbstractTreeWidget::acceptsRubberBandAt(const QPoint&) { return false; }

void AbstractTreeWidget::setDropHighlighted(bool on) {
  d->dropHighlighted = on;
  d->overlay->setHighlighted(on);
  d->overlay->update();
}

int AbstractTreeWidget::sortColumn() const { return d->sortColumn; }
Qt::SortOrder AbstractTreeWidget::sortOrder() const { return d->sortOrder; }

void AbstractTreeWidget::setSortOrder(Qt::SortOrder order) {
  if (order == d->sortOrder) return;
  d->sortOrder = order;
  sortItems(d->sortColumn, order);
}

void AbstractTreeWidget::setIgnoreReleaseOutside(bool ignore) { d->ignoreReleaseOutside = ignore; }

void AbstractTreeWidget::scrollItemIntoView(QTreeWidgetItem* item) {
  if (!item) return;
  scrollToItem(item, QAbstractItemView::EnsureVisible);
  // Scrolling per pixel, Qt brings a row up from below one pixel short: its
  // last line stays under the viewport's edge.
  const QRect rect = visualItemRect(item);
  const int below = rect.bottom() - viewport()->rect().bottom();
  // If the row ends at 500 and the viewport at 499, one more pixel is scrolled. The second test
  // skips this when it would push the row's top out of view, as with a row taller than the
  // viewport.
  if (below > 0 && rect.top() - below >= 0) verticalScrollBar()->setValue(verticalScrollBar()->value() + below);
  QScrollBar* bar = horizontalScrollBar();
  if (bar && bar->isVisible()) {
    bar->setValue(visualItemRect(item).right() - (viewport()->width() - 1));
  }
}

QRubberBand* AbstractTreeWidget::rubberBand() const { return d->rubberBand; }
TreeWidgetOverlay* AbstractTreeWidget::overlay() const { return d->overlay; }

void AbstractTreeWidget::focusInEvent(QFocusEvent* event) {
  QTreeWidget::focusInEvent(event);
  // The overlay draws the focus frame for its parent, so it has to be repainted when the list
  // gains or loses focus.
  d->overlay->update();
}

void AbstractTreeWidget::focusOutEvent(QFocusEvent* event) {
  QTreeWidget::focusOutEvent(event);
  d->overlay->update();
}

void AbstractTreeWidget::autoScroll(const QPoint& pos) {
  const int vbarWidth = visibleWidth(verticalScrollBar());
  const int hbarHeight = visibleHeight(horizontalScrollBar());
  // Gives a signed distance into the margin, 0 in the middle. With an extent of 400 and no other
  // bar, position 10 gives -30 and position 380 gives 20. The scroll step is 0.3 of that, about -9
  // and 6, when viewport and widget are equally high.
  auto distance = [](int p, int extent, int otherBar) {
    if (p < kAutoScrollMargin) return p - kAutoScrollMargin;
    const int far = extent - kAutoScrollMargin - otherBar;
    return p > far ? p - far : 0;
  };
  const int dx = distance(pos.x(), width(), vbarWidth);
  const int dy = distance(pos.y(), height(), hbarHeight);
  if (dy != 0 && height() > 0) {
    const double step = double(viewport()->height()) / double(height()) * dy * kAutoScrollSpeed;
    verticalScrollBar()->setValue(int(verticalScrollBar()->value() + step));
  }
  if (dx != 0 && width() > 0) {
    const double step = double(viewport()->width()) / double(width()) * dx * kAutoScrollSpeed;
    horizontalScrollBar()->setValue(int(horizontalScrollBar()->value() + step));
  }
}

void AbstractTreeWidget::updateRubberBand(const QPoint& pos) {
  if (!d->rubberBand->isVisible()) return;
  // The anchor follows the content that was under the press while the list
  // scrolls beneath the pointer.
  const QPoint anchor = d->pressPos + QPoint(d->horizontalAtPress - horizontalScrollBar()->value(),
                                             d->verticalAtPress - verticalScrollBar()->value());
  // Normalized because the pointer may be above or left of the anchor. For a press at y 100 with
  // the list scrolled to 200, scrolling on to 260 puts the anchor at 40.
  QRect band = QRect(anchor, pos).normalized();
  band.setLeft(qMax(band.left(), 0));
  band.setRight(qMin(band.right(), width() - 1 - visibleWidth(verticalScrollBar())));
  const QScrollBar* vertical = verticalScrollBar();
  // The top is limited only at the start of the list and the bottom only at its end. In between
  // the band may reach past the viewport, so that rows scrolled out of sight still fall within the
  // rectangle handed to selectItemsInRect().
  if (vertical->value() == 0) band.setTop(qMax(band.top(), 0));
  if (vertical->value() == vertical->maximum()) {
    band.setBottom(qMin(band.bottom(), height() - 1 - visibleHeight(horizontalScrollBar())));
  }
  d->rubberBand->setGeometry(band);
  selectItemsInRect(band);
}

bool AbstractTreeWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched == viewport() && event->type() == QEvent::DragMove) {
    auto* move = static_cast<QDragMoveEvent*>(event);
    autoScroll(move->position().toPoint());
    // The move is refused before it is passed on, so a drop is possible only if later handling
    // accepts the event.
    move->ignore();
  }
  return QTreeWidget::eventFilter(watched, event);
}

void AbstractTreeWidget::mousePressEvent(QMouseEvent* event) {
  // Stored even when no band starts, because mouseMoveEvent() uses it to tell whether the drag
  // began on a row.
  d->pressPos = event->position().toPoint();
  if (selectionMode() != QAbstractItemView::SingleSelection && acceptsRubberBandAt(d->pressPos) &&
      !(event->buttons() & Qt::RightButton)) {
    d->horizontalAtPress = horizontalScrollBar()->value();
    d->verticalAtPress = verticalScrollBar()->value();
    d->rubberBand->setGeometry(QRect(d->pressPos, QSize()));
    d->rubberBand->show();
  }
  QTreeWidget::mousePressEvent(event);
}

void AbstractTreeWidget::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (d->rubberBand->isVisible() && selectionMode() != QAbstractItemView::SingleSelection) {
    updateRubberBand(pos);
    const QRect inner(QPoint(kAutoScrollMargin, kAutoScrollMargin),
                      QPoint(width() - 1 - visibleWidth(verticalScrollBar()) - kAutoScrollMargin,
                             height() - 1 - visibleHeight(horizontalScrollBar()) - kAutoScrollMargin));
    if (inner.contains(pos)) {
      d->autoScrollTimer.stop();
    } else if (!d->autoScrollTimer.isActive()) {
      d->autoScrollTimer.start(kAutoScrollIntervalMs, this);
    }
    // With a band shown, the selection comes from selectItemsInRect() alone; the base class would
    // otherwise apply its own drag selection as well.
    return;
  }
  // Without a band, a drag that began on empty space must not sweep a
  // selection over the rows it crosses.
  if (itemAt(d->pressPos)) QTreeWidget::mouseMoveEvent(event);
}

void AbstractTreeWidget::mouseReleaseEvent(QMouseEvent* event) {
  // Read before the band is hidden, since the test below needs to know whether there was one.
  const bool hadBand = d->rubberBand->isVisible();
  d->rubberBand->hide();
  d->pressPos = QPoint();
  d->horizontalAtPress = 0;
  d->verticalAtPress = 0;
  d->autoScrollTimer.stop();
  // A release inside the list is always passed on. One outside is passed on only if ignoring is
  // switched off and no band was shown.
  if ((!d->ignoreReleaseOutside && !hadBand) || rect().contains(event->position().toPoint())) {
    QTreeWidget::mouseReleaseEvent(event);
  }
}

void AbstractTreeWidget::timerEvent(QTimerEvent* event) {
  // The base class runs timers of its own, which must still reach it.
  if (event->timerId() != d->autoScrollTimer.timerId()) {
    QTreeWidget::timerEvent(event);
    return;
  }
  // No mouse event comes with a timer tick, so the pointer is read from the cursor. Scrolling
  // comes first, so that the band is computed from the new scroll values.
  const QPoint pos = viewport()->mapFromGlobal(QCursor::pos());
  autoScroll(pos);
  updateRubberBand(pos);
}

void AbstractTreeWidget::keyPressEvent(QKeyEvent* event) {
  if (event->modifiers() & Qt::ControlModifier) {
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_A:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      // Left to the parent: the list's own commands (select all) and the
      // window's shortcuts own these.
      event->ignore();
      return;
    default:
      break;
    }
  }
  QTreeWidget::keyPressEvent(event);
}

void AbstractTreeWidget::resizeEvent(QResizeEvent* event) {
  QTreeWidget::resizeEvent(event);
  // The overlay is in no layout, so its size has to follow the list's by hand.
  d->overlay->resize(size());
}

}  // namespace mtr::ui::common
