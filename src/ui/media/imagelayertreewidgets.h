#pragma once

#include <QImage>

#include <memory>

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
//
// A row keeps what its parts show, and has the parts (the editor, the
// labels, the switches and their layout) only while it is on screen: a
// list of thousands of photos would otherwise keep, and style, a dozen
// widgets for every photo that nobody scrolls to. The list builds them as
// the row comes into view (showParts) and lets them go when it leaves
// (releaseParts); asking for a part builds them as well.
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
  // thumbnail itself, as the thumbnail worker made it for the screen.
  void setThumbnail(int result, const QImage& image);
  // The result of the last setThumbnail; 1000 before the first.
  int thumbnailResult() const;
  bool isLoading() const;
  app::TreeViewType viewType() const;
  // The size caption's text, whether or not the row has its parts.
  QString caption() const;

  // Refresh from the layer: everything, or what one record field changed.
  virtual void updateAll();
  using QWidget::update;
  virtual void update(DataField field);

  QSize sizeHint() const override;

  // The row's parts are built (and show what the row keeps), or let go;
  // a row whose editor has the focus or is being edited keeps them.
  void showParts();
  void releaseParts();
  bool hasParts() const;

  // Parts a test or a screenshot looks at; asking builds the parts.
  InLineEdit* nameEditor() const;
  AnimatedThumbnail* thumbnail() const;
  QWidget* sizeLabel() const;
  QWidget* badge() const;
  ToolButton* batchedButton() const;

public slots:
  void SlotNameChanged();
  void SlotCheckStatusAndRelinkAsset();

protected:
  // The state switches a row may have.
  enum Switch : int { kUniqueSwitch = 0, kBatchedSwitch = 1, kExportedSwitch = 2, kSwitchCount = 3 };

  ImageLayerTreeWidget(const std::shared_ptr<MattoraModel>& model, const std::shared_ptr<app::ImageLayer>& layer,
                       QWidget* parent);

  // Called by the subclass's constructor: what the row shows first.
  void finishConstruction();
  // The row's own switches, made after the shared parts; each connected to
  // its slot.
  virtual void buildSwitches() = 0;
  // A checkable state switch of the kind with its two pictures, hidden until
  // the first thumbnail result.
  ToolButton* makeStateButton(Switch kind, const QString& offIcon, const QString& onIcon, const QString& tip);
  // The switch of that kind; null when the row has no such switch. The
  // first builds the parts, the second does not.
  ToolButton* switchButton(Switch kind) const;
  ToolButton* builtSwitch(Switch kind) const;
  virtual void placeSwitches(app::TreeViewType type, QGridLayout* iconGrid, QGridLayout* listGrid) = 0;
  // The state switches' checked states from the layer.
  virtual void updateSwitches() = 0;
  // Sets the switch's checked state, without its signals, when it differs.
  void setSwitch(Switch kind, bool checked);
  // Posts a record about this row's layer, final.
  void post(int field, const QVariant& value);

private:
  void updateSizeLabel();
  void buildParts();
  void layoutParts(app::TreeViewType type);
  void setName(const QString& name);
  void setCaption(const QString& text);
  void setPicture(const QPixmap& picture);
  void setBadge(int badge);
  void showSwitches(bool shown);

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

  ToolButton* uniqueButton() const { return switchButton(kUniqueSwitch); }
  ToolButton* exportedButton() const { return switchButton(kExportedSwitch); }

public slots:
  void SlotUniqueStateChanged();
  void SlotBatchedStateChanged();
  void SlotExportedStateChanged();

protected:
  void buildSwitches() override;
  void placeSwitches(app::TreeViewType type, QGridLayout* iconGrid, QGridLayout* listGrid) override;
  void updateSwitches() override;

private:
  std::shared_ptr<app::ForegroundImageLayer> m_layer;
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
  void buildSwitches() override;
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
