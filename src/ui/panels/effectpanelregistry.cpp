/*
 * Decides which parameter panel, if any, a render item gets and which caption belongs to it. One
 * table of constructors, keyed by family and item type, is filled from effectPanelEntries() on
 * first use; setConstructor edits that same table, so a change reaches later create calls but not
 * panels already made. The captions sit in separate fixed tables, so removing a constructor leaves
 * the title of its type as it was.
 */
#include "ui/panels/effectpanelregistry.h"

#include <QCoreApplication>
#include <QHash>
#include <QHBoxLayout>

#include <map>
#include <utility>

#include "app/items/abstractrenderitem.h"
#include "ui/model/renderlayerdata.h"
#include "ui/panels/effects/effectpanels.h"

namespace mtr::ui::common {

namespace {

// Captions of the parameter panels by item type; the gaps are items without
// a panel (the key type 5, the mirror filter).
const QHash<int, const char*>& captions(EffectFamily family) {
  // QT_TRANSLATE_NOOP only marks the text for extraction and leaves the literal as it is. The
  // tables can therefore be built once, while title() translates on each call in the language then
  // installed.
  static const QHash<int, const char*> keys = {
      {0, QT_TRANSLATE_NOOP("EffectPanels", "UV Blur")},
      {1, QT_TRANSLATE_NOOP("EffectPanels", "Auto Color Difference")},
      {2, QT_TRANSLATE_NOOP("EffectPanels", "Spill Suppression")},
      {3, QT_TRANSLATE_NOOP("EffectPanels", "Crop")},
      {4, QT_TRANSLATE_NOOP("EffectPanels", "Light Wrap")},
      {6, QT_TRANSLATE_NOOP("EffectPanels", "Alpha Levels")},
      {7, QT_TRANSLATE_NOOP("EffectPanels", "Alpha Blur")},
      {8, QT_TRANSLATE_NOOP("EffectPanels", "Erode")},
      {9, QT_TRANSLATE_NOOP("EffectPanels", "Auto Chroma Key")},
      {10, QT_TRANSLATE_NOOP("EffectPanels", "Red Eye")},
  };
  static const QHash<int, const char*> filters = {
      {0, QT_TRANSLATE_NOOP("EffectPanels", "Brightness")},
      {1, QT_TRANSLATE_NOOP("EffectPanels", "Contrast")},
      {2, QT_TRANSLATE_NOOP("EffectPanels", "Saturation")},
      {3, QT_TRANSLATE_NOOP("EffectPanels", "Levels")},
      {4, QT_TRANSLATE_NOOP("EffectPanels", "Color Temperature")},
      {5, QT_TRANSLATE_NOOP("EffectPanels", "Color Balance")},
      {6, QT_TRANSLATE_NOOP("EffectPanels", "Hue Colorize")},
      {7, QT_TRANSLATE_NOOP("EffectPanels", "Hue Shift")},
      {8, QT_TRANSLATE_NOOP("EffectPanels", "Transparency")},
      {9, QT_TRANSLATE_NOOP("EffectPanels", "Blur")},
      {11, QT_TRANSLATE_NOOP("EffectPanels", "Sharpen")},
      {12, QT_TRANSLATE_NOOP("EffectPanels", "Silhouette")},
      {13, QT_TRANSLATE_NOOP("EffectPanels", "Shadow Cast")},
      {14, QT_TRANSLATE_NOOP("EffectPanels", "Depth of Field")},
      {15, QT_TRANSLATE_NOOP("EffectPanels", "Defocus")},
      {16, QT_TRANSLATE_NOOP("EffectPanels", "Diffuse")},
      {17, QT_TRANSLATE_NOOP("EffectPanels", "Bilateral Blur")},
      {18, QT_TRANSLATE_NOOP("EffectPanels", "White Balance")},
      {19, QT_TRANSLATE_NOOP("EffectPanels", "Auto Color")},
      {20, QT_TRANSLATE_NOOP("EffectPanels", "Auto Contrast")},
      {21, QT_TRANSLATE_NOOP("EffectPanels", "Auto Levels")},
      {22, QT_TRANSLATE_NOOP("EffectPanels", "Vibrance")},
      {23, QT_TRANSLATE_NOOP("EffectPanels", "Leave Color")},
      {24, QT_TRANSLATE_NOOP("EffectPanels", "Half Tone")},
      {25, QT_TRANSLATE_NOOP("EffectPanels", "Half Tone Color")},
  };
  // Item types are numbered anew in each family: 0 is "UV Blur" among the keys, "Brightness" among
  // the filters and "Tint" here, so a lookup needs the family as well.
  static const QHash<int, const char*> composites = {
      {0, QT_TRANSLATE_NOOP("EffectPanels", "Tint")},
      {1, QT_TRANSLATE_NOOP("EffectPanels", "Vignette")},
      {2, QT_TRANSLATE_NOOP("EffectPanels", "Focus Blur")},
      {3, QT_TRANSLATE_NOOP("EffectPanels", "Soft Focus")},
      {4, QT_TRANSLATE_NOOP("EffectPanels", "Three Strip Color")},
      {5, QT_TRANSLATE_NOOP("EffectPanels", "Bleach Bypass")},
  };
  switch (family) {
  case EffectFamily::Key: return keys;
  case EffectFamily::Filter: return filters;
  case EffectFamily::Composite: return composites;
  }
  // Reached only by a value outside the three cases; a new family would show key captions until it
  // gets its own case.
  return keys;
}

using Key = std::pair<int, int>;

std::map<Key, EffectPanelRegistry::Constructor>& entries() {
  // Built on the first call, whoever makes it. A setConstructor that comes before any create thus
  // loads the defaults first and then changes its entry on top of them.
  static std::map<Key, EffectPanelRegistry::Constructor> table = [] {
    std::map<Key, EffectPanelRegistry::Constructor> made;
    // Assignment through operator[] means that of two entries with the same family and item type
    // the later one wins.
    for (const EffectPanelEntry& entry : effectPanelEntries())
      made[{int(entry.family), entry.itemType}] = entry.constructor;
    return made;
  }();
  return table;
}

}  // namespace

void EffectPanelRegistry::setConstructor(EffectFamily family, int itemType, Constructor constructor) {
  // An empty constructor is never stored here, and erasing a key that is not in the table does
  // nothing.
  if (constructor) entries()[{int(family), itemType}] = std::move(constructor);
  else entries().erase({int(family), itemType});
}

AbstractFilterBase* EffectPanelRegistry::create(EffectFamily family, const std::shared_ptr<MattoraModel>& model,
                                                std::shared_ptr<app::AbstractRenderItem> item, int layerType,
                                                QWidget* parent) {
  // Must come before the lookup, which reads the type from the item.
  if (!item) return nullptr;
  const auto it = entries().find({int(family), item->itemType()});
  // The second test covers an empty constructor that came in through effectPanelEntries(); calling
  // an empty std::function would throw std::bad_function_call.
  if (it == entries().end() || !it->second) return nullptr;
  // The item is moved away here, so it must not be used after this call.
  return it->second(model, std::move(item), layerType, parent);
}

QString EffectPanelRegistry::title(EffectFamily family, int itemType) {
  // value() gives nullptr for an unknown type without adding it: filter 10 ends as an empty
  // string, filter 9 as "Blur" or its translation.
  const char* caption = captions(family).value(itemType, nullptr);
  return caption ? QCoreApplication::translate("EffectPanels", caption) : QString();
}

}  // namespace mtr::ui::common
