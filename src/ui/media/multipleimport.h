#pragma once

#include <QWidget>

#include <memory>

#include "ui/model/mattoramodel.h"
#include "ui/model/modelobserveradaptor.h"

class QLabel;
class QLineEdit;
class QSplitter;

namespace mtr::ui::common {

class Button;
class ButtonPopupMenu;
class CheckBoxBanner;
class MediaActions;
class MediaListToolbar;
class MediaTreeWidget;
class PreviewWidget;

// The import page of one layer kind on the Import toolset: foreground photos
// (data type 1102) or background photos (1103), with the import and remove
// buttons, the preview of the selection, the list's search and view strip,
// the list itself and its commands; the foreground page also switches the
// hot folder and chooses its folder. Its host registers it with the model
// for its own kind and the application's records; the page registers its
// list for its own kind.
class MultipleImport : public QWidget, public ModelObserverAdaptor<MattoraModel> {
  Q_OBJECT
public:
  MultipleImport(const std::shared_ptr<MattoraModel>& model, int dataType, QWidget* parent);
  ~MultipleImport() override;

  int dataType() const;
  MediaTreeWidget* tree() const;
  MediaActions* actions() const;
  MediaListToolbar* toolbar() const;
  PreviewWidget* preview() const;
  ButtonPopupMenu* importButton() const;
  Button* removeButton() const;
  // The foreground page's hot-folder controls; null on the background page.
  CheckBoxBanner* hotFolderSwitch() const;
  QLineEdit* hotFolderField() const;
  // Says that the hot folder is gone from its path, cannot be read just now,
  // or cannot be watched and is listed instead; hidden while it is watched.
  QLabel* hotFolderNote() const;
  Button* browseButton() const;

  void removed(const Notification& notification) override;
  void notified(const Notification& notification) override;

public slots:
  void SlotToggleHotFolder(bool usingHotFolder);
  void SlotBrowseForHotFolder();
  void SlotShowInvalidHotFolderMessage();

protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void updateHotFolderControls(bool usingHotFolder);
  void postHotFolder(int field, const QVariant& value);

  struct MultipleImportImpl;
  std::unique_ptr<MultipleImportImpl> d;
};

}  // namespace mtr::ui::common
