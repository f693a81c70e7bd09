/*
 * Holds only the constructor and destructor, since moc generates the signal bodies.
 */
#include "ui/model/signalslotcontroller.h"

namespace mtr::ui::common {

SignalSlotController::SignalSlotController(QObject* parent) : QObject(parent) {}

SignalSlotController::~SignalSlotController() = default;

}  // namespace mtr::ui::common
