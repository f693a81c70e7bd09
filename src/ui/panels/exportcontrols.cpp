/*
 * Stacks two pages supplied by AbstractHostedPages in one column and ties their registration with
 * the model to the panel's lifetime: the constructor attaches them, the destructor detaches them.
 * The Impl holds a strong reference to the model, so it is still there to detach from.
 */
#include "ui/panels/exportcontrols.h"

#include <QVBoxLayout>

#include "ui/base/abstracthostedpages.h"

namespace mtr::ui::common {

struct ExportControls::ExportControlsImpl {
  QUuid id = QUuid::createUuid();
  std::shared_ptr<MattoraModel> model;
  HostedPage settings;
  HostedPage exportList;
};

ExportControls::ExportControls(const std::shared_ptr<MattoraModel>& model,
                               const std::shared_ptr<AbstractHostedPages>& pages, QWidget* parent)
    : AbstractControls(model, parent), d(new ExportControlsImpl) {
  d->model = model;
  if (pages) {
    d->settings = pages->exportSettingsPage(this);
    d->exportList = pages->exportPage(model, this);
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The options keep their height; the export list below takes the rest.
  int stretch = 0;
  for (const HostedPage& page : {d->settings, d->exportList}) {
    attachHostedPage(page, model, {DataTypeApplication, DataTypeForegroundLayer});
    if (page) layout->addWidget(page.widget, stretch);
    // Set even when the options page is absent, so the export list gets stretch 1 whether or not
    // anything sits above it.
    stretch = 1;
  }
}

ExportControls::~ExportControls() {
  detachHostedPage(d->settings, d->model);
  detachHostedPage(d->exportList, d->model);
  delete d;
}

const QUuid& ExportControls::id() const { return d->id; }
QWidget* ExportControls::settingsPage() const { return d->settings.widget; }
QWidget* ExportControls::exportPage() const { return d->exportList.widget; }

}  // namespace mtr::ui::common
