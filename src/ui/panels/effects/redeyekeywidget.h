#pragma once

#include <QHash>

#include "app/items/redeyekeyitem.h"
#include "ui/panels/effects/abstractkeywidget.h"

namespace mtr::ui::common {

class Button;
class CheckBox;

// Red-eye correction: eyes found automatically, or marked by hand on the
// canvas. While marking, an application-wide event filter ends the mode as
// soon as the user acts anywhere but on the panel or the canvas.
class RedEyeKeyWidget : public AbstractKeyWidget {
  Q_OBJECT
public:
  RedEyeKeyWidget(const std::weak_ptr<MattoraModel>& model, const std::shared_ptr<app::RedEyeKeyItem>& item,
                  QWidget* parent);
  ~RedEyeKeyWidget() override;

  void reset(bool update) override;
  void buildLayout() override;
  void syncFromItem() override;
  void updateRenderable() override;

  bool isSelecting() const;
  CheckBox* autoBox() const;
  Button* selectButton() const;
  Button* clearButton() const;

public slots:
  void SlotAutoButtonToggled(bool on);
  void SlotSelectEyesClicked();
  void SlotClearEyesClicked();
  void SlotRedEyeManualEnabled(bool enabled);

private:
  class ExtEventHandler;
  void setSelecting(bool on);
  std::shared_ptr<app::RedEyeKeyItem> redEye() const;

  struct RedEyeKeyWidgetImpl;
  RedEyeKeyWidgetImpl* d;
};

}  // namespace mtr::ui::common
