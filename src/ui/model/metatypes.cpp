/*
 * Registers the payload types of notification records with Qt by name, in one pass. CommonModel's
 * constructor calls it, so building a model is enough to have the names known.
 */
#include "ui/model/metatypes.h"

#include <QMetaType>
#include <QUuid>
#include <Qt>

#include "app/project/layerlistview.h"
#include "ui/model/projectmetatypes.h"
#include "ui/model/renderlayerdata.h"
#include "ui/model/screentype.h"

namespace mtr::ui::common {

namespace {

// The result exists only so that a static can be initialised from the call.
bool registerAll() {
  qRegisterMetaType<QUuid>("QUuid");
  qRegisterMetaType<RenderLayerData>("mtr::ui::common::RenderLayerData");
  qRegisterMetaType<ScreenType>("mtr::ui::common::ScreenType");
  qRegisterMetaType<Qt::SortOrder>("Qt::SortOrder");
  qRegisterMetaType<Qt::Alignment>("Qt::Alignment");
  qRegisterMetaType<mtr::app::TreeViewType>("mtr::app::TreeViewType");
  qRegisterMetaType<mtr::app::ArrangedBySorting>("mtr::app::ArrangedBySorting");
  qRegisterMetaType<mtr::app::ToolsetSections>("mtr::app::ToolsetSections");
  qRegisterMetaType<mtr::app::MtrProjectMode>("mtr::app::MtrProjectMode");
  qRegisterMetaType<mtr::app::ImageLayerPtr>("mtr::app::ImageLayerPtr");
  qRegisterMetaType<mtr::app::ForegroundImageLayerPtr>("mtr::app::ForegroundImageLayerPtr");
  qRegisterMetaType<mtr::app::ExportFormat>("mtr::app::ExportFormat");
  qRegisterMetaType<mtr::app::TiffCompressionType>("mtr::app::TiffCompressionType");
  return true;
}

}  // namespace

void registerNotificationMetaTypes() {
  // The language runs a local static's initialiser once and makes other threads wait for it, so a
  // caller returns with the names in place.
  static const bool registered = registerAll();
  (void)registered;
}

}  // namespace mtr::ui::common
