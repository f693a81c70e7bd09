#pragma once

// The toolbox's section shells: one thin frame per toolset around the panel
// the panel factory makes for it. The shells differ only in their toolset
// and the frame around the panel, so one class does the work over a table.

#include <QWidget>

#include <memory>

#include "ui/model/modelobserveradaptor.h"
#include "ui/model/windowsystemmodel.h"

namespace mtr::ui {

namespace common {
class MtrDashboard;
}

class AbstractSection : public QWidget, public common::ModelObserverAdaptor<WindowSystemModel> {
  Q_OBJECT
public:
  // Asks `dashboard` for the toolset's panel; without one the shell stays
  // empty and activates nothing.
  AbstractSection(int toolset, const std::shared_ptr<common::MtrDashboard>& dashboard, QWidget* parent = nullptr);
  ~AbstractSection() override;

  virtual int sectionType() const;
  QWidget* panel() const;
  // Activates the panel when the project's toolset is this shell's.
  void notified(const common::Notification& n) override;

private:
  struct AbstractSectionImpl;
  std::unique_ptr<AbstractSectionImpl> d;
};

// The eleven shells by name, each fixed to its toolset.
#define MTR_SECTION_SHELL(Name, toolset)                                                      \
  class Name : public AbstractSection {                                                       \
  public:                                                                                     \
    Name(const std::shared_ptr<common::MtrDashboard>& dashboard, QWidget* parent = nullptr)   \
        : AbstractSection(toolset, dashboard, parent) {}                                      \
  };
MTR_SECTION_SHELL(CanvasSizeSection, 0)
MTR_SECTION_SHELL(ImportSection, 1)
MTR_SECTION_SHELL(KeySection, 2)
MTR_SECTION_SHELL(MasksSection, 3)
MTR_SECTION_SHELL(FiltersSection, 4)
MTR_SECTION_SHELL(PositionSection, 5)
MTR_SECTION_SHELL(LayersSection, 6)
MTR_SECTION_SHELL(EffectsSection, 7)
MTR_SECTION_SHELL(OverlaySection, 8)
MTR_SECTION_SHELL(TextSection, 9)
MTR_SECTION_SHELL(ExportSection, 10)
#undef MTR_SECTION_SHELL

// Makes the shell of a toolset (0 to 10); null for any other value.
AbstractSection* makeSection(int toolset, const std::shared_ptr<common::MtrDashboard>& dashboard, QWidget* parent);

}  // namespace mtr::ui
