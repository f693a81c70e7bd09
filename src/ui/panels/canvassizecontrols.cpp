/*
 * Builds the toolbox panel for the canvas's size, orientation, resolution, card layout and colour,
 * and keeps it in step with the project. A user edit enters through a slot, which calls an apply
 * method; that writes into app::Canvas and posts a canvas notice, and notified shows the notice's
 * value in the widgets and passes orientation and resolution to the printing handler. New sizes go
 * through applyCanvasSize, which returns false when it refuses one. The layout notice is posted
 * separately, so a reset can run several steps and ask for one layout at the end.
 */
#include "ui/panels/canvassizecontrols.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <mutex>

#include "app/project/canvas.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "ui/base/abstractprintinghandler.h"
#include "ui/base/prompter.h"
#include "ui/base/theme.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/notificationvocabulary.h"
#include "ui/widgets/button.h"
#include "ui/widgets/choicecontrols.h"
#include "ui/widgets/colorpicker.h"
#include "ui/widgets/container.h"
#include "ui/widgets/signalblocker.h"
#include "ui/widgets/textentry.h"
#include "ui/widgets/toolbutton.h"

namespace mtr::ui::common {

namespace {

// These fields are plain ints: notified compares them with int(n.field), and postCanvas casts
// kFieldResolution to a DataField. They must stay equal to the numbers the senders use, or the
// notices pass by unmatched.
constexpr int kFieldApplicationReady = 1204;
constexpr int kFieldCurrentForeground = 1523;
constexpr int kFieldImageLoaded = 1530;
constexpr int kFieldResolution = 1403;
constexpr int kCacheTypeFinal = 1000;
const QColor kDefaultCanvasColor(255, 255, 255, 255);

// Sides of these canvases belong to the panel: they scale with the chosen resolution and can be
// split for a card. A photo-sized canvas takes its sides from a layer instead.
bool isTypedSize(int dimensionType) {
  return dimensionType == app::CanvasDimensionPhysical || dimensionType == app::CanvasDimensionCustom;
}

bool isPhotoSize(int dimensionType) {
  return dimensionType == app::CanvasDimensionBackground || dimensionType == app::CanvasDimensionForeground;
}

// The types travel inside QVariants under these names. The once flag keeps registration to a
// single run however many panels are made.
void registerTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    qRegisterMetaType<app::CanvasDimensionType>("mtr::app::CanvasDimensionType");
    qRegisterMetaType<app::CanvasOrientation>("mtr::app::CanvasOrientation");
    qRegisterMetaType<CanvasSizeData>("mtr::ui::common::CanvasSizeData");
  });
}

// Each row gives dimension type, preset type, caption, then width and height in inches, which
// applyPreset multiplies by the dpi. Row order is combo order, since slots index this list with
// the combo's index. The canvas stores the preset type and printerPageSizeOf tests it, so
// renumbering a row changes what a stored canvas means.
QList<CanvasSizeData> presetList() {
  // A free function has no tr of its own; going through the class puts the captions in its
  // translation context.
  auto tr = [](const char* text) { return CanvasSizeControls::tr(text); };
  return {
      {3, 0, tr("Custom"), 0, 0},          {2, 0, tr("As Foreground"), 0, 0}, {1, 0, tr("As Background"), 0, 0},
      {0, 1, tr("A4"), 8.2677, 11.693},    {0, 2, tr("A5"), 5.8465, 8.2677},  {0, 3, tr("US Letter"), 8.5, 11},
      {0, 4, tr("2 x 2 inch"), 2, 2},      {0, 5, tr("3.5 x 5 inch"), 3.5, 5}, {0, 6, tr("4 x 6 inch"), 4, 6},
      {0, 7, tr("5 x 5 inch"), 5, 5},      {0, 8, tr("5 x 7 inch"), 5, 7},    {0, 9, tr("8 x 6 inch"), 8, 6},
      {0, 10, tr("8 x 10 inch"), 8, 10},   {0, 11, tr("9 x 6 inch"), 9, 6},   {0, 12, tr("11 x 14 inch"), 11, 14},
      {0, 13, tr("12 x 8 inch"), 12, 8},
  };
}

// The printer page size a preset stands for, in the project's stored
// numbering: only the named paper sizes have one.
int printerPageSizeOf(int dimensionType, int presetType) {
  if (dimensionType != app::CanvasDimensionPhysical) return app::kCustomPrinterPageSize;
  switch (presetType) {
  case 1: return 0;  // A4
  case 2: return 9;  // A5
  case 3: return 2;  // Letter
  default: return app::kCustomPrinterPageSize;
  }
}

}  // namespace

// The widgets are children in the panel's Qt tree, so deleting this struct does not delete them.
struct CanvasSizeControls::CanvasSizeControlsImpl {
  QUuid id = QUuid::createUuid();
  std::shared_ptr<AbstractPrintingHandler> printingHandler;
  int lastResolutionIndex = 0;
  // The last row SlotUpdateSize accepted; the combo returns to it when a later size is refused.
  int lastPresetIndex = 0;
  ComboBox* presetCombo = nullptr;
  ToolButton* portraitButton = nullptr;
  ToolButton* landscapeButton = nullptr;
  ComboBox* resolutionCombo = nullptr;
  LineEdit* widthEdit = nullptr;
  LineEdit* heightEdit = nullptr;
  CheckBox* cardCheck = nullptr;
  Container* settingsContainer = nullptr;
  CheckBox* useColorCheck = nullptr;
  ColorPickerWidget* colorPicker = nullptr;
  Container* colorContainer = nullptr;
  Button* resetButton = nullptr;
  QList<CanvasSizeData> presets;
  // Matches the resolution combo row for row. 300 has to stay in the list, because the fallback
  // for a photo without a usable size selects it by value.
  QList<int> resolutions{72, 144, 200, 300, 400, 600};
};

CanvasSizeControls::CanvasSizeControls(const std::shared_ptr<MattoraModel>& model,
                                       const std::shared_ptr<AbstractPrintingHandler>& printingHandler,
                                       QWidget* parent)
    : AbstractControls(model, parent), d(new CanvasSizeControlsImpl) {
  registerTypes();
  d->printingHandler = printingHandler;
  d->presets = presetList();

  d->presetCombo = new ComboBox(this);
  for (const CanvasSizeData& preset : d->presets) d->presetCombo->addItem(preset.name, QVariant::fromValue(preset));
  d->resolutionCombo = new ComboBox(this);
  for (const int dpi : d->resolutions) d->resolutionCombo->addItem(tr("%1 dpi").arg(dpi), dpi);
  for (ComboBox* combo : {d->presetCombo, d->resolutionCombo}) {
    combo->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
    // Lets the popup show its whole list without scrolling.
    combo->setMaxVisibleItems(combo->count());
  }

  // Auto-exclusive buttons with the same parent uncheck each other, which is why
  // SlotUpdateOrientation only needs to read the portrait button.
  const int orientationFlags = ToolButton::Checkable | ToolButton::AutoExclusive;
  d->portraitButton = new ToolButton(QIcon(QStringLiteral(":/Icons/Portrait.png")), orientationFlags, this);
  d->portraitButton->setToolTip(tr("Portrait"));
  d->portraitButton->setChecked(true);
  d->landscapeButton = new ToolButton(QIcon(QStringLiteral(":/Icons/Landscape.png")), orientationFlags, this);
  d->landscapeButton->setToolTip(tr("Landscape"));

  d->widthEdit = new LineEdit(this);
  d->heightEdit = new LineEdit(this);
  // Zero is the lower bound so that a side below kMinimumSide still counts as acceptable input.
  // QLineEdit holds back editingFinished for input its validator does not accept, and
  // finishTypedSide, which raises small values, runs from that signal.
  for (LineEdit* edit : {d->widthEdit, d->heightEdit}) edit->setValidator(new QIntValidator(0, 2147483647, edit));
  d->cardCheck = new CheckBox(tr("Make Greeting Card"), this);

  d->settingsContainer = new Container(tr("Canvas Settings"), Container::ResetButton, this);
  auto* grid = new QGridLayout;
  grid->setContentsMargins(10, 10, 10, 10);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(10);
  grid->addWidget(new ToolboxLabel(tr("Preset"), this), 0, 0);
  grid->addWidget(d->presetCombo, 0, 1);
  auto* orientationRow = new QHBoxLayout;
  orientationRow->setContentsMargins(0, 0, 0, 0);
  orientationRow->setSpacing(10);
  orientationRow->addWidget(d->portraitButton);
  orientationRow->addWidget(d->landscapeButton);
  orientationRow->addStretch(1);
  grid->addLayout(orientationRow, 1, 1);
  grid->addWidget(new ToolboxLabel(tr("Resolution"), this), 2, 0);
  grid->addWidget(d->resolutionCombo, 2, 1);
  grid->addWidget(new ToolboxLabel(tr("Width"), this), 3, 0);
  grid->addWidget(d->widthEdit, 3, 1);
  grid->addWidget(new ToolboxLabel(tr("Height"), this), 4, 0);
  grid->addWidget(d->heightEdit, 4, 1);
  grid->addWidget(d->cardCheck, 5, 0, 1, 2, Qt::AlignLeft);
  d->settingsContainer->setBodyLayout(grid);

  d->useColorCheck = new CheckBox(tr("Use Color"), this);
  d->colorPicker = new ColorPickerWidget(model ? model->document() : nullptr, kDefaultCanvasColor, this);
  d->colorContainer = new Container(tr("Canvas Color"), Container::ResetButton, this);
  auto* colorRow = new QHBoxLayout;
  colorRow->setContentsMargins(10, 10, 10, 10);
  colorRow->setSpacing(10);
  colorRow->addWidget(d->useColorCheck);
  colorRow->addWidget(d->colorPicker);
  d->colorContainer->setBodyLayout(colorRow);

  d->resetButton = new Button(tr("Reset"), pictureFromFile(QStringLiteral(":/Icons/Reset.png")), 0, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(5, 5, 5, 5);
  layout->setSpacing(5);
  layout->addWidget(d->settingsContainer);
  layout->addWidget(d->colorContainer);
  layout->addWidget(d->resetButton, 0, Qt::AlignRight);
  layout->addStretch(1);

  // Connected only now that the lists are filled, so building posts nothing.
  connect(d->presetCombo, &QComboBox::currentIndexChanged, this, [this](int idx) { SlotUpdateSize(idx); });
  // clicked comes from the user and not from setChecked, so a button changed by notified does not
  // start another edit.
  connect(d->portraitButton, &QToolButton::clicked, this, [this] { SlotUpdateOrientation(); });
  connect(d->landscapeButton, &QToolButton::clicked, this, [this] { SlotUpdateOrientation(); });
  connect(d->resolutionCombo, &QComboBox::currentIndexChanged, this, [this](int idx) { SlotUpdateResolution(idx); });
  connect(d->widthEdit, &QLineEdit::textChanged, this, &CanvasSizeControls::SlotWidthTextChanged);
  connect(d->heightEdit, &QLineEdit::textChanged, this, &CanvasSizeControls::SlotHeightTextChanged);
  connect(d->widthEdit, &QLineEdit::editingFinished, this, [this] { SlotWidthEditingFinished(); });
  connect(d->heightEdit, &QLineEdit::editingFinished, this, [this] { SlotHeightEditingFinished(); });
  // The lambda drops the checked flag that clicked carries. Connected directly, the slot would
  // take that flag as its update argument, and unticking the box would pass false and skip the
  // layout notice.
  connect(d->cardCheck, &QCheckBox::clicked, this, [this] { SlotUpdateGreetingsCard(); });
  connect(d->settingsContainer, &Container::SignalReset, this, [this] { SlotResetCanvasSettings(); });
  connect(d->useColorCheck, &QCheckBox::clicked, this, [this] { SlotUpdateUseColor(); });
  connect(d->colorPicker, &ColorPickerWidget::SignalColorChosen, this,
          [this](const QColor& color) { SlotCanvasColorChanged(color); });
  connect(d->colorContainer, &Container::SignalReset, this, [this] { SlotResetCanvasColor(); });
  connect(d->resetButton, &QToolButton::clicked, this, &CanvasSizeControls::SlotResetCanvasSection);
}

CanvasSizeControls::~CanvasSizeControls() { delete d; }

const QUuid& CanvasSizeControls::id() const { return d->id; }
void CanvasSizeControls::activate() { activateForeground(); }
ComboBox* CanvasSizeControls::presetCombo() const { return d->presetCombo; }
ComboBox* CanvasSizeControls::resolutionCombo() const { return d->resolutionCombo; }
ToolButton* CanvasSizeControls::portraitButton() const { return d->portraitButton; }
ToolButton* CanvasSizeControls::landscapeButton() const { return d->landscapeButton; }
LineEdit* CanvasSizeControls::widthEdit() const { return d->widthEdit; }
LineEdit* CanvasSizeControls::heightEdit() const { return d->heightEdit; }
CheckBox* CanvasSizeControls::cardCheck() const { return d->cardCheck; }
CheckBox* CanvasSizeControls::useColorCheck() const { return d->useColorCheck; }
Button* CanvasSizeControls::resetButton() const { return d->resetButton; }

// Announces a canvas change under the document's id; without a document nothing is sent. The panel
// observes the same model, so this is also how its own widgets learn the new value: apply methods
// need not set them directly.
void CanvasSizeControls::postCanvas(int field, const QVariant& value) {
  const auto m = panelModel();
  if (m && m->document()) m->notify(Notification(DataTypeCanvas, m->document()->id(), DataField(field), value, 1));
}

// Kept apart from postCanvas because one edit may post several canvas notices but needs a single
// layout. Slots called with update false leave it to their caller.
void CanvasSizeControls::postLayout() {
  const auto m = panelModel();
  if (m && m->document())
    m->notify(Notification(DataTypeDocument, m->document()->id(), DataFieldCanvasLayout, QVariant(), 1));
}

// --- operations on the canvas ---------------------------------------------

bool CanvasSizeControls::applyCanvasSize(int width, int height) {
  const auto m = panelModel();
  const auto project = m ? m->project() : nullptr;
  if (!project) return false;
  // 64 bits: 8500 x 3700 at 600 dpi overflows an int and must still be refused.
  if (qint64(width) * qint64(height) > kMaximumArea) {
    // The refusal comes before the canvas is touched, so its size, orientation and resolution
    // still agree; a caller has to undo only what it wrote itself.
    prompter().warning(this, tr("This is an invalid canvas size. Please select a different one."));
    return false;
  }
  app::Canvas& canvas = project->canvas();
  canvas.setActualSize(width, height);
  // The orientation is the canvas's shape, however the size came (a photo's
  // size, typed sides): the printer's page turns with it, and a landscape
  // picture on a portrait page would be cropped to cover it. A square keeps
  // the orientation chosen.
  if (width != height) {
    const int shape = height > width ? app::CanvasPortrait : app::CanvasLandscape;
    if (shape != canvas.orientation()) {
      canvas.setOrientation(shape);
      postCanvas(DataFieldCanvasOrientation, QVariant::fromValue(app::CanvasOrientation(shape)));
    }
  }
  // A card fills half of the sheet, turned a quarter, so the working size differs from the actual
  // size. A portrait sheet of 2400 x 3000 gives a working canvas of 1500 x 2400; a landscape one
  // of 3000 x 2400 gives 2400 x 1500. Integer division drops the odd pixel.
  if (canvas.printAsCard() && isTypedSize(canvas.canvasDimensionType())) {
    if (canvas.orientation() == app::CanvasPortrait)
      canvas.setSize(height / 2, width);
    else
      canvas.setSize(height, width / 2);
  } else {
    canvas.setSize(width, height);
  }
  // Sent once both sizes are stored, because a fit worked out earlier would use the old working
  // size.
  m->notifyOverlayFitChanged(kCacheTypeFinal, true);
  m->notifyAllLayersFitChanged(kCacheTypeFinal, true);
  // The notice carries the whole sheet, not the card's half, so the width and height fields keep
  // showing what was typed.
  postCanvas(DataFieldCanvasSize, QSize(width, height));
  return true;
}

// Turns the canvas by sorting its sides: 3508 x 2480 becomes 2480 x 3508 for portrait, and a
// canvas already in that shape keeps its size. The result is that of applyCanvasSize.
bool CanvasSizeControls::applyOrientation(int orientation) {
  const auto m = panelModel();
  const auto project = m ? m->project() : nullptr;
  if (!project) return false;
  app::Canvas& canvas = project->canvas();
  // Stored before the size, so applyCanvasSize finds the shape already matching and posts no
  // second orientation notice. For a square canvas this is the only place the choice is recorded.
  canvas.setOrientation(orientation);
  postCanvas(DataFieldCanvasOrientation, QVariant::fromValue(app::CanvasOrientation(orientation)));
  const int w = canvas.actualWidth(), h = canvas.actualHeight();
  return orientation == app::CanvasPortrait ? applyCanvasSize(qMin(w, h), qMax(w, h))
                                            : applyCanvasSize(qMax(w, h), qMin(w, h));
}

// On a typed size, changing the resolution keeps the physical size and scales the pixels: 2480 x
// 3508 at 300 dpi becomes 4960 x 7016 at 600. On a photo size the pixels and the canvas's stored
// dpi stay as they are, and only the caption and the notice carry the new value.
void CanvasSizeControls::applyResolution(int dpi) {
  const auto m = panelModel();
  const auto project = m ? m->project() : nullptr;
  if (!project) return;
  app::Canvas& canvas = project->canvas();
  const int type = canvas.canvasDimensionType();
  if (isTypedSize(type)) {
    const int r = canvas.dpi();
    const double scale = r > 0 ? double(dpi) / r : double(dpi);
    const int w = qRound(scale * canvas.actualWidth());
    const int h = qRound(scale * canvas.actualHeight());
    if (!applyCanvasSize(w, h)) {
      restoreResolutionCaption(d->lastResolutionIndex);
      return;
    }
    // Stored only after the scaled size is accepted; a new dpi beside the old pixels would change
    // the physical size, and the next scaling would start from a wrong base.
    canvas.setDpi(dpi);
  } else if (isPhotoSize(type)) {
    // A photo's resolution, 240 say, need not be in the list, so it is written over the current
    // row's caption. restoreResolutionCaption later puts the row's own number back.
    const int index = d->resolutionCombo->currentIndex();
    if (index >= 0) d->resolutionCombo->setItemText(index, QStringLiteral("%1 %2").arg(dpi).arg(tr("dpi")));
  }
  // Sent for photo sizes too: notified forwards it to the printing handler, which has to know the
  // photo's resolution as well.
  postCanvas(kFieldResolution, dpi);
}

// Makes the canvas follow one preset row. Physical sizes are computed from inches, photo sizes are
// read from the current layer, and Custom keeps the sides the canvas already has.
bool CanvasSizeControls::applyPreset(const CanvasSizeData& preset) {
  const auto m = panelModel();
  const auto project = m ? m->project() : nullptr;
  if (!project) return false;
  app::Canvas& canvas = project->canvas();
  // The type goes in before any size, because applyCanvasSize and applyResolution read it to
  // choose between typed and photo handling. On a refusal the caller therefore has to put the
  // earlier type back.
  canvas.setCanvasDimensionType(preset.dimensionType);
  canvas.setCanvasPresetType(preset.presetType);
  bool accepted = true;
  switch (preset.dimensionType) {
  case app::CanvasDimensionPhysical: {
    const int r = canvas.dpi();
    // Sorting the sides lets the orientation decide, whichever way the row is written. A4 at 300
    // dpi gives 2480 and 3508; the 8 x 6 inch row gives 1800 and 2400, thus 1800 x 2400 in
    // portrait.
    const int shortSide = qRound(r * qMin(preset.width, preset.height));
    const int longSide = qRound(r * qMax(preset.width, preset.height));
    accepted = canvas.orientation() == app::CanvasPortrait ? applyCanvasSize(shortSide, longSide)
                                                           : applyCanvasSize(longSide, shortSide);
    break;
  }
  case app::CanvasDimensionBackground:
  case app::CanvasDimensionForeground: {
    const auto layers = project->layerManager();
    std::shared_ptr<app::ImageLayer> layer;
    if (preset.dimensionType == app::CanvasDimensionBackground)
      layer = layers->currentBackgroundLayer();
    else if (!layers->currentForegroundId().isNull())
      layer = layers->foregroundLayer(layers->currentForegroundId());
    accepted = applySizeOfPhoto(layer);
    // A photo-sized canvas is not laid out as a card. The notice this posts also disables the card
    // box.
    if (accepted) applyPrintAsCard(false);
    break;
  }
  case app::CanvasDimensionCustom: {
    // Only the orientation may need to follow the existing sides, and a square counts as portrait.
    // Since the sides already have that shape, applyOrientation does not swap them.
    const int fitting = canvas.actualHeight() >= canvas.actualWidth() ? app::CanvasPortrait : app::CanvasLandscape;
    if (fitting != canvas.orientation()) applyOrientation(fitting);
    break;
  }
  default: return false;
  }
  if (!accepted) {
    d->presetCombo->setCurrentIndex(d->lastPresetIndex);
    return false;
  }
  // Posted last, because notified reads the canvas's dpi while it refreshes the controls for the
  // new type.
  postCanvas(DataFieldCanvasDimensionType, QVariant::fromValue(app::CanvasDimensionType(preset.dimensionType)));
  return true;
}

// Sets and announces the flag only. The working size still reflects the earlier flag until
// applyCanvasSize runs again, which SlotUpdateGreetingsCard sees to.
void CanvasSizeControls::applyPrintAsCard(bool card) {
  const auto m = panelModel();
  const auto project = m ? m->project() : nullptr;
  if (!project) return;
  project->canvas().setPrintAsCard(card);
  postCanvas(DataFieldPrintAsCard, card);
}

// Writes and announces the colour without asking for a redraw; the calling slot does that once,
// after all its changes.
void CanvasSizeControls::applyCanvasColor(const QColor& color) {
  const auto m = panelModel();
  const auto project = m ? m->project() : nullptr;
  if (!project) return;
  project->canvas().setCanvasColor(color);
  postCanvas(DataFieldCanvasColor, color);
}

void CanvasSizeControls::applyUseCanvasColor(bool use) {
  const auto m = panelModel();
  const auto project = m ? m->project() : nullptr;
  if (!project) return;
  project->canvas().setUseCanvasColor(use);
  postCanvas(DataFieldUseCanvasColor, use);
}

// --- showing ---------------------------------------------------------------

void CanvasSizeControls::restoreResolutionCaption(int index) {
  // The combo reports -1 when no row is selected, and callers pass that index straight in.
  if (index >= 0 && index < d->resolutions.size())
    d->resolutionCombo->setItemText(index, tr("%1 dpi").arg(d->resolutions[index]));
}

// Leaves the selection alone when the list lacks this dpi, where selectResolution would clear it.
void CanvasSizeControls::selectResolutionQuietly(int dpi) {
  SignalBlocker blocker(d->resolutionCombo);
  const int index = d->resolutions.indexOf(dpi);
  if (index >= 0) d->resolutionCombo->setCurrentIndex(index);
}

// Shows a preset without applying it: unblocked, the index change would run SlotUpdateSize and
// rewrite the canvas. Physical rows need both numbers to match, so type 0 with preset 3 finds US
// Letter in row 5; the other types have one row each and match by type alone, so type 2 finds row
// 1. With no match the combo shows nothing.
void CanvasSizeControls::selectPreset(int dimensionType, int presetType) {
  SignalBlocker blocker(d->presetCombo);
  int found = -1;
  for (int i = 0; i < d->presets.size() && found < 0; ++i) {
    const CanvasSizeData& p = d->presets[i];
    if (dimensionType == app::CanvasDimensionPhysical ? (p.dimensionType == 0 && p.presetType == presetType)
                                                      : (isPhotoSize(dimensionType) || dimensionType == 3) &&
                                                            p.dimensionType == dimensionType)
      found = i;
  }
  d->presetCombo->setCurrentIndex(found);
}

void CanvasSizeControls::selectResolution(int dimensionType, int dpi) {
  if (!isTypedSize(dimensionType)) return;
  SignalBlocker blocker(d->resolutionCombo);
  // A dpi outside the list gives -1 and clears the selection, which ends the method two lines
  // below.
  d->resolutionCombo->setCurrentIndex(d->resolutions.indexOf(dpi));
  const int index = d->resolutionCombo->currentIndex();
  if (index < 0) return;
  // The row's caption may still hold a photo's resolution. If the 300 row reads 240, the number
  // found differs from dpi and the caption is rewritten.
  const QRegularExpressionMatch number = QRegularExpression(QStringLiteral("(\\d+)"))
                                             .match(d->resolutionCombo->itemText(index));
  if (number.hasMatch() && number.captured(1).toInt() != dpi)
    d->resolutionCombo->setItemText(index, QStringLiteral("%1 %2").arg(dpi).arg(tr("dpi")));
}

// Takes the preset from the combo and not from the canvas, so the combo must show the right row
// before this is called.
void CanvasSizeControls::updatePrinterPageSize() {
  const auto m = panelModel();
  const auto project = m ? m->project() : nullptr;
  if (!project) return;
  const int index = d->presetCombo->currentIndex();
  const CanvasSizeData preset = index >= 0 ? d->presets[index] : CanvasSizeData();
  app::Canvas& canvas = project->canvas();
  canvas.setPrinterPageSize(printerPageSizeOf(preset.dimensionType, preset.presetType));
  // A custom page size is recorded in the canvas but not passed on, leaving the printer on the
  // page it had.
  if (canvas.printerPageSize() != app::kCustomPrinterPageSize && d->printingHandler)
    d->printingHandler->setPageSize(int(canvas.pageSizeId()));
}

void CanvasSizeControls::applyTypedSize(bool update) {
  const auto m = panelModel();
  const auto project = m ? m->project() : nullptr;
  if (!project) return;
  const uint w = d->widthEdit->text().toUInt();
  const uint h = d->heightEdit->text().toUInt();
  const app::Canvas& canvas = project->canvas();
  // editingFinished also fires when a field merely loses focus. Without this test, tabbing through
  // the fields would announce a new size and lay the canvas out again.
  if (w == uint(canvas.actualWidth()) && h == uint(canvas.actualHeight())) return;
  if (applyCanvasSize(int(w), int(h)) && update) postLayout();
}

// Brings the panel and the printing handler in line with the project once the application is
// ready. It goes through the apply methods, because the notices they post are what fills in the
// widgets.
void CanvasSizeControls::applyDocumentCanvas() {
  const auto m = panelModel();
  const auto project = m ? m->project() : nullptr;
  if (!project) return;
  app::Canvas& canvas = project->canvas();
  const int type = canvas.canvasDimensionType();
  // Both selectors are set quietly first, so showing the stored values does not count as a user's
  // choice, and updatePrinterPageSize at the end finds the right row.
  selectPreset(type, canvas.canvasPresetType());
  selectResolution(type, canvas.dpi());
  applyOrientation(canvas.orientation());
  // A physical canvas keeps its stored size and only has its type announced. The row built here
  // has no inches, so sending it through applyPreset would compute sides of 0 x 0.
  if (type != app::CanvasDimensionPhysical)
    applyPreset({type, canvas.canvasPresetType(), QString(), 0, 0});
  else
    postCanvas(DataFieldCanvasDimensionType, QVariant::fromValue(app::CanvasDimensionType(type)));
  // For a typed size with a stored dpi the scale is 1 and the pixels stay; the call serves to send
  // the resolution notice on to the printing handler.
  applyResolution(canvas.dpi());
  postCanvas(DataFieldPrintAsCard, canvas.printAsCard());
  postCanvas(DataFieldUseCanvasColor, canvas.useCanvasColor());
  postCanvas(DataFieldCanvasColor, canvas.canvasColor());
  updatePrinterPageSize();
}

// --- slots -----------------------------------------------------------------

void CanvasSizeControls::SlotUpdateSize(int idx, bool update) {
  const auto m = panelModel();
  const auto project = m ? m->project() : nullptr;
  // Clearing a combo's selection reports -1, which is no preset.
  if (!project || idx < 0 || idx >= d->presets.size()) return;
  const CanvasSizeData preset = d->presets[idx];
  // While a photo sets the size, the current row's caption may show the photo's resolution. A
  // typed size goes back to the list's own number.
  if (isTypedSize(preset.dimensionType)) restoreResolutionCaption(d->resolutionCombo->currentIndex());
  app::Canvas& canvas = project->canvas();
  // Remembered because applyPreset overwrites both before it knows whether the size will be
  // accepted.
  const int oldType = canvas.canvasDimensionType();
  const int oldPreset = canvas.canvasPresetType();
  if (applyPreset(preset)) {
    d->lastPresetIndex = idx;
    updatePrinterPageSize();
    if (update) postLayout();
  } else {
    canvas.setCanvasDimensionType(oldType);
    canvas.setCanvasPresetType(oldPreset);
    updatePrinterPageSize();
    selectPreset(oldType, oldPreset);
  }
}

void CanvasSizeControls::SlotUpdateOrientation(bool update) {
  applyOrientation(d->portraitButton->isChecked() ? app::CanvasPortrait : app::CanvasLandscape);
  if (update) postLayout();
}

void CanvasSizeControls::SlotUpdateResolution(int idx, bool update) {
  const auto m = panelModel();
  const auto project = m ? m->project() : nullptr;
  if (!project || idx < 0 || idx >= d->resolutions.size()) return;
  applyResolution(d->resolutions[idx]);
  d->lastResolutionIndex = idx;
  // On a photo size the resolution leaves the canvas's pixels unchanged, so there is nothing to
  // lay out.
  if (update && isTypedSize(project->canvas().canvasDimensionType())) postLayout();
}

// Only marks the field while the user types and leaves the text alone, since a number is often out
// of range halfway through. Empty text does not convert and is marked invalid too.
void CanvasSizeControls::checkTypedSide(LineEdit* edit, const QString& text) {
  edit->setInputState(LineEdit::InputNormal);
  bool ok = false;
  const int value = text.toInt(&ok);
  if (!ok || value < kMinimumSide || value > kMaximumSide) edit->setInputState(LineEdit::InputInvalid);
}

// Brings the finished text into range before it is used. Parsing as 64 bits lets a number beyond
// int be compared with kMaximumSide, and text that is no number reads as 0. The setText calls
// trigger the text check again, so the normal state is set after them.
void CanvasSizeControls::finishTypedSide(LineEdit* edit, bool update) {
  const qint64 value = edit->text().toLongLong();
  if (value < kMinimumSide) edit->setText(QString::number(kMinimumSide));
  if (value > kMaximumSide) edit->setText(QString::number(kMaximumSide));
  edit->setInputState(LineEdit::InputNormal);
  applyTypedSize(update);
}

void CanvasSizeControls::SlotWidthTextChanged(const QString& text) { checkTypedSide(d->widthEdit, text); }
void CanvasSizeControls::SlotHeightTextChanged(const QString& text) { checkTypedSide(d->heightEdit, text); }
void CanvasSizeControls::SlotWidthEditingFinished(bool update) { finishTypedSide(d->widthEdit, update); }
void CanvasSizeControls::SlotHeightEditingFinished(bool update) { finishTypedSide(d->heightEdit, update); }

void CanvasSizeControls::SlotUpdateGreetingsCard(bool update) {
  const auto m = panelModel();
  const auto project = m ? m->project() : nullptr;
  if (!project) return;
  applyPrintAsCard(d->cardCheck->isChecked());
  const app::Canvas& canvas = project->canvas();
  // Applying the unchanged actual size again recomputes the working size under the new card flag:
  // a 2400 x 3000 sheet goes to 1500 x 2400 when the box is ticked and back when it is cleared.
  if (applyCanvasSize(canvas.actualWidth(), canvas.actualHeight()) && update) postLayout();
}

void CanvasSizeControls::SlotUpdateUseColor(bool update) {
  applyUseCanvasColor(d->useColorCheck->isChecked());
  // The colour affects the composite but no sizes, so a new render is enough and no layout notice
  // is posted.
  if (update && panelModel()) panelModel()->notifyCompositeRenderChanged(kCacheTypeFinal);
}

void CanvasSizeControls::SlotCanvasColorChanged(const QColor&, bool update) {
  // The picker is the source of the colour; the signal's argument is not used.
  applyCanvasColor(d->colorPicker->color());
  if (update && panelModel()) panelModel()->notifyCompositeRenderChanged(kCacheTypeFinal);
}

// Goes back to portrait, 300 dpi, the foreground photo's size and no card. With update false the
// caller has to post the layout.
void CanvasSizeControls::SlotResetCanvasSettings(bool update) {
  {
    SignalBlocker blocker(d->portraitButton);
    d->portraitButton->setChecked(true);
  }
  applyOrientation(app::CanvasPortrait);
  // Done before the switch to the foreground's size: while the canvas still has a typed size this
  // stores 300 as its dpi, whereas afterwards it would only change a caption.
  applyResolution(300);
  selectPreset(app::CanvasDimensionForeground, 0);
  applyPreset({app::CanvasDimensionForeground, 0, QString(), 0, 0});
  {
    SignalBlocker blocker(d->cardCheck);
    d->cardCheck->setChecked(false);
  }
  // Reads the box just cleared, so the flag in the canvas follows it and the working size is
  // computed without a card.
  SlotUpdateGreetingsCard(false);
  if (update) postLayout();
}

void CanvasSizeControls::SlotResetCanvasColor(bool update) {
  applyUseCanvasColor(false);
  applyCanvasColor(kDefaultCanvasColor);
  if (update && panelModel()) panelModel()->notifyCompositeRenderChanged(kCacheTypeFinal);
}

void CanvasSizeControls::SlotResetCanvasSection() {
  // False holds back the layout notice, so settings and colour are both reset before the single
  // one below.
  SlotResetCanvasSettings(false);
  applyUseCanvasColor(false);
  applyCanvasColor(kDefaultCanvasColor);
  postLayout();
}

// --- keeping in step -------------------------------------------------------

bool CanvasSizeControls::applySizeOfPhoto(const std::shared_ptr<app::ImageLayer>& layer) {
  // A photo whose size is not known yet (named on the command line, not yet
  // decoded) would make a canvas of no size at all.
  if (layer && !layer->size().isEmpty() && layer->validateImage() == 0) {
    if (!applyCanvasSize(layer->size().width(), layer->size().height())) return false;
    // The canvas already has a photo type here, so this shows and announces the photo's resolution
    // without scaling the size just set.
    applyResolution(layer->dpiX());
    return true;
  }
  // A missing, unreadable or too large photo, one of unknown size, or none
  // at all.
  if (!applyCanvasSize(kDefaultCanvasWidth, kDefaultCanvasHeight)) return false;
  // Moves to the 300 row first, because applyResolution writes its caption into whichever row is
  // current.
  selectResolutionQuietly(300);
  applyResolution(300);
  return true;
}

// Used when the photo that sets the canvas size changes or finishes loading. The layout is
// announced only if a size was accepted.
void CanvasSizeControls::sizeFromPhoto(const std::shared_ptr<app::ImageLayer>& layer) {
  if (applySizeOfPhoto(layer))
    postLayout();
  else
    d->presetCombo->setCurrentIndex(d->lastPresetIndex);
}

void CanvasSizeControls::notified(const Notification& n) {
  const auto m = panelModel();
  const auto project = m ? m->project() : nullptr;
  if (!project) return;
  const app::Canvas& canvas = project->canvas();
  const int field = int(n.field);
  switch (int(n.type)) {
  case DataTypeApplication:
    if (field == kFieldApplicationReady) applyDocumentCanvas();
    return;
  case DataTypeCanvas: break;
  case DataTypeForegroundLayer:
  case DataTypeBackgroundLayer: {
    if (field != kFieldCurrentForeground && field != kFieldImageLoaded) return;
    const bool foreground = int(n.type) == DataTypeForegroundLayer;
    // A photo matters only if the canvas takes its size from that kind of layer; otherwise a newly
    // loaded image would overwrite a typed size.
    if (canvas.canvasDimensionType() != (foreground ? app::CanvasDimensionForeground : app::CanvasDimensionBackground))
      return;
    const auto layers = project->layerManager();
    const QUuid id = n.id;
    // For layer notices n.id names the layer. A lookup that finds none gives a null pointer, which
    // applySizeOfPhoto answers with the default size.
    sizeFromPhoto(foreground ? std::shared_ptr<app::ImageLayer>(layers->foregroundLayer(id)) : layers->imageLayer(id));
    return;
  }
  default: return;
  }

  switch (field) {
  case DataFieldCanvasOrientation: {
    const int orientation = n.value.toInt();
    SignalBlocker portrait(d->portraitButton);
    SignalBlocker landscape(d->landscapeButton);
    if (orientation == app::CanvasPortrait) d->portraitButton->setChecked(true);
    if (orientation == app::CanvasLandscape) d->landscapeButton->setChecked(true);
    // The printer's numbering: 0 portrait, 1 landscape.
    if (d->printingHandler) d->printingHandler->setOrientation(orientation == app::CanvasPortrait ? 0 : 1);
    break;
  }
  case DataFieldCanvasSize: {
    const QSize size = n.value.toSize();
    // No blocker is needed: setText raises textChanged, which only refreshes the validity mark,
    // and not editingFinished, which would apply the size.
    d->widthEdit->setText(QString::number(size.width()));
    d->heightEdit->setText(QString::number(size.height()));
    break;
  }
  case DataFieldCanvasDimensionType: {
    const int type = n.value.toInt();
    if (type < 0 || type > 3) break;
    const bool photo = isPhotoSize(type);
    // The notice carries no preset number. A physical type looked up with preset 0 would match no
    // row, as those start at 1, and would blank the combo; the row is left as it is instead.
    if (type != app::CanvasDimensionPhysical) {
      selectPreset(type, 0);
      selectResolutionQuietly(canvas.dpi());
    }
    d->portraitButton->setEnabled(!photo);
    d->landscapeButton->setEnabled(!photo);
    d->resolutionCombo->setEnabled(!photo);
    // Only Custom lets the sides be typed; physical sizes come from the preset and photo sizes
    // from the layer.
    d->widthEdit->setEnabled(type == app::CanvasDimensionCustom);
    d->heightEdit->setEnabled(type == app::CanvasDimensionCustom);
    // Only the enabling happens here. For photo sizes the card box is disabled by the
    // print-as-card notice below.
    if (!photo) {
      d->cardCheck->setEnabled(true);
      restoreResolutionCaption(d->resolutionCombo->currentIndex());
    }
    break;
  }
  case kFieldResolution:
    // Photo resolutions arrive here as well; PrintingHandler ignores a value below 1, so a photo
    // that names none leaves the printer as it was.
    if (d->printingHandler) d->printingHandler->setResolution(n.value.toInt());
    break;
  case DataFieldPrintAsCard: {
    SignalBlocker blocker(d->cardCheck);
    d->cardCheck->setChecked(n.value.toBool());
    // Checked against the canvas and not the notice, so the box stays disabled on a photo size
    // whatever value is announced.
    d->cardCheck->setEnabled(!isPhotoSize(canvas.canvasDimensionType()));
    break;
  }
  case DataFieldCanvasColor: {
    // Blocked so that showing an announced colour does not come back through
    // SlotCanvasColorChanged as a new edit.
    SignalBlocker blocker(d->colorPicker);
    d->colorPicker->setColor(n.value.value<QColor>());
    break;
  }
  case DataFieldUseCanvasColor: {
    SignalBlocker blocker(d->useColorCheck);
    d->useColorCheck->setChecked(n.value.toBool());
    break;
  }
  default: break;
  }
}

}  // namespace mtr::ui::common
