#include "ui/canvas/canvascontrolrow.h"

#include <QtGlobal>

#include <iterator>

#include "ui/canvas/canvastoolbarwidget.h"

namespace mtr::ui::common {

namespace {

// The least side margin of a row button: its label then still ends clear of
// the drop-down arrow, which the kit draws in the button's last 22 pixels.
constexpr int kNarrowestMargin = 8;
// The row keeps a pixel clear of the view's edges, as at its left place.
constexpr int kRowEdge = 1;

int rowWidth(CanvasToolbarWidget* const (&row)[3]) {
  int width = 0;
  for (CanvasToolbarWidget* control : row) width += control->sizeHint().width();
  return width;
}

// Narrows the buttons' side margins, each by the same, as far as the row
// must to fit `room`; a row that fits keeps the kit's own.
void fitRow(CanvasToolbarWidget* const (&row)[3], int room) {
  for (CanvasToolbarWidget* control : row) control->setButtonMargin(-1);
  const int excess = rowWidth(row) - room;
  if (excess <= 0) return;
  // Each button gives up its cut on both of its sides.
  const int sides = 2 * int(std::size(row));
  const int cut = (excess + sides - 1) / sides;
  for (CanvasToolbarWidget* control : row) {
    control->setButtonMargin(qMax(kNarrowestMargin, control->buttonMargin() - cut));
  }
}

}  // namespace

void layoutCanvasControls(const QSize& view, int position, CanvasToolbarWidget* colour,
                          CanvasToolbarWidget* downsample, CanvasToolbarWidget* zoom,
                          CanvasToolbarWidget* navigation) {
  CanvasToolbarWidget* const row[] = {colour, downsample, zoom};
  fitRow(row, view.width() - 2 * kRowEdge);
  const QSize c = colour->sizeHint();
  const QSize s = downsample->sizeHint();
  const QSize z = zoom->sizeHint();
  const QSize n = navigation->sizeHint();
  const int width = c.width() + s.width() + z.width();
  int x = kRowEdge;
  if (position == 1) x = view.width() - width;
  else if (position == 2) x = int(view.width() * 0.5 - width * 0.5);
  // Still too wide (a view narrower than the smallest window allows): the
  // row starts inside the view, so that its first controls stay whole.
  x = qMax(x, kRowEdge);
  colour->setGeometry(x, 1, c.width(), c.height());
  downsample->setGeometry(x + c.width(), 1, s.width(), s.height());
  zoom->setGeometry(x + c.width() + s.width(), 1, z.width(), z.height());
  int nx = 1;
  if (position == 1) nx = view.width() - 1 - n.width();
  else if (position == 2) nx = int(view.width() * 0.5 - n.width() * 0.5);
  navigation->setGeometry(nx, view.height() - n.height(), n.width(), n.height());
}

}  // namespace mtr::ui::common
