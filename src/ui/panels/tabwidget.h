#pragma once

#include <QWidget>

#include "app/project/imagelayer.h"

namespace mtr::ui::common {

// The Foreground/Background tab strip over a stack of pages. A click does
// not switch the page: the host stores the chosen layer type in the document,
// posts it, and shows the tab from its observer, so the page always follows
// the document.
class TabWidget : public QWidget {
  Q_OBJECT
public:
  explicit TabWidget(QWidget* parent = nullptr);
  ~TabWidget() override;

  // Adds the page under the tab of `type`; a type that has its tab already
  // takes the page back at that tab's place.
  void addPage(const QString& text, QWidget* page, app::LayerType type, bool acceptDrops);
  // Takes the page out (not deleted); its tab stays.
  void removePage(QWidget* page);
  // Selects the tab of `type` and shows its page; nothing for a type without
  // a tab.
  void setCurrentTab(app::LayerType type);

  // The page shown; the selected tab's type, or -1 before the first choice.
  QWidget* currentPage() const;
  int currentTabType() const;

signals:
  void SignalTabClicked(int index, mtr::app::LayerType layerType);
  void SignalDragEnterOccurred(int index, mtr::app::LayerType layerType);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  struct TabWidgetImpl;
  TabWidgetImpl* d;
};

}  // namespace mtr::ui::common
