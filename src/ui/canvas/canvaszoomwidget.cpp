/*
 * Lets the user change the canvas scale from a button menu or by shortcut, and shows the scale on
 * the button. A preset from the menu or a step by shortcut first makes the project's zoom mode
 * manual, then goes through applyZoom(), which stores the scale and sends the notifications.
 * Fitting takes another path: the slots set the mode and post a field, and no scale is worked out
 * here. Without a project, nothing is changed or sent.
 */
#include "ui/canvas/canvaszoomwidget.h"

#include <QAction>

#include <algorithm>

#include "app/project/canvas.h"
#include "app/project/project.h"
#include "ui/base/theme.h"
#include "ui/model/mattoramodel.h"
#include "ui/widgets/button.h"
#include "ui/widgets/menu.h"
#include "ui/widgets/signalblocker.h"

namespace mtr::ui::common {

namespace {
constexpr int kZoomModeFit = 0;
constexpr int kZoomModeManual = 1;
constexpr int kFieldZoomChanged = 1316;
constexpr int kFieldScaleToFit = 1323;
constexpr int kCacheTypePreview = 1001;
constexpr int kCacheTypeFinal = 1000;
}  // namespace

CanvasZoomWidget::CanvasZoomWidget(const std::weak_ptr<MattoraModel>& model, QWidget* parent)
    : CanvasToolbarWidget(model, QSize(), parent) {
  Menu* menu = nullptr;
  // The sample text has the bracketed form that setZoomDisplay() writes while fit is on.
  m_button = makeMenuButton(QStringLiteral(":/Icons/zoom_tiny.png"), {QStringLiteral("(XXXX.X%)")}, &menu);
  for (const double factor : {4.0, 2.0, 1.0, 0.667, 0.5, 0.25, 0.125}) {
    QAction* action = menu->addAction(zoomText(factor));
    // The factor travels in the action's data, because one slot serves the whole menu and reads it
    // back from there.
    action->setData(factor);
    connect(action, &QAction::triggered, this, &CanvasZoomWidget::SlotMenuActionTriggered);
  }
  menu->addSeparator();
  m_scaleToFit = menu->addAction(tr("Scale to Fit"));
  m_scaleToFit->setCheckable(true);
  connect(m_scaleToFit, &QAction::triggered, this, &CanvasZoomWidget::SlotMenuActionTriggered);

  auto* fit = new QAction(this);
  auto* zoomIn = new QAction(this);
  auto* zoomOut = new QAction(this);
  connect(fit, &QAction::triggered, this, &CanvasZoomWidget::SlotSetScaleToFit);
  connect(zoomIn, &QAction::triggered, this, &CanvasZoomWidget::SlotZoomIn);
  connect(zoomOut, &QAction::triggered, this, &CanvasZoomWidget::SlotZoomOut);
  registerShortcut(2000, fit);
  registerShortcut(2001, zoomIn);
  registerShortcut(2002, zoomOut);
  fixSizeToLayout();
}

CanvasZoomWidget::~CanvasZoomWidget() = default;

QString CanvasZoomWidget::zoomText(double factor) {
  // One decimal keeps 0.125 readable as "12.5%".
  return QString::number(factor * 100.0, 'f', 1) + QLatin1Char('%');
}

float CanvasZoomWidget::nextZoomPreset(float zoom, int direction) {
  const std::vector<float>& presets = zoomPresets();
  // The search needs the presets in ascending order and at least one of them. It finds the first
  // preset not below `zoom`: between neighbours 0.5 and 1.0, a zoom of 0.7 lands on 1.0, so
  // direction 0 gives 1.0 and direction 1 gives 0.5. Outside the range, the nearest end is
  // returned for both directions.
  auto p = std::lower_bound(presets.begin(), presets.end(), zoom);
  if (p == presets.end()) return presets.back();
  // Exactly on a preset, direction 0 has to move one further, or the zoom would stay where it is.
  if (*p == zoom) {
    if (direction == 0) return p + 1 == presets.end() ? *p : *(p + 1);
    return p == presets.begin() ? *p : *(p - 1);
  }
  if (direction == 0) return *p;
  return p == presets.begin() ? *p : *(p - 1);
}

void CanvasZoomWidget::refresh() {
  const auto m = model();
  const auto project = m ? m->project() : nullptr;
  if (!project) return;
  setZoomDisplay(project->canvas().scale(), project->zoomMode());
}

// A mode other than the two known ones leaves the check mark alone. The brackets follow the check
// mark, not `mode`, so the mark has to be set before the text is built.
void CanvasZoomWidget::setZoomDisplay(double factor, int mode) {
  {
    SignalBlocker blocker(m_scaleToFit);
    if (mode == kZoomModeManual) m_scaleToFit->setChecked(false);
    if (mode == kZoomModeFit) m_scaleToFit->setChecked(true);
  }
  QString text = zoomText(factor);
  if (m_scaleToFit->isChecked()) text = QLatin1Char('(') + text + QLatin1Char(')');
  m_button->setText(text);
}

// Leaves the zoom mode to the caller, who sets it beforehand. The scale is stored before the
// notifications go out, so that their receivers read the new one.
void CanvasZoomWidget::applyZoom(float factor) {
  const auto m = model();
  const auto project = m ? m->project() : nullptr;
  if (!project) return;
  project->canvas().setScale(factor);
  m->notifyAlphaMasksInvalid(QUuid());
  m->notifyForegroundRenderChanged(kCacheTypePreview);
  m->notifyCompositeRenderChanged(kCacheTypeFinal);
  postDocument(kFieldZoomChanged);
}

void CanvasZoomWidget::SlotMenuActionTriggered() {
  auto* action = qobject_cast<QAction*>(sender());
  const auto m = model();
  const auto project = m ? m->project() : nullptr;
  if (!action || !project) return;
  if (action == m_scaleToFit) {
    // A checkable action has already flipped when triggered arrives, so this is the state the user
    // has just chosen. Unchecking keeps the current scale and only takes the brackets off the
    // text.
    if (action->isChecked()) {
      project->setZoomMode(kZoomModeFit);
      postDocument(kFieldScaleToFit);
    } else {
      project->setZoomMode(kZoomModeManual);
      setZoomDisplay(project->canvas().scale(), kZoomModeManual);
    }
    return;
  }
  if (!action->data().isValid()) return;
  const double factor = action->data().toDouble();
  project->setZoomMode(kZoomModeManual);
  setZoomDisplay(factor, kZoomModeManual);
  applyZoom(float(factor));
}

void CanvasZoomWidget::SlotSetScaleToFit() {
  const auto m = model();
  const auto project = m ? m->project() : nullptr;
  // With the mark already set, the shortcut does nothing and posts no second request.
  if (!project || m_scaleToFit->isChecked()) return;
  {
    SignalBlocker blocker(m_scaleToFit);
    m_scaleToFit->setChecked(true);
  }
  project->setZoomMode(kZoomModeFit);
  postDocument(kFieldScaleToFit);
}

void CanvasZoomWidget::SlotZoomIn() { step(0); }

void CanvasZoomWidget::SlotZoomOut() { step(1); }

void CanvasZoomWidget::step(int direction) {
  const auto m = model();
  const auto project = m ? m->project() : nullptr;
  if (!project) return;
  const float next = nextZoomPreset(project->canvas().scale(), direction);
  project->setZoomMode(kZoomModeManual);
  // The button is not touched here; its text and mark change at the next refresh() or
  // setZoomDisplay().
  applyZoom(std::clamp(next, minimumZoom(), maximumZoom()));
}

}  // namespace mtr::ui::common
