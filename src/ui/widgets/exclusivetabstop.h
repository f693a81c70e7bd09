#pragma once

// The Tab stop of a selector made of auto-exclusive buttons (the checkable
// buttons of one parent that uncheck each other: the toolsets, the ribbon's
// screens, a dialog's pages). Qt makes the button that had the focus last
// the group's one stop, the first button until then; a selector's stop is
// its chosen button, so that the Tab key comes into it where Space would
// change nothing. The arrow keys still go from button to button, choosing
// as they go.

class QAbstractButton;

namespace mtr::ui::common {

// From now on the Tab stop of `button`'s group moves to the button checked,
// whenever one is checked and whenever the focus leaves one of them.
void keepTabStopAtChecked(QAbstractButton* button);

}  // namespace mtr::ui::common
