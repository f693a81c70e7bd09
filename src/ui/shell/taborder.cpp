#include "ui/shell/taborder.h"

#include <QScrollArea>
#include <QSet>

#include <algorithm>
#include <QWidget>

namespace mtr::ui {

namespace {

// A widget the Tab key stops at itself (a widget with a focus proxy hands
// the focus on; the proxy is the stop).
bool isTabStop(const QWidget* widget) {
  return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !widget->focusProxy();
}

// Which of `regions` holds `widget` most narrowly; -1 for none.
int regionOf(const QWidget* widget, const QList<QWidget*>& regions) {
  int found = -1;
  for (int i = 0; i < regions.size(); ++i) {
    QWidget* region = regions[i];
    if (!region || (region != widget && !region->isAncestorOf(widget))) continue;
    if (found < 0 || regions[found]->isAncestorOf(region)) found = i;
  }
  return found;
}

QRect onWindow(const QWidget* widget) { return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size()); }

// The stops in reading order: row after row from the top, each row from the
// left; a stop whose middle lies within the height of the row's first stop
// is in its row. Hidden stops keep their order after the shown ones (the
// next Tab orders them once they show).
QList<QWidget*> inReadingOrder(const QList<QWidget*>& stops) {
  QList<QWidget*> shown, hidden;
  for (QWidget* stop : stops) (stop->isVisible() ? shown : hidden) << stop;
  std::stable_sort(shown.begin(), shown.end(),
                   [](QWidget* a, QWidget* b) { return onWindow(a).top() < onWindow(b).top(); });
  QList<QWidget*> ordered;
  for (int first = 0; first < shown.size();) {
    const QRect head = onWindow(shown[first]);
    int end = first + 1;
    while (end < shown.size() && onWindow(shown[end]).center().y() <= head.bottom()) ++end;
    QList<QWidget*> row = shown.mid(first, end - first);
    std::stable_sort(row.begin(), row.end(),
                     [](QWidget* a, QWidget* b) { return onWindow(a).left() < onWindow(b).left(); });
    ordered += row;
    first = end;
  }
  return ordered + hidden;
}

// A region's stops as the screen shows them. A stop that holds others (the
// canvas, with its toolbar floating over it) goes after those over its
// upper half and before the rest.
QList<QWidget*> inScreenOrder(const QList<QWidget*>& stops) {
  const QSet<QWidget*> all(stops.begin(), stops.end());
  QSet<QWidget*> holders;
  for (QWidget* stop : stops) {
    for (QWidget* up = stop->parentWidget(); up; up = up->parentWidget()) {
      if (all.contains(up)) holders.insert(up);
    }
  }
  QList<QWidget*> plain;
  for (QWidget* stop : stops) {
    if (!holders.contains(stop)) plain << stop;
  }
  QList<QWidget*> ordered = inReadingOrder(plain);
  for (QWidget* holder : stops) {
    if (!holders.contains(holder)) continue;
    int at = -1;
    for (int j = 0; j < ordered.size(); ++j) {
      if (!holder->isAncestorOf(ordered[j])) continue;
      if (at < 0) at = j;  // before the first it holds, unless...
      const QPoint centre = ordered[j]->mapTo(holder, ordered[j]->rect().center());
      if (centre.y() < holder->height() / 2) at = j + 1;  // ...after those over its upper half
    }
    ordered.insert(at < 0 ? ordered.size() : at, holder);
  }
  return ordered;
}

}  // namespace

void orderTabStops(QWidget* window, const QList<QWidget*>& regions) {
  QList<QList<QWidget*>> byRegion(regions.size() + 1);
  for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
    if (!isTabStop(w) || w->window() != window) continue;
    const int region = regionOf(w, regions);
    byRegion[region < 0 ? regions.size() : region] << w;
  }
  QList<QWidget*> stops;
  for (int i = 0; i < regions.size(); ++i) stops += inScreenOrder(byRegion[i]);
  stops += byRegion.last();
  for (int i = 1; i < stops.size(); ++i) QWidget::setTabOrder(stops[i - 1], stops[i]);
}

void scrollFocusIntoView(QWidget* widget) {
  if (!widget) return;
  for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
    auto* scroll = qobject_cast<QScrollArea*>(up);
    if (scroll && scroll->widget() && scroll->widget()->isAncestorOf(widget)) scroll->ensureWidgetVisible(widget);
  }
}

}  // namespace mtr::ui
