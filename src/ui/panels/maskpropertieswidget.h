#pragma once

#include <QUuid>
#include <QWidget>

#include <memory>

#include "ui/model/renderlayerdata.h"
#include "ui/widgets/cachetype.h"

namespace mtr::app {
class MaskList;
}

namespace mtr::ui::common {

class Button;
class CheckBox;
class ComboBox;
class Container;
class MattoraModel;
class SpinSlider;

// The mask list of the current foreground photo (its unique settings or the
// shared ones); null without a project or a foreground.
app::MaskList* currentMaskList(const std::shared_ptr<MattoraModel>& model);

// Posts what every mask edit needs to reach the picture: the composite is
// stale, the foreground is stale from the mask stage on and is rendered
// again at full size.
void postMaskRender(const std::shared_ptr<MattoraModel>& model);

// The properties of the selected mask below the Masks panel's table: keep or
// remove alpha, feather, invert and close. Writes the mask of the current
// foreground directly and posts what the canvas and the render follow; the
// canvas in turn tells it whether the outline may be closed and when a click
// or a deletion closed or opened it.
class MaskPropertiesWidget : public QWidget {
  Q_OBJECT
public:
  MaskPropertiesWidget(const std::shared_ptr<MattoraModel>& model, QWidget* parent);
  ~MaskPropertiesWidget() override;

  // Binds the panel to a mask and shows its values; `show` also shows the
  // panel itself.
  void setMask(const QUuid& id, bool show);
  void setMaskName(const QString& name);
  // Unbinds; the controls keep what they show.
  void clear();

  const QUuid& maskId() const;
  QString title() const;
  ComboBox* typeBox() const;
  SpinSlider* featherSlider() const;
  CheckBox* invertBox() const;
  Button* closeButton() const;

public slots:
  void SlotMaskDragDropClosed(bool closed);
  void SlotMaskEnableClosed(bool enable);
  void SlotUpdateMaskFeather(int value, mtr::ui::common::CacheType cacheType);
  void SlotUpdateMaskKeepRemove(int idx);
  void SlotUpdateMaskInvert(int state);
  void SlotUpdateMaskClose();

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void updateTitle();
  // Reopening clears the inversion: an open outline has no outside.
  void showOpen();
  void showClosed();

  struct MaskPropertiesWidgetImpl;
  std::unique_ptr<MaskPropertiesWidgetImpl> d;
};

}  // namespace mtr::ui::common
