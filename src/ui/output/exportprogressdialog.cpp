/*
 * Shows the progress of one export in a modal window that changes its layout as the run moves from
 * running to cancelling or complete, and supplies the duration text, centring and frame painting
 * used for it. The widgets are built once in the constructor; after that a state only decides
 * which sections are visible. A change goes through a fixed chain: setState stores the state and
 * starts a fade, the fade's end swaps the sections and animates the height, and the animation's
 * end updates the header and starts the second fade. Elapsed and remaining time both count from
 * the moment the dialog was shown. The count of progress updates that holds back early estimates
 * is shared by all dialogs until restartExportEstimates resets it.
 */
#include "ui/output/exportprogressdialog.h"

#include <QDateTime>
#include <QDir>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QProgressBar>
#include <QScreen>
#include <QTime>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

#include "ui/base/theme.h"
#include "ui/widgets/animatedthumbnail.h"
#include "ui/widgets/button.h"
#include "ui/widgets/fadeoverlay.h"
#include "ui/widgets/textentry.h"

namespace mtr::ui::common {

namespace {

constexpr qint64 kDayMs = 86400000;
// The first estimate of a run is a guess from too little: it waits for this
// long, or for this many progress updates, once per application run.
constexpr qint64 kEstimateWarmUpMs = 30000;
constexpr int kEstimateWarmUpUpdates = 5;
constexpr int kThumbnailSide = 48;
constexpr int kHeaderMargin = 30;

const char kAppIcon48[] = ":/Icons/Icon48_RIDed.png";
const char kCompleteIcon[] = ":/Icons/circle_ok.png";

// Kept outside the dialog so that a later export in the same program run need not wait through the
// warm-up again; updateRemainingTime raises it on every call.
int estimateUpdates = 0;

QString unitWord(qint64 n, const char* one, const char* many) {
  return n == 1 ? QObject::tr(one) : QObject::tr(many);
}

// Leaves the second unit out when it is zero, so two full hours read "2 hours" and not "2 hours
// and 0 minutes".
QString twoUnits(qint64 first, const char* oneFirst, const char* manyFirst, qint64 second, const char* oneSecond,
                 const char* manySecond) {
  if (second != 0) {
    return QObject::tr("%1 %2 and %3 %4")
        .arg(QString::number(first), unitWord(first, oneFirst, manyFirst), QString::number(second),
             unitWord(second, oneSecond, manySecond));
  }
  return QObject::tr("%1 %2").arg(QString::number(first), unitWord(first, oneFirst, manyFirst));
}

Label* makeLabel(const QString& text, int pixelSize, QWidget* parent) {
  auto* label = new Label(text, Theme::demiBoldFont(pixelSize), parent);
  label->setOptions(0, false);
  return label;
}

Button* makeDialogButton(const QString& text, QWidget* parent) {
  auto* button = new Button(text, QPixmap(), 3, parent);
  button->setMinimumWidth(80);
  button->setTextAlignment(Qt::AlignCenter);
  return button;
}

}  // namespace

// Must run once the dialog has its final size, since half of that size is taken from the centre of
// the area. A hidden or absent parent gives way to the free area of the dialog's screen; with
// neither, the dialog stays where it is.
void centreOverParent(QWidget* dialog) {
  const QWidget* parent = dialog->parentWidget();
  QRect area;
  if (parent && parent->isVisible()) {
    area = QRect(parent->mapToGlobal(QPoint(0, 0)), parent->size());
  } else if (const QScreen* screen = dialog->screen()) {
    area = screen->availableGeometry();
  }
  if (area.isValid()) dialog->move(area.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
}

// Gives the largest non-zero unit and the one just below it, and cuts off the rest without
// rounding. For 3725000 ms that is 1 hour, 2 minutes and 5 seconds, told as "1 hour and 2
// minutes". Anything under a second reads "0 seconds". The 32-bit argument holds a little over 49
// days, so callers with 64-bit times must bring them into range first.
QString formatDuration(quint32 milliseconds) {
  const qint64 ms = milliseconds;
  const qint64 days = ms / kDayMs;
  const qint64 rest = ms % kDayMs;
  const qint64 hours = rest / 3600000;
  const qint64 minutes = rest % 3600000 / 60000;
  const qint64 seconds = rest % 60000 / 1000;
  if (days >= 1) return twoUnits(days, "day", "days", hours, "hour", "hours");
  if (hours >= 1) return twoUnits(hours, "hour", "hours", minutes, "minute", "minutes");
  if (minutes >= 1) return twoUnits(minutes, "minute", "minutes", seconds, "second", "seconds");
  return QObject::tr("%1 %2").arg(QString::number(seconds), unitWord(seconds, "second", "seconds"));
}

// Zero gives an empty word, so a count of none is shown as the bare number.
QString imageCountWord(int n) {
  if (n == 0) return QString();
  return n == 1 ? QObject::tr("image") : QObject::tr("images");
}

// Makes the next estimates wait through the warm-up again, in any dialog that is open as well as
// in later ones.
void restartExportEstimates() { estimateUpdates = 0; }

// A one-pixel outline reaches one pixel beyond the rectangle's width, hence 21 and not 20: in a
// dialog 400 wide it runs from x = 10 to x = 389, which leaves 10 pixels free on both sides.
void paintExportDialogFrame(QWidget* dialog) {
  QPainter painter(dialog);
  painter.fillRect(dialog->rect(), QColor(26, 26, 26));
  painter.setPen(QColor(77, 77, 77));
  painter.setBrush(QColor(48, 48, 48));
  painter.drawRect(QRect(10, 10, dialog->width() - 21, dialog->height() - 21));
}

// The rectangle starts one row above the strip, so its top line is clipped and only the left,
// right and bottom lines show. With the content's margins of 10 these fall exactly on the outline
// drawn by paintExportDialogFrame; change one and the other must follow.
void paintExportButtonStrip(QWidget* strip) {
  QPainter painter(strip);
  painter.setPen(QColor(77, 77, 77));
  painter.setBrush(QColor(131, 176, 36));
  painter.drawRect(strip->rect().adjusted(0, -1, -1, -1));
}

// The widget pointers here own nothing: each widget belongs to its Qt parent and goes with the
// dialog. The timer is held by value and goes with this struct.
struct ExportProgressDialog::ExportProgressDialogImpl {
  std::weak_ptr<MattoraModel> model;
  QString folder;
  int mode = 0;
  int state = Running;
  double percent = 0.0;
  // Wall-clock milliseconds, set in showEvent; 0 means the dialog has not been shown yet.
  qint64 startTime = 0;

  QTimer timer;
  FadeOverlay* overlay = nullptr;
  AnimatedThumbnail* thumbnail = nullptr;
  Label* header = nullptr;
  Label* timeStarted = nullptr;
  Label* timeElapsed = nullptr;
  QProgressBar* progress = nullptr;
  Label* timeRemaining = nullptr;
  Label* queueCount = nullptr;
  Label* totalProcessed = nullptr;
  LineEdit* folderField = nullptr;
  Button* folderButton = nullptr;
  Button* cancel = nullptr;
  Button* ok = nullptr;
  QWidget* content = nullptr;
  QVBoxLayout* contentLayout = nullptr;
  QWidget* times = nullptr;
  QWidget* progressSection = nullptr;
  QWidget* folderSection = nullptr;
  QWidget* strip = nullptr;
};

// Only the width is fixed here. The height stays free because showEvent sets it and
// SlotAdjustContents animates it.
ExportProgressDialog::ExportProgressDialog(std::shared_ptr<MattoraModel> model, const QString& title,
                                           const QString& folder, int mode, QWidget* parent)
    : QDialog(parent), d(std::make_unique<ExportProgressDialogImpl>()) {
  d->model = model;
  d->folder = folder;
  d->mode = mode;
  setWindowTitle(title);
  setModal(true);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  setFixedWidth(400);

  d->thumbnail = new AnimatedThumbnail(QSize(kThumbnailSide, kThumbnailSide), this);
  // A placeholder: applyHeader replaces it in showEvent, before the dialog is first painted.
  d->header = makeLabel(tr("Initializing...").toUpper(), 14, this);
  d->header->setColor(QColor(255, 255, 255), false);
  auto* headerGrid = new QGridLayout;
  headerGrid->setContentsMargins(0, 0, 0, 0);
  headerGrid->setHorizontalSpacing(20);
  headerGrid->setVerticalSpacing(0);
  headerGrid->addWidget(d->thumbnail, 0, 0);
  headerGrid->addWidget(d->header, 0, 1, Qt::AlignLeft);
  headerGrid->setColumnStretch(1, 1);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(kHeaderMargin, kHeaderMargin, kHeaderMargin, kHeaderMargin);
  outer->setSpacing(0);
  outer->addLayout(headerGrid);
  outer->addStretch();

  // The content is deliberately in no layout of the dialog: placeContent positions it below the
  // header. Were it in the outer layout, its sections would be squeezed and stretched while the
  // window's height is animated.
  d->content = new QWidget(this);
  d->times = new QWidget(d->content);
  d->timeStarted = makeLabel(tr("Time Started:"), 12, d->times);
  d->timeElapsed = makeLabel(tr("Time Elapsed:"), 12, d->times);
  auto* timesLayout = new QVBoxLayout(d->times);
  timesLayout->setContentsMargins(10, 0, 10, 0);
  timesLayout->setSpacing(5);
  timesLayout->addWidget(d->timeStarted);
  timesLayout->addWidget(d->timeElapsed);

  d->progressSection = new QWidget(d->content);
  d->progress = new QProgressBar(d->progressSection);
  d->progress->setRange(0, 100);
  d->progress->setValue(0);
  d->progress->setTextVisible(false);
  d->progress->setStyleSheet(readTextFileCached(QStringLiteral(":/Files/ProgressBar.css")));
  d->timeRemaining = makeLabel(tr("Time Remaining: calculating..."), 12, d->progressSection);
  d->timeRemaining->setAlignment(Qt::AlignCenter);
  d->queueCount = makeLabel(tr("Queue Count:"), 12, d->progressSection);
  d->totalProcessed = makeLabel(tr("Total Processed:"), 12, d->progressSection);
  auto* progressLayout = new QVBoxLayout(d->progressSection);
  progressLayout->setContentsMargins(10, 10, 10, 0);
  progressLayout->setSpacing(5);
  progressLayout->addWidget(d->progress);
  progressLayout->addWidget(d->timeRemaining);
  progressLayout->addWidget(d->queueCount);
  progressLayout->addWidget(d->totalProcessed);

  d->folderSection = new QWidget(d->content);
  d->folderField = new LineEdit(d->folderSection);
  d->folderField->setReadOnly(true);
  d->folderButton = makeDialogButton(tr("Show"), d->folderSection);
  auto* folderLayout = new QHBoxLayout(d->folderSection);
  folderLayout->setContentsMargins(10, 10, 10, 10);
  folderLayout->setSpacing(10);
  folderLayout->addWidget(d->folderField);
  folderLayout->addWidget(d->folderButton);

  d->strip = new QWidget(d->content);
  d->ok = makeDialogButton(tr("OK"), d->strip);
  d->cancel = makeDialogButton(tr("Cancel"), d->strip);
  auto* stripLayout = new QHBoxLayout(d->strip);
  stripLayout->setContentsMargins(20, 20, 20, 20);
  stripLayout->setSpacing(0);
  stripLayout->addStretch();
  stripLayout->addWidget(d->ok);
  stripLayout->addWidget(d->cancel);

  d->contentLayout = new QVBoxLayout(d->content);
  d->contentLayout->setContentsMargins(10, 0, 10, 10);
  d->contentLayout->setSpacing(0);
  d->contentLayout->addWidget(d->times);
  d->contentLayout->addWidget(d->progressSection);
  d->contentLayout->addWidget(d->folderSection);
  d->contentLayout->addSpacing(10);
  d->contentLayout->addWidget(d->strip);

  // Created and raised last so that it covers the header and all sections; a child added to the
  // dialog after this would lie above it and not be hidden by the fade.
  d->overlay = new FadeOverlay(this);
  d->overlay->setBrush(QColor(48, 48, 48));
  d->overlay->raise();

  connect(&d->timer, &QTimer::timeout, this, &ExportProgressDialog::SlotUpdateElapsedTime);
  connect(d->folderButton, &QAbstractButton::clicked, this, &ExportProgressDialog::SlotOpenFolderDirectory);
  connect(d->ok, &QAbstractButton::clicked, this, &QDialog::accept);
  connect(d->cancel, &QAbstractButton::clicked, this, &QDialog::reject);
  // The strip is a plain QWidget, so its background is painted from eventFilter instead of from a
  // subclass.
  d->strip->installEventFilter(this);

  // These widgets are hidden one by one and stay so for the dialog's life: applySections only
  // shows and hides the sections around them, and showing a parent does not show a child that was
  // hidden explicitly. Mode 1 has no percentage to report and counts pictures instead.
  if (mode == 1) {
    d->thumbnail->setThumbnail(pictureFromFile(QString::fromLatin1(kAppIcon48)));
    d->progress->hide();
    d->timeRemaining->hide();
    d->cancel->setText(tr("Stop"));
  } else {
    d->queueCount->hide();
    d->totalProcessed->hide();
  }
}

// The child widgets are still alive here, since QWidget deletes them only after this body and the
// members are done.
ExportProgressDialog::~ExportProgressDialog() {
  d->timer.stop();
  d->progress->setValue(d->progress->maximum());
}

int ExportProgressDialog::state() const { return d->state; }

// The top margin, the thumbnail and a gap: 30 + 48 + 15 = 93 pixels. The content starts at this
// height.
int ExportProgressDialog::headerHeight() const { return kHeaderMargin + kThumbnailSide + 15; }

int ExportProgressDialog::wantedHeight() const {
  return headerHeight() + d->contentLayout->sizeHint().height();
}

// Hidden sections take no room in the layout, so this must follow applySections. Activating the
// layout first makes its size hint reflect the sections just shown or hidden, not the earlier
// ones.
void ExportProgressDialog::placeContent() {
  d->contentLayout->activate();
  d->content->setGeometry(0, headerHeight(), width(), d->contentLayout->sizeHint().height());
}

// Expects to run while the overlay hides the content or before the dialog appears, as the sections
// switch at once. The timer is stopped here but started only in showEvent, so the elapsed time
// stays at its last value once a run is complete.
void ExportProgressDialog::applySections() {
  switch (d->state) {
    case Complete:
      d->timer.stop();
      d->times->show();
      d->progressSection->hide();
      // Only the displayed text gets the platform's separators; the stored folder stays as given,
      // for the URL made in SlotOpenFolderDirectory.
      d->folderField->setText(QDir::toNativeSeparators(d->folder));
      // The folder reads from its start, not selected.
      d->folderField->setCursorPosition(0);
      d->folderField->deselect();
      d->ok->setFocus();
      d->folderButton->setText(tr("Open Folder"));
      d->folderSection->show();
      d->strip->show();
      d->ok->show();
      d->cancel->hide();
      d->contentLayout->setContentsMargins(10, 0, 10, 10);
      break;
    // With every section hidden and the margins gone, the window shrinks to little more than its
    // header. The strip goes too, so there is no second Cancel to press.
    case Cancelling:
      d->timer.stop();
      d->times->hide();
      d->progressSection->hide();
      d->folderSection->hide();
      d->strip->hide();
      d->contentLayout->setContentsMargins(0, 0, 0, 0);
      break;
    default:
      d->times->show();
      d->progressSection->show();
      d->folderSection->hide();
      d->strip->show();
      d->ok->hide();
      d->cancel->show();
      d->contentLayout->setContentsMargins(10, 0, 10, 10);
      break;
  }
}

// Only completion sets a picture here; in the other states the thumbnail keeps what the
// constructor or setQueueState gave it.
void ExportProgressDialog::applyHeader() {
  QString text;
  switch (d->state) {
    case Complete:
      text = tr("Export Complete");
      d->thumbnail->setThumbnail(pictureFromFile(QString::fromLatin1(kCompleteIcon)));
      break;
    case Cancelling: text = tr("Cancelling Export..."); break;
    default: text = d->mode == 1 ? tr("Auto Exporting...") : tr("Exporting..."); break;
  }
  d->header->setText(text.toUpper());
}

// Applies the current state directly, without fades, because nothing is on screen yet. The order
// matters: the start time must be set before the first elapsed text is made, the sections chosen
// before the height is measured, and the size set before the dialog is centred.
void ExportProgressDialog::showEvent(QShowEvent* event) {
  applyHeader();
  applySections();
  d->timeStarted->setText(tr("Time Started: %1").arg(QTime::currentTime().toString(QStringLiteral("hh:mm ap"))));
  d->timer.start(1000);
  d->startTime = QDateTime::currentMSecsSinceEpoch();
  SlotUpdateElapsedTime();
  d->overlay->setRect(QRect(11, headerHeight(), 11, 11));
  placeContent();
  resize(width(), wantedHeight());
  centreOverParent(this);
  QDialog::showEvent(event);
}

// The elapsed time is held at zero or above, since the system clock may be set back during a run
// and a negative value would turn into a huge unsigned one.
void ExportProgressDialog::SlotUpdateElapsedTime() {
  const qint64 elapsed = d->startTime ? QDateTime::currentMSecsSinceEpoch() - d->startTime : 0;
  d->timeElapsed->setText(tr("Time Elapsed: ") + formatDuration(quint32(qMax<qint64>(0, elapsed))));
}

// state() gives the new value at once, while the window follows only when the fade is complete.
// Sections are chosen from the stored state at that point, so of two calls during one fade the
// later one counts, and the unique connection keeps the change from running twice.
void ExportProgressDialog::setState(int state) {
  d->state = state;
  connect(d->overlay, &FadeOverlay::SignalFadeComplete, this, &ExportProgressDialog::SlotAdjustContents,
          Qt::UniqueConnection);
  startFadeAnimation(d->overlay, false);
}

// Disconnects first because the same overlay signals the end of the second fade too, which would
// otherwise start another round of resizing. The window keeps its top left corner and width, and
// grows or shrinks at the bottom only.
void ExportProgressDialog::SlotAdjustContents() {
  disconnect(d->overlay, &FadeOverlay::SignalFadeComplete, this, &ExportProgressDialog::SlotAdjustContents);
  applySections();
  placeContent();
  auto* animation = new QPropertyAnimation(this, "geometry");
  animation->setDuration(500);
  animation->setEasingCurve(QEasingCurve::InOutCubic);
  const QRect from = geometry();
  animation->setStartValue(from);
  animation->setEndValue(QRect(from.topLeft(), QSize(from.width(), wantedHeight())));
  connect(animation, &QAbstractAnimation::finished, this, &ExportProgressDialog::SlotAdjustHeader);
  // The animation deletes itself when it ends, so no pointer to it may be kept.
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Runs when the window has reached its new height. The header changes while still covered, and
// with the fade signal disconnected the fade started here ends the chain.
void ExportProgressDialog::SlotAdjustHeader() {
  disconnect(d->overlay, &FadeOverlay::SignalFadeComplete, this, nullptr);
  applyHeader();
  startFadeAnimation(d->overlay, true);
}

void ExportProgressDialog::setProgress(double percent) {
  d->percent = percent;
  // Rounded up, so that the bar moves as soon as anything is done: 0.2 percent already shows as 1.
  d->progress->setValue(int(std::ceil(percent)));
  updateRemainingTime();
}

// Assumes that the rest goes at the average speed so far: 40 seconds for 25 percent gives 40000 /
// 25 * 75 = 120000 ms, shown as "2 minutes". During the warm-up the label keeps its
// "calculating..." text; it ends when either limit is passed, so with the counter starting at 0
// the first six updates are held back unless more than 30 seconds have gone by.
void ExportProgressDialog::updateRemainingTime() {
  // Without progress there is nothing to divide by, but the call still counts towards the warm-up.
  if (!(d->percent > 0)) {
    ++estimateUpdates;
    return;
  }
  const qint64 elapsed = QDateTime::currentMSecsSinceEpoch() - d->startTime;
  if (estimateUpdates <= kEstimateWarmUpUpdates && elapsed <= kEstimateWarmUpMs) {
    ++estimateUpdates;
    return;
  }
  const qint64 remaining = qint64(double(elapsed) / d->percent * (100.0 - d->percent));
  // Capped at the largest 32-bit value before the cast, since a very small percentage gives a
  // remaining time that would wrap round to a short one.
  const QString text = remaining <= 10000 ? QStringLiteral("less than 10 seconds")
                                          : formatDuration(quint32(qMin<qint64>(remaining, 0xffffffffLL)));
  d->timeRemaining->setText(tr("Time Remaining: ") + text);
  ++estimateUpdates;
}

// The application icon marks an empty queue; while pictures are waiting, the thumbnail is given a
// null pixmap instead.
void ExportProgressDialog::setQueueState(int remaining, int processed) {
  d->queueCount->setText(tr("Queue Count: %1 %2").arg(remaining).arg(imageCountWord(remaining)));
  d->totalProcessed->setText(tr("Total Processed: %1 %2").arg(processed).arg(imageCountWord(processed)));
  d->thumbnail->setThumbnail(remaining != 0 ? QPixmap() : pictureFromFile(QString::fromLatin1(kAppIcon48)));
}

void ExportProgressDialog::SlotOpenFolderDirectory() {
  if (d->state == Complete) QDesktopServices::openUrl(QUrl::fromLocalFile(d->folder));
}

// accept and reject both end here, so the Cancel button, Escape and closing the window all emit
// SignalCancel by one path. The base call comes first: the dialog is already hidden and its result
// set when the receivers run.
void ExportProgressDialog::done(int r) {
  QDialog::done(r);
  if (r == QDialog::Rejected) emit SignalCancel();
}

void ExportProgressDialog::paintEvent(QPaintEvent*) { paintExportDialogFrame(this); }

void ExportProgressDialog::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Enter || event->key() == Qt::Key_Return;
  // Enter on the number pad always carries the keypad modifier, so that one is let through; with
  // Ctrl, Shift or Alt held, the key presses no button here.
  const bool plain = event->modifiers() == Qt::NoModifier ||
                     (event->key() == Qt::Key_Enter && event->modifiers() == Qt::KeypadModifier);
  if (enter && plain) {
    // isVisible is false inside a hidden strip too, so while cancelling Enter clicks neither
    // button. Running leaves only Cancel visible, and complete only OK.
    if (d->cancel->isVisible() && d->cancel->isEnabled()) {
      d->cancel->click();
    } else if (d->ok->isVisible() && d->ok->isEnabled()) {
      d->ok->click();
    }
  }
  QDialog::keyPressEvent(event);
}

// The content follows the width alone; its height stays as placeContent set it, so that the height
// animation uncovers or clips the sections without laying them out anew at every step.
void ExportProgressDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  d->overlay->setGeometry(rect());
  d->content->resize(width(), d->content->height());
}

// Returning true keeps the strip's own paint handling from running; the buttons on it get their
// own paint events and are drawn as usual.
bool ExportProgressDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == d->strip && event->type() == QEvent::Paint) {
    paintExportButtonStrip(d->strip);
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace mtr::ui::common
