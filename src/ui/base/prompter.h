#pragma once

// Every modal question the interface asks (message boxes, file and folder
// choosers, the colour dialog, modal dialogs) goes through one replaceable
// object, so that tests answer them from a script instead of blocking.

#include <QColor>
#include <QColorDialog>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <memory>

class QAction;
class QDialog;
class QMenu;
class QPoint;
class QWidget;

namespace mtr::ui::common {

class Prompter {
public:
  virtual ~Prompter() = default;

  // A message box with standard buttons; returns the button pressed
  // (Escape or closing gives the box's escape button, as QMessageBox does).
  virtual QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                              const QString& text, QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton defaultButton) = 0;

  // A message box with buttons of its own texts; returns the index of the
  // button pressed, or escapeIndex when the box was closed.
  virtual int choose(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                     const QStringList& buttons, int defaultIndex, int escapeIndex) = 0;

  // File and folder choosers; an empty result means cancelled.
  virtual QString openFileName(QWidget* parent, const QString& caption, const QString& dir,
                               const QString& filter) = 0;
  virtual QStringList openFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                    const QString& filter) = 0;
  // `suffix` (without its dot) is the one the program writes: a name typed
  // without it is completed as withFileSuffix does before the dialog asks
  // whether to replace an existing file, so that the question is about the
  // file that will be written.
  virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& dir,
                               const QString& filter, const QString& suffix) = 0;
  virtual QString existingDirectory(QWidget* parent, const QString& caption, const QString& dir) = 0;

  // The colour dialog; an invalid colour means cancelled.
  virtual QColor color(QWidget* parent, const QColor& initial, const QString& title,
                       QColorDialog::ColorDialogOptions options) = 0;

  // Runs a modal dialog the caller built; returns its result code.
  virtual int exec(QDialog* dialog) = 0;

  // Runs a pop-up menu the caller built at a screen position; returns the
  // action chosen, null when none.
  virtual QAction* popupMenu(QMenu* menu, const QPoint& globalPosition) = 0;

  // Convenience forms of message() with the application's display name as
  // title, as every box of the application has.
  QMessageBox::StandardButton information(QWidget* parent, const QString& text,
                                          QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                          QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
  QMessageBox::StandardButton warning(QWidget* parent, const QString& text,
                                      QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                      QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
  QMessageBox::StandardButton critical(QWidget* parent, const QString& text,
                                       QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                       QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
  QMessageBox::StandardButton question(QWidget* parent, const QString& text,
                                       QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                                       QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

  // The save chooser for a file written with `suffix`: the chosen name with
  // the suffix, or empty when cancelled. A dialog may hand back a name
  // without the suffix (one that leaves it to the program); when the
  // completed name exists, the user is asked before it is replaced, and No
  // shows the dialog again.
  QString fileToWrite(QWidget* parent, const QString& caption, const QString& start, const QString& filter,
                      const QString& suffix);
};

// `path` with "." and `suffix` appended unless it already ends with them, in
// any case of letters ("X.JPG" stays; "x.png" becomes "x.png.jpg").
QString withFileSuffix(const QString& path, const QString& suffix);

// The real dialogs.
class WidgetPrompter : public Prompter {
public:
  QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                      const QString& text, QMessageBox::StandardButtons buttons,
                                      QMessageBox::StandardButton defaultButton) override;
  int choose(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
             const QStringList& buttons, int defaultIndex, int escapeIndex) override;
  QString openFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override;
  QStringList openFileNames(QWidget* parent, const QString& caption, const QString& dir,
                            const QString& filter) override;
  QString saveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                       const QString& suffix) override;
  QString existingDirectory(QWidget* parent, const QString& caption, const QString& dir) override;
  QColor color(QWidget* parent, const QColor& initial, const QString& title,
               QColorDialog::ColorDialogOptions options) override;
  int exec(QDialog* dialog) override;
  QAction* popupMenu(QMenu* menu, const QPoint& globalPosition) override;
};

// The prompter in use (a WidgetPrompter until one is installed).
Prompter& prompter();
// Installs a prompter and returns the previous one; null restores the real dialogs.
std::unique_ptr<Prompter> setPrompter(std::unique_ptr<Prompter> replacement);

} // namespace mtr::ui::common
