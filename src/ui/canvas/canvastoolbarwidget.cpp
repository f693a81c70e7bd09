/*
 * A base for floating canvas controls: it reads and posts through a weakly held model, so posts
 * become no-ops once the model or its document is gone. One stored size, m_hint, drives both the
 * size hint and the fixed size, and has to be frozen again whenever the children change width.
 */
#include "ui/canvas/canvastoolbarwidget.h"

#include <QAction>
#include <QHBoxLayout>

#include "ui/base/shortcutscontroller.h"
#include "ui/base/theme.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "ui/model/notificationmodel.h"
#include "ui/widgets/button.h"
#include "ui/widgets/menu.h"

namespace mtr::ui::common {

CanvasToolbarWidget::CanvasToolbarWidget(const std::weak_ptr<MattoraModel>& model, const QSize& hint,
                                         QWidget* parent)
    : QWidget(parent), m_model(model), m_hint(hint) {
  if (hint.isValid()) setFixedSize(hint);
}

CanvasToolbarWidget::~CanvasToolbarWidget() = default;

QSize CanvasToolbarWidget::sizeHint() const { return m_hint.isValid() ? m_hint : QWidget::sizeHint(); }

std::shared_ptr<MattoraModel> CanvasToolbarWidget::model() const { return m_model.lock(); }

void CanvasToolbarWidget::fixSizeToLayout() {
  // Asks the base class by name, because the virtual sizeHint would hand back the old m_hint and
  // the widget could never change size.
  m_hint = QWidget::sizeHint();
  setFixedSize(m_hint);
}

Button* CanvasToolbarWidget::makeMenuButton(const QString& iconPath, const QStringList& sizeHintTexts, Menu** menu) {
  // The layout is installed on the widget itself, so a widget can call this once; the menu belongs
  // to the button.
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* button = new Button(QString(), pictureFromFile(iconPath), Button::Flat, this);
  *menu = new Menu(button);
  button->setMenu(*menu);
  button->setPopupMode(QToolButton::InstantPopup);
  button->setSizeHintTexts(sizeHintTexts);
  layout->addWidget(button);
  m_menuButton = button;
  return button;
}

void CanvasToolbarWidget::setButtonMargin(int margin) {
  if (!m_menuButton) return;
  const int before = m_menuButton->textMargin();
  m_menuButton->setTextMargin(margin);
  // Compares the margins read back, since a negative argument is stored as another value.
  if (m_menuButton->textMargin() != before) fixSizeToLayout();
}

int CanvasToolbarWidget::buttonMargin() const { return m_menuButton ? m_menuButton->textMargin() : 0; }

void CanvasToolbarWidget::postDocument(int field, const QVariant& value) const {
  const auto m = model();
  if (!m || !m->document()) return;
  m->notify(Notification(DataTypeDocument, m->document()->id(), DataField(field), value, 1));
}

void CanvasToolbarWidget::registerShortcut(int id, QAction* action) {
  addAction(action);
  const auto m = model();
  if (m && m->document() && m->document()->shortcutsController())
    m->document()->shortcutsController()->registerAction(id, action);
}

}  // namespace mtr::ui::common
