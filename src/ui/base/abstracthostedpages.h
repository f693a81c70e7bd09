#pragma once

#include <memory>

#include "ui/model/mattoramodel.h"
#include "ui/model/modelobserveradaptor.h"

class QWidget;

namespace mtr::ui::common {

// A page that one library builds and a panel of another shows: the widget
// and its observer part, which the hosting panel registers with the model
// and removes again before the page goes.
struct HostedPage {
  QWidget* widget = nullptr;
  ModelObserverAdaptor<MattoraModel>* observer = nullptr;

  explicit operator bool() const { return widget && observer; }
};

// Any widget that also observes the document model.
template <class Page>
HostedPage hostedPage(Page* page) {
  return HostedPage{page, page};
}

// A host registers its pages as immediate observers of the data types they
// follow, and removes them again before they go; a missing page or model is
// left alone.
inline void attachHostedPage(const HostedPage& page, const std::shared_ptr<MattoraModel>& model,
                             const QSet<DataType>& types) {
  if (page && model) page.observer->setModel(model, types, 0);
}
inline void detachHostedPage(const HostedPage& page, const std::shared_ptr<MattoraModel>& model) {
  if (page && model) model->removeObserver(page.observer);
}

// Where the Import and Batch Export hosts get their pages: the photo lists
// come from the media library, the batch export page and the export options
// from the output library, neither of which the panels may include. The
// application implements it and hands it to the panel factory. Each page is
// made with `parent` as its Qt parent and is not yet registered.
class AbstractHostedPages {
public:
  virtual ~AbstractHostedPages() = default;

  // The import list of one layer kind: 1102 foreground photos, 1103
  // background photos.
  virtual HostedPage importPage(const std::shared_ptr<MattoraModel>& model, int dataType, QWidget* parent) = 0;
  // The batch export page.
  virtual HostedPage exportPage(const std::shared_ptr<MattoraModel>& model, QWidget* parent) = 0;
  // The "Export Options" panel.
  virtual HostedPage exportSettingsPage(QWidget* parent) = 0;
};

}  // namespace mtr::ui::common
