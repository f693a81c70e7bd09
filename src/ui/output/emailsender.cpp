/*
 * Runs the dialog that renders the current picture to a temporary JPEG and mails it to the typed
 * recipients. One state number drives it: SlotSendEmail starts a chain of fade, resize and second
 * fade, each step starting the next through a finished signal, and the chain ends in
 * SlotBeginRendering. That slot gathers the input on the GUI thread and hands it to a worker,
 * whose result returns through the future watcher to SlotRenderingComplete and from there goes to
 * the mailer. The mailer reports progress, success and errors to mailerCallback. However the
 * dialog ends, finish() waits for the worker, stops the mailer, deletes the temporary file and
 * restores the live caches.
 */
#include "ui/output/emailsender.h"

#include <QFile>
#include <QFontMetrics>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "app/color/colorprofilemanager.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/renderprocessor.h"
#include "ui/base/paths.h"
#include "ui/base/settings.h"
#include "ui/base/theme.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/output/email.h"
#include "ui/output/exportcopy.h"
#include "ui/output/exporthandler.h"
#include "ui/output/mailer.h"
#include "ui/widgets/animatedthumbnail.h"
#include "ui/widgets/button.h"
#include "ui/widgets/fadeoverlay.h"
#include "ui/widgets/textentry.h"

namespace mtr::ui::common {

namespace {

constexpr int kDialogWidth = 400;
constexpr int kSenderMargin = 30;
constexpr int kButtonFlags = 3;  // large, centred text
constexpr int kButtonMinimumWidth = 80;
constexpr int kResizeMs = 500;
// Must agree with the "jpg" ending that SlotBeginRendering asks for when it makes the temporary
// path.
constexpr int kJpegFormat = 4;
// The overlay leaves the dialog's edge and the button bar's outline free.
constexpr int kOverlayInset = 11;
const QColor kDialogBackground(48, 48, 48);
const QColor kButtonBarFill(131, 176, 36);
const QColor kButtonBarOutline(77, 77, 77);

// The title is kept as untranslated source text, because the table is built before a translator
// can be relied on; updateHeader() translates it at each use.
struct HeaderLook {
  const char* title;
  const char* picture;  // null: the loading animation
};

// Indexed directly by the state number, so the rows must stay in the order of the state values and
// a new state needs its row at the matching place.
const HeaderLook kHeaders[] = {
    {QT_TRANSLATE_NOOP("mtr::ui::common::EmailSender", "Send Email"), ":/Icons/address_book.png"},
    {QT_TRANSLATE_NOOP("mtr::ui::common::EmailSender", "Generating Image..."), nullptr},
    {QT_TRANSLATE_NOOP("mtr::ui::common::EmailSender", "Render Error"), ":/Icons/circle_stop.png"},
    {QT_TRANSLATE_NOOP("mtr::ui::common::EmailSender", "Sending..."), nullptr},
    {QT_TRANSLATE_NOOP("mtr::ui::common::EmailSender", "Email Sent"), ":/Icons/circle_ok.png"},
    {QT_TRANSLATE_NOOP("mtr::ui::common::EmailSender", "Email Error"), ":/Icons/circle_stop.png"},
};

// The number an export result shows to the user: the render pipeline's
// code, or the write result.
int resultCode(const ExportResult& result) {
  return result.kind == ExportResult::RenderFailed ? result.renderCode : int(result.kind);
}

}  // namespace

// Named rather than anonymous: the sender's implementation holds them.
namespace emailjob {

// What the message is made of, read on the GUI thread: the form, the
// e-mail settings and the body templates.
struct MessageParts {
  QString subject;
  QStringList to;
  // Handed on as one address, not split into pieces as the recipients are; empty means no blind
  // copy.
  QString bcc;
  // An empty body, plain or HTML, is not set on the e-mail at all.
  QString plainText;
  QString htmlText;
  QString customAttachmentName;
  // A copy, so the worker does not read the structure the dialog's mailer points to.
  MailerSettings settings;
};

// The render job's outcome: the picture's export, and once it was written,
// the e-mail with the picture attached and its message as it travels.
struct AttachedEmail {
  ExportResult result;
  // Stays empty, like the data below, unless the result is Written.
  Email email;
  QByteArray data;
};

}  // namespace emailjob

using emailjob::AttachedEmail;
using emailjob::MessageParts;

namespace {

// Worker. The attachment's base64 and the message around a large picture
// take the better part of a second: made here, they leave the window live.
AttachedEmail renderAttachedEmail(ExportHandler& handler, const QUuid& foregroundId, const QUuid& backgroundId,
                                  const ExportOptions& options, const QString& path, app::OutputWriteBack* writeBack,
                                  const MessageParts& message) {
  AttachedEmail outcome;
  outcome.result = handler.exportImage(foregroundId, backgroundId, options, path, writeBack);
  // Any other outcome goes back with an empty message, and SlotRenderingComplete stops there
  // instead of sending.
  if (outcome.result.kind != ExportResult::Written) return outcome;
  Email& email = outcome.email;
  email.setSubject(message.subject);
  // addTo() trims and skips repeats, so a recipient typed twice is entered once.
  for (const QString& address : message.to) email.addTo(address);
  if (!message.bcc.isEmpty()) email.addBcc(message.bcc);
  if (!message.plainText.isEmpty()) email.setPlainText(message.plainText);
  if (!message.htmlText.isEmpty()) email.setHtmlText(message.htmlText);
  // Reads the file into memory at once, so it has to follow the export that writes it.
  email.addAttachment(path);
  outcome.data = Mailer::messageData(email, message.settings, message.customAttachmentName);
  return outcome;
}

}  // namespace

struct EmailSender::EmailSenderImpl {
  std::shared_ptr<MattoraModel> model;
  std::shared_ptr<app::RenderProcessor> renderProcessor;
  std::shared_ptr<app::ColorProfileManager> colorProfileManager;
  // Also the row number in kHeaders.
  int state = StateForm;
  // Declared before the mailer, which is given its address: members are destroyed in reverse
  // order, so the settings outlast the dialog's hold on the mailer.
  MailerSettings mailerSettings;
  std::shared_ptr<Mailer> mailer;
  // Clears and rebuilds the live caches around the dialog's life.
  std::shared_ptr<ExportHandler> exportHandler;
  // True from the "job running" notice in the constructor until finish() sends the matching "not
  // running" one, so the two stay paired.
  bool outputRenderOpen = false;

  FadeOverlay* overlay = nullptr;
  AnimatedThumbnail* thumbnail = nullptr;
  Label* title = nullptr;
  QLabel* status = nullptr;
  Button* cancelButton = nullptr;
  Button* sendButton = nullptr;
  Button* okButton = nullptr;
  QWidget* contentPanel = nullptr;
  QWidget* formPanel = nullptr;
  QWidget* statusPanel = nullptr;
  QWidget* buttonBar = nullptr;
  LineEdit* subject = nullptr;
  LineEdit* recipients = nullptr;
  QVBoxLayout* layout = nullptr;

  // The render job's input, made on the GUI thread before it starts.
  struct Job {
    std::shared_ptr<ExportCopy> copy;
    // Filled on the worker and applied to the project on the GUI thread once the job has ended.
    std::shared_ptr<app::OutputWriteBack> writeBack;
    QUuid foregroundId;
    QUuid backgroundId;
    ExportOptions options;
    MessageParts message;
  } job;
  // Empty until a path has been made; finish() deletes the file at this path.
  QString attachmentPath;
  QFutureWatcher<AttachedEmail> watcher;
  int statusLines = 0;  // the status label's height for three lines
  // Set by the first show event; before that, a status change does not resize the dialog.
  bool shown = false;
  // Makes finish() run once, though both done() and the destructor call it, and keeps a late fade
  // from starting a render.
  bool finished = false;

  // The content panel's top edge. With margins of 30 above and below, an icon 60 pixels high would
  // put the content at y = 120.
  int headerHeight() const {
    const QMargins margins = layout->contentsMargins();
    return margins.top() + margins.bottom() + Theme::progressIconSize().height();
  }
};

// Reads the sender settings once, builds the widgets for all states, then tells the model that an
// output job is open and clears the render caches; finish() undoes both of these.
EmailSender::EmailSender(std::shared_ptr<MattoraModel> model, std::shared_ptr<app::RenderProcessor> renderProcessor,
                         std::shared_ptr<app::ColorProfileManager> colorProfileManager, QWidget* parent)
    : QDialog(parent), d(std::make_unique<EmailSenderImpl>()) {
  d->model = std::move(model);
  d->renderProcessor = std::move(renderProcessor);
  d->colorProfileManager = std::move(colorProfileManager);
  d->mailerSettings.senderEmail = Settings::emailSendersEmail();
  d->mailerSettings.senderName = Settings::emailSendersName();
  d->mailerSettings.host = Settings::emailHost();
  d->mailerSettings.port = Settings::emailPort();
  d->mailerSettings.username = Settings::emailUsername();
  d->mailerSettings.password = Settings::emailPassword();
  d->mailerSettings.useSsl = Settings::emailUsingSsl();
  // The callback holds a bare pointer to the dialog, which is why finish() aborts the mailer
  // before the dialog goes.
  d->mailer = std::make_shared<Mailer>(&d->mailerSettings, [this](QVariant data) { mailerCallback(data); });
  const std::shared_ptr<app::Project> project = d->model ? d->model->project() : nullptr;
  if (project && d->renderProcessor) {
    d->exportHandler = std::make_shared<ExportHandler>(project, d->renderProcessor, d->colorProfileManager);
  }

  setWindowTitle(tr("Send Email"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  setFixedWidth(kDialogWidth);
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, kDialogBackground);
  setPalette(palette);

  // Header: the state's picture and title.
  d->thumbnail = new AnimatedThumbnail(Theme::progressIconSize(), this);
  d->title = new Label(QString(), Theme::demiBoldFont(14), this);
  d->title->setObjectName(QStringLiteral("title"));
  d->title->setColor(Theme::white());
  auto* header = new QGridLayout();
  header->setContentsMargins(0, 0, 0, 0);
  header->setHorizontalSpacing(30);
  header->setVerticalSpacing(0);
  header->addWidget(d->thumbnail, 0, 0);
  header->addWidget(d->title, 0, 1, Qt::AlignLeft);
  header->setColumnStretch(1, 1);
  d->layout = new QVBoxLayout(this);
  d->layout->setContentsMargins(kSenderMargin, kSenderMargin, kSenderMargin, kSenderMargin);
  d->layout->setSpacing(0);
  d->layout->addLayout(header);
  // Takes up the free height below the header, so the picture and title stay at the top while the
  // dialog's height is animated.
  d->layout->addStretch();

  // Content, placed by hand below the header so that the dialog can grow
  // and shrink around it.
  d->contentPanel = new QWidget(this);
  d->formPanel = new QWidget(d->contentPanel);
  d->subject = new LineEdit(Settings::emailDefaultSubject(), d->formPanel);
  d->subject->setObjectName(QStringLiteral("subject"));
  d->recipients = new LineEdit(d->formPanel);
  d->recipients->setObjectName(QStringLiteral("recipients"));
  auto* subjectLabel = new Label(tr("Subject:"), Theme::demiBoldFont(12), d->formPanel);
  auto* toLabel = new Label(tr("To:"), Theme::demiBoldFont(12), d->formPanel);
  subjectLabel->setBuddy(d->subject);
  toLabel->setBuddy(d->recipients);
  auto* form = new QGridLayout(d->formPanel);
  form->setContentsMargins(20, 0, 20, 0);
  form->setHorizontalSpacing(20);
  form->setVerticalSpacing(10);
  form->addWidget(subjectLabel, 0, 0);
  form->addWidget(d->subject, 0, 1);
  form->addWidget(toLabel, 1, 0);
  form->addWidget(d->recipients, 1, 1);

  d->statusPanel = new QWidget(d->contentPanel);
  d->status = new QLabel(tr("Creating attachment..."), d->statusPanel);
  d->status->setObjectName(QStringLiteral("status"));
  d->status->setStyleSheet(QStringLiteral("QLabel{ color: rgb(191, 191, 191); }"));
  d->status->setFont(Theme::demiBoldFont(12));
  d->status->setWordWrap(true);
  d->status->setFixedHeight(3 * QFontMetrics(d->status->font()).height());
  // setFixedHeight() has already resized the label, so this reads the three-line height;
  // setStatusText() uses it as the minimum.
  d->statusLines = d->status->height();
  auto* statusLayout = new QHBoxLayout(d->statusPanel);
  statusLayout->setContentsMargins(30, 0, 30, 0);
  statusLayout->addWidget(d->status);

  const auto makeButton = [this](const QString& text, const QPixmap& pixmap, const char* name) {
    auto* button = new Button(text, pixmap, kButtonFlags, this);
    button->setObjectName(QLatin1String(name));
    button->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    button->setMinimumWidth(kButtonMinimumWidth);
    return button;
  };
  d->buttonBar = new QWidget(d->contentPanel);
  d->cancelButton = makeButton(tr("Cancel"), QPixmap(), "cancel");
  d->sendButton = makeButton(tr("Send"), pictureFromFile(QStringLiteral(":/Icons/email_canvas.png")), "send");
  d->okButton = makeButton(tr("OK"), QPixmap(), "ok");
  auto* buttons = new QHBoxLayout(d->buttonBar);
  buttons->setContentsMargins(20, 20, 20, 20);
  buttons->setSpacing(20);
  buttons->addWidget(d->cancelButton);
  buttons->addStretch();
  buttons->addWidget(d->sendButton);
  buttons->addWidget(d->okButton);

  auto* content = new QVBoxLayout(d->contentPanel);
  content->setContentsMargins(10, 0, 10, 10);
  content->setSpacing(0);
  content->addWidget(d->formPanel);
  content->addWidget(d->statusPanel);
  content->addSpacing(20);
  content->addWidget(d->buttonBar);

  d->overlay = new FadeOverlay(this);
  d->overlay->setBrush(kDialogBackground);
  // Widgets created later lie above earlier siblings, but the overlay has to cover them all
  // whatever the order above becomes.
  d->overlay->raise();

  connect(d->subject, &QLineEdit::textChanged, this, &EmailSender::SlotEnableSendButton);
  connect(d->recipients, &QLineEdit::textChanged, this, &EmailSender::SlotEnableSendButton);
  // Connected before a future is set, so that even one that is already finished is reported.
  connect(&d->watcher, &QFutureWatcherBase::finished, this, &EmailSender::SlotRenderingComplete);
  connect(d->cancelButton, &QToolButton::clicked, this, &QDialog::reject);
  connect(d->sendButton, &QToolButton::clicked, this, &EmailSender::SlotSendEmail);
  connect(d->okButton, &QToolButton::clicked, this, &QDialog::accept);

  updateHeader();
  updateContents();
  // The canvas stands still while the dialog is open: its caches are given
  // up for the full-size render and rebuilt when the dialog closes.
  const std::shared_ptr<MtrDocument> document = d->model ? d->model->document() : nullptr;
  if (document) {
    d->model->notify(Notification(DataTypeForegroundLayer, document->id(), DataFieldJobRunning, true));
    d->outputRenderOpen = true;
  }
  if (d->exportHandler) d->exportHandler->clearRenderCaches();
  SlotEnableSendButton();
  // The bar is a plain QWidget; its fill and outline are painted in eventFilter().
  d->buttonBar->installEventFilter(this);
  // The subject starts with the default from the settings, so the recipients are usually the field
  // left to fill in.
  d->recipients->setFocus();
}

// Covers a dialog destroyed without passing through done(); after done() the call returns at once.
EmailSender::~EmailSender() { finish(); }

int EmailSender::state() const { return d->state; }

QString EmailSender::attachmentPath() const { return d->attachmentPath; }

// Checks just that both fields hold some text; the form of the addresses is not examined here.
void EmailSender::SlotEnableSendButton() {
  d->sendButton->setEnabled(!d->subject->text().isEmpty() && !d->recipients->text().isEmpty());
}

// Stores the number and redraws nothing. Callers refresh the header and contents themselves, since
// SlotAdjustContents() has to change the contents well before the header.
void EmailSender::setState(int state) { d->state = state; }

void EmailSender::updateHeader() {
  const HeaderLook& look = kHeaders[d->state];
  d->title->setText(tr(look.title).toUpper());
  d->thumbnail->setThumbnail(look.picture ? pictureFromFile(QLatin1String(look.picture)) : QPixmap());
}

// Each case changes what differs from the state before it, so the result depends on the states
// being passed in order. The failed and sent states, for example, rely on StateGenerating having
// shown the status panel.
void EmailSender::updateContents() {
  switch (d->state) {
    case StateForm:
      d->formPanel->show();
      d->statusPanel->hide();
      d->sendButton->show();
      d->okButton->hide();
      break;
    case StateGenerating:
      d->formPanel->hide();
      d->statusPanel->show();
      d->sendButton->hide();
      d->okButton->hide();
      break;
    case StateRenderFailed:
    case StateSent:
    case StateSendFailed:
      d->cancelButton->hide();
      d->okButton->show();
      break;
    // StateSending lands here and keeps the status panel and Cancel button of StateGenerating.
    default:
      break;
  }
}

// Fits the label to the text and, once the dialog is shown and past the form, the dialog to the
// label. If three lines take 45 pixels and a text needs five lines, or 75, the dialog grows by 30;
// the next short text brings it back to 45.
void EmailSender::setStatusText(const QString& text) {
  d->status->setText(text);
  // Three lines hold every text of this dialog's own; a server's reason
  // added below an error may need more, and the dialog grows to show it.
  const int needed = qMax(d->statusLines, d->status->heightForWidth(d->status->width()));
  if (needed == d->status->height()) return;
  d->status->setFixedHeight(needed);
  if (!d->shown || d->state == StateForm) return;
  placeContent();
  resize(width(), d->headerHeight() + d->contentPanel->height());
}

void EmailSender::placeContent() {
  // Showing or hiding a panel only marks the layout as outdated; without this the size hint could
  // still be that of the previous state.
  d->contentPanel->layout()->activate();
  d->contentPanel->setGeometry(0, d->headerHeight(), width(), d->contentPanel->sizeHint().height());
}

void EmailSender::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Size and position are set on the first show, so showing the dialog again leaves it where the
  // user moved it.
  if (d->shown) return;
  d->shown = true;
  updateHeader();
  updateContents();
  const int header = d->headerHeight();
  d->overlay->setRect(QRect(QPoint(kOverlayInset, header), QPoint(kOverlayInset, kOverlayInset)));
  d->contentPanel->layout()->activate();
  const int height = header + d->contentPanel->sizeHint().height();
  resize(kDialogWidth, height);
  if (QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr) {
    const QRect frame = owner->geometry();
    // Centres on the owner's window: for one at x = 100 and 1000 wide, a dialog 400 wide goes to
    // 100 + 500 - 200 = 400.
    move(frame.left() + frame.width() / 2 - width() / 2, frame.top() + frame.height() / 2 - height / 2);
  }
  // Comes after resize() because the panel takes the dialog's current width.
  placeContent();
}

void EmailSender::keyPressEvent(QKeyEvent* event) {
  // Enter on the number pad arrives with KeypadModifier set, so that one modifier is accepted with
  // it; other combinations go to QDialog.
  const bool enter = ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                      event->modifiers() == Qt::NoModifier) ||
                     (event->key() == Qt::Key_Enter && event->modifiers() == Qt::KeypadModifier);
  if (enter) {
    // isHidden() tells which button the current state has put away: Enter sends from the form and
    // closes the dialog once OK is showing.
    if (!d->sendButton->isHidden() && d->sendButton->isEnabled()) {
      d->sendButton->click();
    } else if (!d->okButton->isHidden() && d->okButton->isEnabled()) {
      d->okButton->click();
    }
    // Swallows the key even if neither button could be pressed, for instance while rendering.
    return;
  }
  QDialog::keyPressEvent(event);
}

void EmailSender::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // The overlay is in no layout, so it has to follow each step of the height animation here.
  d->overlay->setGeometry(rect());
}

bool EmailSender::eventFilter(QObject* watched, QEvent* event) {
  if (watched == d->buttonBar && event->type() == QEvent::Paint) {
    QPainter painter(d->buttonBar);
    painter.setPen(kButtonBarOutline);
    painter.setBrush(kButtonBarFill);
    // An outline one pixel wide is drawn one pixel beyond the rectangle's width and height. For a
    // bar 380 wide the rectangle is made 379, which puts the right edge in column 379, the last
    // one visible.
    painter.drawRect(d->buttonBar->rect().adjusted(0, 0, -1, -1));
    // Ends the bar's own painting; the buttons on it are widgets of their own and still paint
    // themselves.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// The state stays StateForm until the fade has ended; SlotAdjustContents() then moves it on.
void EmailSender::SlotSendEmail() {
  if (d->state != StateForm) return;
  // One press starts one sending, however often the key repeats.
  d->sendButton->setEnabled(false);
  connect(d->overlay, &FadeOverlay::SignalFadeComplete, this, &EmailSender::SlotAdjustContents);
  startFadeAnimation(d->overlay, false);
}

void EmailSender::SlotAdjustContents() {
  setState(StateGenerating);
  updateContents();
  // Must come before the target height is computed below, which reads the panel's new height.
  placeContent();
  auto* animation = new QPropertyAnimation(this, "geometry", this);
  animation->setDuration(kResizeMs);
  animation->setEasingCurve(QEasingCurve::InOutCubic);
  const QRect from = geometry();
  QRect to = from;
  // Only the height differs between start and end, so the top left corner stays put.
  to.setHeight(d->headerHeight() + d->contentPanel->height());
  animation->setStartValue(from);
  animation->setEndValue(to);
  connect(animation, &QAbstractAnimation::finished, this, &EmailSender::SlotAdjustHeader);
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void EmailSender::SlotAdjustHeader() {
  // Both fades report through the same signal; left connected, SlotAdjustContents() would run
  // again when the second fade ends.
  disconnect(d->overlay, &FadeOverlay::SignalFadeComplete, this, nullptr);
  updateHeader();
  connect(d->overlay, &FadeOverlay::SignalFadeComplete, this, &EmailSender::SlotBeginRendering);
  startFadeAnimation(d->overlay, true);
}

void EmailSender::SlotBeginRendering() {
  disconnect(d->overlay, &FadeOverlay::SignalFadeComplete, this, nullptr);
  // The dialog may have been closed during the fade. finish() has then already done its waiting
  // and cleaning up, and would not do it again for a job started now.
  if (d->finished) return;
  const std::shared_ptr<app::Project> project = d->model ? d->model->project() : nullptr;
  // The result reported when the job cannot be started; the steps below refine its kind and code.
  ExportResult failed;
  failed.kind = ExportResult::RenderFailed;
  failed.renderCode = app::kMtOutputRenderFailed;
  if (project && d->renderProcessor) {
    const std::shared_ptr<app::LayerManager> layers = project->layerManager();
    d->job.foregroundId = layers->currentForegroundId();
    app::ImageLayerPtr background = layers->imageLayerList()->globalBackground();
    const auto foreground = layers->foregroundLayer(d->job.foregroundId);
    // A unique foreground has a background of its own, which replaces the global one.
    if (foreground && foreground->isUnique()) background = layers->imageLayer(foreground->uniqueBackgroundId());
    d->job.backgroundId = background ? background->id() : QUuid();
    d->job.options.format = kJpegFormat;
    d->job.options.quality = emailJpegQuality();
    d->job.options.pngCompressionLevel = 0;
    d->job.options.tiffCompressionType = 0;
    d->job.options.embedColorProfile = project->exportSettings().embedColorProfile();
    d->job.options.preserveExifData = project->exportSettings().preserveExifData();
    // The worker renders its own copy of the document, with the colours
    // as they stand now: the window's may change meanwhile.
    int copyResult = 0;
    d->job.copy = ExportCopy::take(*d->renderProcessor, d->colorProfileManager, {d->job.foregroundId}, &copyResult);
    if (!d->job.copy) failed.renderCode = copyResult;
  }
  if (d->job.copy) d->attachmentPath = uniqueTempFilePath(QStringLiteral("jpg"));
  if (!d->job.copy || d->attachmentPath.isEmpty()) {
    if (d->job.copy) failed.kind = ExportResult::WriteFailed;
    // A ready future sends this failure through the watcher too, so SlotRenderingComplete()
    // handles every outcome of the job.
    d->watcher.setFuture(QtFuture::makeReadyFuture(AttachedEmail{failed, Email(), QByteArray()}));
    return;
  }
  MessageParts& message = d->job.message;
  message.subject = d->subject->text();
  static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
  for (const QString& piece : d->recipients->text().split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    // Semicolons and white space both separate addresses: "a; b c" splits into "a" and " b c", and
    // then into a, b and c. Empty pieces are dropped.
    message.to << piece.split(whiteSpace, Qt::SkipEmptyParts);
  }
  message.bcc = Settings::emailBccAddress();
  message.plainText = readTextFile(Settings::emailPlainTextPath());
  message.htmlText = readTextFile(Settings::emailHtmlTextPath());
  message.customAttachmentName = Mailer::customAttachmentName();
  message.settings = d->mailerSettings;
  // Set on the copy's handler, so the limit does not touch the dialog's own exportHandler.
  d->job.copy->handler().setMaximumSize(true, Settings::emailMaxImageSize());
  d->job.copy->handler().setEmbedResolution(false);
  d->job.writeBack = std::make_shared<app::OutputWriteBack>();
  // The job's objects stay with the dialog, which waits for the worker
  // before they go (and with them the document's copy, on this thread).
  d->watcher.setFuture(QtConcurrent::run([copy = d->job.copy.get(), foregroundId = d->job.foregroundId,
                                          backgroundId = d->job.backgroundId, options = d->job.options,
                                          path = d->attachmentPath, writeBack = d->job.writeBack.get(),
                                          message = d->job.message] {
    AttachedEmail failed;
    // Preset because made() supplies the code alone when it returns no handler.
    failed.result.kind = ExportResult::RenderFailed;
    const std::shared_ptr<ExportHandler> handler = copy->made(&failed.result.renderCode);
    if (!handler) return failed;
    return renderAttachedEmail(*handler, foregroundId, backgroundId, options, path, writeBack, message);
  }));
}

void EmailSender::SlotRenderingComplete() {
  AttachedEmail outcome = d->watcher.result();
  const ExportResult& result = outcome.result;
  // Needs only that the render itself did not fail: a picture that could not be written still has
  // its results applied.
  if (result.kind != ExportResult::RenderFailed && d->job.writeBack && d->model) {
    app::applyOutputWriteBack(d->model->project(), d->colorProfileManager.get(), *d->job.writeBack);
  }
  // The document copy is not needed for sending, so it is released now rather than when the dialog
  // closes.
  d->job.copy.reset();
  // A picture without the photo's metadata is not what the user asked for
  // when preserving metadata is on, so it is not sent either.
  if (result.kind != ExportResult::Written) {
    setState(StateRenderFailed);
    if (result.kind == ExportResult::RenderFailed && result.renderCode == app::kMtOutputPhotoUnreadable) {
      setStatusText(tr("Error: Could not create image, the photo cannot be read."));
    } else if (result.kind == ExportResult::OutOfMemory) {
      setStatusText(tr("Error: Could not create image, there is not enough memory."));
    } else {
      setStatusText(tr("Error: Could not create image (%1).").arg(resultCode(result)));
    }
    updateHeader();
    updateContents();
    return;
  }
  // The contents need no update, since sending shows the same panel and button as generating.
  setState(StateSending);
  updateHeader();
  setStatusText(tr("Connecting to the email server."));
  // The message is moved, not copied, as it holds the whole picture in base64.
  d->mailer->send(outcome.email, std::move(outcome.data));
}

// Takes the mailer's three kinds of report: progress changes the text alone, while success and
// errors also move to a final state with the OK button.
void EmailSender::mailerCallback(QVariant value) {
  const Mailer::CallbackData data = value.value<Mailer::CallbackData>();
  if (data.kind == Mailer::Progress) {
    static const char* const kProgress[] = {
        nullptr,
        QT_TR_NOOP("Connecting to the email server."),
        QT_TR_NOOP("Checking username."),
        QT_TR_NOOP("Authorizing password."),
        QT_TR_NOOP("Setting email addresses."),
        QT_TR_NOOP("Sending attachments."),
    };
    // Keeps the status within the table and off its null first entry.
    if (data.status >= 1 && data.status <= 5) setStatusText(tr(kProgress[data.status]));
    return;
  }
  if (data.kind == Mailer::Done) {
    if (data.status == Mailer::StatusSent) setStatusText(tr("Email sent successfully."));
    setState(StateSent);
  } else {
    QString text;
    bool withReply = true;  // the server's own words follow the explanation
    switch (data.error) {
      case 1: case 2: case 3: case 4: case 5:
        text = QStringLiteral("Error: Connecting to the server, please check your email settings.\n%1").arg(data.text);
        withReply = false;
        break;
      case 6: case 7:
        text = QStringLiteral("Error: Could not login, please check your username/password.");
        break;
      case 8:
        text = QStringLiteral("Error: Email address not valid.");
        break;
      case 9: case 10:
        text = QStringLiteral("Error: Failed to send the attachment.");
        break;
      case 11:
        text = QStringLiteral("Error: Senders email address not valid, please check your email settings.");
        break;
      case 12:
        text = QStringLiteral("Error: %1\n%2").arg(data.error).arg(data.text);
        withReply = false;
        break;
      default:
        // An unlisted error leaves the text empty, so the last progress message stays under the
        // error title.
        withReply = false;
        break;
    }
    // For error 8 with the reply "550 No such user", the label shows the explanation and the reply
    // on the line below.
    if (withReply && !data.text.isEmpty()) text += QLatin1Char('\n') + data.text;
    // Called while the state is still StateSending, so a long reply can make the dialog grow.
    if (!text.isEmpty()) setStatusText(text);
    setState(StateSendFailed);
  }
  updateHeader();
  updateContents();
}

// Accept and reject both arrive here. The base class hides the window first, so the wait for the
// worker in finish() happens with the dialog off the screen.
void EmailSender::done(int result) {
  QDialog::done(result);
  finish();
}

void EmailSender::finish() {
  if (d->finished) return;
  d->finished = true;
  // The job writes the attachment: it must have ended before the file goes.
  disconnect(&d->watcher, nullptr, this, nullptr);
  // Cancelling does not interrupt a function that QtConcurrent::run has already started, so the
  // wait below can last until the render ends.
  d->watcher.cancel();
  d->watcher.waitForFinished();
  d->mailer->abort();
  if (!d->attachmentPath.isEmpty()) QFile::remove(d->attachmentPath);
  // Frees the document copy and the write-back on this thread, which is possible only now that the
  // worker has ended.
  d->job = EmailSenderImpl::Job();
  if (d->exportHandler) d->exportHandler->rebuildRenderCaches();
  if (d->outputRenderOpen) {
    d->outputRenderOpen = false;
    // The model needs no null check: outputRenderOpen is set only after a document was obtained
    // from it.
    const std::shared_ptr<MtrDocument>& document = d->model->document();
    d->model->notify(Notification(DataTypeForegroundLayer, document->id(), DataFieldJobRunning, false));
    d->model->notifyForegroundRenderChanged(1001);
    d->model->notifyCompositeRenderChanged(1000);
  }
}

}  // namespace mtr::ui::common
