#pragma once

// The building blocks of the file menu page and some panel backgrounds: the
// placard, the light buttons and entries, the recent-projects list and its
// rows, and the light check box.

#include <QCheckBox>
#include <QListWidget>
#include <QToolButton>
#include <QWidget>

#include <array>

class QLabel;

namespace mtr::ui::common {

class Label;

// A background panel: a vertical gradient with borders on chosen sides.
class Placard : public QWidget {
  Q_OBJECT
public:
  Placard(const int& borderSides, QWidget* parent = nullptr);

  void setBorderColor(const QColor& color);
  void setInnerBorderColor(const QColor& color);
  void setFillColors(const QColor& top, const QColor& bottom);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  int m_borderSides;
  QColor m_border{77, 77, 77};
  QColor m_innerBorder{Qt::transparent};
  QColor m_top{89, 89, 89};
  QColor m_bottom{76, 76, 76};
};

// A small light push button with an icon and a caption.
class FileMenuButton : public QToolButton {
  Q_OBJECT
public:
  FileMenuButton(const QString& text, const QPixmap& icon, const int& borderSides, QWidget* parent = nullptr);
  ~FileMenuButton() override;

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  struct FileMenuButtonImpl;
  FileMenuButtonImpl* d;
};

// A large light menu entry, icon beside text.
class FileMenuItem : public QToolButton {
  Q_OBJECT
public:
  FileMenuItem(const QIcon& icon, const QString& text, QWidget* parent = nullptr);

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
};

// A borderless transparent list of clickable rows.
class AbstractMenuListWidget : public QListWidget {
  Q_OBJECT
public:
  explicit AbstractMenuListWidget(QWidget* parent = nullptr);

public slots:
  virtual void SlotItemClicked(QListWidgetItem* item) = 0;
};

// The recently used projects, cleaned of vanished files.
class FileMenuRecentListWidget : public AbstractMenuListWidget {
  Q_OBJECT
public:
  explicit FileMenuRecentListWidget(QWidget* parent = nullptr);

  void reload();

signals:
  void SignalOpenRecentProject(QString path);

public slots:
  void SlotItemClicked(QListWidgetItem* item) override;
};

class FileMenuCheckBox;

// A row of such lists: icon or check box, then the text; lit under the mouse.
class FileMenuItemWidget : public QWidget {
  Q_OBJECT
public:
  FileMenuItemWidget(const QString& text, const QPixmap& icon, bool checkable, QWidget* parent = nullptr);
  ~FileMenuItemWidget() override;

  bool isHighlighted() const;
  Label* textLabel() const;
  FileMenuCheckBox* checkBox() const;

protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  struct FileMenuItemWidgetImpl;
  FileMenuItemWidgetImpl* d;
};

// A 16-pixel check box drawn from the light pictures.
class FileMenuCheckBox : public QCheckBox {
  Q_OBJECT
public:
  explicit FileMenuCheckBox(QWidget* parent = nullptr);

  void setHighlighted(bool on);
  bool isHighlighted() const { return m_highlighted; }
  QSize sizeHint() const override;

protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  std::array<QPixmap, 8> m_pictures;
  bool m_hovered = false;
  bool m_highlighted = false;
};

}  // namespace mtr::ui::common
