#pragma once

// The Tab key's way through the window, as the window shows it: the parts
// of a window are made at different times (a toolset's panel when it is
// first chosen, a text item's controls when the item is added), and Qt
// strings each new control at the end of the window's chain, wherever it
// lies on screen.

#include <QList>

class QWidget;

namespace mtr::ui {

// Puts the Tab stops of `window` in the order of `regions` (the window's
// parts as the screen shows them: the ribbon, the toolset column, the
// viewer, the toolbox). A stop belongs to the innermost region around it;
// within a region the stops shown go in reading order, row by row from the
// top, each row from the left, except that a stop that holds others (the
// canvas, with its toolbar floating over it) comes after those over its
// upper half and before the rest. Stops in no region follow as they were.
void orderTabStops(QWidget* window, const QList<QWidget*>& regions);

// Scrolls every scroll area around `widget` until it shows, as a scroll
// area does for the focus moving within it, also when the focus came from
// outside.
void scrollFocusIntoView(QWidget* widget);

}  // namespace mtr::ui
