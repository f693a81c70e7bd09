#pragma once

#include <QSize>

namespace mtr::ui::common {

class CanvasToolbarWidget;

// Lays the controls that float over the canvas view: the row of the colour,
// preview-level and zoom buttons along the top and the navigation bar along
// the bottom, each at the left (position 0), the right (1) or the middle (2)
// of a view of `view`'s size. A view too narrow for the row at the kit's
// margins (the smallest window, with the toolbox beside the view) narrows
// the buttons' side margins as far as it must, so that every control stays
// whole inside the view.
void layoutCanvasControls(const QSize& view, int position, CanvasToolbarWidget* colour,
                          CanvasToolbarWidget* downsample, CanvasToolbarWidget* zoom,
                          CanvasToolbarWidget* navigation);

}  // namespace mtr::ui::common
