#pragma once

// The selection controls: drop-down lists, the icon-list drop-down, the
// font list, check boxes, the check-box banner and the styled table. A
// drop-down never changes under the wheel: the panel underneath scrolls, and
// an entry is picked only from the opened list.

#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QToolButton>

class QListWidget;
class QListWidgetItem;

namespace mtr::ui::common {

// A drop-down whose items carry an int identifier as Qt::UserRole data.
class ComboBox : public QComboBox {
  Q_OBJECT
public:
  explicit ComboBox(QWidget* parent = nullptr);

  // The first item whose identifier equals `data` (both as int; data that
  // does not convert counts as 0); -1 for an invalid value or no match.
  int findIntData(const QVariant& data) const;

protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
};

// The item model of ComboBox: shown texts are indented by two spaces.
class SizeHintModel : public QStandardItemModel {
  Q_OBJECT
public:
  explicit SizeHintModel(QObject* parent = nullptr);
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};

// A drop-down whose popup is an icon list; reports the pressed row's id.
class ComboBoxCustomPopup : public QComboBox {
  Q_OBJECT
public:
  explicit ComboBoxCustomPopup(QWidget* parent = nullptr);

  void addItem(const QIcon& icon, const QString& text, int id);
  void setCurrentId(int id);
  QListWidget* popupList() const { return m_list; }

signals:
  void SignalCustomItemChosen(int data);

public slots:
  void SlotItemChosen(QListWidgetItem* itemChosen);

protected:
  void wheelEvent(QWheelEvent* event) override;

private:
  QListWidget* m_list;
};

// The list of the system's fonts. The wheel does not give it the keyboard
// focus either.
class FontComboBox : public QFontComboBox {
  Q_OBJECT
public:
  explicit FontComboBox(QWidget* parent = nullptr);

protected:
  void wheelEvent(QWheelEvent* event) override;
};

// A check box painted from the tick-box pictures.
class CheckBox : public QCheckBox {
  Q_OBJECT
public:
  explicit CheckBox(QWidget* parent = nullptr);
  CheckBox(const QString& text, QWidget* parent = nullptr);
  ~CheckBox() override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void init();
  struct CheckBoxImpl;
  CheckBoxImpl* d;
};

// A wide checkable two-line banner with its own tick box.
class CheckBoxBanner : public QToolButton {
  Q_OBJECT
public:
  CheckBoxBanner(const QString& title, const QString& text, QWidget* parent = nullptr);
  ~CheckBoxBanner() override;

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  struct CheckBoxBannerImpl;
  CheckBoxBannerImpl* d;
};

// The styled list of the layer, mask and text panels; it never keeps the
// keyboard focus and a drag across rows does nothing.
class TableWidget : public QTableWidget {
  Q_OBJECT
public:
  TableWidget(int rows, int columns, QWidget* parent = nullptr);

protected:
  void focusInEvent(QFocusEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
};

}  // namespace mtr::ui::common
