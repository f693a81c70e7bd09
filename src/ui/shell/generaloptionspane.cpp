/*
 * Shows the general settings in a grid of fields, checks what the user enters and writes the
 * values back on request. The constructor builds the widgets, fills them from Settings and
 * connects the slots last. Edits and resetToDefaults() change only the widgets, and
 * applySettings() stores them. Clearing the thumbnail cache is the exception: it acts at once,
 * after a question.
 */
#include "ui/shell/generaloptionspane.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QIntValidator>

#include "app/project/project.h"
#include "ui/base/paths.h"
#include "ui/base/prompter.h"
#include "ui/base/settings.h"
#include "ui/base/theme.h"
#include "ui/model/mtrdocument.h"
#include "ui/shell/mtrapplication.h"
#include "ui/widgets/button.h"
#include "ui/widgets/choicecontrols.h"
#include "ui/widgets/signalblocker.h"
#include "ui/widgets/textentry.h"

namespace mtr::ui::common {

namespace {

constexpr int kMaximumCacheDays = 365;
constexpr int kDefaultCacheDays = 30;

// Selects by stored number, not by position. A number that no entry carries makes findData()
// return -1, which leaves the box without a selection; a downsample of 2, for example, is in
// neither of that box's entries.
void selectData(ComboBox* combo, int data) {
  SignalBlocker blocker(combo);
  combo->setCurrentIndex(combo->findData(data));
}

// A box without a selection reads as 0.
int currentData(const ComboBox* combo) { return combo->currentIndex() < 0 ? 0 : combo->currentData().toInt(); }

// The thumbnail folder of the project now open, which clearing spares.
QString currentThumbnailFolder() {
  // The application, its document and the document's project must all exist; if one is missing the
  // result is an empty name.
  MtrApplication* application = MtrApplication::instance();
  if (!application || !application->document() || !application->document()->project()) return {};
  return application->document()->project()->currentThumbnailFolder();
}

}  // namespace

// Derives from the data type the base class knows, so privateData() can hand out this same object.
// The widgets are owned by Qt's parent chain, not by this struct.
struct GeneralOptionsPane::GeneralOptionsPaneImpl : AbstractOptionsPaneData {
  LineEdit* editorPath = nullptr;
  Button* browseButton = nullptr;
  Button* clearPathButton = nullptr;
  ComboBox* toolsetPosition = nullptr;
  ComboBox* viewerControlsPosition = nullptr;
  ComboBox* viewerDownsample = nullptr;
  CheckBox* relativePaths = nullptr;
  LineEdit* cacheDays = nullptr;
  Label* cacheSize = nullptr;
  Button* clearCacheButton = nullptr;
};

GeneralOptionsPane::GeneralOptionsPane(const QString& name, QWidget* parent)
    : AbstractOptionsPane(parent), d(std::make_unique<GeneralOptionsPaneImpl>()) {
  d->name = name.toUpper();
  QGridLayout* grid = makeGrid(this);
  grid->addWidget(heading(tr("General Preferences"), this), 0, 0, 1, 5, Qt::AlignLeft);
  grid->setRowMinimumHeight(1, 10);
  const PathRow editor = addPathRow(grid, 2, tr("Open In Editor Path:"), true);
  d->editorPath = editor.path;
  d->browseButton = editor.browse;
  d->clearPathButton = editor.clear;

  // Stores each item's number as its data, so the order on screen is free of the stored values.
  const auto combo = [this](int width, const std::initializer_list<std::pair<QString, int>>& items) {
    auto* box = new ComboBox(this);
    box->setFixedWidth(width);
    for (const auto& item : items) box->addItem(item.first, item.second);
    return box;
  };
  d->toolsetPosition = combo(90, {{tr("Left"), 0}, {tr("Right"), 1}});
  // Center stands between the others on screen but is stored as 2, with Right as 1; the index must
  // not be taken for the setting.
  d->viewerControlsPosition = combo(90, {{tr("Left"), 0}, {tr("Center"), 2}, {tr("Right"), 1}});
  d->viewerDownsample = combo(150, {{tr("Quarter Sample"), 3}, {tr("Half Sample"), 1}});
  addRow(grid, 3, tr("Toolset Position:"), d->toolsetPosition, true);
  addRow(grid, 4, tr("Viewer Controls Position:"), d->viewerControlsPosition, true);
  addRow(grid, 5, tr("Default Viewer Downsample:"), d->viewerDownsample, true);
  grid->setRowMinimumHeight(6, 5);
  d->relativePaths = new CheckBox(tr("Save Projects with Relative Paths"), this);
  d->relativePaths->setFont(Theme::demiBoldFont(12));
  grid->addWidget(d->relativePaths, 7, 0, 1, 5, Qt::AlignLeft);
  grid->setRowMinimumHeight(8, 20);
  grid->addWidget(heading(tr("Thumbnail Cache"), this), 9, 0, 1, 5, Qt::AlignLeft);
  grid->setRowMinimumHeight(10, 10);
  d->cacheDays = new LineEdit(this);
  d->cacheDays->setFixedWidth(90);
  // Wider than the 365 days allowed on purpose: QLineEdit emits editingFinished only for input its
  // validator accepts, so 400 has to pass here for the correcting slot to see it.
  d->cacheDays->setValidator(new QIntValidator(0, 2147483647, this));
  addRow(grid, 11, tr("Days To Keep Cache:"), d->cacheDays, true);
  d->cacheSize = new Label(QString(), Theme::demiBoldFont(12), this);
  d->cacheSize->setStyleSheet(QStringLiteral("margin-left: 9px;"));
  d->cacheSize->setColor(QColor(255, 255, 255));
  addRow(grid, 12, tr("Currently Using:"), d->cacheSize, true);
  d->clearCacheButton = new Button(tr("Clear Thumbnail Cache"), QPixmap(), 0, this);
  grid->addWidget(d->clearCacheButton, 13, 2, 1, 5, Qt::AlignLeft);
  grid->setRowStretch(14, 1);
  // Names for the tests and for style sheets.
  d->editorPath->setObjectName(QStringLiteral("editorPath"));
  d->browseButton->setObjectName(QStringLiteral("browseEditor"));
  d->clearCacheButton->setObjectName(QStringLiteral("clearCache"));
  d->toolsetPosition->setObjectName(QStringLiteral("toolsetPosition"));
  d->viewerControlsPosition->setObjectName(QStringLiteral("viewerControlsPosition"));
  d->viewerDownsample->setObjectName(QStringLiteral("viewerDownsample"));
  d->relativePaths->setObjectName(QStringLiteral("relativePaths"));
  d->cacheDays->setObjectName(QStringLiteral("cacheDays"));
  d->cacheSize->setObjectName(QStringLiteral("cacheSize"));

  selectData(d->toolsetPosition, Settings::toolsetPosition());
  selectData(d->viewerControlsPosition, Settings::viewerControlsPosition());
  selectData(d->viewerDownsample, Settings::viewerDownsampleType());
  {
    // Each blocker lives only to the end of its own braces, so signals work again before the next
    // field is filled.
    SignalBlocker blocker(d->relativePaths);
    d->relativePaths->setChecked(Settings::saveWithRelativePaths());
  }
  {
    SignalBlocker blocker(d->editorPath);
    d->editorPath->setText(Settings::openInEditorPath());
  }
  {
    SignalBlocker blocker(d->cacheDays);
    d->cacheDays->setText(QString::number(Settings::daysToKeepThumbnailCacheFiles()));
  }
  d->cacheSize->setText(thumbnailCacheSizeText());

  // Connected after the fields are filled, so loading the stored values does not count as an edit.
  connect(d->browseButton, &QToolButton::clicked, this, &GeneralOptionsPane::SlotBrowseOpenInEditorPath);
  connect(d->clearPathButton, &QToolButton::clicked, this, &GeneralOptionsPane::SlotClearOpenInEditorPath);
  connect(d->cacheDays, &QLineEdit::textChanged, this, &GeneralOptionsPane::SlotThumbnailCacheDaysTextChanged);
  connect(d->cacheDays, &QLineEdit::editingFinished, this, &GeneralOptionsPane::SlotThumbnailCacheDaysEditingFinished);
  connect(d->clearCacheButton, &QToolButton::clicked, this, &GeneralOptionsPane::SlotClearCache);
}

GeneralOptionsPane::~GeneralOptionsPane() = default;

const AbstractOptionsPaneData* GeneralOptionsPane::privateData() const { return d.get(); }

// Changes the widgets only; the stored settings stay as they are until applySettings() runs. The
// numbers are item data: 0 is Left, 1 is Right in the viewer controls box, and 3 is Quarter
// Sample.
void GeneralOptionsPane::resetToDefaults() {
  selectData(d->toolsetPosition, 0);
  selectData(d->viewerControlsPosition, 1);
  selectData(d->viewerDownsample, 3);
  SignalBlocker boxBlocker(d->relativePaths);
  d->relativePaths->setChecked(false);
  SignalBlocker pathBlocker(d->editorPath);
  d->editorPath->clear();
  SignalBlocker daysBlocker(d->cacheDays);
  d->cacheDays->setText(QString::number(kDefaultCacheDays));
  // With the signals blocked, the slot that judges the text does not run, so a mark left by an
  // earlier bad entry has to be taken off by hand.
  d->cacheDays->setInputState(LineEdit::InputNormal);
}

// Writes every field without looking for changes; only the number of days can be left out.
void GeneralOptionsPane::applySettings() {
  Settings::setToolsetPosition(currentData(d->toolsetPosition));
  Settings::setViewerControlsPosition(currentData(d->viewerControlsPosition));
  Settings::setViewerDownsampleType(currentData(d->viewerDownsample));
  Settings::setSaveWithRelativePaths(d->relativePaths->isChecked());
  Settings::setOpenInEditorPath(d->editorPath->text());
  int days = 0;
  // An emptied field is no number: 0 days would delete every thumbnail.
  if (fieldNumber(d->cacheDays, days)) Settings::setDaysToKeepThumbnailCacheFiles(days);
}

void GeneralOptionsPane::SlotBrowseOpenInEditorPath() {
  const QString path = chooseFile(QStringLiteral("OpenInEditorPath"), tr("Select an image editor..."),
                                  tr("Programs (*)"));
  if (path.isEmpty()) return;
  // Comes before the check below, so a file that is then refused is remembered under this key too.
  rememberFile(QStringLiteral("OpenInEditorPath"), path);
  const QFileInfo program(path);
  // Both tests are needed: a folder usually has its execute permission set, so isExecutable()
  // alone would let one through.
  if (!program.isFile() || !program.isExecutable()) {
    prompter().warning(this, tr("The file you have chosen is not a program."));
    return;
  }
  SignalBlocker blocker(d->editorPath);
  d->editorPath->setText(path);
}

void GeneralOptionsPane::SlotClearOpenInEditorPath() {
  SignalBlocker blocker(d->editorPath);
  d->editorPath->clear();
}

// Runs on each keystroke and so sees half-typed numbers too: on the way to 30 it is first given 3.
void GeneralOptionsPane::SlotThumbnailCacheDaysTextChanged(const QString& text) {
  setCorrectedNumberState(d->cacheDays, text, 0, kMaximumCacheDays);
}

// Runs when Enter is pressed or the field loses focus, with the same limits as while typing.
void GeneralOptionsPane::SlotThumbnailCacheDaysEditingFinished() { correctNumber(d->cacheDays, 0, kMaximumCacheDays); }

// Takes effect at once, without waiting for applySettings(), and resetToDefaults() does not bring
// the files back.
void GeneralOptionsPane::SlotClearCache() {
  const QString question =
      tr("This will delete all %1 thumbnail cache files from your computer.\n\nAre you sure you want to continue?")
          .arg(applicationDisplayName());
  // Closing the box counts as Cancel: anything but Yes leaves the cache alone.
  if (prompter().warning(this, question, QMessageBox::Yes | QMessageBox::Cancel) != QMessageBox::Yes) return;
  setOrChangeOverrideCursorShape(Qt::BusyCursor);
  clearThumbnailCache(currentThumbnailFolder());
  // Measured again rather than set to zero, because the open project's folder may still hold
  // files.
  d->cacheSize->setText(thumbnailCacheSizeText());
  restoreOverrideCursor();
}

}  // namespace mtr::ui::common
