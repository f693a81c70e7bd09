/*
 * Ties tabs to stacked pages through the index each page got when it was first added. addPage
 * creates a tab with that index and files it by layer type; setCurrentTab looks the type up, marks
 * the tab and raises the page with the same index. Clicks and drags on a tab are only passed on as
 * signals, so the selection changes through setCurrentTab alone.
 */
#include "ui/panels/tabwidget.h"

#include <QGridLayout>
#include <QHash>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "ui/widgets/container.h"

namespace mtr::ui::common {

struct TabWidget::TabWidgetImpl {
  QGridLayout* tabRow = nullptr;
  QStackedWidget* pages = nullptr;
  QHash<int, Tab*> tabs;
  int currentType = -1;
};

TabWidget::TabWidget(QWidget* parent) : QWidget(parent), d(new TabWidgetImpl) {
  d->tabRow = new QGridLayout();
  d->tabRow->setContentsMargins(5, 5, 5, 0);
  d->tabRow->setHorizontalSpacing(5);
  d->tabRow->setVerticalSpacing(0);
  // The empty third column takes the spare width, so both tabs keep to the left.
  d->tabRow->setColumnStretch(2, 1);
  d->pages = new QStackedWidget(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);
  layout->addLayout(d->tabRow, 0);
  layout->addWidget(d->pages, 0);
}

TabWidget::~TabWidget() { delete d; }

void TabWidget::addPage(const QString& text, QWidget* page, app::LayerType type, bool acceptDrops) {
  // The tab keeps its index while its page is out. With pages 0 and 1, taking out 0 moves the
  // other to 0; putting it back at 0 moves that one to 1 again.
  if (Tab* tab = d->tabs.value(type)) {
    d->pages->insertWidget(tab->index(), page);
    return;
  }
  const int index = d->pages->addWidget(page);
  auto* tab = new Tab(text, index, type, this);
  tab->setAcceptDrops(acceptDrops);
  connect(tab, &Tab::SignalTabClicked, this, &TabWidget::SignalTabClicked);
  connect(tab, &Tab::SignalDragEnterOccurred, this, &TabWidget::SignalDragEnterOccurred);
  d->tabRow->addWidget(tab, 0, type == app::kForegroundLayer ? 0 : 1, Qt::AlignLeft);
  d->tabs.insert(type, tab);
}

void TabWidget::removePage(QWidget* page) { d->pages->removeWidget(page); }

void TabWidget::setCurrentTab(app::LayerType type) {
  Tab* chosen = d->tabs.value(type);
  if (!chosen) return;
  const int index = chosen->index();
  for (Tab* tab : std::as_const(d->tabs)) tab->setState(tab->index() == index);
  d->currentType = type;
  d->pages->setCurrentIndex(index);
}

QWidget* TabWidget::currentPage() const { return d->pages->currentWidget(); }

int TabWidget::currentTabType() const { return d->currentType; }

void TabWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setBrush(QColor(0, 0, 0));
  p.setPen(QPen(QColor(77, 77, 77), 1));
  p.drawRect(0, 0, width() - 2, height() - 2);
}

}  // namespace mtr::ui::common
