#pragma once

#include <QHash>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

#include "app/project/layerlistview.h"
#include "ui/media/abstracttreewidget.h"
#include "ui/media/hotfolderchanges.h"
#include "ui/model/canvastypes.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/modelobserveradaptor.h"
#include "ui/model/projectmetatypes.h"

class QFileSystemWatcher;

namespace mtr::app {
struct ThumbnailCreatingData;
}

namespace mtr::ui::common {

class ImageLayerTreeWidget;
class TreeWidgetItem;

// The list of imported photos of one kind: foreground photos (1102) or
// background images (1103), on the Import toolset (1) or, for foregrounds,
// the Batch Export toolset (10). It keeps one row per layer of its kind in
// step with the document's records, turns selection, search, double-clicks
// and dropped files into document changes, and on the Import toolset
// decides which photo is current and hands the decoded images to the canvas.
// Its owner registers it with the model for its own data type only.
class MediaTreeWidget : public AbstractTreeWidget, public ModelObserverAdaptor<MattoraModel> {
  Q_OBJECT
public:
  // The ids of the selected rows, in the list's selection order.
  QList<QUuid> selectedIds() const;
  static constexpr int kToolsetImport = 1;
  static constexpr int kToolsetBatchExport = 10;

  MediaTreeWidget(const std::shared_ptr<MattoraModel>& model, DataType dataType, int toolset,
                  QWidget* parent = nullptr);
  ~MediaTreeWidget() override;

  // Registration with the document's model (not the item view's model).
  using ModelObserverAdaptor<MattoraModel>::setModel;

  DataType dataType() const;
  int toolset() const;

  // One entry per selected row: the foreground photo of a foreground row,
  // the background image of a background row.
  QHash<QUuid, app::ImageLayerPtr> selectedForegroundLayers() const;
  // Every batched foreground of the document, not only this list's rows.
  QHash<QUuid, app::ForegroundImageLayerPtr> batchedForegroundLayers() const;
  void selectItem(const QUuid& id);
  // Off around bulk selection changes; switching it on posts the selection
  // once.
  void setSelectionPosting(bool on);
  // 0 foreground list of the Import toolset, 1 background list, 2 Batch
  // Export.
  int actionContext() const;
  app::ArrangedBySorting arrangedBy() const;
  app::TreeViewType viewType() const;
  const QString& searchText() const;

  // Makes the layer of row `id` current (its kind decides foreground or
  // background) and decodes what the canvas needs.
  void makeCurrent(const QUuid& id);
  // Decodes the records' photos off the GUI thread and posts those that are
  // still current to the canvas (1315), in the order asked. A current photo
  // or backdrop whose file does not decode gives way to the one the canvas
  // showed before, and the user is told.
  void loadBatchImages(std::vector<app::BatchImageData>& records, bool followProfile);
  // Images asked for are still being decoded.
  bool isDecoding() const;
  void reloadCurrentForeground();
  void reloadCurrentBackground();
  // After a project was opened: announces every layer to the lists and the
  // current photo and background. The current photo and background and a
  // first slice of the others are listed at once, the rest a slice at a time
  // on later turns of the event loop, each slice's thumbnails asked for as
  // it is listed.
  void populate();
  // Layers of the opened project are still to be listed.
  bool isPopulating() const;
  // How many layers each slice of populate lists; the default when empty
  // (tests see the lists between slices).
  static void setPopulateSliceOverride(std::optional<int> rows);
  // Posts the ids of the rows around the current one (1527).
  void postNeighbourIds();
  QUuid nextValidId(const QUuid& id) const;
  QUuid previousValidId(const QUuid& id) const;
  // While a photo is edited in an outside editor the hot folder is not
  // watched.
  void setHotFolderSuspended(bool suspend);

  TreeWidgetItem* itemForId(const QUuid& id) const;
  ImageLayerTreeWidget* rowForId(const QUuid& id) const;
  // The hot folder's file watcher; null while nothing is watched.
  QFileSystemWatcher* hotFolderWatcher() const;
  // The hot folder is on and watched, but no folder is at its path (deleted,
  // renamed away, on a card taken out); one made there is watched again.
  bool isHotFolderMissing() const;
  // How the hot folder is followed; Watched while there is none.
  HotFolderState hotFolderState() const;
  // The files of some hot-folder photos are still to be read whole (or could
  // not be), as right after a project was opened: until they are, a change
  // of such a photo's metadata alone is taken for a new picture.
  bool isReadingHotFolderPhotos() const;
  // How long the list imports or removes hot-folder photos in one go; the
  // default when empty. A slice takes one photo at least, so that 0 takes
  // exactly one (tests see the lists between slices).
  static void setHotFolderSliceOverride(std::optional<qint64> ms);
  // Photos whose files left the hot folder, still waiting to be removed.
  qsizetype hotFolderPhotosLeaving() const;
  // A folder just chosen as the hot folder is being listed on a worker; its
  // photos are compared with the list once it has been.
  bool isListingHotFolder() const;

  bool acceptsRubberBandAt(const QPoint& pos) override;
  void selectItemsInRect(const QRect& rect) override;

  void inserted(const Notification& n) override;
  void insertFinished(const Notification& n) override;
  void removed(const Notification& n) override;
  void notified(const Notification& n) override;
  // A group of insertions (GroupInserted) of the list's kind: the rows laid
  // in at once, then, on the Import toolset, their thumbnails asked for.
  void groupNotified(const NotificationGroup& g) override;

signals:
  void SignalAddMedia();
  void SignalCanAddFilesFromHotFolder(const QStringList& files);
  // A file the hot-folder worker read whole, handed to the list's thread.
  void SignalHotFolderFileRead(const QString& path, const mtr::app::FileVersion& version);
  // The chosen folder as the lister read it, handed to the list's thread.
  void SignalHotFolderListed(const QString& path, quint64 round,
                             const mtr::ui::common::HotFolderChanges::Listing& listing);
  // The hot folder went from its path, or a folder is there again.
  void SignalHotFolderMissing(bool missing);
  // The hot folder is followed another way: gone, unreadable, listed for
  // want of a watch, or watched again.
  void SignalHotFolderState(mtr::ui::common::HotFolderState state);

public slots:
  void SlotPreviewDoubleClicked();
  void SlotSearchTextChanged(const QString& searchStr);
  void SlotItemSelectionChanged();
  void SlotCurrentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
  void SlotThumbnailLoaded(const QVariant& threadData);
  void SlotCheckHotFolderDirectory(const QString& path);
  void SlotAddFilesFromHotFolder(const QStringList& newFilesToLoad);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void showEvent(QShowEvent* event) override;
  void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
  void updateEditorGeometries() override;
  // The view makes a row the only selection when its widget takes the focus;
  // the current row taking it keeps the selection as it is.
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event = nullptr) const override;

private:
  // Run on the hot-folder worker's thread for each file that is ready, and
  // for each file read whole as the list asked.
  void hotFolderFileReady(const QString& path);
  void hotFolderFileRead(const QString& path, const app::FileVersion& version);
  void populateSlice();
  void importHotFolderArrivals();
  void followHotFolderArrival(const QString& path, const app::FileVersion& now);
  void followHotFolderRead(const QString& path, const app::FileVersion& now);
  void keepHotFolderVersion(const QString& path, const app::FileVersion& version);
  // A slice's worth of removals, or those that fit `ms` (one at least).
  void removeHotFolderLeavers();
  void removeHotFolderLeaversFor(qint64 ms);
  void settleCurrentBeforeRemoval();
  bool removeLeaversOfPath(const QString& path);

  // The seams to the thumbnail worker and the hot-folder worker.
  void requestThumbnail(const std::shared_ptr<app::ImageLayer>& layer);
  // Asks again for the thumbnails of hot-folder photos that failed while
  // their files could not be reached, those whose files are there now.
  void askUnreachedThumbnailsAgain();
  // Whether the hot-folder photo's file is no longer the one the list read
  // (written over since, and to be handed over again once written).
  bool hotFolderFileChanging(const QString& path) const;
  void preferShownThumbnails();
  void queueHotFolderFiles(const QStringList& files);
  void forgetHotFolderFiles();
  void rereadHotFolderPhoto(const QString& path);
  // Warns once about each hot-folder picture left out (a line with its name
  // and the reason).
  void reportHotFolderLeftOut(const QStringList& leftOut);
  QUuid importFiles(const QStringList& paths, QStringList* refused = nullptr);
  void removeAllPhotos();
  // Rows for the layers, each in its sorted place, laid in with as few
  // insertions into the view as their places allow.
  void addRows(const QList<std::shared_ptr<app::ImageLayer>>& layers);
  void disposeRow(ImageLayerTreeWidget* row);

  void postDecodedImages(const QVariantList& decoded, bool followProfile);
  // The current photo or backdrop `id`, of layer kind `kind`, whose file no
  // longer decodes.
  void showBrokenPhoto(int kind, const QUuid& id);
  // The row's photo can be shown: its file is there and reads as a
  // picture, judged on the file as it is now.
  bool showable(ImageLayerTreeWidget& row);
  // A decode of the record's file failed: every row of it says what the
  // file holds, and the row is not trusted again until the file changes.
  void markBroken(const app::BatchImageData& record);
  // The photo `id` cannot be shown and none was shown before it: no photo
  // is current and the canvas draws none.
  void showNoPhoto(const QUuid& id);
  // The same for the current backdrop `id`, which the canvas no longer
  // draws; chosen on the backdrops' page, none is current.
  void showNoBackdrop(const QUuid& id);
  // The decoded pictures posted to the canvas, by whichever list: those
  // that a refusal goes back to.
  void noteShown(const QVariantList& posted);
  void warnCannotShow();
  std::shared_ptr<app::ImageLayer> layerOf(const QUuid& id) const;
  void sortRows();
  int sortedPlace(const TreeWidgetItem* item) const;
  QSize rowSizeHint(ImageLayerTreeWidget* row);
  void filterRows();
  void watchHotFolder(const QString& folder);
  // SlotCheckHotFolderDirectory with the folder listed on a worker.
  void checkHotFolderDirectoryOffThread(const QString& path);
  void applyHotFolderListing(const QString& path, const HotFolderChanges::Listing& listing);
  void takeHotFolderListing(const QString& path, quint64 round, const HotFolderChanges::Listing& listing);
  void watchHotFolderWrites();
  void dropHotFolderWatch();
  bool followHotFolderPlace();
  void setHotFolderMissing(bool missing);
  void lookAtHotFolderAgain();
  void updateHotFolderState();
  void followUniqueChange(const std::shared_ptr<app::ForegroundImageLayer>& layer);
  void updateFileState(TreeWidgetItem* item, const std::shared_ptr<app::ImageLayer>& layer);
  void post(int type, const QUuid& id, int field, const QVariant& value = QVariant());
  void postDocument(int type, int field, const QVariant& value);
  QUuid documentId() const;
  bool isImportList() const;
  bool isPluginHandOver(const Notification& n) const;
  void checkPluginHandOver(const std::shared_ptr<app::ImageLayer>& layer);
  QTreeWidgetItem* enabledItemAt(const QPoint& pos, bool* onRow) const;
  void enablePressedItem();

  struct MediaTreeWidgetImpl;
  std::unique_ptr<MediaTreeWidgetImpl> d;
};

}  // namespace mtr::ui::common
