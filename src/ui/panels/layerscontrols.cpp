/*
 * Runs the layer table and keeps three things in step: the table rows, the project's layer manager
 * and the properties panel below. Each row carries its layer's id and type in two data columns,
 * and the slots read those back to find the layer they act on. The project's composite order is
 * written from the table after a row is added, removed or moved, while rebuildTable goes the other
 * way and fills the table from that order. Records from the model arrive in notified, which
 * rebuilds the table, refreshes a check box or passes the record to the properties panel.
 */
#include "ui/panels/layerscontrols.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QVBoxLayout>

#include <Magick++.h>

#include "app/files/imagefiles.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/imagelayer.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/base/fileidentity.h"
#include "ui/base/mediaactions.h"
#include "ui/base/prompter.h"
#include "ui/base/theme.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/notificationvocabulary.h"
#include "ui/model/projectmetatypes.h"
#include "ui/model/renderlayerdata.h"
#include "ui/panels/itemtableparts.h"
#include "ui/panels/layerpropertieswidget.h"
#include "ui/widgets/button.h"
#include "ui/widgets/choicecontrols.h"
#include "ui/widgets/container.h"
#include "ui/widgets/menu.h"
#include "ui/widgets/signalblocker.h"
#include "ui/widgets/textentry.h"
#include "ui/widgets/thumbnailpreview.h"

namespace mtr::ui::common {

namespace {

// The user role of the offline column: the row shows its layer as offline.
constexpr int kOfflineRole = Qt::UserRole;
// The longest layer name, as the name editor allows.
constexpr int kMaxNameLength = 64;

QString blankIcon() { return QStringLiteral(":/Icons/BlankIcon.png"); }

// The row's pictures as they are, also on the selected row: the style's
// tint of selected icons washed the arrows and the offline marker out on
// the highlight.
QIcon rowIcon(const QString& path) {
  // Added by file name, the picture brings its "@2x" twin for dense screens.
  QIcon icon;
  icon.addFile(path, QSize(), QIcon::Normal);
  icon.addFile(path, QSize(), QIcon::Selected);
  return icon;
}

}  // namespace

struct LayersControls::LayersControlsImpl {
  QUuid id = QUuid::createUuid();
  // The text of the last double-clicked cell, put back by SlotLayerItemChanged when a name is
  // edited down to nothing.
  QString nameBeforeEdit;
  ItemTableParts list;
  // Created with the controls as its parent, so Qt deletes it; this struct only points to it.
  LayerPropertiesWidget* properties = nullptr;
};

LayersControls::LayersControls(const std::shared_ptr<MattoraModel>& model, QWidget* parent)
    : AbstractControls(model, parent), d(new LayersControlsImpl) {
  d->list.build(this, tr("Layers"), tr("Add Layer"), tr("Remove Layer"), 7, NameColumn,
                {OfflineColumn, IdColumn, TypeColumn});
  // Qt delivers mouse and drag events of a scroll area to its viewport, not to the table itself,
  // so eventFilter has to watch the viewport.
  d->list.table->viewport()->installEventFilter(this);
  d->list.table->setMinimumHeight(320);
  d->list.table->viewport()->setAcceptDrops(true);
  d->properties = new LayerPropertiesWidget(model, this);
  d->properties->setEnabled(true);
  d->list.layOut(this, d->properties, 5, 5);

  connect(d->list.addButton, &QAbstractButton::clicked, this, &LayersControls::SlotAddNewLayer);
  connect(d->list.removeButton, &QAbstractButton::clicked, this, &LayersControls::SlotRemoveLayer);
  connect(d->list.table, &QTableWidget::cellClicked, this, &LayersControls::SlotLayerTableCellClicked);
  connect(d->list.removeAllAction, &QAction::triggered, this, &LayersControls::SlotResetLayers);
  connect(d->list.resetButton, &QAbstractButton::clicked, this, &LayersControls::SlotResetLayers);
  // cellChanged also fires when code changes a cell, not only after an edit by the user. That is
  // why the methods here hold the table's signals back while they fill or correct cells.
  connect(d->list.table, &QTableWidget::cellChanged, this, &LayersControls::SlotLayerItemChanged);
  connect(d->list.table, &QTableWidget::itemDoubleClicked, this, &LayersControls::SlotLayerItemDoubleClicked);
  connect(d->list.table, &QWidget::customContextMenuRequested, this, &LayersControls::SlotDisplayContextMenu);
  connect(d->list.enableAllAction, &QAction::triggered, this, &LayersControls::SlotEnableAllLayers);
  connect(d->list.disableAllAction, &QAction::triggered, this, &LayersControls::SlotDisableAllLayers);
  connect(d->properties, &LayerPropertiesWidget::SignalUpdateOfflineColumn, this,
          &LayersControls::SlotUpdateOfflineColumn);
}

LayersControls::~LayersControls() { delete d; }

const QUuid& LayersControls::id() const { return d->id; }
void LayersControls::activate() { activateLayers(); }
TableWidget* LayersControls::table() const { return d->list.table; }
Button* LayersControls::addLayerButton() const { return d->list.addButton; }
Button* LayersControls::removeLayerButton() const { return d->list.removeButton; }
Button* LayersControls::resetButton() const { return d->list.resetButton; }
QAction* LayersControls::enableAllAction() const { return d->list.enableAllAction; }
QAction* LayersControls::disableAllAction() const { return d->list.disableAllAction; }
QAction* LayersControls::removeAllAction() const { return d->list.removeAllAction; }
LayerPropertiesWidget* LayersControls::properties() const { return d->properties; }

// The type is kept as user data of the type cell. A row without that cell, for example one out of
// range, gives -1.
int LayersControls::layerTypeAt(int row) const {
  const QTableWidgetItem* item = d->list.table->item(row, TypeColumn);
  return item ? item->data(Qt::UserRole).toInt() : -1;
}

// The id is stored as text and parsed again here. A row without an id cell gives a null QUuid,
// which the layer lookups of the callers then have to cope with.
QUuid LayersControls::layerIdAt(int row) const {
  const QTableWidgetItem* item = d->list.table->item(row, IdColumn);
  return item ? QUuid(item->data(Qt::UserRole).toString()) : QUuid();
}

// An id that no row holds gives 0, the same answer as for the top row, so the result only means
// something when the layer is known to be in the table.
int LayersControls::rowOfLayer(const QUuid& id) const {
  for (int row = 0; row < d->list.table->rowCount(); ++row) {
    if (layerIdAt(row) == id) return row;
  }
  return 0;
}

bool LayersControls::hasNoPlainLayer() const {
  for (int row = 0; row < d->list.table->rowCount(); ++row) {
    if (layerTypeAt(row) == LayerTypeImage) return false;
  }
  return true;
}

bool LayersControls::isChecked(int row) const {
  const QTableWidgetItem* item = d->list.table->item(row, EnableColumn);
  return item && item->checkState() == Qt::Checked;
}

// Posts a record about the document as a whole, under the document's own id. Nothing is posted
// while there is no model or no document.
void LayersControls::postDocument(int field) {
  const auto m = panelModel();
  if (m && m->document()) m->notify(Notification(DataTypeDocument, m->document()->id(), DataField(field)));
}

// Drops the highlight but keeps the current row, so a layer added next still goes in at that
// place. The null id stored in the project makes SlotRemoveLayer do nothing and rebuildTable hide
// the properties panel.
void LayersControls::clearLayerSelection() {
  d->list.table->setCurrentCell(d->list.table->currentRow(), NameColumn,
                           QItemSelectionModel::Clear | QItemSelectionModel::Rows);
  const auto m = panelModel();
  const auto project = m ? m->project() : nullptr;
  if (project) project->layerManager()->imageLayerList()->setCurrentSelectedLayer(QUuid());
}

// Moves the highlight and the project's selected layer together, because SlotRemoveLayer and
// rebuildTable go by the project's id and not by the highlight. The properties panel is left
// alone; showLayerRow is the one that binds it too.
void LayersControls::selectLayerRow(int row, const QUuid& id) {
  d->list.table->setCurrentCell(row, NameColumn,
                           QItemSelectionModel::Clear | QItemSelectionModel::Select | QItemSelectionModel::Rows);
  const auto m = panelModel();
  const auto project = m ? m->project() : nullptr;
  if (project) project->layerManager()->imageLayerList()->setCurrentSelectedLayer(id);
}

void LayersControls::showLayerRow(int row) {
  const QUuid id = layerIdAt(row);
  selectLayerRow(row, id);
  const auto m = panelModel();
  const auto project = m ? m->project() : nullptr;
  const auto layer = project ? project->layerManager()->imageLayer(id) : nullptr;
  if (!layer) return;
  d->properties->setLayer(layer, true);
  // The panel takes its enabled state from the row's check box, after it has been bound to the
  // layer.
  d->properties->setLayerEnabled(isChecked(row));
}

// Derives the whole order from the rows, so it has to run after the table has changed. A call
// before removeRow would write the removed layer back into the order.
void LayersControls::writeCompositeOrder() {
  const auto m = panelModel();
  const auto project = m ? m->project() : nullptr;
  if (!project) return;
  // The table shows the top first; the order lists the bottom first.
  QList<QUuid> order;
  // With the rows Foreground, A, Background the loop visits 2, 1, 0 and writes Background, A,
  // Foreground.
  for (int row = d->list.table->rowCount() - 1; row >= 0; --row) order << layerIdAt(row);
  project->layerManager()->setCompositeOrder(order);
}

void LayersControls::clearTable() {
  SignalBlocker blocker(d->list.table);
  d->list.table->clear();
  d->list.table->setRowCount(0);
}

// Fills one complete row at the given position. A plain layer is also selected and bound to the
// properties panel, so adding several in turn leaves the last one selected. Foreground and
// background rows leave selection and panel as they were.
void LayersControls::addLayerRow(const QUuid& id, int type, const QString& name, int row, bool enabled,
                                 bool show) {
  {
    // The change handler reads the type and id cells, which are filled last, so the signals stay
    // blocked until the row is complete.
    SignalBlocker blocker(d->list.table);
    const bool plain = type == LayerTypeImage;
    d->list.table->insertRow(row);

    auto* check = new QTableWidgetItem;
    check->setToolTip(tr("Enable/Disable"));
    check->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    check->setCheckState(enabled ? Qt::Checked : Qt::Unchecked);
    d->list.table->setItem(row, EnableColumn, check);

    auto* nameItem = new QTableWidgetItem(name);
    if (!plain) {
      QFont font = nameItem->font();
      font.setItalic(true);
      nameItem->setFont(font);
      // The foreground and background keep their names.
      nameItem->setFlags(nameItem->flags() & ~Qt::ItemIsEditable);
    }
    nameItem->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    d->list.table->setItem(row, NameColumn, nameItem);

    // Foreground and background cannot be moved or relinked, so their cells in the icon columns
    // get a blank picture instead of an arrow or marker.
    const auto iconItem = [&](const QString& plainIcon) {
      auto* item = new QTableWidgetItem(rowIcon(plain ? plainIcon : blankIcon()), QString());
      if (plain) item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
      return item;
    };
    d->list.table->setItem(row, UpColumn, iconItem(QStringLiteral(":/Icons/FilterUp.png")));
    d->list.table->setItem(row, DownColumn, iconItem(QStringLiteral(":/Icons/FilterDown.png")));
    QTableWidgetItem* offline = iconItem(QStringLiteral(":/Icons/ImageOffline.png"));
    // Rows start as not offline. SlotUpdateOfflineColumn compares against this flag later and sets
    // it for layers whose file is missing.
    offline->setData(kOfflineRole, false);
    d->list.table->setItem(row, OfflineColumn, offline);
    for (int column : {EnableColumn, UpColumn, DownColumn, OfflineColumn}) d->list.table->resizeColumnToContents(column);

    auto* idItem = new QTableWidgetItem;
    idItem->setData(Qt::UserRole, id.toString());
    d->list.table->setItem(row, IdColumn, idItem);
    auto* typeItem = new QTableWidgetItem;
    typeItem->setData(Qt::UserRole, type);
    d->list.table->setItem(row, TypeColumn, typeItem);
  }
  // The rest concerns plain layers only; the other two have no entry in the properties panel.
  if (type != LayerTypeImage) return;
  selectLayerRow(row, id);
  const auto m = panelModel();
  const auto project = m ? m->project() : nullptr;
  const auto layer = project ? project->layerManager()->imageLayer(id) : nullptr;
  d->properties->setLayerEnabled(true);
  if (layer) d->properties->setLayer(layer, show);
}

// Throws the rows away and builds them again from the project's composite order, reading each
// plain layer's file again on the way. Without a project the table just stays empty.
void LayersControls::rebuildTable() {
  clearTable();
  const auto m = panelModel();
  const auto project = m ? m->project() : nullptr;
  if (!project) return;
  const auto layers = project->layerManager();
  const auto list = layers->imageLayerList();
  // Read before the loop, because addLayerRow selects every plain layer it adds and so overwrites
  // the project's selected layer.
  const QUuid saved = list->currentSelectedLayer();
  const QList<QUuid> order = list->compositeOrder();
  // The order starts at the bottom and each row goes in at 0, pushing the earlier ones down, so
  // the last id ends up as the top row.
  for (const QUuid& id : order) {
    if (id == list->foregroundId()) {
      addLayerRow(id, LayerTypeForeground, tr("Foreground"), 0, layers->foregroundLayerList()->isEnabled(), false);
    } else if (id == list->backgroundId()) {
      addLayerRow(id, LayerTypeBackground, tr("Background"), 0, list->isGlobalBackgroundEnabled(), false);
    } else if (const auto layer = layers->imageLayer(id)) {
      // Image layers of the background or overlay type are passed over without a row.
      if (layer->type() == LayerTypeImage) {
        d->properties->loadStoredImage(layer);
        addLayerRow(id, LayerTypeImage, layer->name(), 0, layer->isEnabled(), false);
      } else if (layer->type() != LayerTypeBackground && layer->type() != LayerTypeOverlay) {
        qDebug() << "Composite order names a layer of unknown type" << layer->type();
        return;
      }
    }
  }
  // Nothing was selected before, so the selection that adding the rows left behind is taken back.
  if (saved.isNull()) {
    clearLayerSelection();
    d->properties->hide();
    d->properties->setEnabled(true);
    return;
  }
  // Goes back to the layer that was selected before the rebuild, and only now shows it in the
  // panel.
  for (int row = 0; row < d->list.table->rowCount(); ++row) {
    if (layerTypeAt(row) == LayerTypeImage && layerIdAt(row) == saved && layers->imageLayer(saved)) showLayerRow(row);
  }
  SlotUpdateOfflineColumn();
}

// Returns the id of the new layer, or a null one when the table is full or there is no project;
// handleDrop relies on that to know whether it has a layer to load into.
QUuid LayersControls::SlotAddNewLayer() {
  // The limit counts rows, not plain layers: the foreground and background take two of the seven,
  // leaving five.
  if (d->list.table->rowCount() >= maxLayerRows) {
    prompter().warning(this, tr("You have already added the maximum number of layers to this project."));
    return QUuid();
  }
  const auto m = panelModel();
  const auto project = m ? m->project() : nullptr;
  if (!project) return QUuid();
  const auto layers = project->layerManager();
  const auto list = layers->imageLayerList();
  const QString name = tr("Layer #%1").arg(list->layerSuffix());
  auto layer = std::make_shared<app::ImageLayer>(app::kPlainImageLayer, name, QString());
  if (layers->addImageLayer(layer) != 0) qDebug() << "Adding an image layer failed";
  // The new layer takes the place of the current row and pushes it down: with row 2 current it
  // becomes row 2 and the old row 2 becomes row 3. Without a current row, -1 is raised to 0. As it
  // goes above the current row, it never lands below a background that lies last.
  const int row = qMax(d->list.table->currentRow(), 0);
  addLayerRow(layer->id(), LayerTypeImage, layer->name(), row, layer->isEnabled(), true);
  writeCompositeOrder();
  list->incrementLayerSuffix();
  return layer->id();
}

// Called once the last plain layer is gone. Resetting the suffix makes the next added layer "Layer
// #1" again.
void LayersControls::forgetPlainLayers() {
  d->properties->clear();
  const auto m = panelModel();
  const auto project = m ? m->project() : nullptr;
  if (!project) return;
  project->layerManager()->imageLayerList()->setLayerSuffix(1);
  // The record is posted only while the Layers toolset is current, since that is when the panel
  // drives the canvas's layer items.
  if (project->currentToolset() == app::ToolsetLayers) postDocument(DataFieldImageLayersRemoved);
}

// Removes the layer from the project first, then its row, then writes the order from the rows that
// are left. Afterwards a neighbouring plain layer is selected, or the panel is cleared when there
// is none.
void LayersControls::SlotRemoveLayer() {
  const auto m = panelModel();
  const auto project = m ? m->project() : nullptr;
  if (!project) return;
  // The selected layer, not the table's current cell: arrow keys and clicks
  // on another row's icons move the current cell without selecting.
  const QUuid id = project->layerManager()->imageLayerList()->currentSelectedLayer();
  if (id.isNull()) return;
  int row = -1;
  for (int r = 0; r < d->list.table->rowCount(); ++r) {
    if (layerTypeAt(r) == LayerTypeImage && layerIdAt(r) == id) row = r;
  }
  if (row < 0) return;
  if (prompter().warning(this, tr("Are you sure you wish to remove the selected image?"),
                         QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Yes) != QMessageBox::Yes)
    return;
  removeImageLayer(m, id, DataTypeImageLayer);
  {
    SignalBlocker blocker(d->list.table);
    d->list.table->removeRow(row);
  }
  writeCompositeOrder();
  if (hasNoPlainLayer()) {
    clearLayerSelection();
    forgetPlainLayers();
    return;
  }
  // Prefers the plain layer that moved up into the gap or lies below it, then the nearest one
  // above. With Foreground, A, B, Background, removing B at row 2 finds only the background from
  // there on, so the second loop picks A at row 1.
  int next = -1;
  for (int r = row; r < d->list.table->rowCount() && next < 0; ++r) {
    if (layerTypeAt(r) == LayerTypeImage) next = r;
  }
  for (int r = row - 1; r >= 0 && next < 0; --r) {
    if (layerTypeAt(r) == LayerTypeImage) next = r;
  }
  if (next >= 0) showLayerRow(next);
}

void LayersControls::SlotResetLayers() {
  if (hasNoPlainLayer()) return;
  if (prompter().question(this, tr("Are you sure you wish to remove all the layers?"),
                          QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Yes) != QMessageBox::Yes)
    return;
  const auto m = panelModel();
  // Runs from the bottom up, so that removing a row does not shift the rows still to be visited.
  for (int row = d->list.table->rowCount() - 1; row >= 0; --row) {
    if (layerTypeAt(row) != LayerTypeImage) continue;
    removeImageLayer(m, layerIdAt(row), DataTypeImageLayer);
    SignalBlocker blocker(d->list.table);
    d->list.table->removeRow(row);
  }
  writeCompositeOrder();
  forgetPlainLayers();
  clearLayerSelection();
}

// What a click does depends on the column: the name selects the layer, the check box enables it,
// the arrows move it and the offline marker starts a relink. Foreground and background rows
// respond only to the check box.
void LayersControls::SlotLayerTableCellClicked(int row, int column) {
  const auto m = panelModel();
  const auto project = m ? m->project() : nullptr;
  if (!project || row < 0 || row >= d->list.table->rowCount()) return;
  const auto layers = project->layerManager();
  const int type = layerTypeAt(row);
  const QUuid id = layerIdAt(row);

  if (type == LayerTypeImage && column == NameColumn) {
    showLayerRow(row);
    return;
  }
  if (column == EnableColumn) {
    const QList<QTableWidgetItem*> selected = d->list.table->selectedItems();
    // The row selected before the click, or -1. It is made current again at the end, so that
    // toggling another row's box does not change which layer is being edited.
    const int previous = selected.isEmpty() ? -1 : selected.first()->row();
    const bool checked = isChecked(row);
    if (type == LayerTypeForeground) {
      // A click on the cell beside the box arrives here too without toggling it. Comparing with
      // the stored state keeps such a click from posting a change.
      if (checked != layers->foregroundLayerList()->isEnabled()) {
        layers->foregroundLayerList()->setEnabled(checked);
        m->notify(Notification(DataTypeForegroundLayer, m->document()->id(), DataFieldLayerEnabled));
      }
    } else if (type == LayerTypeBackground) {
      const auto list = layers->imageLayerList();
      if (checked != list->isGlobalBackgroundEnabled()) {
        list->setGlobalBackgroundEnabled(checked);
        m->notify(Notification(DataTypeBackgroundLayer, m->document()->id(), DataFieldLayerEnabled));
      }
    } else if (type == LayerTypeImage) {
      const auto layer = layers->imageLayer(id);
      if (layer && checked != layer->isEnabled()) {
        layer->setEnabled(checked);
        // The panel shows the selected layer, so it follows only when that layer's own box was
        // toggled.
        if (row == previous) d->properties->setLayerEnabled(checked);
        m->notifyCompositeRenderChanged(CacheTypeFinal);
      }
    }
    if (previous != -1) selectLayerRow(previous, layerIdAt(previous));
    return;
  }
  // A plain layer may rise to row 0, above the foreground, but not sink past the last row, where
  // the background lies. With five rows the down arrow works for rows below 3, so the layer at row
  // 3 stays put.
  if (type == LayerTypeImage &&
      ((column == UpColumn && row > 0) || (column == DownColumn && row < d->list.table->rowCount() - 2))) {
    moveTableRow(d->list.table, row, column == UpColumn);
    writeCompositeOrder();
    if (row == d->list.table->currentRow()) {
      // The row number is out of date after the move, so the layer is looked up by its id and the
      // selection follows it.
      const int moved = rowOfLayer(id);
      selectLayerRow(moved, id);
      if (const auto layer = layers->imageLayer(id)) d->properties->setLayer(layer, true);
    }
    m->notifyCompositeRenderChanged(CacheTypeFinal);
    return;
  }
  if (type == LayerTypeImage && column == OfflineColumn) {
    const QTableWidgetItem* item = d->list.table->item(row, OfflineColumn);
    if (item && item->data(kOfflineRole).toBool()) d->properties->relinkIfOffline(id);
  }
}

// Writes the state to the project and to the check boxes row by row. Foreground and background
// announce their change one at a time, while plain layers change silently and are covered by the
// render notifications after the loop.
void LayersControls::setAllLayersEnabled(bool on) {
  const auto m = panelModel();
  const auto project = m ? m->project() : nullptr;
  if (!project) return;
  const auto layers = project->layerManager();
  for (int row = 0; row < d->list.table->rowCount(); ++row) {
    const int type = layerTypeAt(row);
    if (type == LayerTypeForeground) {
      layers->foregroundLayerList()->setEnabled(on);
      m->notify(Notification(DataTypeForegroundLayer, m->document()->id(), DataFieldLayerEnabled));
    } else if (type == LayerTypeBackground) {
      layers->imageLayerList()->setGlobalBackgroundEnabled(on);
      m->notify(Notification(DataTypeBackgroundLayer, m->document()->id(), DataFieldLayerEnabled));
    } else if (const auto layer = layers->imageLayer(layerIdAt(row))) {
      layer->setEnabled(on);
    }
    SignalBlocker blocker(d->list.table);
    if (QTableWidgetItem* item = d->list.table->item(row, EnableColumn)) item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  }
  d->properties->setLayerEnabled(on);
  m->notifyForegroundRenderChanged(CacheTypeInterim);
  m->notifyCompositeRenderChanged(CacheTypeFinal);
}

void LayersControls::SlotEnableAllLayers() { setAllLayersEnabled(true); }
void LayersControls::SlotDisableAllLayers() { setAllLayersEnabled(false); }

void LayersControls::SlotDisplayContextMenu(QPoint pos) {
  d->list.showContextMenu(pos, !hasNoPlainLayer());
}

void LayersControls::SlotLayerItemDoubleClicked(QTableWidgetItem* item) {
  if (item) d->nameBeforeEdit = item->text();
}

// Turns an edited name cell into a rename of the layer. Changes in other columns and in the
// foreground and background rows are ignored. The text is corrected first, so the layer is only
// ever given a name that is not empty and within the length limit.
void LayersControls::SlotLayerItemChanged(int row, int column) {
  if (column != NameColumn || layerTypeAt(row) != LayerTypeImage) return;
  QTableWidgetItem* item = d->list.table->item(row, NameColumn);
  if (!item) return;
  if (item->text().isEmpty() && !d->nameBeforeEdit.isEmpty()) {
    // Without the block, setText would call this slot again from within itself.
    SignalBlocker blocker(d->list.table);
    item->setText(d->nameBeforeEdit);
    d->nameBeforeEdit.clear();
  } else if (item->text().size() > kMaxNameLength) {
    // The editor stops at the limit; a name pasted in some other way does too.
    SignalBlocker blocker(d->list.table);
    // A pasted name of 70 characters keeps its first 64.
    item->setText(item->text().left(kMaxNameLength));
  }
  const auto m = panelModel();
  const auto project = m ? m->project() : nullptr;
  const auto layer = project ? project->layerManager()->imageLayer(layerIdAt(row)) : nullptr;
  if (!layer || item->text().isEmpty()) return;
  if (!layer->setName(item->text())) {
    // A name the project could not store: the row shows the kept one.
    SignalBlocker blocker(d->list.table);
    item->setText(layer->name());
    return;
  }
  // The title shows the layer being edited, which the renamed one need not be.
  if (layer->id() == d->properties->layerId()) d->properties->setLayerName(item->text());
}

// Checks the file of every plain layer again and marks the rows whose file is missing. The column
// as a whole is shown only while at least one layer is offline.
void LayersControls::SlotUpdateOfflineColumn() {
  const auto m = panelModel();
  const auto project = m ? m->project() : nullptr;
  if (!project) return;
  bool anyOffline = false;
  SignalBlocker blocker(d->list.table);
  for (int row = 0; row < d->list.table->rowCount(); ++row) {
    if (layerTypeAt(row) != LayerTypeImage) continue;
    QTableWidgetItem* item = d->list.table->item(row, OfflineColumn);
    if (!item) continue;
    const auto layer = project->layerManager()->imageLayer(layerIdAt(row));
    // Only the result 2 counts as offline here; with other results a row marked earlier goes back
    // to the plain marker.
    if (layer && layer->validateImage() == 2) {
      item->setIcon(rowIcon(QStringLiteral(":/Icons/ImageOfflineEnabled.png")));
      item->setData(kOfflineRole, true);
      item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
      anyOffline = true;
    } else if (item->data(kOfflineRole).toBool()) {
      item->setIcon(rowIcon(QStringLiteral(":/Icons/ImageOffline.png")));
      item->setData(kOfflineRole, false);
      item->setFlags(Qt::ItemIsSelectable);
    }
  }
  d->list.table->setColumnHidden(OfflineColumn, !anyOffline);
}

// Brings the check box of the foreground or background in line with the project after a record. It
// only reads the project, so a record posted by a click on the same box ends here. The cell change
// it causes is ignored by SlotLayerItemChanged, which looks at the name column alone.
void LayersControls::syncEnabledCheck(int kind) {
  const auto m = panelModel();
  const auto project = m ? m->project() : nullptr;
  if (!project) return;
  const auto layers = project->layerManager();
  const auto list = layers->imageLayerList();
  const int row = rowOfLayer(kind == LayerTypeForeground ? list->foregroundId() : list->backgroundId());
  QTableWidgetItem* item = d->list.table->item(row, EnableColumn);
  if (!item) return;
  const bool on = kind == LayerTypeForeground ? layers->foregroundLayerList()->isEnabled()
                                              : list->isGlobalBackgroundEnabled();
  item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// Tests the dropped file in full before adding a layer, so that an unreadable or oversized picture
// leaves no empty layer behind.
void LayersControls::handleDrop(const QMimeData* mimeData) {
  if (!ThumbnailPreview::acceptsDragData(mimeData)) return;
  // The check above lets through a single local file only, so there is a first URL and it has a
  // local path.
  const QString path = mimeData->urls().first().toLocalFile();
  Magick::Image image;
  if (app::readImageFile(path, image) != app::kIoSuccess) {
    prompter().warning(this, tr("The following file could not be loaded because it isn't a compatible image file."));
    return;
  }
  // The product is formed in 64 bits: 70000 by 70000 pixels is 4,900,000,000, which no longer fits
  // in 32 bits.
  if (qint64(image.columns()) * qint64(image.rows()) > app::kMaxImagePixels) {
    prompter().warning(this,
                       tr("This image cannot be imported because its dimensions exceed the maximum that is supported."));
    return;
  }
  const QUuid id = SlotAddNewLayer();
  // The id is null when the table was full, and then there is nothing to load the picture into.
  if (!id.isNull()) d->properties->importImageFor(id, path);
}

// Handles file drags and guards the foreground and background rows. Returning true ends the event
// here, before the table's own drag or mouse handling sees it; whatever is not handled goes on to
// the base class.
bool LayersControls::eventFilter(QObject* watched, QEvent* event) {
  if (watched != d->list.table->viewport()) return AbstractControls::eventFilter(watched, event);
  switch (event->type()) {
  case QEvent::DragEnter: {
    auto* drag = static_cast<QDragEnterEvent*>(event);
    // One local file that is not a folder: a web address has no path to load.
    if (ThumbnailPreview::acceptsDragData(drag->mimeData()) && d->list.table->rowCount() < maxLayerRows) {
      drag->setDropAction(Qt::CopyAction);
      drag->accept();
    } else {
      // Refused here, so that the table does not take it either.
      drag->ignore();
    }
    return true;
  }
  // Qt sends move events only after the drag was accepted on entering, so the data is not tested
  // again.
  case QEvent::DragMove: {
    auto* drag = static_cast<QDragMoveEvent*>(event);
    drag->setDropAction(Qt::CopyAction);
    drag->accept();
    return true;
  }
  case QEvent::DragLeave:
    event->accept();
    return true;
  case QEvent::Drop: {
    auto* drop = static_cast<QDropEvent*>(event);
    drop->setDropAction(Qt::CopyAction);
    handleDrop(drop->mimeData());
    drop->accept();
    return true;
  }
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonDblClick: {
    auto* mouse = static_cast<QMouseEvent*>(event);
    // The filter sits on the viewport, so the position is already in the coordinates itemAt
    // expects.
    const QTableWidgetItem* item = d->list.table->itemAt(mouse->position().toPoint());
    // Empty space and plain layers keep the table's usual mouse handling.
    if (!item || layerTypeAt(item->row()) == LayerTypeImage) break;
    // The foreground and background rows only take a single press on their
    // check box: their names are neither selected nor edited.
    if (item->column() != EnableColumn || event->type() == QEvent::MouseButtonDblClick) {
      event->ignore();
      return true;
    }
    break;
  }
  default:
    break;
  }
  return AbstractControls::eventFilter(watched, event);
}

void LayersControls::removed(const Notification& n) { d->properties->layerRemoved(n); }

void LayersControls::notified(const Notification& n) {
  const auto m = panelModel();
  const auto project = m ? m->project() : nullptr;
  switch (n.type) {
  case DataTypeApplication:
    // Both cases need the layers' pictures loaded afresh, which rebuildTable does along with the
    // rows.
    if (n.field == DataFieldProjectOpened || n.field == DataFieldBackgroundColorManagement) {
      rebuildTable();
    } else if (n.field == DataFieldClearViews) {
      clearTable();
      d->properties->clear();
    } else if (n.field == DataFieldMonitorProfile) {
      d->properties->refreshColorManagement();
    }
    break;
  case DataTypeForegroundLayer:
    if (n.field == DataFieldUniqueSettings) {
      // Settings records of a foreground other than the current one do not touch the table.
      if (project && n.id == project->layerManager()->currentForegroundId()) rebuildTable();
    } else if (n.field == DataFieldLayerEnabled) {
      syncEnabledCheck(LayerTypeForeground);
    } else if (n.field == DataFieldCurrentLayer) {
      rebuildTable();
    }
    break;
  case DataTypeBackgroundLayer:
    if (n.field == DataFieldLayerEnabled) syncEnabledCheck(LayerTypeBackground);
    break;
  case DataTypeImageLayer:
    // The panel is given the id of the layer concerned, which need not be the one it shows.
    if (n.field == DataFieldImageEditedOutside)
      d->properties->onImageChanged(n.id);
    else if (n.field == DataFieldImageCheckCleared)
      d->properties->onImageMissing(n.id);
    else if (n.field == DataFieldImageRelinked)
      d->properties->onImageRelinked(n.id);
    break;
  case DataTypeDocument:
    if (n.field == DataFieldLayerTransform) d->properties->refreshFromLayer(n.id);
    break;
  default:
    break;
  }
}

}  // namespace mtr::ui::common
