/*
 * Implements the pages the main window stacks: two web pages and the editor. A web page creates
 * its host on the application's web control and announces it once the control is ready, either in
 * the constructor or later through a signal, then withdraws it in the destructor. The editor hands
 * its window-system model to the viewer and the toolset selector, lays out only the viewer, and
 * places the selector by hand when the screen is resized or the position setting changes.
 */
#include "ui/shell/screens.h"

#include <QBoxLayout>
#include <QResizeEvent>

#include "ui/base/settings.h"
#include "ui/shell/mtrapplication.h"
#include "ui/shell/mtrwebcontrol.h"
#include "ui/shell/webviewwidget.h"
#include "ui/shell/webviewwrapper.h"
#include "ui/shell/toolsetwidget.h"
#include "ui/shell/viewer.h"

namespace mtr::ui {

namespace {

// The selector stands this far below the viewer's top edge and this far
// from its side, clear of the view's control row and outline.
constexpr int kToolsetTop = 25;
constexpr int kToolsetLeft = 1;
constexpr int kToolsetRightGap = 9;

QBoxLayout* flatRow(QWidget* widget) {
  auto* layout = new QHBoxLayout(widget);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return layout;
}

}  // namespace

AbstractScreen::AbstractScreen(QWidget* parent) : QWidget(parent) {}

void AbstractScreen::activate() {}

bool AbstractScreen::canLeave() { return true; }

PageScreen::PageScreen(const QString& pageName, QWidget* parent) : AbstractScreen(parent), m_pageName(pageName) {
  common::MtrApplication* application = common::MtrApplication::instance();
  const std::shared_ptr<common::MtrWebControl> control = application ? application->webControl() : nullptr;
  if (control) {
    // Held weakly, so this member does not keep the web control alive; announce() and the
    // destructor do nothing once it is gone.
    m_control = control;
    m_pageHost = new common::WebViewWidget(control, pageName, this);
  } else {
    m_pageHost = new QWidget(this);
  }
  m_pageHost->setObjectName(pageName);
  flatRow(this)->addWidget(m_pageHost);
  if (!control) return;
  // The control may have become ready before this screen was built, and waiting for the signal
  // alone could then leave the page unannounced.
  if (control->isControlReady()) announce();
  connect(control.get(), &common::MtrWebControl::SignalControlIsReady, this, &PageScreen::SlotControlIsReady);
}

PageScreen::~PageScreen() {
  if (const auto control = m_control.lock()) control->announceWebViewDestroyed(m_pageName);
}

void PageScreen::SlotControlIsReady() {
  // The signal may still arrive after the constructor has announced the page; the flag prevents a
  // second announcement.
  if (!m_registered) announce();
}

void PageScreen::announce() {
  const auto control = m_control.lock();
  auto* host = qobject_cast<common::WebViewWidget*>(m_pageHost);
  if (!control || !host) return;
  control->announceWebViewConstructed(m_pageName, host->webViewWrapper());
  m_registered = true;
}

HomeScreen::HomeScreen(QWidget* parent) : PageScreen(QStringLiteral("home"), parent) {}

HelpScreen::HelpScreen(QWidget* parent) : PageScreen(QStringLiteral("help"), parent) {}

struct EditScreen::EditScreenImpl {
  std::shared_ptr<WindowSystemModel> windowSystem;
  Viewer* viewer = nullptr;
  ToolsetWidget* toolset = nullptr;
};

EditScreen::EditScreen(const WindowOwner& owner, QWidget* parent)
    : AbstractScreen(parent), d(std::make_unique<EditScreenImpl>()) {
  d->windowSystem = owner.windowSystem;
  d->viewer = new Viewer(owner, this);
  d->toolset = new ToolsetWidget(owner, this);
  d->viewer->setModel(d->windowSystem, {common::DataTypeWindowSystem});
  d->toolset->setModel(d->windowSystem, {common::DataTypeWindowSystem});
  d->toolset->raise();
  setAcceptDrops(true);
  flatRow(this)->addWidget(d->viewer);
  placeToolset();
}

EditScreen::~EditScreen() {
  // QWidget deletes the children only after this body, so they are detached from the model here.
  d->viewer->setModel(nullptr);
  d->toolset->setModel(nullptr);
}

Viewer* EditScreen::viewer() const { return d->viewer; }

ToolsetWidget* EditScreen::toolsetWidget() const { return d->toolset; }

void EditScreen::notified(const common::Notification& n) {
  if (n.type == common::DataTypeWindowSystem && n.field == common::DataFieldToolsetPosition) placeToolset();
}

void EditScreen::resizeEvent(QResizeEvent* event) {
  placeToolset();
  AbstractScreen::resizeEvent(event);
}

void EditScreen::placeToolset() {
  const QSize hint = d->toolset->sizeHint();
  if (common::Settings::toolsetPosition() == 1) {
    // With a screen 1000 wide and a hint 60 wide, x is 1000 - 60 - 9 = 931.
    d->toolset->setGeometry(width() - hint.width() - kToolsetRightGap, kToolsetTop, hint.width(), hint.height());
  } else {
    d->toolset->setGeometry(kToolsetLeft, kToolsetTop, hint.width(), hint.height());
  }
}

}  // namespace mtr::ui
