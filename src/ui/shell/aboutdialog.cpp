/*
 * Shows a window the size of its picture, with a version label and a read-only text box, and
 * closes it on a key or on a mouse release outside that box. The logic sits in event: while the
 * pointer is away, the dialog holds the mouse and keyboard grab, so that input made elsewhere
 * arrives here too, and it lets both go when the pointer enters or the dialog hides. The picture
 * is loaded first because it sets the window's size.
 */
#include "ui/shell/aboutdialog.h"

#include <QFile>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTextEdit>

#include "ui/base/theme.h"
#include "ui/shell/splashscreen.h"

namespace mtr::ui::common {

namespace {

const QColor kVersionColor(180, 180, 180);
const QRect kLicenseBox(20, 160, 600, 260);
const QRect kVersionBox(420, 60, 200, 15);

}  // namespace

struct AboutDialog::AboutDialogImpl {
  QPixmap picture;
  QTextEdit* license = nullptr;
  // Children inside which a click does not close the dialog.
  QList<QWidget*> clickKeepers;
};

QString AboutDialog::licenseText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return QString();
  return QString::fromLatin1(file.readAll());
}

AboutDialog::AboutDialog(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::FramelessWindowHint), d(std::make_unique<AboutDialogImpl>()) {
  d->picture = pictureFromFile(QStringLiteral(":/Images/About_RIDed.png"));
  d->license = new QTextEdit(this);
  d->license->setGeometry(kLicenseBox);
  d->license->setReadOnly(true);
  d->license->setTextInteractionFlags(Qt::NoTextInteraction);
  d->license->setPlainText(licenseText(QStringLiteral(":/Files/AboutLicense_RIDed.txt")));
  d->license->setFrameShape(QFrame::NoFrame);
  d->license->setFont(Theme::font(12));
  d->license->setStyleSheet(
      QStringLiteral("QTextEdit{background-color: rgb(38, 38, 38);color: rgb(180, 180, 180);border: 1px solid #4D4D4D;}"));
  d->clickKeepers << d->license;

  setModal(true);
  // A picture of 1280 x 960 pixels with a device ratio of 2 gives 640 x 480. The size has to be
  // fixed before the dialog is centred below.
  setFixedSize(d->picture.deviceIndependentSize().toSize());
  // Closing deletes the dialog, so it has to be created with new.
  setAttribute(Qt::WA_DeleteOnClose);

  auto* version = new Label(applicationVersionText(true), Theme::demiBoldFont(12), this);
  version->setColor(kVersionColor, false);
  version->setGeometry(kVersionBox);
  version->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
  if (screen) move(ui::SplashScreen::centredIn(screen->availableGeometry(), frameGeometry().size()));
}

AboutDialog::~AboutDialog() {
  releaseKeyboard();
  releaseMouse();
}

bool AboutDialog::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonRelease: {
      const QPoint position = static_cast<QMouseEvent*>(event)->position().toPoint();
      bool kept = false;
      for (QWidget* keeper : d->clickKeepers) {
        // The position is in dialog coordinates: a release at (100, 200) maps to (80, 40) in the
        // licence box and keeps the dialog open, while (10, 200) maps to (-10, 40) and closes it.
        if (keeper->rect().contains(keeper->mapFrom(this, position))) kept = true;
      }
      if (!kept) {
        accept();
        return true;
      }
      break;
    }
    case QEvent::KeyPress:
      // Handled before QDialog sees the key, so Escape accepts here instead of rejecting.
      accept();
      return true;
    case QEvent::Show:
    case QEvent::Leave:
      // Held while the pointer is outside, so that a click anywhere else
      // reaches the dialog and closes it.
      grabKeyboard();
      grabMouse();
      break;
    case QEvent::Enter:
    case QEvent::Hide:
      releaseKeyboard();
      releaseMouse();
      break;
    default:
      break;
  }
  return QDialog::event(event);
}

void AboutDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawPixmap(rect(), d->picture);
}

}  // namespace mtr::ui::common
