#pragma once

#include <memory>

#include <Magick++.h>

#include "ui/media/abstractmediawidget.h"
#include "ui/model/mattoramodel.h"

class QGridLayout;

namespace mtr::app {
class ForegroundImageLayer;
class ImageLayer;
}  // namespace mtr::app

namespace mtr::ui::common {

class AnimatedThumbnail;
class InLineEdit;
class ToolButton;

// What both photo list rows share: the name editor, the file badge, the
// thumbnail with its placeholders, the size caption and the batched switch,
// laid out for the icon or the list view. The rows add their own switches.
class ImageLayerTreeWidget : public AbstractMediaWidget {
  Q_OBJECT
public:
  ~ImageLayerTreeWidget() override;

  QUuid id() const override;
  void setViewType(app::TreeViewType type) override;
  void clearThumbnail() override;
  void cancelEdit() override;
  void startEdit() override;

  const std::shared_ptr<app::ImageLayer>& imageLayer() const;
  std::shared_ptr<MattoraModel> mattoraModel() const;

  // The outcome of loading the row's thumbnail (an ImageIoResult) and the
  // thumbnail itself.
  void setThumbnail(int result, const Magick::Image& image);
  // The result of the last setThumbnail; 1000 before the first.
  int thumbnailResult() const;
  bool isLoading() const;
  app::TreeViewType viewType() const;

  // Refresh from the layer: everything, or what one record field changed.
  virtual void updateAll();
  using QWidget::update;
  virtual void update(DataField field);

  QSize sizeHint() const override;

  // Parts a test or a screenshot looks at.
  InLineEdit* nameEditor() const;
  AnimatedThumbnail* thumbnail() const;
  QWidget* sizeLabel() const;
  QWidget* badge() const;
  ToolButton* batchedButton() const;

public slots:
  void SlotNameChanged();
  void SlotCheckStatusAndRelinkAsset();

protected:
  ImageLayerTreeWidget(const std::shared_ptr<MattoraModel>& model, const std::shared_ptr<app::ImageLayer>& layer,
                       QWidget* parent);

  // Called by the subclass's constructor once its own switches exist.
  void finishConstruction();
  // A checkable state switch with its two pictures, hidden until the first
  // thumbnail result.
  ToolButton* makeStateButton(const QString& offIcon, const QString& onIcon, const QString& tip);
  // The row's own switches, placed or shown by the shared code.
  virtual QList<ToolButton*> stateButtons() const;
  virtual void placeSwitches(app::TreeViewType type, QGridLayout* iconGrid, QGridLayout* listGrid) = 0;
  // The state switches' checked states from the layer.
  virtual void updateSwitches() = 0;
  void setChecked(ToolButton* button, bool checked);
  // Posts a record about this row's layer, final.
  void post(int field, const QVariant& value);

private:
  void updateSizeLabel();

  struct RowImpl;
  std::unique_ptr<RowImpl> d;
};

// The row of a foreground photo: unique, batched and exported switches.
class ForegroundImageLayerTreeWidget : public ImageLayerTreeWidget {
  Q_OBJECT
public:
  ForegroundImageLayerTreeWidget(const std::shared_ptr<MattoraModel>& model,
                                 const std::shared_ptr<app::ForegroundImageLayer>& layer, QWidget* parent = nullptr);
  ~ForegroundImageLayerTreeWidget() override;

  int dataType() const override;
  const std::shared_ptr<app::ForegroundImageLayer>& layer() const;
  using ImageLayerTreeWidget::update;
  void update(DataField field) override;

  ToolButton* uniqueButton() const { return m_unique; }
  ToolButton* exportedButton() const { return m_exported; }

public slots:
  void SlotUniqueStateChanged();
  void SlotBatchedStateChanged();
  void SlotExportedStateChanged();

protected:
  QList<ToolButton*> stateButtons() const override;
  void placeSwitches(app::TreeViewType type, QGridLayout* iconGrid, QGridLayout* listGrid) override;
  void updateSwitches() override;

private:
  std::shared_ptr<app::ForegroundImageLayer> m_layer;
  ToolButton* m_unique = nullptr;
  ToolButton* m_exported = nullptr;
};

// The row of a background image: the background-batched switch.
class BackgroundImageLayerTreeWidget : public ImageLayerTreeWidget {
  Q_OBJECT
public:
  BackgroundImageLayerTreeWidget(const std::shared_ptr<MattoraModel>& model,
                                 const std::shared_ptr<app::ImageLayer>& layer, QWidget* parent = nullptr);
  ~BackgroundImageLayerTreeWidget() override;

  int dataType() const override;
  const std::shared_ptr<app::ImageLayer>& layer() const;
  using ImageLayerTreeWidget::update;
  void update(DataField field) override;

public slots:
  void SlotBackgroundBatchedStateChanged();

protected:
  void placeSwitches(app::TreeViewType type, QGridLayout* iconGrid, QGridLayout* listGrid) override;
  void updateSwitches() override;
};

// The rows' look, for the style sheet of the list that holds them. One sheet
// on the list serves every row: a sheet on each row's parts would have Qt
// parse and keep a style for every part of a thousand rows.
QString layerRowStyleSheet();

// The row widget of a layer: a background row for kind 0, a foreground row
// for kind 1, none for other kinds.
ImageLayerTreeWidget* createLayerRowWidget(const std::shared_ptr<MattoraModel>& model,
                                           const std::shared_ptr<app::ImageLayer>& layer, QWidget* parent);

}  // namespace mtr::ui::common
