#pragma once

// Every keyboard shortcut of the application is bound here: a table from
// numeric shortcut ids to key sequences, read once from "shortcutsXml.xml" in
// the current folder or else the built-in ":/Files/DefaultShortcutsWin.xml",
// and the actions that widgets register under an id, per owner.
//
// While the controller lives it watches the application's keys. The keys a
// focused text field edits with (typing, the arrows, Home, End, Delete,
// Backspace, select all, the clipboard, undo) belong to the field: no
// shortcut takes them, and a list or canvas around the field does not get
// those the field leaves. Other chords with Control, Alt or Meta that a
// registered, enabled action answers to run their command even where a
// field would claim them (on Linux a line edit takes Ctrl+E for "end of
// line" and Ctrl+U for "delete the line", which the table gives to Export
// Canvas and to the photo's own settings).

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUuid>

class QAction;
class QIODevice;

namespace mtr::ui::common {

class ShortcutsController : public QObject {
  Q_OBJECT
public:
  // The user's file, looked for in the process's current folder.
  static QString userFileName() { return QStringLiteral("shortcutsXml.xml"); }
  static QString builtInFileName() { return QStringLiteral(":/Files/DefaultShortcutsWin.xml"); }

  // Loads the user's file, else the built-in one. A user file that is not
  // well-formed gives no shortcuts at all.
  ShortcutsController();
  ~ShortcutsController() override;
  ShortcutsController(const ShortcutsController&) = delete;
  ShortcutsController& operator=(const ShortcutsController&) = delete;

  // Binds the action under (owner, id) and gives it the id's sequences and a
  // tooltip "text (first sequence)". The controller never owns the action.
  void registerAction(int id, QAction* action, const QUuid& owner = QUuid());
  // Off: no key sequences. On: the file's sequences again, when the action
  // is registered under that owner.
  void enableShortcuts(QAction* action, bool enable, const QUuid& owner = QUuid());

  // The table read at construction; an id not in it has no sequences.
  QList<QKeySequence> sequences(int id) const;
  bool hasSequences(int id) const;
  int shortcutCount() const;

  // Fills a table from shortcuts XML; false (and an empty table) when the
  // document is not well-formed. Elements without a decimal "id" are skipped.
  static bool parse(QIODevice& device, QHash<int, QList<QKeySequence>>& table);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
  void SlotActionDestroyed(QObject* object);

private:
  // Whether a registered, enabled action has this chord among its keys.
  bool answers(const QKeySequence& chord) const;

  QHash<int, QList<QKeySequence>> m_sequencesById;
  QHash<QUuid, QHash<int, QAction*>> m_actionsByOwner;
  QHash<QObject*, QPair<QUuid, int>> m_actionOwners;
};

}  // namespace mtr::ui::common
