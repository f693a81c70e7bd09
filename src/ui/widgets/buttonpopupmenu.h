#pragma once

#include <QFrame>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace mtr::ui::common {

class Button;
class Menu;

// An import button joined to an arrow button whose menu lists the places
// recently imported from (settings "RecentFolders", the key lower-cased, at
// most maxRecentFolders). Places that no longer exist are dropped from the
// settings whenever the list is read.
class ButtonPopupMenu : public QFrame {
  Q_OBJECT
public:
  ButtonPopupMenu(const QPixmap& icon, const QString& text, const QString& key, QWidget* parent = nullptr);
  ~ButtonPopupMenu() override;

  void setText(const QString& text);
  QString text() const;

  Button* mainButton() const;
  Button* arrowButton() const;
  Menu* menu() const;

  // The entries the menu shows now, most recent first.
  QStringList recentEntries() const;

signals:
  // The main button gives the folder to open the dialog in (empty: none
  // remembered); a menu entry gives its stored path.
  void SignalPopupMenuItemChosen(QString path);

public slots:
  void SlotActionTriggered();
  void SlotButtonClicked();
  void SlotUpdateRecentPlaceActions();
  void SlotButtonPressed();
  void SlotButtonReleased();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  struct ButtonPopupMenuImpl;
  ButtonPopupMenuImpl* d;
};

}  // namespace mtr::ui::common
