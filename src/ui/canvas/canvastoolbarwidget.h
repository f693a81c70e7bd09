#pragma once

#include <QSize>
#include <QVariant>
#include <QWidget>

#include <memory>

class QAction;

namespace mtr::ui::common {

class Button;
class MattoraModel;
class Menu;

// The common part of the controls that float over the canvas view: the
// model they read and post through, and the size the view lays them out by.
class CanvasToolbarWidget : public QWidget {
  Q_OBJECT
public:
  // An invalid `hint` sizes the widget by its layout once it is built.
  CanvasToolbarWidget(const std::weak_ptr<MattoraModel>& model, const QSize& hint, QWidget* parent);
  ~CanvasToolbarWidget() override;

  QSize sizeHint() const override;

  // The space at the sides of the widget's drop-down button (a negative
  // margin gives back the kit's own), the widget frozen at its new size: a
  // narrow view narrows its row of controls this way.
  void setButtonMargin(int margin);
  int buttonMargin() const;

protected:
  std::shared_ptr<MattoraModel> model() const;
  // Freezes the widget at its layout's size; called once the children exist.
  void fixSizeToLayout();
  // The flat drop-down button that fills the widget, with an empty menu.
  Button* makeMenuButton(const QString& iconPath, const QStringList& sizeHintTexts, Menu** menu);
  // Posts {1109, document id, field, value, 1}.
  void postDocument(int field, const QVariant& value = QVariant()) const;
  // Adds `action` to the widget and gives it the key sequences of `id`.
  void registerShortcut(int id, QAction* action);

private:
  std::weak_ptr<MattoraModel> m_model;
  QSize m_hint;
  Button* m_menuButton = nullptr;
};

}  // namespace mtr::ui::common
