#include "ui/output/exifwarningdialog.h"

#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/base/prompter.h"
#include "ui/base/theme.h"
#include "ui/output/exportprogressdialog.h"
#include "ui/widgets/button.h"

namespace mtr::ui::common {

namespace {

const char kListStyle[] =
    "QListWidget {\t\tbackground-color: #121212;\t\talternate-background-color: #212121;\t\t"
    "selection-background-color: #2e67b7;\t\tborder: 1px solid #4d4d4d;\t\tcolor: #cbcbcb;\t\t"
    "selection-color: #ffffff;\t\toutline: none;}\t\tQListWidget::item:hover { background-color: #4d4d4d; }\t\t"
    "QListWidget::item:selected:!active { background-color: #4d4d4d; }\t\t"
    "QListWidget::item:selected:active { background-color: #4d4d4d; }";

}  // namespace

struct ExifWarningDialog::ExifWarningDialogImpl {
  QListWidget* list = nullptr;
  Button* ok = nullptr;
  QLabel* message = nullptr;
  QWidget* strip = nullptr;
};

ExifWarningDialog::ExifWarningDialog(const QStringList& paths, QWidget* parent)
    : QDialog(parent), d(std::make_unique<ExifWarningDialogImpl>()) {
  setModal(true);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  setWindowTitle(applicationDisplayName());

  d->message = new QLabel(tr("Foreground layer EXIF/XMP/IPTC data could not be preserved for these images:"), this);
  d->message->setStyleSheet(QStringLiteral("QLabel{ color: rgb(191, 191, 191); }"));
  d->message->setFont(Theme::demiBoldFont(12));
  d->message->setWordWrap(true);
  d->message->setScaledContents(true);

  auto* icon = new QLabel(this);
  icon->setFixedSize(32, 32);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(32, 32));

  d->list = new QListWidget(this);
  d->list->setMinimumSize(380, 120);
  d->list->setAlternatingRowColors(true);
  d->list->setObjectName(QStringLiteral("TableWidget"));
  d->list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  d->list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  d->list->setFocusPolicy(Qt::NoFocus);
  d->list->setStyleSheet(QString::fromLatin1(kListStyle));
  for (const QString& path : paths) d->list->addItem(QFileInfo(path).fileName());

  d->strip = new QWidget(this);
  d->ok = new Button(tr("OK"), QPixmap(), 3, d->strip);
  d->ok->setMinimumWidth(80);
  d->ok->setTextAlignment(Qt::AlignCenter);
  auto* stripLayout = new QHBoxLayout(d->strip);
  stripLayout->setContentsMargins(20, 20, 20, 20);
  stripLayout->setSpacing(0);
  stripLayout->addStretch();
  stripLayout->addWidget(d->ok);
  d->strip->installEventFilter(this);

  auto* top = new QGridLayout;
  top->setSpacing(20);
  top->setContentsMargins(20, 20, 20, 10);
  top->addWidget(icon, 0, 0, Qt::AlignTop);
  top->addWidget(d->message, 0, 1);
  top->setColumnStretch(1, 1);
  auto* listRow = new QHBoxLayout;
  listRow->setContentsMargins(10, 0, 10, 0);
  listRow->addWidget(d->list);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->setSpacing(10);
  layout->addLayout(top);
  layout->addLayout(listRow);
  layout->addWidget(d->strip);

  connect(d->ok, &QAbstractButton::clicked, this, &QDialog::accept);
}

ExifWarningDialog::~ExifWarningDialog() = default;

QStringList ExifWarningDialog::rows() const {
  QStringList out;
  for (int i = 0; i < d->list->count(); ++i) out << d->list->item(i)->text();
  return out;
}

void ExifWarningDialog::showEvent(QShowEvent* event) {
  setFixedSize(layout()->sizeHint());
  centreOverParent(this);
  QDialog::showEvent(event);
}

void ExifWarningDialog::paintEvent(QPaintEvent*) { paintExportDialogFrame(this); }

bool ExifWarningDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == d->strip && event->type() == QEvent::Paint) paintExportButtonStrip(d->strip);
  return QDialog::eventFilter(watched, event);
}

void showExifWarnings(const QStringList& paths, QWidget* parent) {
  if (paths.isEmpty()) return;
  ExifWarningDialog dialog(paths, parent);
  prompter().exec(&dialog);
}

}  // namespace mtr::ui::common
