/*
 * Declares the types that describe a canvas size and the panel through which a user edits it. A
 * preset entry carries a dimension type, a preset number, a name, a width and a height;
 * applyPreset takes such an entry whole, while the slots take single edits, many with an update
 * flag that defaults to true. The panel's private state sits behind one pointer to a type that is
 * only declared here. The two enums and the preset entry are registered with Qt at the end, so
 * they can travel in a QVariant.
 */
#pragma once

#include <QColor>
#include <QList>
#include <QMetaType>
#include <QString>

#include "ui/panels/abstractcontrols.h"

namespace mtr::app {

// How the canvas size is given; the canvas's "canvasDimensionType".
enum CanvasDimensionType : int {
  // For example, 4 x 6 inches at 300 dpi give 1200 x 1800 pixels.
  CanvasDimensionPhysical = 0,   // inches x resolution
  CanvasDimensionBackground = 1, // as the current background photo
  CanvasDimensionForeground = 2, // as the current foreground photo
  CanvasDimensionCustom = 3,     // typed pixel size
};

// 1 portrait (height >= width), 0 landscape.
enum CanvasOrientation : int { CanvasLandscape = 0, CanvasPortrait = 1 };

}  // namespace mtr::app

namespace mtr::ui::common {

class AbstractPrintingHandler;
class Button;
class CheckBox;
class ColorPickerWidget;
class ComboBox;
class LineEdit;
class ToolButton;

// One entry of the preset list.
struct CanvasSizeData {
  // 3 is CanvasDimensionCustom; as a plain int it does not follow the enum if the values there
  // change.
  int dimensionType = 3;
  int presetType = 0;
  QString name;
  double width = 0;
  double height = 0;
};

// The panel of the Canvas toolset: preset, orientation, resolution, pixel
// size, greeting-card layout and canvas colour, written into the project's
// canvas and kept in step with the printer.
class CanvasSizeControls : public AbstractControls {
  Q_OBJECT
public:
  static constexpr int kDefaultCanvasWidth = 1200;
  static constexpr int kDefaultCanvasHeight = 1800;
  // Equals 8500 x 8500, so two sides within kMaximumSide cannot exceed it. If kMaximumSide alone
  // were raised, this would become the tighter limit: 10000 x 8000 is 80000000.
  static constexpr qint64 kMaximumArea = 72250000;
  static constexpr int kMinimumSide = 16;
  static constexpr int kMaximumSide = 8500;

  CanvasSizeControls(const std::shared_ptr<MattoraModel>& model,
                     const std::shared_ptr<AbstractPrintingHandler>& printingHandler, QWidget* parent);
  ~CanvasSizeControls() override;

  const QUuid& id() const override;
  void activate() override;
  void notified(const Notification& n) override;

  ComboBox* presetCombo() const;
  ComboBox* resolutionCombo() const;
  ToolButton* portraitButton() const;
  ToolButton* landscapeButton() const;
  LineEdit* widthEdit() const;
  LineEdit* heightEdit() const;
  CheckBox* cardCheck() const;
  CheckBox* useColorCheck() const;
  Button* resetButton() const;

public slots:
  // A signal that carries a bool, such as clicked(bool), would hand its value to a slot whose
  // first parameter is update; connect through a lambda where the default is wanted.
  void SlotUpdateSize(int idx, bool update = true);
  void SlotUpdateOrientation(bool update = true);
  void SlotUpdateResolution(int idx, bool update = true);
  void SlotWidthTextChanged(const QString& text);
  void SlotHeightTextChanged(const QString& text);
  void SlotWidthEditingFinished(bool update = true);
  void SlotHeightEditingFinished(bool update = true);
  void SlotUpdateGreetingsCard(bool update = true);
  void SlotUpdateUseColor(bool update = true);
  void SlotCanvasColorChanged(const QColor& newColor, bool update = true);
  void SlotResetCanvasSettings(bool update = true);
  void SlotResetCanvasColor(bool update = true);
  void SlotResetCanvasSection();

private:
  bool applyOrientation(int orientation);
  bool applyCanvasSize(int width, int height);
  bool applyPreset(const CanvasSizeData& preset);
  void applyResolution(int dpi);
  void applyPrintAsCard(bool card);
  void applyCanvasColor(const QColor& color);
  void applyUseCanvasColor(bool use);
  void selectPreset(int dimensionType, int presetType);
  void selectResolution(int dimensionType, int dpi);
  void selectResolutionQuietly(int dpi);
  void updatePrinterPageSize();
  void applyTypedSize(bool update);
  void applyDocumentCanvas();
  bool applySizeOfPhoto(const std::shared_ptr<app::ImageLayer>& layer);
  void sizeFromPhoto(const std::shared_ptr<app::ImageLayer>& layer);
  void restoreResolutionCaption(int index);
  void checkTypedSide(LineEdit* edit, const QString& text);
  void finishTypedSide(LineEdit* edit, bool update);
  void postCanvas(int field, const QVariant& value);
  void postLayout();

  struct CanvasSizeControlsImpl;
  // QObject forbids copying, so two panels cannot end up sharing this raw pointer.
  CanvasSizeControlsImpl* d;
};

}  // namespace mtr::ui::common

// The macro must stand outside the namespaces and after the full type definitions.
Q_DECLARE_METATYPE(mtr::app::CanvasDimensionType)
Q_DECLARE_METATYPE(mtr::app::CanvasOrientation)
Q_DECLARE_METATYPE(mtr::ui::common::CanvasSizeData)
