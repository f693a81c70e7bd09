#pragma once

// Changes to the document's image layers that the import list, the import
// hosts and the layer panels share; each tells every view through the
// model's notifications.

#include <QUuid>

#include <memory>

namespace mtr::ui::common {

class MattoraModel;

// Removes a foreground photo (1102), a background (1103), the overlay (1104,
// which is emptied rather than removed) or a plain layer (1105). The removal
// is announced while the layer still exists, so observers can let go of it.
// Any other data type does nothing.
void removeImageLayer(const std::shared_ptr<MattoraModel>& model, const QUuid& id, int dataType);

// Empties a plain layer's image and keeps the layer; announced as a removal
// of the image beforehand. An unknown id does nothing.
void clearLayerImage(const std::shared_ptr<MattoraModel>& model, const QUuid& id);

}  // namespace mtr::ui::common
