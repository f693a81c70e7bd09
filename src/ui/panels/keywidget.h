#pragma once

#include "ui/panels/effectstackwidget.h"
#include "ui/widgets/cachetype.h"

namespace mtr::ui::common {

// The key stack: one panel per key of the current foreground, in the fixed order the key chain runs them.
class KeyWidget : public EffectStackWidget {
  Q_OBJECT
public:
  KeyWidget(const std::shared_ptr<MattoraModel>& model, QWidget* parent);
  ~KeyWidget() override;

public slots:
  void SlotResetKeys();
  // Marks the key stage stale at the given cache type.
  void SlotInvalidateCache(mtr::ui::common::CacheType cacheType);

protected:
  std::vector<std::shared_ptr<app::AbstractRenderItem>> items() const override;
  void postResetAll() override;
};

}  // namespace mtr::ui::common
