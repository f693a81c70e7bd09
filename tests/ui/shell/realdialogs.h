#pragma once

// Working the real program's dialogs as a user does: waiting for a box,
// chooser or menu to come on screen, typing into a file chooser and
// pressing Return, clicking a menu's action, and finding buttons, labels
// and tabs by their text.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ui/widgets/container.h"

namespace mtr::ui::common::test {

// Every wait is for something the program is sure to do; this only ends a
// wait for what never comes. A loaded machine's first web page took 25 s
// and more.
inline constexpr int kWaitMs = 180000;

// Runs `answer` on the modal widget of type T once it is on screen; the
// caller then does what opens it (whose call returns once it is answered).
template <class T>
inline void whenModalShown(std::function<void(T*)> answer, int tries = 3000) {
  QTimer::singleShot(20, qApp, [answer, tries] {
    auto* modal = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!modal || !modal->isVisible()) {
      if (tries > 0) whenModalShown<T>(answer, tries - 1);
      return;
    }
    if (!QTest::qWaitForWindowExposed(modal)) return;
    answer(modal);
  });
}

// The same for a pop-up menu.
inline void whenMenuShown(std::function<void(QMenu*)> answer, int tries = 3000) {
  QTimer::singleShot(20, qApp, [answer, tries] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu || !menu->isVisible()) {
      if (tries > 0) whenMenuShown(answer, tries - 1);
      return;
    }
    if (!QTest::qWaitForWindowExposed(menu)) return;
    answer(menu);
  });
}

// Types into a file chooser's name field and presses Return, as a user does:
// first the folder (the chooser goes there), then the names in it.
inline void typeIntoFileDialog(QFileDialog* dialog, const QString& text, bool closes = true);

inline void typeIntoFileDialog(QFileDialog* dialog, const QString& folder, const QString& names) {
  typeIntoFileDialog(dialog, folder, false);
  if (!QTest::qWaitFor([&] { return QFileInfo(dialog->directory().absolutePath()) == QFileInfo(folder); }, kWaitMs)) {
    dialog->reject();
    return;
  }
  typeIntoFileDialog(dialog, names);
}

inline void typeIntoFileDialog(QFileDialog* dialog, const QString& text, bool closes) {
  auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (!edit) {
    dialog->reject();
    return;
  }
  // Typing goes to the focused field of the active window; a chooser that
  // is not active takes the names of what it selects into the field.
  dialog->activateWindow();
  (void)QTest::qWaitForWindowActive(dialog);
  edit->setFocus();
  (void)QTest::qWaitFor([edit] { return edit->hasFocus(); }, kWaitMs);
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, text);
  // The name completer's list takes Return for itself while it is open, and
  // on a loaded machine it may open only after the names were typed: a
  // chooser still open after Return gets the list closed and Return again,
  // as a user would press it.
  const QPointer<QFileDialog> chooser(dialog);
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (edit->completer() && edit->completer()->popup() && edit->completer()->popup()->isVisible())
      QTest::keyClick(edit->completer()->popup(), Qt::Key_Escape);
    QTest::keyClick(edit, Qt::Key_Return);
    if (!closes || QTest::qWaitFor([&] { return !chooser || !chooser->isVisible(); }, 3000)) return;
  }
}

// Answers the next file chooser with `text`, or with `names` in `folder`;
// `seen` records that it came.
inline void answerFileDialog(const QString& text, bool* seen = nullptr) {
  whenModalShown<QFileDialog>([text, seen](QFileDialog* dialog) {
    if (seen) *seen = true;
    typeIntoFileDialog(dialog, text);
  });
}

inline void answerFileDialog(const QString& folder, const QString& names, bool* seen) {
  whenModalShown<QFileDialog>([folder, names, seen](QFileDialog* dialog) {
    if (seen) *seen = true;
    typeIntoFileDialog(dialog, folder, names);
  });
}

// A box or chooser nobody expected would hold the day forever: after a
// while it counts as a failure and is closed.
class UnexpectedDialogs : public QObject {
public:
  UnexpectedDialogs() { m_timer = startTimer(1000); }

protected:
  void timerEvent(QTimerEvent*) override {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != m_seen) {
      m_seen = modal;
      m_since.start();
      return;
    }
    if (!modal || m_since.elapsed() < 90000) return;
    const auto* box = qobject_cast<QMessageBox*>(modal);
    ADD_FAILURE() << "an unanswered " << modal->metaObject()->className() << " \""
                  << modal->windowTitle().toStdString() << "\": " << (box ? box->text().toStdString() : std::string());
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    m_seen = nullptr;
  }

private:
  int m_timer = 0;
  QPointer<QWidget> m_seen;
  QElapsedTimer m_since;
};

// Clicks the action of that text in the next pop-up menu.
inline void answerMenu(const QString& text, bool* seen = nullptr) {
  whenMenuShown([text, seen](QMenu* menu) {
    for (QAction* action : menu->actions()) {
      if (action->isVisible() && action->text() == text) {
        if (seen) *seen = true;
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
        return;
      }
    }
    menu->close();
  });
}

// The visible button of that text under `root`.
inline QAbstractButton* buttonWithText(QWidget* root, const QString& text) {
  for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
    if (button->isVisible() && button->text() == text) return button;
  }
  return nullptr;
}

inline bool labelShown(QWidget* root, const QString& text) {
  for (QLabel* label : root->findChildren<QLabel*>()) {
    if (label->isVisible() && label->text() == text) return true;
  }
  return false;
}

// The foreground/background tab of that caption under `root`.
inline QWidget* tabWithText(QWidget* root, const QString& text) {
  for (Tab* tab : root->findChildren<Tab*>()) {
    if (tab->isVisible() && tab->label() && tab->label()->text().compare(text, Qt::CaseInsensitive) == 0) return tab;
  }
  return nullptr;
}

}  // namespace mtr::ui::common::test
