#include "ui/widgets/spinboxshell.h"

#include <QAbstractSpinBox>
#include <QHBoxLayout>
#include <QPainter>

#include "ui/base/theme.h"
#include "ui/widgets/kitpainting.h"
#include "ui/widgets/toolbutton.h"

namespace mtr::ui::common {

namespace {

ToolButton* arrowButton(QWidget* box, const QString& normal, const QString& over) {
  QIcon icon(kitPixmap(normal));
  icon.addPixmap(kitPixmap(over), QIcon::Active, QIcon::Off);
  auto* button = new ToolButton(icon, ToolButton::NoBackground, QSize(16, 19), 0, Qt::transparent, box);
  button->setAutoRepeat(true);
  return button;
}

}  // namespace

SpinShell buildSpinShell(QWidget* box, QAbstractSpinBox* editor) {
  editor->setContextMenuPolicy(Qt::NoContextMenu);
  editor->setButtonSymbols(QAbstractSpinBox::NoButtons);
  editor->setAlignment(Qt::AlignHCenter);
  editor->setFont(Theme::font(12));
  editor->setFrame(false);
  QPalette palette = editor->palette();
  palette.setColor(QPalette::Text, QColor(203, 203, 203));
  palette.setColor(QPalette::HighlightedText, QColor(77, 77, 77));
  palette.setColor(QPalette::Highlight, QColor(203, 203, 203));
  palette.setColor(QPalette::Base, QColor(26, 26, 26));
  palette.setColor(QPalette::Window, QColor(26, 26, 26));
  editor->setPalette(palette);

  SpinShell shell;
  shell.down = arrowButton(box, ":/Icons/Left.png", ":/Icons/LeftOver.png");
  shell.up = arrowButton(box, ":/Icons/Right.png", ":/Icons/RightOver.png");
  QObject::connect(shell.up, &QAbstractButton::clicked, editor, &QAbstractSpinBox::stepUp);
  QObject::connect(shell.down, &QAbstractButton::clicked, editor, &QAbstractSpinBox::stepDown);

  box->setFixedSize(90, 22);
  box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(0, 1, 0, 1);
  layout->setSpacing(0);
  layout->addWidget(shell.down, 0, Qt::AlignTop);
  layout->addWidget(editor, 1);
  layout->addWidget(shell.up, 0, Qt::AlignTop);
  editor->installEventFilter(box);
  return shell;
}

void paintSpinShell(QWidget* box) {
  // The frame is the pixel along each edge, filled rather than stroked: a
  // one-pixel pen straddles the edge, so on a dense screen its outer half
  // falls outside on the top and left and the editor covers the inner half
  // of the bottom, leaving a step where the arrows end.
  QPainter painter(box);
  painter.fillRect(box->rect(), QColor(77, 77, 77));
  painter.fillRect(box->rect().adjusted(1, 1, -1, -1), QColor(26, 26, 26));
}

}  // namespace mtr::ui::common
