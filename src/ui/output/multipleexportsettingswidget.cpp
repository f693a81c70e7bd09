/*
 * Shows the export options (format, quality or compression, name prefix and suffix, profile and
 * metadata switches) and keeps them in step with the open project's export settings. A change by
 * the user runs a slot that stores the value in the project and then posts it through the model as
 * a foreground layer field. The controls are brought up to date in notified(), which handles those
 * posts with the controls' signals blocked, so an edit, a reset and a newly opened project all
 * take the same path back to the screen. When a project opens, its stored values are posted one by
 * one to fill the controls.
 */
#include "ui/output/multipleexportsettingswidget.h"

#include <QAction>
#include <QActionGroup>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHash>
#include <QMenu>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "app/project/exportsettings.h"
#include "app/project/project.h"
#include "ui/base/theme.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/projectmetatypes.h"
#include "ui/widgets/button.h"
#include "ui/widgets/cachetype.h"
#include "ui/widgets/choicecontrols.h"
#include "ui/widgets/container.h"
#include "ui/widgets/signalblocker.h"
#include "ui/widgets/spinslider.h"
#include "ui/widgets/textentry.h"

namespace mtr::ui::common {

namespace {

constexpr int kMargin = 5;
constexpr int kBodyFontSize = 12;

// Column 0 holds the labels at a fixed minimum width and column 1 takes the spare width. A null
// owner leaves the grid unattached, to be handed to a parent later; otherwise the grid becomes the
// owner's layout.
QGridLayout* makeGrid(QWidget* owner, int labelWidth, int margin) {
  auto* grid = new QGridLayout(owner);
  grid->setContentsMargins(margin, margin, margin, margin);
  grid->setHorizontalSpacing(kMargin);
  grid->setVerticalSpacing(kMargin);
  grid->setColumnMinimumWidth(0, labelWidth);
  grid->setColumnStretch(1, 2);
  return grid;
}

}  // namespace

// Holds plain pointers only: the widgets and action groups belong to their Qt parents, not to this
// struct. The integer keys of labels are the numbers the constructor uses when it builds the rows,
// while the name and action tables are keyed by the app's format and compression values.
struct MultipleExportSettingsWidget::MultipleExportSettingsWidgetImpl {
  Container* container = nullptr;
  Button* formatButton = nullptr;
  QWidget* qualityRow = nullptr;
  QWidget* pngRow = nullptr;
  QWidget* tiffRow = nullptr;
  SpinSlider* qualitySlider = nullptr;
  SpinSlider* pngSlider = nullptr;
  Button* tiffButton = nullptr;
  LineEdit* prefix = nullptr;
  LineEdit* suffix = nullptr;
  LineEdit* preview = nullptr;
  CheckBox* embedProfile = nullptr;
  CheckBox* preserveExif = nullptr;
  QActionGroup* formatGroup = nullptr;
  QActionGroup* tiffGroup = nullptr;
  QHash<int, QString> labels;
  QHash<int, QString> formatNames;
  QHash<int, QString> tiffNames;
  QHash<int, QAction*> formatActions;
  QHash<int, QAction*> tiffActions;
};

// Builds the controls in a PNG state that needs no project, and connects the signals last, so that
// setting up the controls does not run the slots. The two check boxes start unchecked and take
// their real state from the first posted values.
MultipleExportSettingsWidget::MultipleExportSettingsWidget(QWidget* parent)
    : QWidget(parent), d(new MultipleExportSettingsWidgetImpl) {
  d->labels = {{0, tr("Format")}, {1, tr("Quality")}, {2, tr("Compression Level")},
               {3, tr("Compression")}, {4, tr("Prefix")}, {5, tr("Suffix")}};
  d->formatNames = {{app::ExportFormatJpeg, tr("JPG")}, {app::ExportFormatPng, tr("PNG")},
                    {app::ExportFormatTiff, tr("TIFF")}};
  d->tiffNames = {{app::TiffCompressionNone, tr("None")}, {app::TiffCompressionLzw, tr("LZW")}};

  // The widest label sets the label column for the main grid and for each nested row, because
  // separate grids do not align with each other by themselves. If labels measure 40, 55 and 110
  // pixels, every label column is at least 110 wide. Labels drawn in a larger font than the one
  // measured here could push the columns out of line.
  const QFontMetrics metrics(Theme::font(kBodyFontSize));
  int labelWidth = 0;
  for (const QString& text : d->labels) labelWidth = std::max(labelWidth, metrics.horizontalAdvance(text));

  QGridLayout* grid = makeGrid(nullptr, labelWidth, kMargin);

  d->formatButton = new Button(d->formatNames[app::ExportFormatPng], QPixmap(), 0);
  d->formatGroup = new QActionGroup(this);
  // With this policy a click on the checked entry unchecks it. The menu still reports the click,
  // so SlotUpdateFormat posts the same format again and notified() restores the check mark.
  d->formatGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  for (int format : {app::ExportFormatJpeg, app::ExportFormatPng, app::ExportFormatTiff}) {
    auto* action = new QAction(d->formatNames[format], d->formatGroup);
    action->setCheckable(true);
    action->setChecked(format == app::ExportFormatPng);
    d->formatButton->addMenuAction(action, format);
    d->formatActions.insert(format, action);
  }
  grid->addWidget(new ToolboxLabel(d->labels[0]), 0, 0);
  grid->addWidget(d->formatButton, 0, 1, Qt::AlignLeft);

  // Puts a label and its control into one widget, so that notified() can show or hide both with a
  // single call. The row's own margin is 0 because the surrounding grid already provides one; any
  // other value would shift its columns against the rows around it.
  auto makeRow = [&](int labelKey, QWidget* control) {
    auto* row = new QWidget;
    QGridLayout* rowGrid = makeGrid(row, labelWidth, 0);
    rowGrid->addWidget(new ToolboxLabel(d->labels[labelKey]), 0, 0);
    // A menu button keeps its width at the left, as the format button does.
    rowGrid->addWidget(control, 0, 1, qobject_cast<Button*>(control) ? Qt::AlignLeft : Qt::Alignment());
    return row;
  };
  d->qualitySlider = new SpinSlider(0, 100, 100);
  d->qualityRow = makeRow(1, d->qualitySlider);
  d->pngSlider = new SpinSlider(0, 9, 0);
  d->pngRow = makeRow(2, d->pngSlider);
  d->tiffButton = new Button(d->tiffNames[app::TiffCompressionNone], QPixmap(), 0);
  d->tiffGroup = new QActionGroup(this);
  for (int type : {app::TiffCompressionNone, app::TiffCompressionLzw}) {
    auto* action = new QAction(d->tiffNames[type], d->tiffGroup);
    action->setCheckable(true);
    action->setChecked(type == app::TiffCompressionNone);
    d->tiffButton->addMenuAction(action, type);
    d->tiffActions.insert(type, action);
  }
  d->tiffRow = makeRow(3, d->tiffButton);
  grid->addWidget(d->qualityRow, 1, 0, 1, 2);
  grid->addWidget(d->pngRow, 2, 0, 1, 2);
  grid->addWidget(d->tiffRow, 3, 0, 1, 2);
  // Only the PNG row stays visible, to match the entry checked above.
  d->qualityRow->hide();
  d->tiffRow->hide();

  // Letters of every script, as the user's photo names have them, but
  // nothing that could lead out of the chosen folder.
  const QRegularExpression allowed(QStringLiteral("[\\w\\.\\(\\)\\& \\-]*"),
                                   QRegularExpression::UseUnicodePropertiesOption);
  d->prefix = new LineEdit;
  // The pattern also matches empty text, so the field can be cleared again. Typing "_v2 (a)" is
  // accepted, while a slash, a backslash or a colon is refused.
  d->prefix->setValidator(new QRegularExpressionValidator(allowed, d->prefix));
  d->suffix = new LineEdit;
  d->suffix->setValidator(new QRegularExpressionValidator(allowed, d->suffix));
  grid->addWidget(new ToolboxLabel(d->labels[4]), 4, 0);
  grid->addWidget(d->prefix, 4, 1);
  grid->addWidget(new ToolboxLabel(d->labels[5]), 5, 0);
  grid->addWidget(d->suffix, 5, 1);
  d->preview = new LineEdit;
  d->preview->setReadOnly(true);
  d->preview->setContextMenuPolicy(Qt::NoContextMenu);
  grid->addWidget(d->preview, 6, 0, 1, 2);
  d->embedProfile = new CheckBox(tr("Embed workspace color profile"));
  d->preserveExif = new CheckBox(tr("Preserve foreground EXIF/XMP/IPTC data"));
  grid->addWidget(d->embedProfile, 7, 0, 1, 2, Qt::AlignLeft);
  grid->addWidget(d->preserveExif, 8, 0, 1, 2, Qt::AlignLeft);
  // Extra height goes below the rows, not between them.
  grid->setRowStretch(9, 1);

  d->container = new Container(tr("Export Options"), Container::ResetButton, this);
  // The grid was created without an owner and is handed over here, once all its rows are in place.
  d->container->setBodyLayout(grid);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  layout->setSpacing(0);
  layout->addWidget(d->container);
  // The preview has to be filled once by hand, since otherwise it changes only when a prefix or
  // suffix is posted. With both fields empty it shows just the placeholder.
  updateNamePreview();

  // Names for style sheets and tests.
  d->formatButton->setObjectName("format");
  d->qualityRow->setObjectName("qualityRow");
  d->pngRow->setObjectName("pngRow");
  d->tiffRow->setObjectName("tiffRow");
  d->qualitySlider->setObjectName("quality");
  d->pngSlider->setObjectName("pngLevel");
  d->tiffButton->setObjectName("tiffCompression");
  d->prefix->setObjectName("prefix");
  d->suffix->setObjectName("suffix");
  d->preview->setObjectName("namePreview");
  d->embedProfile->setObjectName("embedProfile");
  d->preserveExif->setObjectName("preserveExif");

  connect(d->formatButton->menu(), &QMenu::triggered, this, &MultipleExportSettingsWidget::SlotUpdateFormat);
  // The cache type sent with the value is dropped, so each slider update is stored and posted,
  // whatever its kind.
  connect(d->qualitySlider, &SpinSlider::SignalSliderUpdate, this,
          [this](int value, CacheType) { SlotUpdateJpegQuality(value); });
  connect(d->pngSlider, &SpinSlider::SignalSliderUpdate, this,
          [this](int value, CacheType) { SlotUpdatePngCompression(value); });
  connect(d->tiffButton->menu(), &QMenu::triggered, this, &MultipleExportSettingsWidget::SlotUpdateTiffCompType);
  connect(d->prefix, &QLineEdit::textChanged, this, &MultipleExportSettingsWidget::SlotPrefixTextChanged);
  connect(d->suffix, &QLineEdit::textChanged, this, &MultipleExportSettingsWidget::SlotSuffixTextChanged);
  connect(d->embedProfile, &QCheckBox::toggled, this, &MultipleExportSettingsWidget::SlotUpdateEmbedProfile);
  connect(d->preserveExif, &QCheckBox::toggled, this, &MultipleExportSettingsWidget::SlotUpdatePreserveExifData);
  connect(d->container, &Container::SignalReset, this, &MultipleExportSettingsWidget::SlotResetExportSettings);
}

// Frees only the table of pointers; the child widgets and action groups are destroyed afterwards
// by the Qt base class.
MultipleExportSettingsWidget::~MultipleExportSettingsWidget() { delete d; }

// Sends one changed setting to the model's observers under the document's id, and does nothing
// without a model or a document. The slots store the value before calling this, so an observer
// that reads the project's settings in response finds the new value.
void MultipleExportSettingsWidget::post(int field, const QVariant& value) {
  const std::shared_ptr<MattoraModel> m = model();
  if (!m || !m->document()) return;
  m->notify(Notification(DataTypeForegroundLayer, m->document()->id(), DataField(field), value));
}

namespace {

// Returns null when there is no model or no project, which the callers take as nothing to do. The
// pointer leads into the project and does not keep it alive, so fetch it anew for each use and do
// not store it.
app::ExportSettings* settingsOf(const std::shared_ptr<MattoraModel>& model) {
  const std::shared_ptr<app::Project> project = model ? model->project() : nullptr;
  return project ? &project->exportSettings() : nullptr;
}

}  // namespace

// Takes the format from the action's data, not from its check mark, so it also works for a click
// that has just unchecked the entry. The button text and the visible row are left to notified().
// The null check covers a lookup in the action table that finds nothing.
void MultipleExportSettingsWidget::SlotUpdateFormat(QAction* action) {
  app::ExportSettings* settings = settingsOf(model());
  if (!settings || !action) return;
  const int format = action->data().toInt();
  settings->setFormat(format);
  post(DataFieldExportFormat, QVariant::fromValue(app::ExportFormat(format)));
}

void MultipleExportSettingsWidget::SlotUpdateJpegQuality(int quality) {
  app::ExportSettings* settings = settingsOf(model());
  if (!settings) return;
  settings->setQuality(quality);
  post(DataFieldExportJpegQuality, quality);
}

void MultipleExportSettingsWidget::SlotUpdatePngCompression(int compression) {
  app::ExportSettings* settings = settingsOf(model());
  if (!settings) return;
  settings->setPngCompressionLevel(compression);
  post(DataFieldExportPngCompression, compression);
}

void MultipleExportSettingsWidget::SlotUpdateTiffCompType(QAction* action) {
  app::ExportSettings* settings = settingsOf(model());
  if (!settings || !action) return;
  const int type = action->data().toInt();
  settings->setTiffCompressionType(type);
  post(DataFieldExportTiffCompression, QVariant::fromValue(app::TiffCompressionType(type)));
}

// Runs on every keystroke. Typing "a" stores "a" and posts it; notified() then finds the same text
// in the field, leaves it alone and only refreshes the name preview.
void MultipleExportSettingsWidget::SlotPrefixTextChanged(QString text) {
  app::ExportSettings* settings = settingsOf(model());
  if (!settings) return;
  settings->setPrefix(text.toStdWString());
  post(DataFieldExportPrefix, text);
}

void MultipleExportSettingsWidget::SlotSuffixTextChanged(QString text) {
  app::ExportSettings* settings = settingsOf(model());
  if (!settings) return;
  settings->setSuffix(text.toStdWString());
  post(DataFieldExportSuffix, text);
}

void MultipleExportSettingsWidget::SlotUpdateEmbedProfile(bool enable) {
  app::ExportSettings* settings = settingsOf(model());
  if (!settings) return;
  settings->setEmbedColorProfile(enable);
  post(DataFieldExportEmbedProfile, enable);
}

void MultipleExportSettingsWidget::SlotUpdatePreserveExifData(bool enable) {
  app::ExportSettings* settings = settingsOf(model());
  if (!settings) return;
  settings->setPreserveExifData(enable);
  post(DataFieldExportPreserveExif, enable);
}

// Goes through the same slots as the user's edits, so the project and the controls are reset
// together, with one post per setting. Without a project each slot returns early and the controls
// keep what they show.
void MultipleExportSettingsWidget::SlotResetExportSettings() {
  SlotUpdateFormat(d->formatActions.value(app::ExportFormatPng));
  SlotUpdateJpegQuality(100);
  SlotUpdatePngCompression(0);
  SlotUpdateTiffCompType(d->tiffActions.value(app::TiffCompressionNone));
  SlotPrefixTextChanged(QString());
  SlotSuffixTextChanged(QString());
  SlotUpdateEmbedProfile(true);
  SlotUpdatePreserveExifData(true);
}

// Reads the project's settings without changing them and posts each one, so that the controls and
// other observers of these fields take on the opened project's values.
void MultipleExportSettingsWidget::postProjectValues() {
  const app::ExportSettings* settings = settingsOf(model());
  if (!settings) return;
  // Copied first: the widget hears its own posts and nothing may change
  // under the loop.
  const app::ExportSettings values = *settings;
  post(DataFieldExportFormat, QVariant::fromValue(app::ExportFormat(values.format())));
  post(DataFieldExportJpegQuality, values.quality());
  post(DataFieldExportPngCompression, values.pngCompressionLevel());
  post(DataFieldExportTiffCompression, QVariant::fromValue(app::TiffCompressionType(values.tiffCompressionType())));
  post(DataFieldExportPrefix, QString::fromStdWString(values.prefix()));
  post(DataFieldExportSuffix, QString::fromStdWString(values.suffix()));
  post(DataFieldExportEmbedProfile, values.embedColorProfile());
  post(DataFieldExportPreserveExif, values.preserveExifData());
}

// The one place where posted values reach the controls. Each case must block its control's signals
// while setting it, or a value that only needs showing could be treated as a new edit, then stored
// and posted again.
void MultipleExportSettingsWidget::notified(const Notification& n) {
  if (n.type == DataTypeApplication) {
    if (n.field == DataFieldProjectOpened) postProjectValues();
    return;
  }
  if (n.type != DataTypeForegroundLayer) return;
  switch (n.field) {
    case DataFieldExportFormat: {
      const int format = n.value.toInt();
      // At most one of the three rows is visible, since each belongs to a single format.
      d->qualityRow->setVisible(format == app::ExportFormatJpeg);
      d->pngRow->setVisible(format == app::ExportFormatPng);
      d->tiffRow->setVisible(format == app::ExportFormatTiff);
      SignalBlocker blockMenu(d->formatButton->menu());
      if (QAction* action = d->formatActions.value(format)) {
        action->setChecked(true);
        d->formatButton->setText(action->text());
      } else if (QAction* checked = d->formatGroup->checkedAction()) {
        // A format without a menu entry leaves nothing checked and the button blank; the three
        // rows are already hidden by then.
        checked->setChecked(false);
        d->formatButton->setText(QString());
      }
      break;
    }
    case DataFieldExportJpegQuality: {
      SignalBlocker block(d->qualitySlider);
      d->qualitySlider->setValue(n.value.toInt());
      break;
    }
    case DataFieldExportPngCompression: {
      SignalBlocker block(d->pngSlider);
      d->pngSlider->setValue(n.value.toInt());
      break;
    }
    case DataFieldExportTiffCompression:
      // Unlike the format, an unknown compression type changes nothing here: the previous entry
      // stays checked and the button keeps its text.
      if (QAction* action = d->tiffActions.value(n.value.toInt())) {
        SignalBlocker blockMenu(d->tiffButton->menu());
        action->setChecked(true);
        d->tiffButton->setText(action->text());
      }
      break;
    case DataFieldExportPrefix: {
      // The same text again would move the cursor of the field being typed in.
      SignalBlocker block(d->prefix);
      if (d->prefix->text() != n.value.toString()) d->prefix->setText(n.value.toString());
      // The field's signals are blocked and its slot does not touch the preview, so the preview is
      // refreshed here, also when the text was already the same.
      updateNamePreview();
      break;
    }
    case DataFieldExportSuffix: {
      // The same text again would move the cursor of the field being typed in.
      SignalBlocker block(d->suffix);
      if (d->suffix->text() != n.value.toString()) d->suffix->setText(n.value.toString());
      updateNamePreview();
      break;
    }
    case DataFieldExportEmbedProfile: {
      // setChecked() emits toggled() when the state changes. Unblocked, a posted false on a
      // checked box would run SlotUpdateEmbedProfile, which would store and post false a second
      // time.
      SignalBlocker block(d->embedProfile);
      d->embedProfile->setChecked(n.value.toBool());
      break;
    }
    case DataFieldExportPreserveExif: {
      SignalBlocker block(d->preserveExif);
      d->preserveExif->setChecked(n.value.toBool());
      break;
    }
    default: break;
  }
}

// Shows the pattern of the names with a literal placeholder for the photo's own name: prefix "a_"
// and suffix "_v2" give "a_<filename>_v2". The three texts are filled in by one arg() call, so a
// "%2" inside the prefix would stay as text; chained calls would replace it.
void MultipleExportSettingsWidget::updateNamePreview() {
  d->preview->setText(QStringLiteral("%1%2%3").arg(d->prefix->text(), QStringLiteral("<filename>"), d->suffix->text()));
}

}  // namespace mtr::ui::common
