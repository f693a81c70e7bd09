/*
 * Lets the user pick one of two preview factors from a menu button. A choice is written to the
 * label and the project first and posted last, because the posting triggers the re-render.
 * refresh() only copies the project's factor back into the label.
 */
#include "ui/canvas/canvasdownsamplewidget.h"

#include <QAction>
#include <QApplication>

#include "app/project/project.h"
#include "ui/base/theme.h"
#include "ui/model/canvastypes.h"
#include "ui/model/mattoramodel.h"
#include "ui/widgets/button.h"
#include "ui/widgets/menu.h"

namespace mtr::ui::common {

namespace {
constexpr int kFieldDownsample = 1313;
}

CanvasDownsampleWidget::CanvasDownsampleWidget(const std::weak_ptr<MattoraModel>& model, QWidget* parent)
    : CanvasToolbarWidget(model, QSize(), parent),
      m_labels{{3, tr("Quarter Sample")}, {1, tr("Half Sample")}} {
  Menu* menu = nullptr;
  m_button = makeMenuButton(QStringLiteral(":/Icons/layer-resize.png"), {m_labels[3], m_labels[1]}, &menu);
  // The numbers are the factors themselves, not menu positions: 3 is the first entry and 1 the
  // second.
  for (const int factor : {3, 1}) {
    QAction* action = menu->addAction(m_labels[factor]);
    action->setData(QVariant::fromValue(orv::image::OvDownsampleFactor(factor)));
    connect(action, &QAction::triggered, this, &CanvasDownsampleWidget::SlotMenuActionTriggered);
  }
  fixSizeToLayout();
}

CanvasDownsampleWidget::~CanvasDownsampleWidget() = default;

void CanvasDownsampleWidget::refresh() {
  const auto m = model();
  const auto project = m ? m->project() : nullptr;
  // A factor without a label, such as 0, gives an empty text; value() adds no entry for it.
  if (project) m_button->setText(m_labels.value(project->downsampleFactor()));
}

void CanvasDownsampleWidget::SlotMenuActionTriggered() {
  auto* action = qobject_cast<QAction*>(sender());
  const auto m = model();
  const auto project = m ? m->project() : nullptr;
  // All exits come before the wait cursor is set, so none of them can leave it showing.
  if (!action || !action->data().isValid() || !project) return;
  const auto factor = notificationValue<orv::image::OvDownsampleFactor>(action->data());
  // The re-render runs while the record is delivered, so the wait cursor
  // covers it.
  setOrChangeOverrideCursorShape(Qt::WaitCursor);
  m_button->setText(m_labels.value(int(factor)));
  project->setDownsampleFactor(int(factor));
  postDocument(kFieldDownsample, QVariant::fromValue(factor));
  QApplication::restoreOverrideCursor();
}

}  // namespace mtr::ui::common
