/*
 * Puts up a modal warning of up to three sections, each a message over a list, above a strip with
 * the OK button. showExifWarnings returns at once when there is nothing to tell, and otherwise
 * runs the dialog through the prompter. The constructor settles which sections are laid out and in
 * what order; showEvent then fixes the window to the size the layout asks for. The row getters
 * read the list widgets themselves, so they give the text as it was listed.
 */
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

QLabel* makeMessage(const QString& text, QWidget* parent) {
  auto* message = new QLabel(text, parent);
  message->setStyleSheet(QStringLiteral("QLabel{ color: rgb(191, 191, 191); }"));
  message->setFont(Theme::demiBoldFont(12));
  message->setWordWrap(true);
  message->setScaledContents(true);
  return message;
}

// Rows keep the order they are given in. The minimum width goes into the layout's size hint, and
// so into the fixed size that showEvent gives the window.
QListWidget* makeList(const QStringList& rows, QWidget* parent) {
  auto* list = new QListWidget(parent);
  list->setMinimumSize(380, 120);
  list->setAlternatingRowColors(true);
  list->setObjectName(QStringLiteral("TableWidget"));
  list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  list->setFocusPolicy(Qt::NoFocus);
  list->setStyleSheet(QString::fromLatin1(kListStyle));
  list->addItems(rows);
  return list;
}

// A null list gives no rows, because the loop tests the pointer before it asks for the count.
// failureRows() and namesRows() rely on this: their lists are made only when there is something to
// put in them.
QStringList rowsOf(const QListWidget* list) {
  QStringList out;
  for (int i = 0; list && i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

}  // namespace

// Plain pointers, because Qt's parent-child tree owns the widgets: the button belongs to the
// strip, the others to the dialog.
struct ExifWarningDialog::ExifWarningDialogImpl {
  QListWidget* list = nullptr;
  QListWidget* failures = nullptr;  // none when every file was written
  QListWidget* names = nullptr;     // none when every name was kept
  Button* ok = nullptr;
  QLabel* message = nullptr;
  QWidget* strip = nullptr;
};

ExifWarningDialog::ExifWarningDialog(const QStringList& paths, QWidget* parent, const QStringList& failures,
                                     const QStringList& namesNotKept)
    : QDialog(parent), d(std::make_unique<ExifWarningDialogImpl>()) {
  setModal(true);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  setWindowTitle(applicationDisplayName());

  d->message = makeMessage(tr("Foreground layer EXIF/XMP/IPTC data could not be preserved for these images:"), this);

  auto* icon = new QLabel(this);
  icon->setFixedSize(32, 32);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(32, 32));

  QStringList names;
  // Only the last part of the path is listed, so /a/x.jpg and /b/x.jpg give two rows that both
  // read x.jpg.
  for (const QString& path : paths) names << QFileInfo(path).fileName();
  d->list = makeList(names, this);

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

  // Each part a message and its list; the first part's message sits beside
  // the icon. The files not written come first: they are missing, the
  // others only lack their metadata.
  QList<QPair<QLabel*, QListWidget*>> parts;
  if (!failures.isEmpty()) {
    d->failures = makeList(failures, this);
    parts.append({makeMessage(tr("These images failed to export:"), this), d->failures});
  }
  if (!namesNotKept.isEmpty()) {
    d->names = makeList(namesNotKept, this);
    // A folder's row says why in a sentence: it wraps rather than runs off
    // the list's right edge.
    d->names->setWordWrap(true);
    d->names->setResizeMode(QListView::Adjust);
    d->names->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    parts.append({makeMessage(tr("The names of the files exported into these folders could not be kept:"), this),
                  d->names});
  }
  // The metadata section also stands in when all three lists are empty, so there is at least one
  // section to carry the icon. With no paths and one failure, only the failure section is laid
  // out.
  if (!paths.isEmpty() || (failures.isEmpty() && namesNotKept.isEmpty())) {
    parts.append({d->message, d->list});
  } else {
    // Both widgets are already children of the dialog: left visible but outside the layout, they
    // would be drawn over the sections in the top left corner.
    d->message->hide();
    d->list->hide();
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->setSpacing(10);
  for (int i = 0; i < parts.size(); ++i) {
    auto* top = new QGridLayout;
    top->setSpacing(20);
    top->setContentsMargins(20, i == 0 ? 20 : 10, 20, 10);
    if (i == 0) {
      top->addWidget(icon, 0, 0, Qt::AlignTop);
    } else {
      // Under the first message, not under the icon.
      top->setColumnMinimumWidth(0, icon->width());
    }
    top->addWidget(parts[i].first, 0, 1);
    top->setColumnStretch(1, 1);
    auto* listRow = new QHBoxLayout;
    listRow->setContentsMargins(10, 0, 10, 0);
    listRow->addWidget(parts[i].second);
    layout->addLayout(top);
    layout->addLayout(listRow);
  }
  layout->addWidget(d->strip);

  connect(d->ok, &QAbstractButton::clicked, this, &QDialog::accept);
}

ExifWarningDialog::~ExifWarningDialog() = default;

QStringList ExifWarningDialog::rows() const { return rowsOf(d->list); }

QStringList ExifWarningDialog::failureRows() const { return rowsOf(d->failures); }

QStringList ExifWarningDialog::namesRows() const { return rowsOf(d->names); }

// The size is settled before the window is centred, because the centred position depends on it.
void ExifWarningDialog::showEvent(QShowEvent* event) {
  setFixedSize(layout()->sizeHint());
  centreOverParent(this);
  QDialog::showEvent(event);
}

void ExifWarningDialog::paintEvent(QPaintEvent*) { paintExportDialogFrame(this); }

// Qt allows painting on a widget only during that widget's own paint event, and this filter runs
// inside the strip's. The event is then passed on, not swallowed.
bool ExifWarningDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == d->strip && event->type() == QEvent::Paint) paintExportButtonStrip(d->strip);
  return QDialog::eventFilter(watched, event);
}

void showExifWarnings(const QStringList& paths, QWidget* parent, const QStringList& failures,
                      const QStringList& namesNotKept) {
  if (paths.isEmpty() && failures.isEmpty() && namesNotKept.isEmpty()) return;
  ExifWarningDialog dialog(paths, parent, failures, namesNotKept);
  prompter().exec(&dialog);
}

}  // namespace mtr::ui::common
