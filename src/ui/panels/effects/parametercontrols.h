#pragma once

#include <QColor>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "ui/widgets/cachetype.h"

class QGridLayout;
class QLayout;
class QWidget;

namespace mtr::ui::common {

class MtrDocument;

// One control of a parameter panel, without the item it edits.
struct ControlDescriptor {
  enum Kind { IntSlider, DoubleSlider, HueSlider, Dial, Combo, IconCombo, Check, Color, Heading };
  struct Entry {
    const char* text;
    int data;
    const char* icon = nullptr;
  };
  Kind kind = IntSlider;
  const char* caption = nullptr;  // untranslated; none for a caption-less control
  double minimum = 0;
  double maximum = 100;
  double initial = 0;             // shown units; a combo's entry data, a check box's 0 or 1
  double steps[3] = {0.01, 1, 5};  // with Shift, plain, with Ctrl
  const char* suffix = nullptr;
  int hueMode = 0;
  std::vector<Entry> entries;
  QColor initialColor;
  bool captionOnControl = false;  // a check box that carries its caption as its text
};

// How a panel body places its rows.
enum class BodyLayout {
  Single,     // one control alone, no caption
  Grid,       // captions in column 0, controls in column 1
  Sectioned,  // five columns, captions in 1, controls in 3, headings across
  ColorRow,   // caption and colour picker side by side
};

// Makes the control (its caption is made by the layout).
QWidget* makeControl(const ControlDescriptor& descriptor, const std::shared_ptr<MtrDocument>& document, QWidget* parent);
// Shows a value (shown units) or a colour without emitting anything.
void showControlValue(QWidget* control, const ControlDescriptor& descriptor, double shown);
void showControlColor(QWidget* control, const QColor& color);
// The value a control shows now, in shown units.
double controlValue(QWidget* control, const ControlDescriptor& descriptor);

// Connects the control's value signal to `edited` (the CacheType a value
// control sends, -1 for controls that send none) and, for sliders and
// dials, its SignalInvalidateCache to `invalidate` when given.
void connectControl(QWidget* control, const ControlDescriptor& descriptor, QObject* context,
                    const std::function<void(double shown, QColor color, int cacheType)>& edited,
                    const std::function<void(CacheType)>& invalidate);

// The two grid shapes of panel bodies, as empty layouts.
QGridLayout* makePlainGrid();
QGridLayout* makeSectionedGrid();
// Adds a captioned row (or a heading) to a grid of either shape.
void addGridRow(QGridLayout* grid, bool sectioned, int row, const ControlDescriptor& descriptor, QWidget* control,
                QWidget* parent);
// The body layout of `controls` in the given shape.
QLayout* layoutRows(BodyLayout layout, const std::vector<const ControlDescriptor*>& descriptors,
                    const std::vector<QWidget*>& controls, QWidget* parent);

// Two doubles count as equal when they differ by at most 1e-12 of the
// smaller magnitude, so a comparison with 0 is exact.
bool differs(double a, double b);

}  // namespace mtr::ui::common
