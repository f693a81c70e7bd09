#include "ui/media/imagelayertreewidgets.h"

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
QPixmap thumbnailPixmap(const Magick::Image& image) {
  struct Last {
    Magick::Image image;
    QPixmap pixmap;
  };
  static auto* const last = new Last;
  if (!image.isValid()) return app::magickToQPixmap(image);
  if (last->image.isValid() && last->image.constImage() == image.constImage()) return last->pixmap;
  last->image = image;
  last->pixmap = app::magickToQPixmap(image);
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
  QLabel* badge = nullptr;
  InLineEdit* name = nullptr;
  ToolButton* batched = nullptr;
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
  d->badge = new QLabel(this);
  d->badge->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
  d->name = new InLineEdit(kNameEditorHeight, this);
  d->name->setValidator(new QRegularExpressionValidator(fileNameRegExp(), d->name));
  d->batched = makeStateButton(QStringLiteral(":/Icons/ImageBatched.png"),
                               QStringLiteral(":/Icons/ImageBatchedEnabled.png"), tr("Set batched status"));
  d->size = new QLabel(tr("Loading..."), this);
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
}

ImageLayerTreeWidget::~ImageLayerTreeWidget() = default;

void ImageLayerTreeWidget::finishConstruction() {
  d->name->setEditedText(d->layer->name());
  setViewType(d->viewType);
  if (d->layer->validateImage() != media::kImageUsable) {
    setThumbnail(media::kIoSuccess, Magick::Image());
  } else {
    d->badge->setPixmap(statusBadgePixmap(StatusBadgeNormal, QFileInfo(d->layer->path()).suffix()));
  }
  connect(d->name, &InLineEdit::editingFinished, this, &ImageLayerTreeWidget::SlotNameChanged);
  connect(d->thumbnail, &AnimatedThumbnail::SignalClicked, this,
          &ImageLayerTreeWidget::SlotCheckStatusAndRelinkAsset);
}

ToolButton* ImageLayerTreeWidget::makeStateButton(const QString& offIcon, const QString& onIcon, const QString& tip) {
  auto* button = new ToolButton(stateIcon(offIcon, onIcon),
                                ToolButton::Checkable | ToolButton::SizeFromIcon | ToolButton::NoBackground, this);
  button->setFocusPolicy(Qt::NoFocus);
  button->setToolTip(tip);
  button->hide();
  return button;
}

QList<ToolButton*> ImageLayerTreeWidget::stateButtons() const { return {d->batched}; }

QUuid ImageLayerTreeWidget::id() const { return d->layer->id(); }
const std::shared_ptr<app::ImageLayer>& ImageLayerTreeWidget::imageLayer() const { return d->layer; }
std::shared_ptr<MattoraModel> ImageLayerTreeWidget::mattoraModel() const { return d->model.lock(); }
int ImageLayerTreeWidget::thumbnailResult() const { return d->result; }
bool ImageLayerTreeWidget::isLoading() const { return d->loading; }
app::TreeViewType ImageLayerTreeWidget::viewType() const { return d->viewType; }
InLineEdit* ImageLayerTreeWidget::nameEditor() const { return d->name; }
AnimatedThumbnail* ImageLayerTreeWidget::thumbnail() const { return d->thumbnail; }
QWidget* ImageLayerTreeWidget::sizeLabel() const { return d->size; }
QWidget* ImageLayerTreeWidget::badge() const { return d->badge; }
ToolButton* ImageLayerTreeWidget::batchedButton() const { return d->batched; }

void ImageLayerTreeWidget::setViewType(app::TreeViewType type) {
  d->viewType = type;
  const bool icons = type == app::kIconView;
  d->size->setVisible(icons);
  d->thumbnail->setVisible(icons);
  clearGrid(d->iconGrid);
  clearGrid(d->listGrid);
  if (icons) {
    d->iconGrid->setHorizontalSpacing(0);
    d->iconGrid->setVerticalSpacing(0);
    d->iconGrid->setContentsMargins(0, 0, 0, 0);
    d->iconGrid->setColumnMinimumWidth(1, 4);
    d->iconGrid->setColumnMinimumWidth(3, 4);
    d->listGrid->setHorizontalSpacing(0);
    d->iconGrid->addWidget(d->name, 0, 2, 1, 3);
    d->iconGrid->addWidget(d->batched, 1, 0);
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
    d->listGrid->addWidget(d->batched, 0, 1);
    d->listGrid->addWidget(d->badge, 0, 2);
    d->listGrid->addWidget(d->name, 0, 3);
    d->listGrid->setColumnStretch(3, 1);
    d->iconGrid->setColumnStretch(4, 0);
  }
  // Only the grid in use takes the row's width.
  d->row->setStretchFactor(d->iconGrid, icons ? 1 : 0);
  d->row->setStretchFactor(d->listGrid, icons ? 0 : 1);
  placeSwitches(type, d->iconGrid, d->listGrid);
  setFixedHeight(icons ? kTreeIconRowHeight : kListRowHeight);
  updateGeometry();
}

void ImageLayerTreeWidget::clearThumbnail() {
  d->loading = true;
  d->thumbnail->setThumbnail(QPixmap());
}
void ImageLayerTreeWidget::cancelEdit() { d->name->cancelEditing(); }
void ImageLayerTreeWidget::startEdit() { d->name->setEditing(InLineEdit::StartEditing | InLineEdit::SelectAll); }

void ImageLayerTreeWidget::setThumbnail(int result, const Magick::Image& image) {
  d->loading = false;
  d->result = result;
  const int state = d->layer->validateImage();
  const QString suffix = QFileInfo(d->layer->path()).suffix();
  const QList<ToolButton*> buttons = stateButtons();
  if (state == media::kImageUsable && result == media::kIoSuccess) {
    for (ToolButton* button : buttons) button->show();
    d->thumbnail->setThumbnail(thumbnailPixmap(image));
    d->badge->setPixmap(statusBadgePixmap(StatusBadgeNormal, suffix));
    updateAll();
    return;
  }
  for (ToolButton* button : buttons) button->hide();
  if (state == media::kImageFileMissing || result == media::kIoFileMissing) {
    // A missing file is only offline: its switches stay usable, and a click
    // on the picture relinks it.
    for (ToolButton* button : buttons) button->show();
    d->thumbnail->setThumbnail(pictureFromFile(QStringLiteral(":/Images/offline_thumbnail.png")));
    d->badge->setPixmap(statusBadgePixmap(StatusBadgeFileNotFound, suffix));
    d->size->setText(tr("Error: File not found"));
  } else if (state == media::kImageTooLarge || result == media::kIoTooLarge) {
    d->thumbnail->setThumbnail(pictureFromFile(QStringLiteral(":/Images/error_thumbnail.png")));
    d->badge->setPixmap(statusBadgePixmap(StatusBadgeTooLarge, suffix));
    d->size->setText(tr("Error: Image exceeds maximum dimensions"));
  } else {
    d->thumbnail->setThumbnail(pictureFromFile(QStringLiteral(":/Images/error_thumbnail.png")));
    d->badge->setPixmap(statusBadgePixmap(StatusBadgeCannotLoad, suffix));
    d->size->setText(tr("Error: Cannot load file"));
  }
}

void ImageLayerTreeWidget::updateAll() {
  d->name->setEditedText(d->layer->name());
  updateSwitches();
  updateSizeLabel();
}

void ImageLayerTreeWidget::update(DataField field) {
  if (field == DataFieldLayerRenamed) {
    d->name->setEditedText(d->layer->name());
  } else {
    updateSizeLabel();
  }
}

void ImageLayerTreeWidget::updateSizeLabel() {
  // Until the first thumbnail the size is not known yet, and a failed one
  // keeps its error text.
  if (d->loading || d->result != media::kIoSuccess || d->layer->validateImage() != media::kImageUsable) return;
  const QSize size = d->layer->size();
  d->size->setText(tr("%1 x %2 pixels").arg(size.width()).arg(size.height()));
}

QSize ImageLayerTreeWidget::sizeHint() const {
  const int width = layout() ? layout()->sizeHint().width() : QWidget::sizeHint().width();
  return QSize(width, d->viewType == app::kIconView ? kTreeIconRowHeight : kListRowHeight);
}

void ImageLayerTreeWidget::SlotNameChanged() {
  QString name = d->name->text().trimmed();
  if (name.isEmpty()) name = d->name->editedText();
  d->name->setEditedText(name);
  if (name == d->layer->name()) return;
  // A name the project could not store (a pasted control character) is
  // refused, and the field shows the name the photo keeps.
  if (!d->layer->setName(name)) {
    d->name->setEditedText(d->layer->name());
    return;
  }
  post(DataFieldLayerRenamed, name);
}

void ImageLayerTreeWidget::SlotCheckStatusAndRelinkAsset() {
  if (d->layer->validateImage() != media::kImageFileMissing) return;
  relinkImageLayer(d->layer, d->model.lock(), this);
}

void ImageLayerTreeWidget::setChecked(ToolButton* button, bool checked) {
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
  m_unique = makeStateButton(QStringLiteral(":/Icons/ImageUnique.png"),
                             QStringLiteral(":/Icons/ImageUniqueEnabled.png"), tr("Set unique status"));
  m_exported = makeStateButton(QStringLiteral(":/Icons/ImageExported.png"),
                               QStringLiteral(":/Icons/ImageExportedEnabled.png"), tr("Set exported status"));
  finishConstruction();
  connect(m_unique, &ToolButton::clicked, this, &ForegroundImageLayerTreeWidget::SlotUniqueStateChanged);
  connect(batchedButton(), &ToolButton::clicked, this, &ForegroundImageLayerTreeWidget::SlotBatchedStateChanged);
  connect(m_exported, &ToolButton::clicked, this, &ForegroundImageLayerTreeWidget::SlotExportedStateChanged);
}

ForegroundImageLayerTreeWidget::~ForegroundImageLayerTreeWidget() = default;

int ForegroundImageLayerTreeWidget::dataType() const { return DataTypeForegroundLayer; }
const std::shared_ptr<app::ForegroundImageLayer>& ForegroundImageLayerTreeWidget::layer() const { return m_layer; }

QList<ToolButton*> ForegroundImageLayerTreeWidget::stateButtons() const {
  return {m_unique, batchedButton(), m_exported};
}

void ForegroundImageLayerTreeWidget::placeSwitches(app::TreeViewType type, QGridLayout* iconGrid,
                                                   QGridLayout* listGrid) {
  if (type == app::kIconView) {
    iconGrid->addWidget(m_unique, 0, 0);
    iconGrid->addWidget(m_exported, 1, 5);
  } else {
    listGrid->addWidget(m_unique, 0, 0);
    listGrid->addWidget(m_exported, 0, 4);
  }
}

void ForegroundImageLayerTreeWidget::updateSwitches() {
  setChecked(m_unique, m_layer->isUnique());
  setChecked(batchedButton(), m_layer->isBatched());
  setChecked(m_exported, m_layer->isExported());
}

void ForegroundImageLayerTreeWidget::update(DataField field) {
  switch (int(field)) {
  case DataFieldUniqueSettings: setChecked(m_unique, m_layer->isUnique()); break;
  case DataFieldBatched: setChecked(batchedButton(), m_layer->isBatched()); break;
  case DataFieldExported: setChecked(m_exported, m_layer->isExported()); break;
  default: ImageLayerTreeWidget::update(field); break;
  }
}

void ForegroundImageLayerTreeWidget::SlotUniqueStateChanged() {
  const bool checked = m_unique->isChecked();
  if (checked == m_layer->isUnique()) return;
  m_layer->setUnique(checked);
  post(DataFieldUniqueSettings, checked);
}

void ForegroundImageLayerTreeWidget::SlotBatchedStateChanged() {
  const bool checked = batchedButton()->isChecked();
  if (checked == m_layer->isBatched()) return;
  m_layer->setBatched(checked);
  post(DataFieldBatched, checked);
}

void ForegroundImageLayerTreeWidget::SlotExportedStateChanged() {
  const bool checked = m_exported->isChecked();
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
  connect(batchedButton(), &ToolButton::clicked, this,
          &BackgroundImageLayerTreeWidget::SlotBackgroundBatchedStateChanged);
}

BackgroundImageLayerTreeWidget::~BackgroundImageLayerTreeWidget() = default;

int BackgroundImageLayerTreeWidget::dataType() const { return DataTypeBackgroundLayer; }
const std::shared_ptr<app::ImageLayer>& BackgroundImageLayerTreeWidget::layer() const { return imageLayer(); }

void BackgroundImageLayerTreeWidget::placeSwitches(app::TreeViewType, QGridLayout*, QGridLayout*) {}

void BackgroundImageLayerTreeWidget::updateSwitches() {
  setChecked(batchedButton(), imageLayer()->isBackgroundBatched());
}

void BackgroundImageLayerTreeWidget::update(DataField field) {
  if (field == DataFieldBackgroundBatched) {
    setChecked(batchedButton(), imageLayer()->isBackgroundBatched());
  } else {
    ImageLayerTreeWidget::update(field);
  }
}

void BackgroundImageLayerTreeWidget::SlotBackgroundBatchedStateChanged() {
  const bool checked = batchedButton()->isChecked();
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
  if (layer->type() == app::kBackgroundLayer) return new BackgroundImageLayerTreeWidget(model, layer, parent);
  if (layer->type() == app::kForegroundLayer) {
    if (auto foreground = std::dynamic_pointer_cast<app::ForegroundImageLayer>(layer)) {
      return new ForegroundImageLayerTreeWidget(model, foreground, parent);
    }
  }
  return nullptr;
}

}  // namespace mtr::ui::common
