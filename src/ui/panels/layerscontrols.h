#pragma once

#include <QPoint>

#include <memory>

#include "ui/panels/abstractcontrols.h"

class QAction;
class QMimeData;
class QTableWidgetItem;

namespace mtr::ui::common {

class Button;
class LayerPropertiesWidget;
class TableWidget;

// The Layers toolset: the foreground, the background and the plain image
// layers as a table in stacking order (the top row lies on top), with the
// properties of the selected plain layer below. Adds, removes, renames,
// enables and reorders layers and relinks those whose file went missing.
class LayersControls : public AbstractControls {
  Q_OBJECT
public:
  // The foreground, the background and five plain layers.
  static constexpr int maxLayerRows = 7;
  // Table columns.
  enum Column : int {
    EnableColumn = 0,
    NameColumn = 1,
    UpColumn = 2,
    DownColumn = 3,
    OfflineColumn = 4,
    IdColumn = 5,
    TypeColumn = 6,
  };

  LayersControls(const std::shared_ptr<MattoraModel>& model, QWidget* parent);
  ~LayersControls() override;

  const QUuid& id() const override;
  void activate() override;
  void removed(const Notification& n) override;
  void notified(const Notification& n) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  TableWidget* table() const;
  Button* addLayerButton() const;
  Button* removeLayerButton() const;
  Button* resetButton() const;
  QAction* enableAllAction() const;
  QAction* disableAllAction() const;
  QAction* removeAllAction() const;
  LayerPropertiesWidget* properties() const;
  int layerTypeAt(int row) const;
  QUuid layerIdAt(int row) const;
  int rowOfLayer(const QUuid& id) const;

public slots:
  QUuid SlotAddNewLayer();
  void SlotRemoveLayer();
  void SlotLayerTableCellClicked(int row, int column);
  void SlotResetLayers();
  void SlotLayerItemChanged(int row, int column);
  void SlotLayerItemDoubleClicked(QTableWidgetItem* item);
  void SlotDisplayContextMenu(QPoint pos);
  void SlotEnableAllLayers();
  void SlotDisableAllLayers();
  void SlotUpdateOfflineColumn();

private:
  bool hasNoPlainLayer() const;
  bool isChecked(int row) const;
  void clearLayerSelection();
  void selectLayerRow(int row, const QUuid& id);
  // Selects the row and shows its layer in the properties panel.
  void showLayerRow(int row);
  void syncEnabledCheck(int kind);
  void writeCompositeOrder();
  void clearTable();
  void addLayerRow(const QUuid& id, int type, const QString& name, int row, bool enabled, bool show);
  void handleDrop(const QMimeData* mimeData);
  void rebuildTable();
  void setAllLayersEnabled(bool on);
  // The properties panel is cleared, the names count from 1 again and the
  // canvas lets go of the layer items.
  void forgetPlainLayers();
  void postDocument(int field);

  struct LayersControlsImpl;
  LayersControlsImpl* d;
};

}  // namespace mtr::ui::common
