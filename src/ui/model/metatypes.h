#pragma once

namespace mtr::ui::common {

// Registers, once per process, the names under which the payload types that
// this library knows travel in notification values: "QUuid",
// "mtr::ui::common::RenderLayerData", "mtr::ui::common::ScreenType",
// "Qt::SortOrder", "Qt::Alignment", "mtr::app::ToolsetSections",
// "mtr::app::MtrProjectMode", "mtr::app::ImageLayerPtr" and
// "mtr::app::ForegroundImageLayerPtr". Qt registers a type when a value of it
// is first wrapped, but only under its canonical name ("QFlags<...>" for
// Qt::Alignment), and a lookup by name before that finds nothing; every model
// calls this on construction so that the names are known before any record
// is posted. Safe to call from any thread and any number of times.
void registerNotificationMetaTypes();

}  // namespace mtr::ui::common
