/*
 * Keeps the document and current screen in a private struct; setScreen only stores the value and
 * notifies nobody, so the caller posts the record.
 */
#include "ui/model/windowsystemmodel.h"

#include <utility>

#include "ui/model/mtrdocument.h"

namespace mtr::ui {

struct WindowSystemModelImpl {
  std::shared_ptr<common::MtrDocument> document;
  common::ScreenType screen = common::ScreenHome;
};

WindowSystemModel::WindowSystemModel(std::shared_ptr<common::MtrDocument> document)
    : d(std::make_unique<WindowSystemModelImpl>()) {
  d->document = std::move(document);
}

// Defined here because unique_ptr needs the complete WindowSystemModelImpl to delete it.
WindowSystemModel::~WindowSystemModel() = default;

const std::shared_ptr<common::MtrDocument>& WindowSystemModel::document() const { return d->document; }

common::ScreenType WindowSystemModel::screen() const { return d->screen; }

void WindowSystemModel::setScreen(common::ScreenType screen) { d->screen = screen; }

}  // namespace mtr::ui
