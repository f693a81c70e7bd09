#pragma once

// The colour row of the panels: an eyedropper that samples the screen, a
// swatch that opens the colour dialog, and the RGB values as text.

#include <QColor>
#include <QCursor>
#include <QPoint>
#include <QWidget>

#include <memory>

#include "ui/widgets/toolbutton.h"

namespace mtr::ui::common {

class Label;
class MtrDocument;

// Reads one pixel of the screen; tests put a scripted one in place.
class ScreenSampler {
public:
  virtual ~ScreenSampler() = default;
  // The opaque colour at a global position, or an invalid colour when the
  // screen cannot be read there.
  virtual QColor sample(const QPoint& globalPos) = 0;
};

// The sampler in use (a grab of the screen under the point until another
// is installed).
ScreenSampler& screenSampler();
// Installs a sampler and returns the previous one; null restores the real one.
std::unique_ptr<ScreenSampler> setScreenSampler(std::unique_ptr<ScreenSampler> sampler);

// The eyedropper: pressed, it samples the screen under the pointer while
// the mouse moves and commits the colour under the pointer on release.
class PipetteButton : public ToolButton {
  Q_OBJECT
public:
  explicit PipetteButton(QWidget* parent = nullptr);
  ~PipetteButton() override;

  const QCursor& pipetteCursor() const;

signals:
  void SignalCurrentColor(QColor color, QPoint pos);
  void SignalCommitColor(QColor color, QPoint pos);
  // A gesture ended without a colour (the screen could not be read).
  void SignalPickCancelled();

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  struct PipetteButtonImpl;
  PipetteButtonImpl* d;
};

// A colour swatch; a left click or Space opens the colour dialog. Made at
// a fixed size; an owner that lowers its minimum width lets a layout narrow
// it, and it still asks for the size it was made with.
class ColorBlockWidget : public QWidget {
  Q_OBJECT
public:
  ColorBlockWidget(const QSize& size, const QColor& color, QWidget* parent = nullptr);

  void setColor(const QColor& color);
  const QColor& color() const { return m_color; }
  QSize sizeHint() const override { return m_size; }

signals:
  void SignalColorChosen(QColor newColor);
  void SignalDialogCancelled();

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

private:
  void chooseColor();
  QSize m_size;
  QColor m_color;
};

class ColorPickerWidget : public QWidget {
  Q_OBJECT
public:
  ColorPickerWidget(const std::shared_ptr<MtrDocument>& document, const QColor& defaultColor,
                    QWidget* parent = nullptr);
  ~ColorPickerWidget() override;

  void setColor(const QColor& color);
  const QColor& color() const;

  PipetteButton* pipette() const;
  ColorBlockWidget* swatch() const;
  Label* valueLabel() const;

  // The colour a screen sample at a global point stands for: converted from
  // the monitor's profile into the document's when it lies over the main
  // window and colour management is on, unchanged otherwise.
  QColor managedColor(const QColor& sampled, const QPoint& globalPos) const;

signals:
  void SignalColorChosen(QColor newColor);
  void SignalPickerMousePressed();
  // A pipette gesture ended without a colour, or the colour dialog was
  // cancelled.
  void SignalPickCancelled();

public slots:
  void SlotPipetteColorChanging(QColor newColor, QPoint pos);
  void SlotPipetteColorChosen(QColor newColor, QPoint pos);
  void SlotBlockColorChosen(QColor newColor);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void showColor(const QColor& color);

  struct ColorPickerWidgetImpl;
  ColorPickerWidgetImpl* d;
};

}  // namespace mtr::ui::common
