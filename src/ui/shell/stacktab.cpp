/*
 * Draws a checkable text tab that is exclusive among its sibling buttons, so checking one unchecks
 * the other. The painting is done here from the checked, enabled and hover states, without the
 * style's button drawing; the style is asked only for the size.
 */
#include "ui/shell/stacktab.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionToolButton>

#include "ui/base/theme.h"
#include "ui/widgets/exclusivetabstop.h"
#include "ui/widgets/kitpainting.h"

namespace mtr::ui::common {

namespace {

const QColor kCheckedFill(64, 128, 255);
const QColor kFill(48, 48, 48);
constexpr int kTextIndent = 20;

}  // namespace

StackTab::StackTab(const QString& text, QWidget* parent) : QToolButton(parent) {
  setCheckable(true);
  setAutoExclusive(true);
  setFont(Theme::demiBoldFont(12));
  setText(text.toUpper());
  setToolButtonStyle(Qt::ToolButtonTextOnly);
  // Repaints the tab when the pointer enters or leaves, which paintEvent() needs because its text
  // colour depends on underMouse().
  setAttribute(Qt::WA_Hover);
  // The Tab key comes into the tabs at the page shown.
  keepTabStopAtChecked(this);
}

QSize StackTab::sizeHint() const {
  const QFontMetrics metrics(font());
  QSize size = metrics.size(Qt::TextShowMnemonic, text());
  size.rwidth() += 2 * metrics.horizontalAdvance(QLatin1Char(' '));
  QStyleOptionToolButton option;
  option.initFrom(this);
  size = style()->sizeFromContents(QStyle::CT_ToolButton, &option, size, this);
  return size;
}

void StackTab::mousePressEvent(QMouseEvent* event) {
  // An ignored press goes on to the parent widget, and the base class does not see it.
  if (isChecked()) {
    event->ignore();
    return;
  }
  QToolButton::mousePressEvent(event);
}

void StackTab::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(Qt::NoPen);
  QColor textColor;
  if (isChecked()) {
    painter.fillRect(rect(), kCheckedFill);
    textColor = QColor(255, 255, 255);
  } else {
    painter.fillRect(rect(), kFill);
    // White at three strengths: 64 of 255 is about a quarter for a disabled tab, 191 about three
    // quarters at rest, and full under the pointer.
    if (!isEnabled()) textColor = QColor(255, 255, 255, 64);
    else textColor = underMouse() ? QColor(255, 255, 255) : QColor(255, 255, 255, 191);
  }
  painter.setPen(textColor);
  painter.setFont(font());
  painter.drawText(rect().adjusted(kTextIndent, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
  // The chosen tab is filled with the focus blue: its frame is white.
  if (showsKeyboardFocus(this)) {
    drawFocusFrame(painter, rect().adjusted(0, 0, -1, -1), isChecked() ? QColor(Qt::white) : kCheckedFill);
  }
}

}  // namespace mtr::ui::common
