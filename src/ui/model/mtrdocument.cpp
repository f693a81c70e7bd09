#include "ui/model/mtrdocument.h"

#include "app/color/colorprofilemanager.h"
#include "app/project/project.h"

namespace mtr::ui::common {

MtrDocument::MtrDocument()
    : m_id(QUuid::createUuid()), m_colorProfileManager(std::make_shared<app::ColorProfileManager>()) {}

MtrDocument::~MtrDocument() = default;

}  // namespace mtr::ui::common
