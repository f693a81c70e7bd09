// Pictures of the export dialogs.

#include <QPainter>
#include <QPainterPath>

#include "pictures.h"

namespace {

using namespace pictures;


}  // namespace
