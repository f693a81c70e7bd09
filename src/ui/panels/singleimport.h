#pragma once

#include <QUuid>
#include <QWidget>

#include <memory>

#include "ui/model/mattoramodel.h"
#include "ui/model/modelobserveradaptor.h"

class QMimeData;

namespace Magick {
class Image;
}

namespace mtr::app {
class ImageLayer;
struct ThumbnailCreatingData;
}  // namespace mtr::app

namespace mtr::ui::common {

class Button;
class ButtonPopupMenu;
class ThumbnailPreview;

// The image slot of a layer that holds exactly one image (the overlay): its
// thumbnail and size, an import button with the recent files, a drop target,
// removal after a question, and relinking of a missing file. Loads run on
// the GUI thread under the busy cursor. Its host registers it with the model
// (data types 1100 and 1104) and removes it again.
class SingleImport : public QWidget, public ModelObserverAdaptor<MattoraModel> {
  Q_OBJECT
public:
  SingleImport(const std::shared_ptr<MattoraModel>& model, int layerType, QWidget* parent = nullptr);
  ~SingleImport() override;

  void notified(const Notification& n) override;
  void removed(const Notification& n) override;

  // Loads the file into the layer, or tells the user why not; the layer is
  // left as it was on any failure. Always true.
  bool loadImageFile(const QString& path, const QUuid& id, bool checkProfile);
  // Re-reads the layer: loads its file, or shows it offline or empty.
  void reload();

  bool isOffline() const;
  ThumbnailPreview* preview() const;
  ButtonPopupMenu* importButton() const;
  Button* removeButton() const;

public slots:
  void SlotReplaceImage(const QMimeData* data);
  void SlotChangeImage(const QString& filePath);
  void SlotChangeImage();
  void SlotRemoveImage();
  void SlotRelinkImage();

private:
  void importImage(const app::ThumbnailCreatingData& data, Magick::Image& image);
  void showOffline();
  void showEmpty();
  void postOverlayRebuild();
  QString typeName() const;

  struct SingleImportImpl;
  SingleImportImpl* d;
};

}  // namespace mtr::ui::common
