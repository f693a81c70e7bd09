#pragma once

// MediaActions lives in mediaactionsmenu.*: ui/base/mediaactions.* already
// holds the document changes these commands are made of.

#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>

class QAction;

namespace mtr::ui::common {

class MattoraModel;
class MediaTreeWidget;
class Menu;

// The commands on the photos of one media list and its context menu, whose
// entries follow the list's kind, the hot folder and the selection. The
// import and batch export pages make one per list.
class MediaActions : public QObject {
  Q_OBJECT
public:
  enum ActionId : int {
    ActionImport,
    ActionExportSelection,
    ActionSetUnique,
    ActionSetGlobal,
    ActionAddToBatch,
    ActionRemoveFromBatch,
    ActionRename,
    ActionDuplicate,
    ActionOpenLocation,
    ActionOpenInEditor,
    ActionRelink,
    ActionRemove,
    ActionSelectAll,
    ActionRemoveAll,
    kActionCount
  };

  MediaActions(const std::shared_ptr<MattoraModel>& model, MediaTreeWidget* tree, int dataType, const QUuid& owner,
               QObject* parent = nullptr);
  ~MediaActions() override;

  QAction* action(ActionId id) const;
  Menu* menu() const;

signals:
  // The batch export page exports the selected photos.
  void SignalExportSelectedImages();

public slots:
  void SlotAddMediaAction(const QString& dirPath);
  void SlotAddMediaAction();
  void SlotSetToUnique();
  void SlotSetToGlobal();
  void SlotAddToBatchedList();
  void SlotRemoveFromBatchedList();
  void SlotRenameAction();
  void SlotDuplicateAction();
  void SlotOpenFileLocation();
  void SlotOpenInEditor();
  void SlotRelinkAsset();
  // True when photos were removed.
  bool SlotRemoveAction();
  void SlotSelectAllAction();
  void SlotRemoveAllAction();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void showContextMenu(const QPoint& globalPosition);
  void prepareMenu();
  bool hotFolderInUse() const;
  QUuid singleSelectedId() const;

  struct MediaActionsImpl;
  std::unique_ptr<MediaActionsImpl> d;
};

}  // namespace mtr::ui::common
