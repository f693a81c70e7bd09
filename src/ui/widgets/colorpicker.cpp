/*
 * Picks a colour from the screen, from a dialog or by going back to a default. The pipette samples
 * through a replaceable sampler from press to release, sending previews during the drag and then
 * one commit or one cancel. The swatch opens the colour dialog. ColorPickerWidget joins both: each
 * result goes through showColor(), pipette colours after a profile conversion where one applies,
 * and is then sent on as SignalColorChosen.
 */
#include "ui/widgets/colorpicker.h"

#include <QApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "app/color/colorprofilemanager.h"
#include "app/color/colortransform.h"
#include "ui/base/prompter.h"
#include "ui/base/theme.h"
#include "ui/model/mtrdocument.h"
#include "ui/widgets/kitpainting.h"

namespace mtr::ui::common {

// Screen sampling ---------------------------------------------------------------

namespace {

class ScreenGrabSampler : public ScreenSampler {
public:
  QColor sample(const QPoint& globalPos) override {
    // A point that lies on no screen, as in a gap between two monitors, falls back to the primary
    // one.
    QScreen* screen = QGuiApplication::screenAt(globalPos);
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return QColor();
    // The grab counts from the screen's own corner: on a screen that begins at x = 1920, global x
    // 2000 becomes 80.
    const QPoint local = globalPos - screen->geometry().topLeft();
    const QImage image = screen->grabWindow(0, local.x(), local.y(), 1, 1).toImage();
    if (image.isNull()) return QColor();
    QColor colour = image.pixelColor(0, 0);
    colour.setAlpha(255);
    return colour;
  }
};

// Returns a reference to the owning pointer, so that setScreenSampler() can exchange what it
// holds. The default is made on first use.
std::unique_ptr<ScreenSampler>& installedSampler() {
  static std::unique_ptr<ScreenSampler> sampler = std::make_unique<ScreenGrabSampler>();
  return sampler;
}

}  // namespace

ScreenSampler& screenSampler() { return *installedSampler(); }

// Hands the old sampler to the caller, who can put it back later. A null argument installs a new
// default, so screenSampler() has an object to return. A reference taken from screenSampler()
// earlier lives only as long as the returned pointer.
std::unique_ptr<ScreenSampler> setScreenSampler(std::unique_ptr<ScreenSampler> sampler) {
  std::unique_ptr<ScreenSampler> previous = std::move(installedSampler());
  installedSampler() = sampler ? std::move(sampler) : std::make_unique<ScreenGrabSampler>();
  return previous;
}

// PipetteButton -----------------------------------------------------------------

struct PipetteButton::PipetteButtonImpl {
  bool pressed = false;
  QCursor cursor;
  // The last valid sample of the current gesture; invalid if none has succeeded since the press.
  QColor lastColour;
};

namespace {
QIcon pipetteIcon() {
  QIcon icon(kitPixmap(":/Icons/pipette.png"));
  icon.addPixmap(kitPixmap(":/Icons/pipette_disabled.png"), QIcon::Disabled, QIcon::Off);
  return icon;
}
}  // namespace

PipetteButton::PipetteButton(QWidget* parent) : ToolButton(pipetteIcon(), 0, parent), d(new PipetteButtonImpl) {
  d->cursor = QCursor(kitPixmap(":/Cursors/pipette_cursor.png"), 7, 24);
}

PipetteButton::~PipetteButton() { delete d; }

const QCursor& PipetteButton::pipetteCursor() const { return d->cursor; }

void PipetteButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // Stays in force for the whole application until mouseReleaseEvent restores the cursor.
    setOrChangeOverrideCursor(d->cursor);
    d->pressed = true;
    // A click without a drag must not commit the colour of an earlier
    // gesture: start from what lies under the pointer now.
    d->lastColour = screenSampler().sample(event->globalPosition().toPoint());
  }
  ToolButton::mousePressEvent(event);
}

void PipetteButton::mouseMoveEvent(QMouseEvent* event) {
  if (!d->pressed) return;
  const QPoint pos = event->globalPosition().toPoint();
  const QColor colour = screenSampler().sample(pos);
  // A failed sample sends no preview and keeps the last good colour.
  if (!colour.isValid()) return;
  d->lastColour = colour;
  emit SignalCurrentColor(d->lastColour, pos);
}

void PipetteButton::mouseReleaseEvent(QMouseEvent* event) {
  if (d->pressed) {
    const QPoint pos = event->globalPosition().toPoint();
    const QColor colour = screenSampler().sample(pos);
    // If the press sampled red and this sample fails, red is committed. Only when no sample of the
    // gesture worked is the pick cancelled.
    if (colour.isValid()) d->lastColour = colour;
    // The state and cursor are put back before the signals go out, so a receiver finds the gesture
    // already over.
    d->pressed = false;
    QApplication::restoreOverrideCursor();
    if (d->lastColour.isValid()) emit SignalCommitColor(d->lastColour, pos);
    else emit SignalPickCancelled();
  }
  // Any other release leaves the cursor alone: the override in force then
  // is not the pipette's.
  ToolButton::mouseReleaseEvent(event);
}

// ColorBlockWidget --------------------------------------------------------------

ColorBlockWidget::ColorBlockWidget(const QSize& size, const QColor& color, QWidget* parent)
    : QWidget(parent), m_size(size), m_color(color) {
  setFixedSize(size);
  setFocusPolicy(Qt::StrongFocus);
}

void ColorBlockWidget::setColor(const QColor& color) {
  m_color = color;
  update();
}

void ColorBlockWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(hasFocus() ? QColor(64, 128, 255) : QColor(77, 77, 77));
  // Transparent black gets a dark grey fill, as painting it would show nothing. The test comes
  // first, so this holds for a disabled block too.
  if (m_color == QColor(Qt::transparent)) painter.setBrush(QColor(50, 50, 50));
  else if (isEnabled()) painter.setBrush(m_color);
  else painter.setBrush(Qt::NoBrush);
  // The outline reaches one pixel past the rectangle's size, so a block of 90 by 23 is painted 90
  // by 22, with its bottom row left free.
  painter.drawRect(rect().adjusted(0, 0, -1, -2));
}

void ColorBlockWidget::chooseColor() {
  const QColor chosen = prompter().color(this, m_color, QString(), {});
  // An invalid colour means the dialog was cancelled, and the old colour stays.
  if (!chosen.isValid()) {
    emit SignalDialogCancelled();
    return;
  }
  m_color = chosen;
  update();
  emit SignalColorChosen(chosen);
}

void ColorBlockWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) chooseColor();
  QWidget::mouseReleaseEvent(event);
}

void ColorBlockWidget::keyReleaseEvent(QKeyEvent* event) {
  // A held key sends repeated releases; only the real one opens the dialog.
  if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Select) && !event->isAutoRepeat()) chooseColor();
  QWidget::keyReleaseEvent(event);
}

// ColorPickerWidget -------------------------------------------------------------

namespace {

constexpr int kSwatchWidth = 90;
constexpr int kSwatchHeight = 23;
constexpr int kSwatchMinimumWidth = 50;

}  // namespace

struct ColorPickerWidget::ColorPickerWidgetImpl {
  // May be null; sampled colours are then used without conversion.
  std::shared_ptr<MtrDocument> document;
  QColor defaultColour;
  // The colour on show, after any profile conversion.
  QColor colour;
  PipetteButton* pipette = nullptr;
  Label* label = nullptr;
  ColorBlockWidget* swatch = nullptr;
};

ColorPickerWidget::ColorPickerWidget(const std::shared_ptr<MtrDocument>& document, const QColor& defaultColor,
                                     QWidget* parent)
    : QWidget(parent), d(new ColorPickerWidgetImpl) {
  d->document = document;
  d->defaultColour = defaultColor;
  d->colour = defaultColor;
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  d->pipette = new PipetteButton(this);
  d->label = new Label("0, 0, 0", Theme::demiBoldFont(12), this);
  d->swatch = new ColorBlockWidget(QSize(kSwatchWidth, kSwatchHeight), defaultColor, this);
  // In a row too narrow for everything the swatch gives way first: the
  // values beside it and the row's caption stay whole, and a stack of
  // panels keeps the toolbox's width.
  d->swatch->setMinimumWidth(kSwatchMinimumWidth);
  // The swatch set both its limits to 90, and the lower minimum above lets it shrink to 50. The
  // strip has the same range, so the grid cell can shrink with it.
  auto* strip = new QWidget(this);
  strip->setMinimumWidth(kSwatchMinimumWidth);
  strip->setMaximumWidth(kSwatchWidth);
  auto* stripLayout = new QHBoxLayout(strip);
  stripLayout->setContentsMargins(0, 0, 0, 0);
  stripLayout->setSpacing(0);
  stripLayout->addWidget(d->swatch);
  stripLayout->addStretch();
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(5);
  grid->setVerticalSpacing(5);
  grid->addWidget(d->pipette, 0, 0, Qt::AlignLeft);
  grid->addWidget(d->label, 0, 1);
  grid->addWidget(strip, 0, 2, Qt::AlignRight);
  connect(d->pipette, &PipetteButton::SignalCurrentColor, this, &ColorPickerWidget::SlotPipetteColorChanging);
  connect(d->pipette, &PipetteButton::SignalCommitColor, this, &ColorPickerWidget::SlotPipetteColorChosen);
  // A failed pick and a cancelled dialog both leave as the same signal.
  connect(d->pipette, &PipetteButton::SignalPickCancelled, this, &ColorPickerWidget::SignalPickCancelled);
  connect(d->swatch, &ColorBlockWidget::SignalColorChosen, this, &ColorPickerWidget::SlotBlockColorChosen);
  connect(d->swatch, &ColorBlockWidget::SignalDialogCancelled, this, &ColorPickerWidget::SignalPickCancelled);
  d->pipette->installEventFilter(this);
  d->swatch->installEventFilter(this);
  // Sets the label, which until now holds a placeholder, and its visibility.
  showColor(defaultColor);
}

ColorPickerWidget::~ColorPickerWidget() { delete d; }

void ColorPickerWidget::setColor(const QColor& color) { showColor(color); }
const QColor& ColorPickerWidget::color() const { return d->colour; }
PipetteButton* ColorPickerWidget::pipette() const { return d->pipette; }
ColorBlockWidget* ColorPickerWidget::swatch() const { return d->swatch; }
Label* ColorPickerWidget::valueLabel() const { return d->label; }

// Keeps the stored colour, the swatch and the label in step without emitting anything, so
// setColor() cannot set off a loop of signals. For transparent black the numbers are hidden.
void ColorPickerWidget::showColor(const QColor& color) {
  d->colour = color;
  d->swatch->setColor(color);
  d->label->setText(QString("%1, %2, %3").arg(color.red()).arg(color.green()).arg(color.blue()));
  d->label->setVisible(color != QColor(Qt::transparent));
}

// Converts from the monitor's profile to the workspace's, but only for a point within the main
// window's frame and with colour management on. Otherwise the sample is returned as it was taken.
QColor ColorPickerWidget::managedColor(const QColor& sampled, const QPoint& globalPos) const {
  QColor colour = sampled;
  if (!d->document) return colour;
  QWidget* window = d->document->mainWindow();
  if (!window || !window->frameGeometry().contains(globalPos)) return colour;
  const auto& manager = d->document->colorProfileManager();
  if (!manager || !manager->isEnabled()) return colour;
  app::transformQColor(manager->monitorProfile(), colour, manager->workspaceProfile(), manager->renderIntent());
  return colour;
}

// A preview only: the widget shows the colour, but SignalColorChosen waits for the commit.
void ColorPickerWidget::SlotPipetteColorChanging(QColor newColor, QPoint pos) {
  showColor(managedColor(newColor, pos));
}

void ColorPickerWidget::SlotPipetteColorChosen(QColor newColor, QPoint pos) {
  // The pipette commits only valid colours, so this matters when the slot is called in another
  // way.
  if (!newColor.isValid()) {
    emit SignalPickCancelled();
    return;
  }
  showColor(managedColor(newColor, pos));
  // Sends the converted colour, not the raw sample.
  emit SignalColorChosen(d->colour);
}

// Takes the dialog's colour, or the default from a right click, without any profile conversion.
void ColorPickerWidget::SlotBlockColorChosen(QColor newColor) {
  showColor(newColor);
  emit SignalColorChosen(newColor);
}

bool ColorPickerWidget::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && (watched == d->pipette || watched == d->swatch)) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // A right press on the pipette or the swatch brings back the default and reports it like a
    // chosen colour. A left press on the pipette is announced before the pipette itself handles
    // it, and so before its first sample.
    if (mouse->button() == Qt::RightButton) SlotBlockColorChosen(d->defaultColour);
    else if (mouse->button() == Qt::LeftButton && watched == d->pipette) emit SignalPickerMousePressed();
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace mtr::ui::common
