/*
 * Shows the stored email settings in a form and writes them back in applySettings. The constructor
 * lays out the rows, fills them from Settings and then connects the slots, so that loading is not
 * taken for typing. The image size and the custom filename are judged while the user types and
 * corrected when editing ends. The automatic filename box decides whether the filename field can
 * be used and what it shows. The password takes a path of its own through storePassword, because
 * storing it can fail and an untouched one must not be written.
 */
#include "ui/shell/emailoptionspane.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QRegularExpressionValidator>

#include "ui/base/prompter.h"
#include "ui/base/protect.h"
#include "ui/base/settings.h"
#include "ui/base/theme.h"
#include "ui/widgets/button.h"
#include "ui/widgets/choicecontrols.h"
#include "ui/widgets/signalblocker.h"
#include "ui/widgets/textentry.h"

namespace mtr::ui::common {

namespace {

constexpr int kDefaultPort = 25;
// resetToDefaults marks this value as normal without a range check, so it has to lie between
// emailMinimumImageSize and emailMaximumImageSize.
constexpr int kDefaultImageSize = 640;

// Fills a field without relying on its change slots. A caller that needs the field's input state
// or a dependent field brought up to date does that itself.
void setEmailPaneBlocked(LineEdit* field, const QString& text) {
  SignalBlocker blocker(field);
  field->setText(text);
}

void setEmailPaneBlocked(CheckBox* box, bool checked) {
  SignalBlocker blocker(box);
  box->setChecked(checked);
}

}  // namespace

// The widgets are owned by their Qt parents, and the pointers are set once in the constructor.
// Nothing here may delete them.
struct EmailOptionsPane::EmailOptionsPaneImpl : AbstractOptionsPaneData {
  LineEdit* userName = nullptr;
  LineEdit* password = nullptr;
  LineEdit* host = nullptr;
  LineEdit* port = nullptr;
  CheckBox* useSsl = nullptr;
  LineEdit* sendersName = nullptr;
  LineEdit* sendersEmail = nullptr;
  LineEdit* bccAddress = nullptr;
  LineEdit* defaultSubject = nullptr;
  PathRow plainText{};
  PathRow htmlText{};
  LineEdit* maxImageSize = nullptr;
  CheckBox* autoGenerate = nullptr;
  LineEdit* customFilename = nullptr;
  // The password as the page found it: a field left alone is not stored
  // again, so a password that cannot be read now (its key damaged) is not
  // overwritten with the empty text the page showed.
  QString loadedPassword;
};

EmailOptionsPane::EmailOptionsPane(const QString& name, QWidget* parent)
    : AbstractOptionsPane(parent), d(std::make_unique<EmailOptionsPaneImpl>()) {
  d->name = name.toUpper();
  d->userName = new LineEdit(this);
  d->password = new LineEdit(this);
  d->password->setEchoMode(QLineEdit::Password);
  d->host = new LineEdit(this);
  d->port = new LineEdit(this);
  d->port->setFixedWidth(60);
  // The upper limit is the largest 32-bit int, so a number the validator accepts fits the int that
  // applySettings reads it into.
  d->port->setValidator(new QIntValidator(0, 2147483647, this));
  d->useSsl = new CheckBox(tr("Use SSL"), this);
  d->sendersName = new LineEdit(this);
  d->sendersEmail = new LineEdit(this);
  d->bccAddress = new LineEdit(this);
  d->defaultSubject = new LineEdit(this);
  d->maxImageSize = new LineEdit(this);
  d->maxImageSize->setFixedWidth(60);
  // Deliberately wider than the permitted sizes. QLineEdit holds back editingFinished while its
  // validator finds the text incomplete, so a validator with the real minimum would keep a too
  // small number from reaching SlotMaxImageSizeEditingFinished, where it is corrected.
  d->maxImageSize->setValidator(new QIntValidator(0, 2147483647, this));
  d->autoGenerate = new CheckBox(tr("Auto Generate Filename"), this);
  d->customFilename = new LineEdit(this);
  d->customFilename->setValidator(new QRegularExpressionValidator(fileNameRegExp(), this));

  QGridLayout* grid = makeGrid(this);
  grid->addWidget(heading(tr("Service Provider Settings"), this), 0, 0, 1, 5, Qt::AlignLeft);
  grid->setRowMinimumHeight(1, 10);
  addRow(grid, 2, tr("Username:"), d->userName);
  addRow(grid, 3, tr("Password:"), d->password);
  // Host and port share one grid row through a layout of their own: the port field keeps its fixed
  // 60 pixels and the host field takes the width that is left.
  auto* hostRow = new QHBoxLayout();
  hostRow->setContentsMargins(0, 0, 0, 0);
  hostRow->setSpacing(0);
  hostRow->addWidget(d->host);
  hostRow->addSpacing(20);
  hostRow->addWidget(rowLabel(tr("Port:"), this));
  hostRow->addSpacing(10);
  hostRow->addWidget(d->port);
  grid->addWidget(rowLabel(tr("Host:"), this), 4, 0);
  // Across the button columns too: a host name needs the room.
  grid->addLayout(hostRow, 4, 2, 1, 5);
  grid->addWidget(d->useSsl, 5, 2, 1, 3, Qt::AlignLeft);
  grid->setRowMinimumHeight(6, 20);
  grid->addWidget(heading(tr("Email Settings"), this), 7, 0, 1, 5, Qt::AlignLeft);
  grid->setRowMinimumHeight(8, 10);
  addRow(grid, 9, tr("Sender's Name:"), d->sendersName);
  addRow(grid, 10, tr("Sender's Email:"), d->sendersEmail);
  addRow(grid, 11, tr("BCC Address:"), d->bccAddress);
  addRow(grid, 12, tr("Default Subject:"), d->defaultSubject);
  d->plainText = addPathRow(grid, 13, tr("Plain Text Path:"), false);
  d->htmlText = addPathRow(grid, 14, tr("HTML Text Path:"), false);
  auto* sizeRow = new QHBoxLayout();
  sizeRow->setContentsMargins(0, 0, 0, 0);
  sizeRow->setSpacing(5);
  sizeRow->addWidget(d->maxImageSize);
  sizeRow->addWidget(rowLabel(tr("pixels"), this));
  sizeRow->addStretch();
  grid->addWidget(rowLabel(tr("Max Image Size:"), this), 15, 0);
  grid->addLayout(sizeRow, 15, 2);
  grid->addWidget(d->autoGenerate, 16, 2, 1, 3, Qt::AlignLeft);
  addRow(grid, 17, tr("Custom Filename:"), d->customFilename);
  // Row 18 is empty and takes the spare height, so the rows above keep together.
  grid->setRowStretch(18, 1);
  // Names for the tests and for style sheets.
  d->userName->setObjectName(QStringLiteral("userName"));
  d->password->setObjectName(QStringLiteral("password"));
  d->port->setObjectName(QStringLiteral("port"));
  d->maxImageSize->setObjectName(QStringLiteral("maxImageSize"));
  d->autoGenerate->setObjectName(QStringLiteral("autoGenerate"));
  d->customFilename->setObjectName(QStringLiteral("customFilename"));

  d->userName->setText(Settings::emailUsername());
  // Kept before the field is filled: storePassword compares the field with this text to tell
  // whether the user changed it.
  d->loadedPassword = Settings::emailPassword();
  d->password->setText(d->loadedPassword);
  d->host->setText(Settings::emailHost());
  setEmailPaneBlocked(d->port, QString::number(Settings::emailPort()));
  setEmailPaneBlocked(d->useSsl, Settings::emailUsingSsl());
  d->sendersEmail->setText(Settings::emailSendersEmail());
  d->sendersName->setText(Settings::emailSendersName());
  d->bccAddress->setText(Settings::emailBccAddress());
  d->defaultSubject->setText(Settings::emailDefaultSubject());
  d->plainText.path->setText(Settings::emailPlainTextPath());
  d->htmlText.path->setText(Settings::emailHtmlTextPath());
  setEmailPaneBlocked(d->maxImageSize, QString::number(Settings::emailMaxImageSize()));
  d->customFilename->setText(Settings::emailCustomFilename());
  setEmailPaneBlocked(d->autoGenerate, Settings::emailAutoGenerateFilename());
  // Called by hand because the box was set quietly and is not yet connected. It has the last word
  // on the filename field: with the box ticked, the text set above is emptied and the field
  // disabled.
  SlotAutoGenerateStateChanged();

  // Connected after the fields are filled, so none of these slots runs on loaded values.
  connect(d->plainText.browse, &QToolButton::clicked, this, &EmailOptionsPane::SlotBrowsePlainTextPath);
  connect(d->plainText.clear, &QToolButton::clicked, this, &EmailOptionsPane::SlotClearPlainTextPath);
  connect(d->htmlText.browse, &QToolButton::clicked, this, &EmailOptionsPane::SlotBrowseHtmlTextPath);
  connect(d->htmlText.clear, &QToolButton::clicked, this, &EmailOptionsPane::SlotClearHtmlTextPath);
  connect(d->maxImageSize, &QLineEdit::textChanged, this, &EmailOptionsPane::SlotMaxImageSizeTextChanged);
  connect(d->maxImageSize, &QLineEdit::editingFinished, this, &EmailOptionsPane::SlotMaxImageSizeEditingFinished);
  connect(d->autoGenerate, &QCheckBox::stateChanged, this, &EmailOptionsPane::SlotAutoGenerateStateChanged);
  connect(d->customFilename, &QLineEdit::textChanged, this, &EmailOptionsPane::SlotCustomFilenameTextChanged);
  connect(d->customFilename, &QLineEdit::editingFinished, this, &EmailOptionsPane::SlotCustomFilenameEditingFinished);
}

EmailOptionsPane::~EmailOptionsPane() = default;

const AbstractOptionsPaneData* EmailOptionsPane::privateData() const { return d.get(); }

// Changes the form and leaves Settings alone until applySettings. The cleared password is then
// stored as an empty one, unless the page had loaded an empty text: in that case the two are equal
// and storePassword leaves the stored password untouched.
void EmailOptionsPane::resetToDefaults() {
  for (LineEdit* field : {d->userName, d->password, d->host}) field->clear();
  setEmailPaneBlocked(d->port, QString::number(kDefaultPort));
  setEmailPaneBlocked(d->useSsl, false);
  for (LineEdit* field : {d->sendersEmail, d->sendersName, d->bccAddress, d->defaultSubject, d->plainText.path,
                          d->htmlText.path})
    field->clear();
  setEmailPaneBlocked(d->maxImageSize, QString::number(kDefaultImageSize));
  // The size was set quietly, so a mark left by an earlier wrong entry has to be taken away here.
  d->maxImageSize->setInputState(LineEdit::InputNormal);
  d->customFilename->setText(defaultAttachmentName());
  setEmailPaneBlocked(d->autoGenerate, true);
  // The quiet change of the box does not bring this about; the call disables and empties the
  // filename field to match the ticked box.
  SlotAutoGenerateStateChanged();
}

void EmailOptionsPane::applySettings() {
  Settings::setEmailUsername(d->userName->text());
  // A failure here shows a warning and returns, and the settings below are still stored.
  storePassword();
  Settings::setEmailHost(d->host->text());
  int number = 0;
  // An emptied number field keeps the stored value: port 0 reaches no server.
  if (fieldNumber(d->port, number)) Settings::setEmailPort(number);
  Settings::setEmailUsingSsl(d->useSsl->isChecked());
  Settings::setEmailSendersEmail(d->sendersEmail->text());
  Settings::setEmailSendersName(d->sendersName->text());
  Settings::setEmailBccAddress(d->bccAddress->text());
  Settings::setEmailDefaultSubject(d->defaultSubject->text());
  Settings::setEmailPlainTextPath(d->plainText.path->text());
  Settings::setEmailHtmlTextPath(d->htmlText.path->text());
  // Same rule as for the port: when no number can be read from the field, the stored size stays.
  if (fieldNumber(d->maxImageSize, number)) Settings::setEmailMaxImageSize(number);
  Settings::setEmailCustomFilename(d->customFilename->text());
  Settings::setEmailAutoGenerateFilename(d->autoGenerate->isChecked());
}

// Writes the password if it differs from the one last loaded or stored. On success the new text
// becomes the one to compare with, so applying twice stores once. On failure loadedPassword keeps
// its old value, so the next applySettings tries again and warns again if the cause remains.
void EmailOptionsPane::storePassword() {
  const QString password = d->password->text();
  if (password == d->loadedPassword) return;
  ProtectFailure failure = ProtectFailure::None;
  if (Settings::setEmailPassword(password, &failure)) {
    d->loadedPassword = password;
    return;
  }
  // The path is shown in the two messages about the key file, in the platform's own notation, so
  // that the user can find the file.
  const QString keyPath = QDir::toNativeSeparators(protectKeyFilePath());
  QString why;
  switch (failure) {
    case ProtectFailure::NoKeyFolder:
      why = tr("There is no configuration folder to keep the key that protects it in.");
      break;
    case ProtectFailure::KeyUnreadable:
      why = tr("The key that protects it, \"%1\", is damaged or cannot be read.").arg(keyPath);
      break;
    case ProtectFailure::KeyNotMade:
      why = tr("The key that protects it, \"%1\", could not be made.").arg(keyPath);
      break;
    case ProtectFailure::NoRandomBytes:
      why = tr("The system gave no random numbers to protect it with.");
      break;
    // Takes in every other value, including None, which is what failure holds if the call fails
    // without giving a reason.
    default:
      why = tr("Protecting it failed.");
      break;
  }
  prompter().warning(this, tr("The email password could not be saved. %1\n\nThe password saved before is kept.")
                               .arg(why));
}

// A cancelled dialog gives an empty path and changes nothing. The chosen file is remembered under
// a key of its own, separate from the HTML text's; the path itself reaches Settings with
// applySettings.
void EmailOptionsPane::SlotBrowsePlainTextPath() {
  const QString path = chooseFile(QStringLiteral("EmailPlainTextPath"),
                                  tr("Select a text file to use as the plain text message body..."),
                                  tr("Text files (*.txt)"));
  if (path.isEmpty()) return;
  rememberFile(QStringLiteral("EmailPlainTextPath"), path);
  d->plainText.path->setText(path);
}

void EmailOptionsPane::SlotClearPlainTextPath() { d->plainText.path->clear(); }

void EmailOptionsPane::SlotBrowseHtmlTextPath() {
  const QString path = chooseFile(QStringLiteral("EmailHtmlTextPath"),
                                  tr("Select a text file to use as the HTML text message body..."),
                                  tr("Html files (*.html *.htm *.txt)"));
  if (path.isEmpty()) return;
  rememberFile(QStringLiteral("EmailHtmlTextPath"), path);
  d->htmlText.path->setText(path);
}

void EmailOptionsPane::SlotClearHtmlTextPath() { d->htmlText.path->clear(); }

// Runs on each change and judges the text without altering it: while a larger number is being
// typed, its first digits may well be below the minimum.
void EmailOptionsPane::SlotMaxImageSizeTextChanged(const QString& text) {
  setCorrectedNumberState(d->maxImageSize, text, emailMinimumImageSize(), emailMaximumImageSize());
}

// The correction waits until editing ends, so that it does not replace a number the user is still
// typing. It uses the same limits as the check above.
void EmailOptionsPane::SlotMaxImageSizeEditingFinished() {
  correctNumber(d->maxImageSize, emailMinimumImageSize(), emailMaximumImageSize());
}

// The field is enabled or disabled before its text changes, since SlotCustomFilenameTextChanged
// looks at isEnabled to judge an empty text. Unticking the box brings back the name from Settings,
// not one typed earlier and not yet applied. The state is set last because an empty stored name
// could otherwise leave the newly enabled field marked as invalid.
void EmailOptionsPane::SlotAutoGenerateStateChanged() {
  const bool automatic = d->autoGenerate->isChecked();
  d->customFilename->setEnabled(!automatic);
  d->customFilename->setText(automatic ? QString() : Settings::emailCustomFilename());
  d->customFilename->setInputState(LineEdit::InputNormal);
}

// An empty name is invalid while the field is enabled. A disabled field is empty on purpose,
// because the name is then generated, and stays normal.
void EmailOptionsPane::SlotCustomFilenameTextChanged(const QString& text) {
  d->customFilename->setInputState(!text.isEmpty() || !d->customFilename->isEnabled() ? LineEdit::InputNormal
                                                                                        : LineEdit::InputInvalid);
}

// An emptied field gets the default name when editing ends, so the invalid mark shown while it was
// empty can be removed in either case.
void EmailOptionsPane::SlotCustomFilenameEditingFinished() {
  if (d->customFilename->text().isEmpty()) d->customFilename->setText(defaultAttachmentName());
  d->customFilename->setInputState(LineEdit::InputNormal);
}

}  // namespace mtr::ui::common
