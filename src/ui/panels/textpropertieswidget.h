#pragma once

#include <QFont>
#include <QUuid>
#include <QWidget>

#include <memory>

#include "ui/model/renderlayerdata.h"
#include "ui/widgets/cachetype.h"

namespace mtr::app {
class TextItem;
}

namespace mtr::ui::common {

class ColorPickerWidget;
class ComboBox;
class Container;
class DoubleSpinDial;
class MattoraModel;
class SpinSlider;
class TextEdit;
class ToolButton;

// Edits the selected text of the Text toolset: what it shows, font, style,
// alignment, colour, size, transparency and angle. Each edit writes the text
// item and posts a text record the canvas answers; the look of the last
// edited text is kept as the look of the next new text.
class TextPropertiesWidget : public QWidget {
  Q_OBJECT
public:
  TextPropertiesWidget(const std::shared_ptr<MattoraModel>& model, QWidget* parent = nullptr);
  ~TextPropertiesWidget() override;

  // Shows the text `id`; applyStoredDefaults first gives it the stored look.
  void setTextItem(const QUuid& id, bool show, bool applyStoredDefaults);
  void setItemName(const QString& name);
  // Posts font, alignment, colour and opacity of the shown text.
  void postAppearance();
  // After a canvas drag of the text `id`.
  void refreshSizeAndAngle(const QUuid& id);

  const QUuid& textId() const;
  QString title() const;
  ComboBox* useOptionCombo() const;
  TextEdit* textEdit() const;
  ToolButton* boldButton() const;
  ToolButton* italicButton() const;
  ToolButton* underlineButton() const;
  ToolButton* alignmentButton(int alignment) const;
  ColorPickerWidget* colorPicker() const;
  SpinSlider* sizeSlider() const;
  SpinSlider* transparencySlider() const;
  DoubleSpinDial* angleDial() const;
  Container* box() const;

public slots:
  void SlotUseOptionChanged(int idx);
  void SlotTextStringChanged();
  void SlotUpdateFont(const QFont& font);
  void SlotSetFontDecoration(const QString& which);
  void SlotSetFontAlignment(int id, bool update = true);
  void SlotFontColorChanged(QColor newColor);
  void SlotUpdateFontSize(int size, mtr::ui::common::CacheType cacheType);
  void SlotUpdateOpacity(int transparency, mtr::ui::common::CacheType cacheType);
  void SlotUpdateAngle(double angle, mtr::ui::common::CacheType cacheType);
  void SlotResetWidgetParameters();

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  std::shared_ptr<app::TextItem> currentTextItem() const;
  void updateTitle();
  void selectUseOption(int option);
  void applyEditAlignment(int alignment);
  void applyUseOption(int option, const std::shared_ptr<app::TextItem>& text);
  QFont controlsFont(int pointSize) const;
  void postFont();
  void post(int field, const QVariant& value);
  void saveTextDefaults();
  void loadTextDefaults();

  struct TextPropertiesWidgetImpl;
  TextPropertiesWidgetImpl* d;
};

}  // namespace mtr::ui::common
