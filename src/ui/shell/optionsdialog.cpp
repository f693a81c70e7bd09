/*
 * Builds the preferences window and carries its buttons' work to the option pages. Each pane is
 * registered through addPane, which also measures its name, and then gets a tab whose click brings
 * that pane to the top of a stacked widget. Reset goes to the pane on top, while OK goes through
 * the whole list of panes and then accepts the dialog. Accepting ends in done(), which closes the
 * window before it sends SignalFinished. The panes must be registered before the tabs are made,
 * because the tabs' common width comes from the widest name.
 */
#include "ui/shell/optionsdialog.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "ui/base/theme.h"
#include "ui/shell/coloroptionspane.h"
#include "ui/shell/emailoptionspane.h"
#include "ui/shell/generaloptionspane.h"
#include "ui/shell/stacktab.h"
#include "ui/widgets/button.h"

namespace mtr::ui::common {

namespace {

const QColor kStripBlue(64, 128, 255);
const QColor kButtonBarGreen(131, 176, 36);
const QColor kDialogBackground(26, 26, 26);
constexpr int kButtonFlags = 3;

// A plain child widget shows its parent through unless it fills its own background, so the palette
// change alone would not be seen.
void fill(QWidget* widget, const QColor& color) {
  widget->setAutoFillBackground(true);
  QPalette palette = widget->palette();
  palette.setColor(QPalette::All, QPalette::Window, color);
  palette.setColor(QPalette::All, QPalette::Base, color);
  widget->setPalette(palette);
}

}  // namespace

struct OptionsDialog::OptionsDialogImpl {
  int widestName = 0;
  QStackedWidget* pageStack = nullptr;
  GeneralOptionsPane* generalPane = nullptr;
  EmailOptionsPane* emailPane = nullptr;
  ColorOptionsPane* colorPane = nullptr;
  Button* resetButton = nullptr;
  Button* okButton = nullptr;
  Button* cancelButton = nullptr;
  QList<AbstractOptionsPane*> panes;

  // Keeps the widest name seen so far, measured without the mnemonic's ampersand. With names 52,
  // 38 and 36 pixels wide it ends at 52, and the tabs become 102 wide.
  void addPane(AbstractOptionsPane* pane) {
    panes.append(pane);
    const QFontMetrics metrics(Theme::demiBoldFont(12));
    widestName = qMax(widestName, metrics.size(Qt::TextShowMnemonic, pane->privateData()->name).width());
  }
};

OptionsDialog::OptionsDialog(QWidget* parent, std::shared_ptr<const app::ColorProfileManager> profiles)
    : QDialog(parent), d(std::make_unique<OptionsDialogImpl>()) {
  d->pageStack = new QStackedWidget(this);
  d->generalPane = new GeneralOptionsPane(tr("General"), this);
  const auto makeButton = [this](const QString& text, const QPixmap& pixmap) {
    auto* button = new Button(text, pixmap, kButtonFlags, this);
    button->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    button->setMinimumWidth(80);
    return button;
  };
  d->resetButton = makeButton(tr("Reset"), pictureFromFile(QStringLiteral(":/Icons/Reset.png")));
  d->okButton = makeButton(tr("OK"), QPixmap());
  d->cancelButton = makeButton(tr("Cancel"), QPixmap());
  d->resetButton->setObjectName(QStringLiteral("reset"));
  d->okButton->setObjectName(QStringLiteral("ok"));
  d->cancelButton->setObjectName(QStringLiteral("cancel"));
  d->addPane(d->generalPane);
  d->emailPane = new EmailOptionsPane(tr("Email"), this);
  d->addPane(d->emailPane);
  d->colorPane = new ColorOptionsPane(tr("Color"), std::move(profiles), this);
  d->addPane(d->colorPane);

  auto* tabColumn = new QVBoxLayout();
  tabColumn->setContentsMargins(0, 0, 0, 0);
  tabColumn->setSpacing(5);
  tabColumn->addSpacing(14);
  StackTab* firstTab = nullptr;
  // List order is both tab order and page order. Adding a pane to the stack also makes the stack
  // its parent, so the dialog no longer holds it directly.
  for (AbstractOptionsPane* pane : d->panes) {
    auto* tab = new StackTab(pane->privateData()->name, this);
    tab->setObjectName(pane->privateData()->name.toLower() + QStringLiteral("Tab"));
    tab->setFixedHeight(24);
    tab->setFixedWidth(d->widestName + 50);
    connect(tab, &QToolButton::clicked, this, [this, pane] { SlotTabClicked(pane); });
    tabColumn->addWidget(tab);
    d->pageStack->addWidget(pane);
    if (!firstTab) firstTab = tab;
  }
  tabColumn->addStretch();
  // The Tab key's way as the dialog shows it: the page's tab (the one shown
  // is the tabs' one stop), the page, then Reset, OK and Cancel; made last,
  // the tabs would come after the pages in Qt's order.
  QWidget* before = d->cancelButton;
  // Each tab is put right behind the one before it, starting after Cancel, so `before` has to move
  // along with the loop.
  for (StackTab* tab : findChildren<StackTab*>(Qt::FindDirectChildrenOnly)) {
    QWidget::setTabOrder(before, tab);
    before = tab;
  }

  auto* strip = new QWidget(this);
  strip->setFixedWidth(10);
  fill(strip, kStripBlue);

  auto* middle = new QHBoxLayout();
  middle->setContentsMargins(10, 10, 10, 10);
  middle->setSpacing(0);
  middle->addLayout(tabColumn);
  middle->addWidget(strip);
  middle->addWidget(d->pageStack);

  auto* buttonBar = new QWidget(this);
  fill(buttonBar, kButtonBarGreen);
  auto* buttons = new QHBoxLayout(buttonBar);
  buttons->setContentsMargins(20, 20, 20, 20);
  buttons->addWidget(d->resetButton);
  buttons->addStretch();
  buttons->addWidget(d->okButton);
  buttons->addWidget(d->cancelButton);

  fill(this, kDialogBackground);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(middle);
  layout->addWidget(buttonBar);

  // setChecked does not emit clicked, so the tab's slot does not run here and the matching page is
  // chosen by hand.
  firstTab->setChecked(true);
  d->pageStack->setCurrentWidget(d->generalPane);

  setWindowTitle(tr("Options"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  connect(d->resetButton, &QToolButton::clicked, this, &OptionsDialog::SlotResetOptions);
  connect(d->okButton, &QToolButton::clicked, this, &OptionsDialog::SlotApplyChanges);
  connect(d->cancelButton, &QToolButton::clicked, this, &QDialog::reject);
  setFixedSize(600, 550);
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
}

OptionsDialog::~OptionsDialog() = default;

void OptionsDialog::done(int result) {
  QDialog::done(result);
  if (result == QDialog::Accepted) emit SignalFinished();
}

// QDialog's own Return handling looks for a QPushButton, and these buttons are tool buttons, so OK
// is clicked here.
void OptionsDialog::keyPressEvent(QKeyEvent* event) {
  const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // Qt marks the keypad's Enter with KeypadModifier, so a test for no modifiers alone would miss
  // it. Ctrl+Return is not plain and goes on to QDialog.
  const bool plain = event->modifiers() == Qt::NoModifier ||
                     (event->key() == Qt::Key_Enter && (event->modifiers() & Qt::KeypadModifier));
  if (returnKey && plain && d->okButton->isVisible() && d->okButton->isEnabled()) {
    d->okButton->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

void OptionsDialog::SlotTabClicked(QWidget* pane) { d->pageStack->setCurrentWidget(pane); }

void OptionsDialog::SlotResetOptions() {
  auto* pane = qobject_cast<AbstractOptionsPane*>(d->pageStack->currentWidget());
  if (pane && d->panes.contains(pane)) pane->resetToDefaults();
}

void OptionsDialog::SlotApplyChanges() {
  // Panes the user never opened are applied too, and all of them before accept(), so a receiver of
  // SignalFinished runs after the last pane has applied its settings.
  for (AbstractOptionsPane* pane : d->panes) pane->applySettings();
  accept();
}

}  // namespace mtr::ui::common
