#include "ui/media/imagelayertreewidgets.h"

#include <QApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QRegularExpressionValidator>

#include "app/files/imagefiles.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/imagelayer.h"
#include "ui/base/fileidentity.h"
#include "ui/base/theme.h"
#include "ui/media/mediavocabulary.h"
#include "ui/widgets/animatedthumbnail.h"
#include "ui/widgets/signalblocker.h"
#include "ui/widgets/textentry.h"
#include "ui/widgets/toolbutton.h"

namespace mtr::ui::common {

namespace {

constexpr int kTreeIconRowHeight = 67;
constexpr int kListRowHeight = 22;
constexpr int kNameEditorHeight = 24;
// The size caption's name, by which the list's style sheet finds it.
const QString kSizeCaptionName = QStringLiteral("MediaRowSizeCaption");

// The icon of one kind of state switch, made once and shared by every row:
// an icon of its own per row would read its pictures' headers and keep an
// engine of its own for each of a thousand rows. Never destroyed, so that no
// picture outlives the application at exit.
QIcon stateIcon(const QString& offIcon, const QString& onIcon) {
  static auto* const icons = new QHash<QString, QIcon>;
  QIcon& icon = (*icons)[offIcon];
  if (icon.isNull()) {
    icon.addFile(offIcon, QSize(), QIcon::Normal, QIcon::Off);
    icon.addFile(onIcon, QSize(), QIcon::Normal, QIcon::On);
  }
  return icon;
}

// The import list and the batch export list hear of each thumbnail one
// after the other and show the same picture: the second row takes the
// picture the first one made, and both rows share its pixels. Never
// destroyed, like the icons above.
QPixmap thumbnailPixmap(const QImage& image) {
  struct Last {
    QImage image;
    QPixmap pixmap;
  };
  static auto* const last = new Last;
  if (image.isNull()) return {};
  if (!last->image.isNull() && last->image.cacheKey() == image.cacheKey()) return last->pixmap;
  last->image = image;
  last->pixmap = QPixmap::fromImage(image);
  return last->pixmap;
}

void clearGrid(QGridLayout* grid) {
  while (QLayoutItem* item = grid->takeAt(0)) delete item;
}

}  // namespace

struct ImageLayerTreeWidget::RowImpl {
  std::shared_ptr<app::ImageLayer> layer;
  std::weak_ptr<MattoraModel> model;
  bool loading = true;
  int result = media::kIoSuccess;
  app::TreeViewType viewType = app::kIconView;
  // What the parts show, kept while the row has none: the editor's name,
  // the thumbnail (null while loading), the badge's kind (0 for none yet),
  // the caption, whether the switches show and how each is set.
  QString name;
  QPixmap picture;
  bool pictureGiven = false;
  int badgeKind = 0;
  QString caption;
  bool switchesShown = false;
  bool checked[kSwitchCount] = {false, false, false};
  // The width the parts asked for, and the caption they had then: a list
  // measures rows that are off screen too.
  QSize measured;
  QString measuredCaption;

  // The parts; all null while the row is off screen.
  QLabel* badge = nullptr;
  InLineEdit* nameEdit = nullptr;
  ToolButton* switches[kSwitchCount] = {nullptr, nullptr, nullptr};
  QLabel* size = nullptr;
  AnimatedThumbnail* thumbnail = nullptr;
  QGridLayout* iconGrid = nullptr;
  QGridLayout* listGrid = nullptr;
  QHBoxLayout* row = nullptr;
};

ImageLayerTreeWidget::ImageLayerTreeWidget(const std::shared_ptr<MattoraModel>& model,
                                           const std::shared_ptr<app::ImageLayer>& layer, QWidget* parent)
    : AbstractMediaWidget(parent), d(std::make_unique<RowImpl>()) {
  d->layer = layer;
  d->model = model;
  d->caption = tr("Loading...");
}

ImageLayerTreeWidget::~ImageLayerTreeWidget() = default;

void ImageLayerTreeWidget::finishConstruction() {
  d->name = d->layer->name();
  setViewType(d->viewType);
  // Whether the file is a picture is the thumbnail worker's to find out, as
  // it reads the file anyway: reading its header here would cost the window
  // a read of every photo that arrives. Until the answer the row is loading.
  if (d->layer->checkPresence() != media::kImageUsable) {
    setThumbnail(media::kIoSuccess, QImage());
  } else {
    setBadge(StatusBadgeNormal);
  }
}

bool ImageLayerTreeWidget::hasParts() const { return d->row != nullptr; }

void ImageLayerTreeWidget::showParts() {
  if (!hasParts()) buildParts();
}

void ImageLayerTreeWidget::buildParts() {
  d->badge = new QLabel(this);
  d->badge->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
  d->nameEdit = new InLineEdit(kNameEditorHeight, this);
  d->nameEdit->setValidator(new QRegularExpressionValidator(fileNameRegExp(), d->nameEdit));
  makeStateButton(kBatchedSwitch, QStringLiteral(":/Icons/ImageBatched.png"),
                  QStringLiteral(":/Icons/ImageBatchedEnabled.png"), tr("Set batched status"));
  d->size = new QLabel(d->caption, this);
  d->size->setFont(Theme::font(12));
  d->size->setObjectName(kSizeCaptionName);
  d->thumbnail = new AnimatedThumbnail(thumbnailSize(), this);
  d->iconGrid = new QGridLayout;
  d->listGrid = new QGridLayout;
  d->row = new QHBoxLayout(this);
  d->row->setSpacing(4);
  d->row->setContentsMargins(4, 1, 4, 0);
  d->row->addWidget(d->thumbnail);
  d->row->addLayout(d->iconGrid);
  d->row->addLayout(d->listGrid);
  buildSwitches();

  // What the row shows, as a row that always had its parts would show it:
  // the grids as the icon view left them, then the view shown.
  d->nameEdit->setEditedText(d->name);
  layoutParts(app::kIconView);
  if (d->viewType != app::kIconView) layoutParts(d->viewType);
  if (d->pictureGiven) d->thumbnail->setThumbnail(d->picture);
  if (d->badgeKind != 0) {
    d->badge->setPixmap(statusBadgePixmap(d->badgeKind, QFileInfo(d->layer->path()).suffix()));
  }
  for (int kind = 0; kind < kSwitchCount; ++kind) {
    ToolButton* button = d->switches[kind];
    if (!button) continue;
    if (d->checked[kind]) {
      SignalBlocker blocker(button);
      button->setChecked(true);
    }
    if (d->switchesShown) button->show();
  }
  connect(d->nameEdit, &InLineEdit::editingFinished, this, &ImageLayerTreeWidget::SlotNameChanged);
  connect(d->thumbnail, &AnimatedThumbnail::SignalClicked, this,
          &ImageLayerTreeWidget::SlotCheckStatusAndRelinkAsset);
  // Parts made under a row already shown would wait for the next turn of
  // the event loop to show.
  if (isVisible()) {
    for (QWidget* part : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (!part->testAttribute(Qt::WA_WState_ExplicitShowHide)) part->show();
    }
  }
}

void ImageLayerTreeWidget::releaseParts() {
  if (!hasParts()) return;
  // The name being edited, or a part the user is on, stays.
  const QWidget* focus = QApplication::focusWidget();
  if ((focus && isAncestorOf(focus)) || !d->nameEdit->isReadOnly()) return;
  // The caption the width was measured with goes with the parts.
  sizeHint();
  delete d->row;
  d->row = nullptr;
  d->iconGrid = nullptr;
  d->listGrid = nullptr;
  for (QWidget* part : {static_cast<QWidget*>(d->badge), static_cast<QWidget*>(d->nameEdit),
                        static_cast<QWidget*>(d->size), static_cast<QWidget*>(d->thumbnail)}) {
    delete part;
  }
  d->badge = nullptr;
  d->nameEdit = nullptr;
  d->size = nullptr;
  d->thumbnail = nullptr;
  for (ToolButton*& button : d->switches) {
    delete button;
    button = nullptr;
  }
}

ToolButton* ImageLayerTreeWidget::makeStateButton(Switch kind, const QString& offIcon, const QString& onIcon,
                                                  const QString& tip) {
  auto* button = new ToolButton(stateIcon(offIcon, onIcon),
                                ToolButton::Checkable | ToolButton::SizeFromIcon | ToolButton::NoBackground, this);
  button->setFocusPolicy(Qt::NoFocus);
  button->setToolTip(tip);
  button->hide();
  d->switches[kind] = button;
  // A click sets the switch; the row keeps how it is set for when it
  // builds its parts again.
  connect(button, &ToolButton::toggled, this, [this, kind](bool on) { d->checked[kind] = on; });
  return button;
}

ToolButton* ImageLayerTreeWidget::builtSwitch(Switch kind) const { return d->switches[kind]; }

ToolButton* ImageLayerTreeWidget::switchButton(Switch kind) const {
  const_cast<ImageLayerTreeWidget*>(this)->showParts();
  return d->switches[kind];
}

QUuid ImageLayerTreeWidget::id() const { return d->layer->id(); }
const std::shared_ptr<app::ImageLayer>& ImageLayerTreeWidget::imageLayer() const { return d->layer; }
std::shared_ptr<MattoraModel> ImageLayerTreeWidget::mattoraModel() const { return d->model.lock(); }
int ImageLayerTreeWidget::thumbnailResult() const { return d->result; }
bool ImageLayerTreeWidget::isLoading() const { return d->loading; }
app::TreeViewType ImageLayerTreeWidget::viewType() const { return d->viewType; }
QString ImageLayerTreeWidget::caption() const { return d->caption; }

InLineEdit* ImageLayerTreeWidget::nameEditor() const {
  const_cast<ImageLayerTreeWidget*>(this)->showParts();
  return d->nameEdit;
}
AnimatedThumbnail* ImageLayerTreeWidget::thumbnail() const {
  const_cast<ImageLayerTreeWidget*>(this)->showParts();
  return d->thumbnail;
}
QWidget* ImageLayerTreeWidget::sizeLabel() const {
  const_cast<ImageLayerTreeWidget*>(this)->showParts();
  return d->size;
}
QWidget* ImageLayerTreeWidget::badge() const {
  const_cast<ImageLayerTreeWidget*>(this)->showParts();
  return d->badge;
}
ToolButton* ImageLayerTreeWidget::batchedButton() const { return switchButton(kBatchedSwitch); }

void ImageLayerTreeWidget::setViewType(app::TreeViewType type) {
  d->viewType = type;
  if (hasParts()) layoutParts(type);
  setFixedHeight(type == app::kIconView ? kTreeIconRowHeight : kListRowHeight);
  updateGeometry();
}

void ImageLayerTreeWidget::layoutParts(app::TreeViewType type) {
  const bool icons = type == app::kIconView;
  d->size->setVisible(icons);
  d->thumbnail->setVisible(icons);
  clearGrid(d->iconGrid);
  clearGrid(d->listGrid);
  ToolButton* batched = d->switches[kBatchedSwitch];
  if (icons) {
    d->iconGrid->setHorizontalSpacing(0);
    d->iconGrid->setVerticalSpacing(0);
    d->iconGrid->setContentsMargins(0, 0, 0, 0);
    d->iconGrid->setColumnMinimumWidth(1, 4);
    d->iconGrid->setColumnMinimumWidth(3, 4);
    d->listGrid->setHorizontalSpacing(0);
    d->iconGrid->addWidget(d->nameEdit, 0, 2, 1, 3);
    d->iconGrid->addWidget(batched, 1, 0);
    d->iconGrid->addWidget(d->badge, 1, 2);
    d->iconGrid->addWidget(d->size, 1, 4);
    // The caption takes the free width, so the exported switch sits at the
    // right end and the name gets the whole row.
    d->iconGrid->setColumnStretch(4, 1);
    d->listGrid->setColumnStretch(3, 0);
  } else {
    d->iconGrid->setColumnMinimumWidth(1, 0);
    d->iconGrid->setColumnMinimumWidth(3, 0);
    d->listGrid->setHorizontalSpacing(2);
    d->listGrid->setVerticalSpacing(0);
    d->listGrid->setContentsMargins(0, 0, 0, 0);
    d->listGrid->addWidget(batched, 0, 1);
    d->listGrid->addWidget(d->badge, 0, 2);
    d->listGrid->addWidget(d->nameEdit, 0, 3);
    d->listGrid->setColumnStretch(3, 1);
    d->iconGrid->setColumnStretch(4, 0);
  }
  // Only the grid in use takes the row's width.
  d->row->setStretchFactor(d->iconGrid, icons ? 1 : 0);
  d->row->setStretchFactor(d->listGrid, icons ? 0 : 1);
  placeSwitches(type, d->iconGrid, d->listGrid);
}

void ImageLayerTreeWidget::setName(const QString& name) {
  d->name = name;
  if (d->nameEdit) d->nameEdit->setEditedText(name);
}

void ImageLayerTreeWidget::setCaption(const QString& text) {
  d->caption = text;
  if (d->size) d->size->setText(text);
}

void ImageLayerTreeWidget::setPicture(const QPixmap& picture) {
  d->picture = picture;
  d->pictureGiven = true;
  if (d->thumbnail) d->thumbnail->setThumbnail(picture);
}

void ImageLayerTreeWidget::setBadge(int badge) {
  d->badgeKind = badge;
  if (d->badge) d->badge->setPixmap(statusBadgePixmap(badge, QFileInfo(d->layer->path()).suffix()));
}

void ImageLayerTreeWidget::showSwitches(bool shown) {
  d->switchesShown = shown;
  for (ToolButton* button : d->switches) {
    if (button) button->setVisible(shown);
  }
}

void ImageLayerTreeWidget::clearThumbnail() {
  d->loading = true;
  setPicture(QPixmap());
}
void ImageLayerTreeWidget::cancelEdit() {
  if (d->nameEdit) d->nameEdit->cancelEditing();
}
void ImageLayerTreeWidget::startEdit() {
  nameEditor()->setEditing(InLineEdit::StartEditing | InLineEdit::SelectAll);
}

void ImageLayerTreeWidget::setThumbnail(int result, const QImage& image) {
  d->loading = false;
  d->result = result;
  const int state = d->layer->validateImage();
  if (state == media::kImageUsable && result == media::kIoSuccess) {
    showSwitches(true);
    // Kept as the row shows it: the thumbnail made is several times larger.
    setPicture(AnimatedThumbnail::fitted(thumbnailPixmap(image), thumbnailSize(), devicePixelRatio()));
    setBadge(StatusBadgeNormal);
    updateAll();
    return;
  }
  if (state == media::kImageFileMissing || result == media::kIoFileMissing) {
    // A missing file is only offline: its switches stay usable, and a click
    // on the picture relinks it.
    showSwitches(true);
    setPicture(pictureFromFile(QStringLiteral(":/Images/offline_thumbnail.png")));
    setBadge(StatusBadgeFileNotFound);
    setCaption(tr("Error: File not found"));
  } else if (state == media::kImageTooLarge || result == media::kIoTooLarge) {
    showSwitches(false);
    setPicture(pictureFromFile(QStringLiteral(":/Images/error_thumbnail.png")));
    setBadge(StatusBadgeTooLarge);
    setCaption(tr("Error: Image exceeds maximum dimensions"));
  } else {
    showSwitches(false);
    setPicture(pictureFromFile(QStringLiteral(":/Images/error_thumbnail.png")));
    setBadge(StatusBadgeCannotLoad);
    setCaption(tr("Error: Cannot load file"));
  }
}

void ImageLayerTreeWidget::updateAll() {
  setName(d->layer->name());
  updateSwitches();
  updateSizeLabel();
}

void ImageLayerTreeWidget::update(DataField field) {
  if (field == DataFieldLayerRenamed) {
    setName(d->layer->name());
  } else {
    updateSizeLabel();
  }
}

void ImageLayerTreeWidget::updateSizeLabel() {
  // Until the first thumbnail the size is not known yet, and a failed one
  // keeps its error text.
  if (d->loading || d->result != media::kIoSuccess || d->layer->validateImage() != media::kImageUsable) return;
  const QSize size = d->layer->size();
  setCaption(tr("%1 x %2 pixels").arg(size.width()).arg(size.height()));
}

QSize ImageLayerTreeWidget::sizeHint() const {
  const int height = d->viewType == app::kIconView ? kTreeIconRowHeight : kListRowHeight;
  if (hasParts()) {
    d->measured = QSize(layout()->sizeHint().width(), height);
    d->measuredCaption = d->caption;
    return d->measured;
  }
  if (d->measured.isValid() && d->measuredCaption == d->caption) return QSize(d->measured.width(), height);
  // Measured with the parts the row would have, then let go again.
  auto* self = const_cast<ImageLayerTreeWidget*>(this);
  self->buildParts();
  const QSize hint = sizeHint();
  self->releaseParts();
  return hint;
}

void ImageLayerTreeWidget::SlotNameChanged() {
  QString name = d->nameEdit->text().trimmed();
  if (name.isEmpty()) name = d->nameEdit->editedText();
  setName(name);
  if (name == d->layer->name()) return;
  // A name the project could not store (a pasted control character) is
  // refused, and the field shows the name the photo keeps.
  if (!d->layer->setName(name)) {
    setName(d->layer->name());
    return;
  }
  post(DataFieldLayerRenamed, name);
}

void ImageLayerTreeWidget::SlotCheckStatusAndRelinkAsset() {
  if (d->layer->validateImage() != media::kImageFileMissing) return;
  relinkImageLayer(d->layer, d->model.lock(), this);
}

void ImageLayerTreeWidget::setSwitch(Switch kind, bool checked) {
  if (d->checked[kind] == checked) return;
  d->checked[kind] = checked;
  ToolButton* button = d->switches[kind];
  if (!button || button->isChecked() == checked) return;
  SignalBlocker blocker(button);
  button->setChecked(checked);
}

void ImageLayerTreeWidget::post(int field, const QVariant& value) {
  if (const auto model = d->model.lock()) {
    model->notify(Notification(DataType(dataType()), d->layer->id(), DataField(field), value, 1));
  }
}

// Foreground ------------------------------------------------------------------

ForegroundImageLayerTreeWidget::ForegroundImageLayerTreeWidget(const std::shared_ptr<MattoraModel>& model,
                                                               const std::shared_ptr<app::ForegroundImageLayer>& layer,
                                                               QWidget* parent)
    : ImageLayerTreeWidget(model, layer, parent), m_layer(layer) {
  finishConstruction();
}

ForegroundImageLayerTreeWidget::~ForegroundImageLayerTreeWidget() = default;

int ForegroundImageLayerTreeWidget::dataType() const { return DataTypeForegroundLayer; }
const std::shared_ptr<app::ForegroundImageLayer>& ForegroundImageLayerTreeWidget::layer() const { return m_layer; }

void ForegroundImageLayerTreeWidget::buildSwitches() {
  ToolButton* unique = makeStateButton(kUniqueSwitch, QStringLiteral(":/Icons/ImageUnique.png"),
                                       QStringLiteral(":/Icons/ImageUniqueEnabled.png"), tr("Set unique status"));
  ToolButton* exported =
      makeStateButton(kExportedSwitch, QStringLiteral(":/Icons/ImageExported.png"),
                      QStringLiteral(":/Icons/ImageExportedEnabled.png"), tr("Set exported status"));
  connect(unique, &ToolButton::clicked, this, &ForegroundImageLayerTreeWidget::SlotUniqueStateChanged);
  connect(builtSwitch(kBatchedSwitch), &ToolButton::clicked, this,
          &ForegroundImageLayerTreeWidget::SlotBatchedStateChanged);
  connect(exported, &ToolButton::clicked, this, &ForegroundImageLayerTreeWidget::SlotExportedStateChanged);
}

void ForegroundImageLayerTreeWidget::placeSwitches(app::TreeViewType type, QGridLayout* iconGrid,
                                                   QGridLayout* listGrid) {
  if (type == app::kIconView) {
    iconGrid->addWidget(builtSwitch(kUniqueSwitch), 0, 0);
    iconGrid->addWidget(builtSwitch(kExportedSwitch), 1, 5);
  } else {
    listGrid->addWidget(builtSwitch(kUniqueSwitch), 0, 0);
    listGrid->addWidget(builtSwitch(kExportedSwitch), 0, 4);
  }
}

void ForegroundImageLayerTreeWidget::updateSwitches() {
  setSwitch(kUniqueSwitch, m_layer->isUnique());
  setSwitch(kBatchedSwitch, m_layer->isBatched());
  setSwitch(kExportedSwitch, m_layer->isExported());
}

void ForegroundImageLayerTreeWidget::update(DataField field) {
  switch (int(field)) {
  case DataFieldUniqueSettings: setSwitch(kUniqueSwitch, m_layer->isUnique()); break;
  case DataFieldBatched: setSwitch(kBatchedSwitch, m_layer->isBatched()); break;
  case DataFieldExported: setSwitch(kExportedSwitch, m_layer->isExported()); break;
  default: ImageLayerTreeWidget::update(field); break;
  }
}

void ForegroundImageLayerTreeWidget::SlotUniqueStateChanged() {
  const bool checked = builtSwitch(kUniqueSwitch)->isChecked();
  if (checked == m_layer->isUnique()) return;
  m_layer->setUnique(checked);
  post(DataFieldUniqueSettings, checked);
}

void ForegroundImageLayerTreeWidget::SlotBatchedStateChanged() {
  const bool checked = builtSwitch(kBatchedSwitch)->isChecked();
  if (checked == m_layer->isBatched()) return;
  m_layer->setBatched(checked);
  post(DataFieldBatched, checked);
}

void ForegroundImageLayerTreeWidget::SlotExportedStateChanged() {
  const bool checked = builtSwitch(kExportedSwitch)->isChecked();
  if (checked == m_layer->isExported()) return;
  m_layer->setExported(checked);
  post(DataFieldExported, checked);
}

// Background ------------------------------------------------------------------

BackgroundImageLayerTreeWidget::BackgroundImageLayerTreeWidget(const std::shared_ptr<MattoraModel>& model,
                                                               const std::shared_ptr<app::ImageLayer>& layer,
                                                               QWidget* parent)
    : ImageLayerTreeWidget(model, layer, parent) {
  finishConstruction();
}

BackgroundImageLayerTreeWidget::~BackgroundImageLayerTreeWidget() = default;

int BackgroundImageLayerTreeWidget::dataType() const { return DataTypeBackgroundLayer; }
const std::shared_ptr<app::ImageLayer>& BackgroundImageLayerTreeWidget::layer() const { return imageLayer(); }

void BackgroundImageLayerTreeWidget::buildSwitches() {
  connect(builtSwitch(kBatchedSwitch), &ToolButton::clicked, this,
          &BackgroundImageLayerTreeWidget::SlotBackgroundBatchedStateChanged);
}

void BackgroundImageLayerTreeWidget::placeSwitches(app::TreeViewType, QGridLayout*, QGridLayout*) {}

void BackgroundImageLayerTreeWidget::updateSwitches() {
  setSwitch(kBatchedSwitch, imageLayer()->isBackgroundBatched());
}

void BackgroundImageLayerTreeWidget::update(DataField field) {
  if (field == DataFieldBackgroundBatched) {
    setSwitch(kBatchedSwitch, imageLayer()->isBackgroundBatched());
  } else {
    ImageLayerTreeWidget::update(field);
  }
}

void BackgroundImageLayerTreeWidget::SlotBackgroundBatchedStateChanged() {
  const bool checked = builtSwitch(kBatchedSwitch)->isChecked();
  if (checked == imageLayer()->isBackgroundBatched()) return;
  imageLayer()->setBackgroundBatched(checked);
  post(DataFieldBackgroundBatched, checked);
}

QString layerRowStyleSheet() {
  return InLineEdit::styleRules() +
         QStringLiteral("QLabel#%1 { color: rgba(255,255,255,128); }\n").arg(kSizeCaptionName);
}

ImageLayerTreeWidget* createLayerRowWidget(const std::shared_ptr<MattoraModel>& model,
                                           const std::shared_ptr<app::ImageLayer>& layer, QWidget* parent) {
  if (!layer) return nullptr;
  ImageLayerTreeWidget* row = nullptr;
  if (layer->type() == app::kBackgroundLayer) {
    row = new BackgroundImageLayerTreeWidget(model, layer, parent);
  } else if (layer->type() == app::kForegroundLayer) {
    if (auto foreground = std::dynamic_pointer_cast<app::ForegroundImageLayer>(layer)) {
      row = new ForegroundImageLayerTreeWidget(model, foreground, parent);
    }
  }
  // A row made on its own is styled when it first shows, as it joins a
  // list's view, not on the next turn of the event loop: a list makes the
  // rows of thousands of photos, and shows a few.
  if (row && !parent) QCoreApplication::removePostedEvents(row, QEvent::PolishRequest);
  return row;
}

}  // namespace mtr::ui::common
