#pragma once

#include <QObject>
#include <QPointF>

namespace mtr::ui::common {

// The application-wide signal hub: components that do not know each other
// (canvas items, panels, the main window, the ribbon) exchange a few events
// through the one instance the document holder owns. Signals only; every
// signal is emitted and received on the GUI thread.
class SignalSlotController : public QObject {
  Q_OBJECT
public:
  explicit SignalSlotController(QObject* parent = nullptr);
  ~SignalSlotController() override;

signals:
  // The application became active (true) or inactive (false).
  void SignalApplicationActivated(bool activated);
  // Plug-in mode: the hand-over image vanished, cannot be read or is too large.
  void SignalCloseApplication();
  // After handles of a mask were deleted: whether it can still be closed.
  void SignalCanvasMaskEnableClosed(bool enable);
  // An open mask was closed on the canvas (true) or opened again (false).
  void SignalCanvasMaskDragDropClosed(bool closed);
  // The depth-of-field origin picked on the canvas, for a background layer.
  void SignalBackgroundDofOriginChanged(QPointF origin);
  // The same for the depth-of-field composite effect.
  void SignalEffectsDofOriginChanged(QPointF origin);
  // A foreground image was loaded; a new automatic key colour may exist.
  void SignalUpdateAutoKeyGenerated();
  // Manual red-eye marking on the canvas switched on or off.
  void SignalRedEyeManualEnabled(bool enabled);
  // A foreground was loaded and its render requested.
  void SignalEnableExportButtons(bool enable);
};

}  // namespace mtr::ui::common
