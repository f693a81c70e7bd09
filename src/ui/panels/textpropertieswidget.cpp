/*
 * Ties a panel of controls to one text item of the current foreground, known by its id and not by
 * a pointer. On an edit, a control's signal reaches a slot, which looks the item up, writes the
 * value into it and posts a record through the model; changes to the look are also saved as
 * defaults. setTextItem works the other way and fills the controls from the item. The posted font
 * is built from the controls, not from the item, so both have to agree by then. Until setTextItem
 * has set an id, the slots find no item and return.
 */
#include "ui/panels/textpropertieswidget.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>

#include "app/items/textitem.h"
#include "app/items/textlist.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayersettings.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/textlayout.h"
#include "ui/base/settings.h"
#include "ui/base/theme.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/notificationvocabulary.h"
#include "ui/widgets/choicecontrols.h"
#include "ui/widgets/colorpicker.h"
#include "ui/widgets/container.h"
#include "ui/widgets/doublespindial.h"
#include "ui/widgets/signalblocker.h"
#include "ui/widgets/spinslider.h"
#include "ui/widgets/textentry.h"
#include "ui/widgets/toolbutton.h"

namespace mtr::ui::common {

namespace {

// Counted in UTF-16 units, as QString::size does, so a character outside the basic plane takes
// two. A text of 1200 units keeps its first 1000.
constexpr int kMaxTextLength = 1000;
constexpr int kMinFontSize = 1;
constexpr int kMaxFontSize = 2000;
constexpr int kDefaultFontSize = 72;
constexpr double kMaxAngle = 359.99;
// Room left beside the title for the box's reset button.
constexpr int kTextTitleMargin = 50;

const QString kGroup = QStringLiteral("TextItem");

QString cutToLimit(const QString& text) { return text.size() > kMaxTextLength ? text.left(kMaxTextLength) : text; }

// Every value that reaches the settings file by hand is brought into what
// the controls can show: a size of 5000 becomes 2000, a colour that does
// not parse becomes white.
void readStoredLook(app::TextItem& text) {
  // A missing key leaves the item's own value alone. Without this test an absent IsBold would read
  // as false and clear the flag.
  auto has = [](const char* key) { return Settings::contains(kGroup, QLatin1String(key)); };
  auto value = [](const char* key) { return Settings::variantValue(kGroup, QLatin1String(key)); };
  if (has("FontName")) {
    const QString name = value("FontName").toString();
    if (!name.isEmpty()) text.setFontName(name);
  }
  if (has("IsBold")) text.setBold(value("IsBold").toBool());
  if (has("IsItalic")) text.setItalic(value("IsItalic").toBool());
  if (has("IsUnderlined")) text.setUnderlined(value("IsUnderlined").toBool());
  if (has("TextAlignment")) text.setAlignment(std::clamp(value("TextAlignment").toInt(), 0, 2));
  if (has("FontColor")) {
    const QVariant stored = value("FontColor");
    QColor colour = stored.value<QColor>();
    if (!colour.isValid()) colour = QColor(stored.toString());
    text.setColor(colour.isValid() ? colour : QColor(255, 255, 255, 255));
  }
  if (has("FontSize")) text.setFontSize(std::clamp(value("FontSize").toInt(), kMinFontSize, kMaxFontSize));
  if (has("Opacity")) {
    bool ok = false;
    const double opacity = value("Opacity").toDouble(&ok);
    text.setOpacity(ok ? std::clamp(opacity, 0.0, 1.0) : 1.0);
  }
}

ToolButton* makeToggle(const QString& icon, const QString& tip, int flags, QWidget* parent) {
  auto* button = new ToolButton(iconFromFile(icon), flags, parent);
  button->setToolTip(tip);
  button->setFixedWidth(36);
  return button;
}

}  // namespace

// The pointers refer to child widgets of the panel, so this record does not own them. textId is
// null until setTextItem is called, and that null makes the slots and post return early.
struct TextPropertiesWidget::TextPropertiesWidgetImpl {
  std::shared_ptr<MattoraModel> model;
  QUuid textId;
  QString itemName;
  Container* box = nullptr;
  ComboBox* useOptionCombo = nullptr;
  TextEdit* textEdit = nullptr;
  FontComboBox* fontCombo = nullptr;
  ToolButton* boldButton = nullptr;
  ToolButton* italicButton = nullptr;
  ToolButton* underlineButton = nullptr;
  QButtonGroup* alignmentGroup = nullptr;
  ColorPickerWidget* colorPicker = nullptr;
  SpinSlider* sizeSlider = nullptr;
  SpinSlider* transparencySlider = nullptr;
  DoubleSpinDial* angleDial = nullptr;
};

TextPropertiesWidget::TextPropertiesWidget(const std::shared_ptr<MattoraModel>& model, QWidget* parent)
    : QWidget(parent), d(new TextPropertiesWidgetImpl) {
  registerCacheTypeMetaType();
  d->model = model;
  d->box = new Container(QString(), Container::ResetButton, this);
  d->useOptionCombo = new ComboBox(this);
  // The entry's data, not its row, is the option number: selectUseOption searches by it and
  // SlotUseOptionChanged reads it back.
  d->useOptionCombo->addItem(tr("Use Custom"), 0);
  d->useOptionCombo->addItem(tr("Use Filename"), 1);
  d->useOptionCombo->addItem(tr("Use File Path"), 2);
  d->textEdit = new TextEdit(tr("Type text here"), this);
  d->textEdit->setAcceptRichText(false);

  d->fontCombo = new FontComboBox(this);
  d->fontCombo->setFontFilters(QFontComboBox::ScalableFonts);
  d->fontCombo->setInsertPolicy(QComboBox::NoInsert);
  d->fontCombo->setObjectName(QStringLiteral("FontCombo"));
  d->fontCombo->setStyleSheet(styleSheetFromFile(QStringLiteral(":/Files/ComboBoxStyle.css")));
  d->fontCombo->setMinimumWidth(20);
  d->fontCombo->setFixedHeight(25);
  d->fontCombo->setFont(Theme::font(12));

  const int toggle = ToolButton::Checkable;
  d->boldButton = makeToggle(QStringLiteral(":/Icons/TextBold.png"), tr("Make the text bold"), toggle, this);
  d->italicButton = makeToggle(QStringLiteral(":/Icons/TextItalic.png"), tr("Italicize the text"), toggle, this);
  d->underlineButton =
      makeToggle(QStringLiteral(":/Icons/TextUnderline.png"), tr("Underline the text"), toggle, this);
  const int exclusive = ToolButton::Checkable | ToolButton::AutoExclusive;
  auto* alignLeft = makeToggle(QStringLiteral(":/Icons/TextAlignLeft.png"), tr("Align text to the left"), exclusive, this);
  auto* alignCenter = makeToggle(QStringLiteral(":/Icons/TextAlignCenter.png"), tr("Center text"), exclusive, this);
  auto* alignRight =
      makeToggle(QStringLiteral(":/Icons/TextAlignRight.png"), tr("Align text to the right"), exclusive, this);
  d->alignmentGroup = new QButtonGroup(this);
  // The ids are the item's alignment values, so checkedId can be stored in the item and
  // button(alignment) finds the button without a table.
  d->alignmentGroup->addButton(alignLeft, app::TextItem::kAlignLeft);
  d->alignmentGroup->addButton(alignCenter, app::TextItem::kAlignCenter);
  d->alignmentGroup->addButton(alignRight, app::TextItem::kAlignRight);
  // One button is checked from the start, so that checkedId does not return -1, its answer for a
  // group with nothing checked.
  alignLeft->setChecked(true);

  // The model may be null: the picker then gets a null document, and currentTextItem and post
  // return early.
  d->colorPicker = new ColorPickerWidget(model ? model->document() : nullptr, Qt::white, this);
  d->sizeSlider = new SpinSlider(kMinFontSize, kMaxFontSize, kDefaultFontSize, this);
  d->transparencySlider = new SpinSlider(0, 100, 0, this);
  d->transparencySlider->setSuffix(QStringLiteral("%"));
  d->angleDial = new DoubleSpinDial(0, kMaxAngle, 0, false, this);
  d->angleDial->setSuffix(QString(QChar(0x00b0)));

  auto* grid = new QGridLayout;
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(new ToolboxLabel(tr("Font"), this), 0, 0);
  grid->addWidget(d->fontCombo, 0, 1, 1, 3);
  const QList<QWidget*> toggles{d->boldButton, d->italicButton, d->underlineButton, alignLeft, alignCenter, alignRight};
  // Fills two rows of three from column 1: index 4, the centre button, lands in row 1 + 4 / 3 = 2
  // and column 1 + 4 % 3 = 2.
  for (int i = 0; i < toggles.size(); ++i) grid->addWidget(toggles[i], 1 + i / 3, 1 + i % 3, Qt::AlignCenter);
  grid->addWidget(new ToolboxLabel(tr("Color"), this), 3, 0);
  grid->addWidget(d->colorPicker, 3, 1, 1, 3);
  grid->addWidget(new ToolboxLabel(tr("Size"), this), 4, 0);
  grid->addWidget(d->sizeSlider, 4, 1, 1, 3);
  grid->addWidget(new ToolboxLabel(tr("Transparency"), this), 5, 0);
  grid->addWidget(d->transparencySlider, 5, 1, 1, 3);
  grid->addWidget(new ToolboxLabel(tr("Angle"), this), 8, 0);
  grid->addWidget(d->angleDial, 8, 1, 1, 3);

  auto* body = new QVBoxLayout;
  body->setContentsMargins(10, 10, 10, 10);
  body->setSpacing(10);
  body->addWidget(d->useOptionCombo);
  body->addWidget(d->textEdit);
  body->addLayout(grid);
  d->box->setBodyLayout(body);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(d->box);

  // Connected after the controls have their first values: adding the first entry to the combo
  // already emits currentIndexChanged, which would otherwise run a slot during construction.
  connect(d->useOptionCombo, &QComboBox::currentIndexChanged, this, &TextPropertiesWidget::SlotUseOptionChanged);
  connect(d->textEdit, &QTextEdit::textChanged, this, &TextPropertiesWidget::SlotTextStringChanged);
  connect(d->fontCombo, &QFontComboBox::currentFontChanged, this, &TextPropertiesWidget::SlotUpdateFont);
  connect(d->boldButton, &QToolButton::clicked, this, [this] { SlotSetFontDecoration(QStringLiteral("bold")); });
  connect(d->italicButton, &QToolButton::clicked, this, [this] { SlotSetFontDecoration(QStringLiteral("italic")); });
  connect(d->underlineButton, &QToolButton::clicked, this,
          [this] { SlotSetFontDecoration(QStringLiteral("underline")); });
  // idClicked comes from clicks and not from setChecked, so code that checks an alignment button
  // does not come back through this slot.
  connect(d->alignmentGroup, &QButtonGroup::idClicked, this, [this](int id) { SlotSetFontAlignment(id, true); });
  connect(d->colorPicker, &ColorPickerWidget::SignalColorChosen, this, &TextPropertiesWidget::SlotFontColorChanged);
  connect(d->sizeSlider, &SpinSlider::SignalSliderUpdate, this, &TextPropertiesWidget::SlotUpdateFontSize);
  connect(d->transparencySlider, &SpinSlider::SignalSliderUpdate, this, &TextPropertiesWidget::SlotUpdateOpacity);
  connect(d->angleDial, &DoubleSpinDial::SignalDialUpdate, this, &TextPropertiesWidget::SlotUpdateAngle);
  connect(d->box, &Container::SignalReset, this, &TextPropertiesWidget::SlotResetWidgetParameters);
  updateTitle();
}

TextPropertiesWidget::~TextPropertiesWidget() { delete d; }

const QUuid& TextPropertiesWidget::textId() const { return d->textId; }
ComboBox* TextPropertiesWidget::useOptionCombo() const { return d->useOptionCombo; }
TextEdit* TextPropertiesWidget::textEdit() const { return d->textEdit; }
ToolButton* TextPropertiesWidget::boldButton() const { return d->boldButton; }
ToolButton* TextPropertiesWidget::italicButton() const { return d->italicButton; }
ToolButton* TextPropertiesWidget::underlineButton() const { return d->underlineButton; }
ToolButton* TextPropertiesWidget::alignmentButton(int alignment) const {
  // An unknown alignment gives null. The cast holds because the group contains nothing but buttons
  // from makeToggle.
  return static_cast<ToolButton*>(d->alignmentGroup->button(alignment));
}
ColorPickerWidget* TextPropertiesWidget::colorPicker() const { return d->colorPicker; }
SpinSlider* TextPropertiesWidget::sizeSlider() const { return d->sizeSlider; }
SpinSlider* TextPropertiesWidget::transparencySlider() const { return d->transparencySlider; }
DoubleSpinDial* TextPropertiesWidget::angleDial() const { return d->angleDial; }
Container* TextPropertiesWidget::box() const { return d->box; }

// Looks the item up anew on every call, so a text that is no longer in the current foreground's
// list shows up as null, and callers have to test for it. A non-null result also proves that the
// model and its project exist, which applyUseOption relies on.
std::shared_ptr<app::TextItem> TextPropertiesWidget::currentTextItem() const {
  const auto project = d->model ? d->model->project() : nullptr;
  if (!project || d->textId.isNull()) return nullptr;
  const auto settings = project->layerManager()->currentForegroundSettings();
  if (!settings) return nullptr;
  app::TextItemPtr text;
  if (settings->textList().textItem(d->textId, text) != 0) return nullptr;
  return text;
}

// Shortens the item name, not the suffix, to what fits. With a panel 300 wide and a suffix of 70,
// the name gets 300 - 70 - 50 = 180 pixels; a panel too narrow for the suffix gives 0 instead of a
// negative width.
QString TextPropertiesWidget::title() const {
  const QString suffix = tr(" Properties");
  const QFontMetrics metrics(Theme::demiBoldFont(13));
  const int room = std::max(0, width() - metrics.horizontalAdvance(suffix) - kTextTitleMargin);
  return tr("%1 Properties").arg(metrics.elidedText(d->itemName, Qt::ElideRight, room));
}

void TextPropertiesWidget::updateTitle() { d->box->setTitle(title()); }

void TextPropertiesWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateTitle();
}

void TextPropertiesWidget::setItemName(const QString& name) {
  d->itemName = name;
  updateTitle();
}

// The order matters: the id is set before the lookup, the stored look goes into the item before
// the controls read it, and the alignment is applied once the text is in the box. Passing false
// for show does not hide the panel. When the id is not found the controls keep their former
// content, although textId already holds the new id.
void TextPropertiesWidget::setTextItem(const QUuid& id, bool show, bool applyStoredDefaults) {
  if (show && !isVisible()) setVisible(true);
  d->textId = id;
  auto text = currentTextItem();
  if (text && applyStoredDefaults) loadTextDefaults();
  if (!text) return;
  d->itemName = text->textItemName();
  updateTitle();
  // A change of row is not blocked here: it runs SlotUseOptionChanged, which already finds the new
  // item, writes the option back and posts the string.
  selectUseOption(text->useOption());
  {
    // Blocked, or SlotTextStringChanged would take the fill for typing and write the cut string
    // over a longer stored one.
    SignalBlocker blocker(d->textEdit);
    d->textEdit->setPlainText(cutToLimit(QString::fromUtf8(QByteArray::fromBase64(text->textString()))));
  }
  {
    SignalBlocker blockCombo(d->fontCombo);
    d->fontCombo->setCurrentFont(QFont(text->fontName()));
    SignalBlocker blockBold(d->boldButton);
    d->boldButton->setChecked(text->isBold());
    SignalBlocker blockItalic(d->italicButton);
    d->italicButton->setChecked(text->isItalic());
    SignalBlocker blockUnderline(d->underlineButton);
    d->underlineButton->setChecked(text->isUnderlined());
  }
  if (QAbstractButton* button = d->alignmentGroup->button(text->alignment())) button->setChecked(true);
  applyEditAlignment(text->alignment());
  d->colorPicker->setColor(text->color());
  d->sizeSlider->setValue(text->fontSize());
  d->transparencySlider->setValue(int((1.0 - text->opacity()) * 100));
  d->angleDial->setValue(text->angle());
}

void TextPropertiesWidget::selectUseOption(int option) {
  const int index = d->useOptionCombo->findData(option);
  if (index >= 0) d->useOptionCombo->setCurrentIndex(index);
  d->textEdit->setVisible(option == app::TextItem::kUseOwnText);
}

// QTextEdit aligns the paragraphs of the selection, so the whole text is selected first; moving
// the cursor to the end then drops the selection. Signals are blocked because a change of format
// also emits textChanged, which would lead back into SlotTextStringChanged.
void TextPropertiesWidget::applyEditAlignment(int alignment) {
  SignalBlocker blocker(d->textEdit);
  d->textEdit->selectAll();
  d->textEdit->setAlignment(app::textItemAlignment(alignment));
  QTextCursor cursor = d->textEdit->textCursor();
  cursor.movePosition(QTextCursor::End);
  d->textEdit->setTextCursor(cursor);
}

// Every record goes out as kFinal, also while a slider is still moving; the sliders' cache type
// decides only whether the defaults are saved.
void TextPropertiesWidget::post(int field, const QVariant& value) {
  // A local reference keeps the model alive until notify returns, whatever a listener does to this
  // panel.
  const std::shared_ptr<MattoraModel> hub = d->model;
  if (!hub || d->textId.isNull()) return;
  hub->notify(Notification(DataTypeTextItem, d->textId, DataField(field), value, NotificationModel::kFinal));
}

void TextPropertiesWidget::SlotUseOptionChanged(int idx) {
  const auto text = currentTextItem();
  if (!text) return;
  applyUseOption(int(d->useOptionCombo->itemData(idx).toUInt()), text);
}

// Posts the resulting string even when the option did not change; SlotTextStringChanged relies on
// that to send new text. A non-null text has to come from currentTextItem, since the model and
// project are used here without a test.
void TextPropertiesWidget::applyUseOption(int option, const std::shared_ptr<app::TextItem>& text) {
  if (!text) return;
  const bool custom = option != app::TextItem::kUseFileName && option != app::TextItem::kUseFullPath;
  text->setUseOption(custom ? app::TextItem::kUseOwnText : option);
  const auto project = d->model->project();
  const auto layers = project->layerManager();
  const QUuid foregroundId = layers->currentForegroundId();
  const auto foreground = foregroundId.isNull() ? nullptr : layers->foregroundLayer(foregroundId);
  // The foreground passed on is null when none is current. Base64 of UTF-8 is also the form in
  // which the item holds its own string.
  post(DataFieldTextString, app::textItemString(*text, foreground.get()).toUtf8().toBase64());
  d->textEdit->setVisible(custom);
}

void TextPropertiesWidget::SlotTextStringChanged() {
  const auto text = currentTextItem();
  if (!text) return;
  QString string = d->textEdit->toPlainText();
  if (string.size() > kMaxTextLength) {
    string = cutToLimit(string);
    {
      // Blocked so that putting the cut text back does not enter this slot again. setPlainText
      // also loses the paragraph alignment, hence the applyEditAlignment that follows.
      SignalBlocker blocker(d->textEdit);
      d->textEdit->setPlainText(string);
    }
    applyEditAlignment(text->alignment());
  }
  // Stored before applyUseOption runs, since the posted string is built from the item.
  text->setTextString(string.toUtf8().toBase64());
  applyUseOption(text->useOption(), text);
}

void TextPropertiesWidget::SlotUpdateFont(const QFont& font) {
  const auto text = currentTextItem();
  if (!text) return;
  text->setFontName(font.family());
  postFont();
  saveTextDefaults();
}

void TextPropertiesWidget::SlotSetFontDecoration(const QString& which) {
  const auto text = currentTextItem();
  if (!text) return;
  if (which == QLatin1String("bold")) text->setBold(d->boldButton->isChecked());
  else if (which == QLatin1String("italic")) text->setItalic(d->italicButton->isChecked());
  else if (which == QLatin1String("underline")) text->setUnderlined(d->underlineButton->isChecked());
  // Family, size and the three styles travel in one font record, so a single post covers whichever
  // flag changed.
  postFont();
  saveTextDefaults();
}

// The id is ignored in favour of the group's checked button. With update false the item and the
// text box are aligned, but nothing is posted or saved.
void TextPropertiesWidget::SlotSetFontAlignment(int, bool update) {
  const auto text = currentTextItem();
  if (!text) return;
  text->setAlignment(d->alignmentGroup->checkedId());
  applyEditAlignment(text->alignment());
  if (!update) return;
  post(DataFieldTextAlignment, QVariant::fromValue(app::textItemAlignment(text->alignment())));
  saveTextDefaults();
}

void TextPropertiesWidget::SlotFontColorChanged(QColor newColor) {
  const auto text = currentTextItem();
  if (!text) return;
  text->setColor(newColor);
  post(DataFieldTextColor, newColor);
  saveTextDefaults();
}

// The posted font takes its size from the argument, not from the slider. Settings are written on
// the final value, so a drag does not store each step.
void TextPropertiesWidget::SlotUpdateFontSize(int size, CacheType cacheType) {
  const auto text = currentTextItem();
  if (!text) return;
  text->setFontSize(size);
  post(DataFieldTextFont, controlsFont(size));
  if (cacheType == CacheTypeFinal) saveTextDefaults();
}

void TextPropertiesWidget::SlotUpdateOpacity(int transparency, CacheType cacheType) {
  const auto text = currentTextItem();
  if (!text) return;
  // The control shows transparency and the item holds opacity: 25 percent becomes 1.0 - 25 / 100.0
  // = 0.75. With an integer divisor 25 / 100 would be 0.
  text->setOpacity(1.0 - transparency / 100.0);
  post(DataFieldTextOpacity, text->opacity());
  if (cacheType == CacheTypeFinal) saveTextDefaults();
}

void TextPropertiesWidget::SlotUpdateAngle(double angle, CacheType) {
  const auto text = currentTextItem();
  if (!text) return;
  text->setAngle(angle);
  // The record carries no value, so the angle has to be in the item before this is sent. It is not
  // saved as a default either, so a new text does not inherit it.
  post(DataFieldTextAngle, QVariant());
}

QFont TextPropertiesWidget::controlsFont(int pointSize) const {
  return app::textItemFont(d->fontCombo->currentFont().family(), pointSize, d->boldButton->isChecked(),
                           d->italicButton->isChecked(), d->underlineButton->isChecked());
}

void TextPropertiesWidget::postFont() {
  if (d->textId.isNull()) return;
  post(DataFieldTextFont, controlsFont(d->sizeSlider->value()));
}

void TextPropertiesWidget::postAppearance() {
  postFont();
  // checkedId is -1 with no button checked; max turns that into 0, the lowest alignment
  // readStoredLook accepts.
  post(DataFieldTextAlignment,
       QVariant::fromValue(app::textItemAlignment(std::max(0, d->alignmentGroup->checkedId()))));
  post(DataFieldTextColor, d->colorPicker->color());
  post(DataFieldTextOpacity, 1.0 - d->transparencySlider->value() / 100.0);
}

// Sets item and controls side by side and posts the look at the end, because postAppearance reads
// the controls. This method does not itself save the defaults.
void TextPropertiesWidget::SlotResetWidgetParameters() {
  const auto text = currentTextItem();
  if (!text) return;
  // Not blocked: textChanged takes the empty string through SlotTextStringChanged into the item.
  d->textEdit->clear();
  text->setFontName(QStringLiteral("Arial"));
  {
    SignalBlocker blocker(d->fontCombo);
    d->fontCombo->setCurrentFont(QFont(text->fontName()));
  }
  text->setBold(false);
  text->setItalic(false);
  text->setUnderlined(false);
  for (ToolButton* button : {d->boldButton, d->italicButton, d->underlineButton}) {
    SignalBlocker blocker(button);
    button->setChecked(false);
  }
  d->alignmentGroup->button(app::TextItem::kAlignLeft)->setChecked(true);
  text->setAlignment(d->alignmentGroup->checkedId());
  applyEditAlignment(app::TextItem::kAlignLeft);
  text->setColor(QColor(255, 255, 255, 255));
  d->colorPicker->setColor(text->color());
  text->setFontSize(kDefaultFontSize);
  d->sizeSlider->setValue(kDefaultFontSize);
  text->setOpacity(1.0);
  d->transparencySlider->setValue(0);
  text->setPosition(QPointF(0.0, 0.0));
  text->setAngle(0.0);
  d->angleDial->setValue(0.0);
  postAppearance();
  post(DataFieldTextAngle, QVariant());
}

void TextPropertiesWidget::refreshSizeAndAngle(const QUuid& id) {
  const auto text = currentTextItem();
  // A drag of some other text must not change the controls of this one.
  if (!text || text->id() != id) return;
  d->sizeSlider->setValue(text->fontSize());
  d->angleDial->setValue(text->angle());
}

// Stores the look and leaves out string, option, position and angle. The values come from the
// item, so a slot has to write the item before calling this. The key names have to match those in
// readStoredLook, or a saved value is not read back.
void TextPropertiesWidget::saveTextDefaults() {
  const auto text = currentTextItem();
  if (!text) return;
  Settings::setVariantValue(kGroup, QStringLiteral("FontName"), text->fontName());
  Settings::setVariantValue(kGroup, QStringLiteral("IsBold"), text->isBold());
  Settings::setVariantValue(kGroup, QStringLiteral("IsItalic"), text->isItalic());
  Settings::setVariantValue(kGroup, QStringLiteral("IsUnderlined"), text->isUnderlined());
  Settings::setVariantValue(kGroup, QStringLiteral("TextAlignment"), text->alignment());
  Settings::setVariantValue(kGroup, QStringLiteral("FontColor"), text->color());
  Settings::setVariantValue(kGroup, QStringLiteral("FontSize"), text->fontSize());
  Settings::setVariantValue(kGroup, QStringLiteral("Opacity"), text->opacity());
}

// Changes the item alone: setTextItem fills the controls afterwards, and nothing is posted from
// here.
void TextPropertiesWidget::loadTextDefaults() {
  if (const auto text = currentTextItem()) readStoredLook(*text);
}

}  // namespace mtr::ui::common
