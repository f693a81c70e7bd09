#pragma once

#include <memory>

#include "ui/shell/abstractoptionspane.h"

namespace mtr::ui::common {

// The first options page: the external image editor, where the toolset
// column and the viewer controls sit, the viewer's default downsample,
// relative paths in saved projects, and the thumbnail cache.
class GeneralOptionsPane : public AbstractOptionsPane {
  Q_OBJECT
public:
  GeneralOptionsPane(const QString& name, QWidget* parent = nullptr);
  ~GeneralOptionsPane() override;

  const AbstractOptionsPaneData* privateData() const override;
  void resetToDefaults() override;
  void applySettings() override;

private slots:
  void SlotBrowseOpenInEditorPath();
  void SlotClearOpenInEditorPath();
  void SlotThumbnailCacheDaysTextChanged(const QString& text);
  void SlotThumbnailCacheDaysEditingFinished();
  void SlotClearCache();

private:
  struct GeneralOptionsPaneImpl;
  std::unique_ptr<GeneralOptionsPaneImpl> d;
};

}  // namespace mtr::ui::common
