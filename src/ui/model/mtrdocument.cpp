#include "ui/model/mtrdocument.h"

namespace mtr::ui::common {

MtrDocument::MtrDocument() : m_id(QUuid::createUuid()) {}

}  // namespace mtr::ui::common
