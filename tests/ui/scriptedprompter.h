#pragma once

// A prompter for tests: answers come from queues the test fills, every
// question is logged ("message:<text>", "choose:<text>", "open:<caption>",
// ...), and a question with no answer queued fails the test instead of
// blocking.

#include <QDialog>
#include <QMenu>
#include <QStringList>

#include <deque>
#include <functional>

#include <gtest/gtest.h>

#include "ui/base/prompter.h"

namespace mtr::ui::common::test {

class ScriptedPrompter : public Prompter {
public:
  std::deque<QMessageBox::StandardButton> buttons;
  std::deque<int> choices;
  std::deque<QString> files;      // open, save and folder choosers, in order
  std::deque<QStringList> fileLists;
  std::deque<QColor> colors;
  std::deque<int> dialogResults;  // exec(); the dialog is not shown
  std::deque<int> menuChoices;    // popupMenu(): index among the menu's actions, -1 none
  std::function<void(QDialog*)> execSeen;  // shown each dialog exec() is given
  std::function<void(const QString&)> messageSeen;  // told each message box's text before it is answered
  QStringList log;
  QStringList starts;  // where each file and folder chooser started, in order

  QMessageBox::StandardButton message(QWidget*, QMessageBox::Icon, const QString& title, const QString& text,
                                      QMessageBox::StandardButtons, QMessageBox::StandardButton) override {
    log << "message:" + text;
    lastTitle = title;
    if (messageSeen) messageSeen(text);
    return take(buttons, QMessageBox::NoButton, text);
  }
  int choose(QWidget*, QMessageBox::Icon, const QString& title, const QString& text, const QStringList&, int,
             int escapeIndex) override {
    log << "choose:" + text;
    lastTitle = title;
    return take(choices, escapeIndex, text);
  }
  QString openFileName(QWidget*, const QString& caption, const QString& dir, const QString&) override {
    log << "open:" + caption;
    starts << dir;
    return take(files, QString(), caption);
  }
  QStringList openFileNames(QWidget*, const QString& caption, const QString& dir, const QString&) override {
    log << "openMany:" + caption;
    starts << dir;
    return take(fileLists, QStringList(), caption);
  }
  // Hands the queued name back as typed, as a dialog that leaves the
  // suffix to the program does.
  QString saveFileName(QWidget*, const QString& caption, const QString& dir, const QString&,
                       const QString&) override {
    log << "save:" + caption;
    starts << dir;
    return take(files, QString(), caption);
  }
  QString existingDirectory(QWidget*, const QString& caption, const QString& dir) override {
    log << "folder:" + caption;
    starts << dir;
    return take(files, QString(), caption);
  }
  QColor color(QWidget*, const QColor&, const QString& title, QColorDialog::ColorDialogOptions) override {
    log << "color:" + title;
    return take(colors, QColor(), title);
  }
  int exec(QDialog* dialog) override {
    log << "exec:" + (dialog ? dialog->windowTitle() : QString());
    if (execSeen && dialog) execSeen(dialog);
    return take(dialogResults, int(QDialog::Rejected), QStringLiteral("dialog"));
  }

  QAction* popupMenu(QMenu* menu, const QPoint&) override {
    log << QStringLiteral("menu");
    const int index = take(menuChoices, -1, QStringLiteral("menu"));
    const QList<QAction*> actions = menu ? menu->actions() : QList<QAction*>();
    QAction* chosen = index >= 0 && index < actions.size() ? actions[index] : nullptr;
    // The real menu triggers what was chosen before it returns.
    if (chosen) chosen->trigger();
    return chosen;
  }

  QString lastTitle;

private:
  template <class T>
  T take(std::deque<T>& queue, T fallback, const QString& what) {
    if (queue.empty()) {
      ADD_FAILURE() << "unexpected question: " << what.toStdString();
      return fallback;
    }
    T answer = queue.front();
    queue.pop_front();
    return answer;
  }
};

// Installs a scripted prompter for the lifetime of the guard.
class ScopedPrompter {
public:
  ScopedPrompter() {
    auto owned = std::make_unique<ScriptedPrompter>();
    m_prompter = owned.get();
    m_previous = setPrompter(std::move(owned));
  }
  ~ScopedPrompter() { setPrompter(std::move(m_previous)); }
  ScriptedPrompter* operator->() { return m_prompter; }
  ScriptedPrompter& operator*() { return *m_prompter; }

private:
  ScriptedPrompter* m_prompter = nullptr;
  std::unique_ptr<Prompter> m_previous;
};

} // namespace mtr::ui::common::test
