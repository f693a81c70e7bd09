/*
 * Keeps a menu button, a shortcut and the project agreed on which of two colour views the canvas
 * shows. A menu choice and the shortcut both end in choose(), which sets the label, writes the
 * project and then posts the change. refresh() goes the other way: it reads the project into the
 * label and posts nothing.
 */
#include "ui/canvas/canvascolorwidget.h"

#include <QAction>

#include "app/project/project.h"
#include "ui/model/canvastypes.h"
#include "ui/model/mattoramodel.h"
#include "ui/widgets/button.h"
#include "ui/widgets/menu.h"

namespace mtr::ui::common {

namespace {
constexpr int kFieldColorType = 1312;
// These values are both the keys of m_labels and the numbers cast to app::CanvasColorType, so they
// must stay equal to that enum's.
constexpr int kMatte = 0;
constexpr int kFullColor = 1;
}  // namespace

CanvasColorWidget::CanvasColorWidget(const std::weak_ptr<MattoraModel>& model, QWidget* parent)
    : CanvasToolbarWidget(model, QSize(), parent),
      m_labels{{kMatte, tr("Foreground Alpha")}, {kFullColor, tr("Full Color")}} {
  Menu* menu = nullptr;
  m_button = makeMenuButton(QStringLiteral(":/Icons/color-swatch-small.png"),
                            {m_labels[kMatte], m_labels[kFullColor]}, &menu);
  for (const int type : {kMatte, kFullColor}) {
    QAction* action = menu->addAction(m_labels[type]);
    action->setData(QVariant::fromValue(app::CanvasColorType(type)));
    connect(action, &QAction::triggered, this, &CanvasColorWidget::SlotMenuActionTriggered);
  }
  // This action has no menu entry; it exists to carry the shortcut.
  auto* toggle = new QAction(this);
  connect(toggle, &QAction::triggered, this, &CanvasColorWidget::SlotToggleMatteView);
  registerShortcut(2003, toggle);
  fixSizeToLayout();
}

CanvasColorWidget::~CanvasColorWidget() = default;

void CanvasColorWidget::refresh() {
  const auto m = model();
  const auto project = m ? m->project() : nullptr;
  if (project) m_button->setText(m_labels.value(project->canvasColorType()));
}

void CanvasColorWidget::SlotMenuActionTriggered() {
  auto* action = qobject_cast<QAction*>(sender());
  if (action && action->data().isValid()) choose(int(notificationValue<app::CanvasColorType>(action->data())));
}

void CanvasColorWidget::SlotToggleMatteView() {
  const auto m = model();
  const auto project = m ? m->project() : nullptr;
  // Any state other than full colour switches to full colour, so an unexpected value also ends in
  // a known one.
  if (project) choose(project->canvasColorType() == kFullColor ? kMatte : kFullColor);
}

void CanvasColorWidget::choose(int type) {
  const auto m = model();
  const auto project = m ? m->project() : nullptr;
  if (!project) return;
  m_button->setText(m_labels.value(type));
  // The project is written before the post, so a receiver that reads it back finds the new type.
  project->setCanvasColorType(type);
  postDocument(kFieldColorType, QVariant::fromValue(app::CanvasColorType(type)));
}

}  // namespace mtr::ui::common
