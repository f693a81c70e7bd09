/*
 * Turns left-button releases on the canvas into eye marks on the current foreground layer while
 * marking is switched on. A release is checked against the canvas area, mapped into photo pixels
 * and stored, and then the interface is told and new renders are requested. Marks live in the
 * layer, so this class keeps nothing but the on/off state.
 */
#include "ui/canvas/redeyehandler.h"

#include <QMouseEvent>

#include "app/project/foregroundimagelayer.h"
#include "app/project/project.h"
#include "ui/canvas/foregroundplacement.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/renderlayerdata.h"
#include "ui/model/signalslotcontroller.h"

namespace mtr::ui::common {

namespace {

// The correction chooses the size of a marked eye itself.
constexpr double kNoRadius = -1.0;
// The foreground is rebuilt from its key stage.
constexpr int kKeyStage = 1;

}  // namespace

RedEyeHandler::RedEyeHandler(const std::weak_ptr<MattoraModel>& model, QGraphicsView* view)
    : CanvasItemHandler(model, view) {}

RedEyeHandler::~RedEyeHandler() = default;

void RedEyeHandler::setActive(bool active) { m_active = active; }

bool RedEyeHandler::isActive() const { return m_active; }

// Removes the marks from the layer and reports that manual eyes are no longer present. The marking
// mode itself stays as it was.
void RedEyeHandler::clearManualEyes() {
  if (!model()) return;
  const ForegroundPlacement fg = currentForegroundPlacement(model()->project());
  if (!fg.layer) return;
  fg.layer->clearEyeDetection();
  const auto& document = model()->document();
  if (document && document->signalSlotController()) emit document->signalSlotController()->SignalRedEyeManualEnabled(false);
}

// Each exit returns m_active, so a release that adds no eye is still claimed while marking is on.
bool RedEyeHandler::mouseRelease(QMouseEvent* event) {
  if (!model() || !event) return m_active;
  const auto project = model()->project();
  const ForegroundPlacement fg = currentForegroundPlacement(project);
  if (!fg.layer || !m_active || event->button() != Qt::LeftButton) return m_active;

  // With a canvas from 0 to 799 across, the margin of 5 accepts x from -5 to 804.
  const QRect area = project->canvas().sceneRect().adjusted(-kClickMargin, -kClickMargin, kClickMargin, kClickMargin);
  const QPoint p = event->position().toPoint();
  if (!area.contains(p) || !fg.placed) return m_active;
  // The eye is stored in the photo's own pixels, whatever its placement: the
  // click goes back through the very transform that shows the photo.
  bool invertible = false;
  const QTransform toPhoto = fg.transform.inverted(&invertible);
  // A transform that flattens the photo has no inverse, so no photo pixel can be found and nothing
  // is stored.
  if (!invertible) return m_active;
  // For a photo shown at half size with its corner at (100, 50), a click at (300, 150) gives the
  // pixel (400, 200).
  const QPointF eye = toPhoto.map(QPointF(p));
  fg.layer->addEye(app::EyeRegion{eye.x(), eye.y(), kNoRadius});

  const auto& document = model()->document();
  if (document && document->signalSlotController()) emit document->signalSlotController()->SignalRedEyeManualEnabled(true);
  // The eye is already in the layer at this point, so a render started by these notices includes
  // it.
  model()->notifyLayerRenderChanged(RenderLayerData(LayerTypeForeground, kKeyStage, CacheTypeInterim));
  model()->notifyLayerRenderUpdated(RenderLayerData(LayerTypeForeground, kKeyStage, CacheTypeFinal));
  return m_active;
}

}  // namespace mtr::ui::common
