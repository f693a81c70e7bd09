/*
 * Joins a main button and a narrow arrow button into one control over a list of recent places kept
 * in the settings. The constructor makes a fixed set of hidden menu actions, and
 * SlotUpdateRecentPlaceActions fills them from the settings before the menu opens and before a
 * main-button click is answered. The event filter makes both halves look pressed together and
 * turns a left release on the main button into a click. Either way of choosing ends in
 * SignalPopupMenuItemChosen.
 */
#include "ui/widgets/buttonpopupmenu.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVector>

#include "ui/base/settings.h"
#include "ui/base/theme.h"
#include "ui/widgets/button.h"
#include "ui/widgets/kitpainting.h"
#include "ui/widgets/menu.h"

namespace mtr::ui::common {

namespace {

const QString kRecentGroup = QStringLiteral("RecentFolders");

const char* const kMenuStyle =
    "QMenu { color: #cbcbcb; border: 1px solid #4d4d4d; background-color: #2c2c2c; }\t"
    "QMenu::item { padding: 4px 20px 4px 20px; border: 1px solid transparent; }\t"
    "QMenu::item:selected { background-color: #4d4d4d; }\t"
    "QMenu::item::disabled { color: #666666; }\t"
    "QMenu::separator { height: 1px; background: #4d4d4d; }";

constexpr int kArrowButtonWidth = 26;

}  // namespace

// The widgets and actions are children of the frame, so deleting this struct frees none of them.
struct ButtonPopupMenu::ButtonPopupMenuImpl {
  QString key;
  Menu* menu = nullptr;
  QVector<QAction*> actions;
  Button* mainButton = nullptr;
  Button* arrowButton = nullptr;

  // Keys that differ only in case share one stored list.
  QString settingsKey() const { return key.toLower(); }
};

ButtonPopupMenu::ButtonPopupMenu(const QPixmap& icon, const QString& text, const QString& key, QWidget* parent)
    : QFrame(parent), d(new ButtonPopupMenuImpl) {
  d->key = key;
  d->menu = new Menu(this);
  d->menu->setStyleSheet(QString::fromLatin1(kMenuStyle));
  d->menu->setFont(Theme::font(12));
  // The actions are made once and reused. Visibility marks the ones in use, and recentEntries()
  // and SlotButtonClicked() both rely on that flag.
  for (int i = 0; i < maxRecentFolders(); ++i) {
    auto* action = new QAction(this);
    action->setVisible(false);
    connect(action, &QAction::triggered, this, &ButtonPopupMenu::SlotActionTriggered);
    d->menu->addAction(action);
    d->actions.append(action);
  }

  d->mainButton = new Button(text, icon, Button::Large | Button::Stretching, this);
  d->arrowButton = new Button(QString(), QPixmap(), Button::Large, this);
  d->arrowButton->setFixedWidth(kArrowButtonWidth);
  // The left side stays open, where the arrow button meets the main button without spacing.
  d->arrowButton->setBorders(BorderRight | BorderTop | BorderBottom);
  d->arrowButton->setMenu(d->menu);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(d->mainButton);
  layout->addWidget(d->arrowButton);

  d->mainButton->installEventFilter(this);
  d->arrowButton->installEventFilter(this);
  d->menu->installEventFilter(this);
  // The refill must come before the menu is shown, and the hide signal lets both halves up even if
  // no mouse release reaches them.
  connect(d->menu, &QMenu::aboutToShow, this, &ButtonPopupMenu::SlotUpdateRecentPlaceActions);
  connect(d->menu, &QMenu::aboutToHide, this, &ButtonPopupMenu::SlotButtonReleased);
}

ButtonPopupMenu::~ButtonPopupMenu() { delete d; }

void ButtonPopupMenu::setText(const QString& text) { d->mainButton->setText(text); }
QString ButtonPopupMenu::text() const { return d->mainButton->text(); }
Button* ButtonPopupMenu::mainButton() const { return d->mainButton; }
Button* ButtonPopupMenu::arrowButton() const { return d->arrowButton; }
Menu* ButtonPopupMenu::menu() const { return d->menu; }

QStringList ButtonPopupMenu::recentEntries() const {
  QStringList entries;
  for (QAction* action : d->actions)
    if (action->isVisible()) entries << action->data().toString();
  return entries;
}

void ButtonPopupMenu::SlotUpdateRecentPlaceActions() {
  QStringList list = Settings::stringListValue(kRecentGroup, d->settingsKey());
  // A removed entry pulls the next one into its place, which is examined in
  // turn, so two vanished places in a row both go.
  for (int i = 0; i < qMin(maxRecentFolders(), int(list.size()));) {
    const QFileInfo info(list.at(i));
    if (info.exists() && (info.isFile() || info.isDir())) ++i;
    else list.removeAt(i);
  }
  // Only the first maxRecentFolders() entries were checked. The pruned list is stored at once, so
  // vanished places are not met again on the next read.
  Settings::setStringListValue(kRecentGroup, d->settingsKey(), list);
  const int shown = qMin(maxRecentFolders(), int(list.size()));
  for (int i = 0; i < d->actions.size(); ++i) {
    QAction* action = d->actions.at(i);
    if (i < shown) {
      // The ampersand makes the number a keyboard shortcut: the first entry reads "&1 - path". The
      // path goes in last, so a percent sign followed by a digit inside it is not taken for a
      // placeholder.
      action->setText(QStringLiteral("&%1 - %2").arg(i + 1).arg(list.at(i)));
      action->setData(list.at(i));
      action->setVisible(true);
    } else {
      action->setData(QVariant());
      action->setVisible(false);
    }
  }
}

void ButtonPopupMenu::SlotActionTriggered() {
  // sender() is set only while an action's signal is being delivered; called directly, the slot
  // does nothing.
  auto* action = qobject_cast<QAction*>(sender());
  if (action) emit SignalPopupMenuItemChosen(action->data().toString());
}

void ButtonPopupMenu::SlotButtonClicked() {
  // Refilling first keeps a place that has since vanished from being offered. Reading first()
  // needs at least one action, so maxRecentFolders() must be 1 or more.
  SlotUpdateRecentPlaceActions();
  if (!d->actions.first()->isVisible()) {
    emit SignalPopupMenuItemChosen(QString());
    return;
  }
  // An entry may be a file or a folder: /a/b as a folder gives /a/b, while the file /a/b.mov gives
  // /a.
  const QFileInfo newest(d->actions.first()->data().toString());
  emit SignalPopupMenuItemChosen(newest.isDir() ? newest.filePath() : newest.absolutePath());
}

void ButtonPopupMenu::SlotButtonPressed() {
  d->mainButton->setDown(true);
  d->arrowButton->setDown(true);
}

void ButtonPopupMenu::SlotButtonReleased() {
  d->mainButton->setDown(false);
  d->arrowButton->setDown(false);
}

// The filter sees an event before the watched widget does and passes it on, so the buttons still
// do their own handling. While the frame is disabled, mouse events change nothing here.
bool ButtonPopupMenu::eventFilter(QObject* watched, QEvent* event) {
  if (watched == d->menu) {
    // Nothing remembered: an empty menu would only flash.
    if (event->type() == QEvent::Show && recentEntries().isEmpty()) d->menu->close();
  } else if ((watched == d->mainButton || watched == d->arrowButton) && isEnabled()) {
    if (event->type() == QEvent::MouseButtonPress) {
      SlotButtonPressed();
    } else if (event->type() == QEvent::MouseButtonRelease) {
      SlotButtonReleased();
      // Released off the button, the press is taken back.
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // The position is relative to the main button, so it can be tested against that button's own
      // rectangle.
      if (watched == d->mainButton && mouse->button() == Qt::LeftButton &&
          d->mainButton->rect().contains(mouse->position().toPoint()))
        SlotButtonClicked();
    }
  }
  return QFrame::eventFilter(watched, event);
}

}  // namespace mtr::ui::common
