#include "ui/base/prompter.h"

#include <QDialog>
#include <QFileDialog>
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

QString WidgetPrompter::saveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                     const QString& filter) {
  return QFileDialog::getSaveFileName(standardDialogParent(parent), caption, dir, filter);
}

QString WidgetPrompter::existingDirectory(QWidget* parent, const QString& caption, const QString& dir) {
  return QFileDialog::getExistingDirectory(standardDialogParent(parent), caption, dir);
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
