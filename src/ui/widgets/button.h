#pragma once

#include <QColor>
#include <QStringList>
#include <QToolButton>

namespace mtr::ui::common {

class Menu;

// The kit's text button with an optional picture and drop-down menu.
class Button : public QToolButton {
  Q_OBJECT
public:
  enum Flag : int {
    Large = 0x1,
    Stretching = 0x8,
    FixedText = 0x10,
    NoBackground = 0x20,
    ContentWidth = 0x40,
    GreenWhenDown = 0x100,
    Flat = 0x200,
  };

  Button(const QString& text, const QPixmap& pixmap, const int& flags, QWidget* parent = nullptr);
  Button(const QString& text, const QPixmap& pixmap, const int& flags, int height, const int& borderSides,
         const QColor& frameColor, QWidget* parent = nullptr);
  ~Button() override;

  void setBorders(const int& borderSides);
  void setTextAlignment(const int& alignment);
  void setContentWidth(int width);
  void setText(const QString& text);
  void setMenu(QMenu* menu);
  void ensureMenu();
  void addMenuAction(QAction* action, int id);
  void setSizeHintTexts(const QStringList& texts);
  // The space before the picture or text, and after the text and the
  // drop-down's room; a negative margin gives back the kit's own.
  void setTextMargin(int margin);
  int textMargin() const;

  QSize sizeHint() const override;

signals:
  void MenuActionTriggered(int actionId);
  void SignalMenuAboutToShow();
  void SignalMenuAboutToHide();

public slots:
  void SlotMenuAboutToShow();
  void SlotMenuActionToggled();
  void SlotMenuActionTriggered();

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void init(const QString& text, const QPixmap& pixmap);

  struct ButtonImpl;
  ButtonImpl* d;
};

}  // namespace mtr::ui::common
