#include "ui/base/shortcutscontroller.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QKeyEvent>
#include <QWidget>

#include "ui/base/typingfield.h"

namespace mtr::ui::common {

ShortcutsController::ShortcutsController() {
  // Every key first comes by as a shortcut override for the focused widget:
  // watched here, whatever widget or window has the focus.
  if (QCoreApplication* application = QCoreApplication::instance()) application->installEventFilter(this);
  QFile user(userFileName());
  if (user.open(QIODevice::ReadOnly)) {
    // A user file that is there but broken gives no shortcuts: falling back
    // to the defaults would bring back keys the user meant to remove.
    parse(user, m_sequencesById);
    return;
  }
  QFile builtIn(builtInFileName());
  if (builtIn.open(QIODevice::ReadOnly)) parse(builtIn, m_sequencesById);
}

ShortcutsController::~ShortcutsController() = default;

bool ShortcutsController::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) return QObject::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  QWidget* field = focusedTypingField();
  const bool fieldKey = field && isTextFieldKey(*key);
  if (type == QEvent::KeyPress) {
    // A key the field uses but leaves (a line edit's Up and Down, a number
    // field's refused letter) goes no further: the list or canvas the field
    // lies in would take it as its own.
    if (fieldKey && watched->isWidgetType() && watched != field &&
        static_cast<QWidget*>(watched)->isAncestorOf(field)) {
      return true;
    }
    return false;
  }
  // The focused field claims the keys it edits with: no shortcut of the
  // window takes them, Select All of a list included.
  if (fieldKey) {
    key->accept();
    return true;
  }
  // Keys without a command modifier type or move through the text.
  constexpr Qt::KeyboardModifiers kCommandModifiers = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
  if (!(key->modifiers() & kCommandModifiers)) return false;
  const QKeySequence chord(QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key())));
  if (!answers(chord)) return false;
  // Left unclaimed, the key goes to the shortcut; where no shortcut of the
  // active window takes it after all, the field still gets it as a key
  // press and edits as before.
  key->ignore();
  return true;
}

bool ShortcutsController::answers(const QKeySequence& chord) const {
  for (auto owner = m_actionsByOwner.cbegin(); owner != m_actionsByOwner.cend(); ++owner) {
    for (const QAction* action : owner.value()) {
      if (action->isEnabled() && action->shortcuts().contains(chord)) return true;
    }
  }
  return false;
}

bool ShortcutsController::parse(QIODevice& device, QHash<int, QList<QKeySequence>>& table) {
  table.clear();
  QDomDocument document;
  if (!document.setContent(&device, false)) return false;
  const QDomElement root = document.firstChildElement(QStringLiteral("shortcuts"));
  for (QDomElement shortcut = root.firstChildElement(QStringLiteral("shortcut")); !shortcut.isNull();
       shortcut = shortcut.nextSiblingElement()) {
    bool ok = false;
    const int id = shortcut.attribute(QStringLiteral("id")).trimmed().toInt(&ok, 10);
    if (!ok) {
      qDebug() << "Shortcut without a valid id skipped:" << shortcut.attribute(QStringLiteral("id"));
      continue;
    }
    QList<QKeySequence> sequences;
    for (QDomElement sequence = shortcut.firstChildElement(QStringLiteral("sequence")); !sequence.isNull();
         sequence = sequence.nextSiblingElement()) {
      sequences << QKeySequence::fromString(sequence.text().trimmed(), QKeySequence::PortableText);
    }
    table.insert(id, sequences);
  }
  return true;
}

QList<QKeySequence> ShortcutsController::sequences(int id) const { return m_sequencesById.value(id); }
bool ShortcutsController::hasSequences(int id) const { return m_sequencesById.contains(id); }
int ShortcutsController::shortcutCount() const { return m_sequencesById.size(); }

void ShortcutsController::registerAction(int id, QAction* action, const QUuid& owner) {
  if (!action) return;
  QHash<int, QAction*>& actions = m_actionsByOwner[owner];
  if (actions.contains(id)) qDebug().noquote() << "Action overriden for shortcut " + QString::number(id);
  // Connected once per action, however often it is registered.
  connect(action, &QObject::destroyed, this, &ShortcutsController::SlotActionDestroyed, Qt::UniqueConnection);
  actions.insert(id, action);
  m_actionOwners.insert(action, qMakePair(owner, id));

  const QList<QKeySequence> list = m_sequencesById.value(id);
  action->setShortcuts(list);
  if (list.isEmpty()) {
    action->setToolTip(action->text());
  } else {
    action->setToolTip(
        QStringLiteral("%1 (%2)").arg(action->text(), list.first().toString(QKeySequence::NativeText)));
  }
}

void ShortcutsController::enableShortcuts(QAction* action, bool enable, const QUuid& owner) {
  if (!action) return;
  if (!enable) {
    action->setShortcuts(QList<QKeySequence>());
    return;
  }
  const auto table = m_actionsByOwner.constFind(owner);
  if (table == m_actionsByOwner.constEnd()) return;
  const auto record = m_actionOwners.constFind(action);
  if (record == m_actionOwners.constEnd() || record->first != owner) return;
  const int id = record->second;
  // An action that a later registration replaced under its id is no longer
  // the owner's.
  if (table->value(id) != action) return;
  const auto found = m_sequencesById.constFind(id);
  if (found != m_sequencesById.constEnd()) action->setShortcuts(found.value());
}

void ShortcutsController::SlotActionDestroyed(QObject* object) {
  if (!object) return;
  const auto found = m_actionOwners.find(object);
  if (found == m_actionOwners.end()) return;
  const QUuid owner = found->first;
  const int id = found->second;
  m_actionOwners.erase(found);
  const auto table = m_actionsByOwner.find(owner);
  if (table == m_actionsByOwner.end()) return;
  // Only when the id still names this action: a later registration under the
  // same id replaced it and must stay.
  if (table->value(id) == object) table->remove(id);
  if (table->isEmpty()) m_actionsByOwner.erase(table);
}

}  // namespace mtr::ui::common
