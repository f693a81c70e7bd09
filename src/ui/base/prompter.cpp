#include "ui/base/prompter.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include "ui/base/theme.h"

namespace mtr::ui::common {

namespace {

std::unique_ptr<Prompter>& installed() {
  static std::unique_ptr<Prompter> current;
  return current;
}

} // namespace

QMessageBox::StandardButton Prompter::information(QWidget* parent, const QString& text,
                                                  QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton defaultButton) {
  return message(parent, QMessageBox::Information, applicationDisplayName(), text, buttons, defaultButton);
}

QMessageBox::StandardButton Prompter::warning(QWidget* parent, const QString& text,
                                              QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton defaultButton) {
  return message(parent, QMessageBox::Warning, applicationDisplayName(), text, buttons, defaultButton);
}

QMessageBox::StandardButton Prompter::critical(QWidget* parent, const QString& text,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton) {
  return message(parent, QMessageBox::Critical, applicationDisplayName(), text, buttons, defaultButton);
}

QMessageBox::StandardButton Prompter::question(QWidget* parent, const QString& text,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton) {
  return message(parent, QMessageBox::Question, applicationDisplayName(), text, buttons, defaultButton);
}

QString Prompter::fileToWrite(QWidget* parent, const QString& caption, const QString& start, const QString& filter,
                              const QString& suffix) {
  QString from = start;
  for (;;) {
    const QString chosen = saveFileName(parent, caption, from, filter, suffix);
    if (chosen.isEmpty()) return {};
    const QString completed = withFileSuffix(chosen, suffix);
    // The dialog asked about the name it handed back, when that exists; the
    // name the program completed is asked about here.
    const QFileInfo target(completed);
    if (completed == chosen || (!target.exists() && !target.isSymLink())) return completed;
    // The dialog's own words, in its translation.
    const QString text = QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
                             .arg(target.fileName());
    if (warning(parent, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes) {
      return completed;
    }
    from = completed;
  }
}

QString withFileSuffix(const QString& path, const QString& suffix) {
  if (suffix.isEmpty()) return path;
  const QString ending = QLatin1Char('.') + suffix;
  return path.endsWith(ending, Qt::CaseInsensitive) ? path : path + ending;
}

QMessageBox::StandardButton WidgetPrompter::message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                                    const QString& text, QMessageBox::StandardButtons buttons,
                                                    QMessageBox::StandardButton defaultButton) {
  QMessageBox box(icon, title, text, buttons, parent);
  box.setDefaultButton(defaultButton);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

int WidgetPrompter::choose(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                           const QStringList& buttons, int defaultIndex, int escapeIndex) {
  QMessageBox box(icon, title, text, QMessageBox::NoButton, parent);
  QList<QPushButton*> made;
  for (const QString& caption : buttons) {
    made.append(box.addButton(caption, QMessageBox::ActionRole));
  }
  if (defaultIndex >= 0 && defaultIndex < made.size()) {
    box.setDefaultButton(made[defaultIndex]);
  }
  if (escapeIndex >= 0 && escapeIndex < made.size()) {
    box.setEscapeButton(made[escapeIndex]);
  }
  box.exec();
  const int clicked = made.indexOf(static_cast<QPushButton*>(box.clickedButton()));
  return clicked < 0 ? escapeIndex : clicked;
}

namespace {

// Qt's own dialogs hang from the window, never from the widget that asked:
// a style sheet set on an inner widget (the import lists draw their views
// near-black) reaches every descendant, and would dress the dialog's views
// in it while their text keeps the dialog's own dark colour.
QWidget* standardDialogParent(QWidget* parent) { return parent ? parent->window() : nullptr; }

}  // namespace

QString WidgetPrompter::openFileName(QWidget* parent, const QString& caption, const QString& dir,
                                     const QString& filter) {
  return QFileDialog::getOpenFileName(standardDialogParent(parent), caption, dir, filter);
}

QStringList WidgetPrompter::openFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                          const QString& filter) {
  return QFileDialog::getOpenFileNames(standardDialogParent(parent), caption, dir, filter);
}

namespace {

// Qt's own save dialog asks whether to replace the file named in its field.
// Its default suffix completes only a name without any dot ("IMG_0001", not
// "my.event"), while the program appends its suffix to every name that does
// not end with it: this dialog completes the name first, so that its
// question is about the file that will be written, and a No leaves the user
// in the dialog as for any other name. Platform dialogs that do not come
// here are covered by the program's own question (Prompter::fileToWrite).
class SuffixSaveDialog : public QFileDialog {
public:
  SuffixSaveDialog(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                   const QString& suffix)
      : QFileDialog(parent, caption, dir, filter), m_suffix(suffix) {
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setDefaultSuffix(suffix);
  }

  void accept() override {
    // The name field holds what the dialog reads its answer from (a click
    // on a file in the list copies the name there). selectFile() would not
    // do: it leaves the field alone while the field has the focus, as it
    // has when the user pressed Enter in it.
    auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const QStringList typed = selectedFiles();
    if (field && !m_suffix.isEmpty() && typed.size() == 1 && !QFileInfo(typed.first()).isDir() &&
        withFileSuffix(typed.first(), m_suffix) != typed.first()) {
      field->setText(withFileSuffix(field->text(), m_suffix));
    }
    QFileDialog::accept();
  }

private:
  QString m_suffix;
};

}  // namespace

QString WidgetPrompter::saveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                     const QString& filter, const QString& suffix) {
  SuffixSaveDialog dialog(standardDialogParent(parent), caption, dir, filter, suffix);
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles().value(0);
}

QString WidgetPrompter::existingDirectory(QWidget* parent, const QString& caption, const QString& dir) {
  // The folder is kept as the user picked it: a link to the card or the
  // share stays the link, and follows it if it is pointed elsewhere.
  return QFileDialog::getExistingDirectory(standardDialogParent(parent), caption, dir,
                                           QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
}

QColor WidgetPrompter::color(QWidget* parent, const QColor& initial, const QString& title,
                             QColorDialog::ColorDialogOptions options) {
  return QColorDialog::getColor(initial, standardDialogParent(parent), title, options);
}

int WidgetPrompter::exec(QDialog* dialog) { return dialog ? dialog->exec() : QDialog::Rejected; }

QAction* WidgetPrompter::popupMenu(QMenu* menu, const QPoint& globalPosition) {
  return menu ? menu->exec(globalPosition) : nullptr;
}

Prompter& prompter() {
  auto& current = installed();
  if (!current) {
    current = std::make_unique<WidgetPrompter>();
  }
  return *current;
}

std::unique_ptr<Prompter> setPrompter(std::unique_ptr<Prompter> replacement) {
  auto& current = installed();
  std::unique_ptr<Prompter> previous = std::move(current);
  current = std::move(replacement);
  return previous;
}

} // namespace mtr::ui::common
