#pragma once

#include <QDomElement>
#include <QDomNode>

#include <initializer_list>
#include <memory>

#include "app/items/abstractrenderitem.h"
#include "app/items/compositelist.h"
#include "app/items/filterlist.h"
#include "app/items/keylist.h"
#include "app/items/masklist.h"
#include "app/items/textlist.h"
#include "app/items/transformlist.h"

// Copies of old item elements into the items the default project already
// holds. A conversion never adds or removes render items: each copy finds the
// item of its type in the target list and overwrites its flags and
// parameters, an absent element giving an enabled, collapsed item with every
// parameter 0. A list without an item of that type is left alone.
namespace mtr::app {

// The first item of that type, enabled or not; empty when there is none.
template <class List>
std::shared_ptr<typename List::Item> legacyItemOfType(const List& list, int type) {
  const auto found = findItemByType(list.begin(), list.end(), type, false);
  return found == list.end() ? nullptr : *found;
}

// "enabled" and "collapsed", each "1" when absent.
void readLegacyItemFlags(AbstractRenderItem& item, const QDomElement& element);

void readLegacyBrightnessFilterItem(const QDomElement& element, FilterList& target);
void readLegacyContrastFilterItem(const QDomElement& element, FilterList& target);
void readLegacySaturationFilterItem(const QDomElement& element, FilterList& target);
void readLegacySuperContrastFilterItem(const QDomElement& element, FilterList& target);
void readLegacyColorTemperatureFilterItem(const QDomElement& element, FilterList& target);
void readLegacyColorBalanceFilterItem(const QDomElement& element, FilterList& target);
void readLegacyHueColorizeFilterItem(const QDomElement& element, FilterList& target);
void readLegacyHueShiftFilterItem(const QDomElement& element, FilterList& target);
void readLegacyBlurFilterItem(const QDomElement& element, FilterList& target);
void readLegacySharpenFilterItem(const QDomElement& element, FilterList& target);
void readLegacySilhouetteFilterItem(const QDomElement& element, FilterList& target);
void readLegacyShadowCastFilterItem(const QDomElement& element, FilterList& target);
void readLegacyDefocusFilterItem(const QDomElement& element, FilterList& target);
void readLegacyDiffuseFilterItem(const QDomElement& element, FilterList& target);
void readLegacyBilateralBlurFilterItem(const QDomElement& element, FilterList& target);
void readLegacyWhiteBalanceFilterItem(const QDomElement& element, FilterList& target);
void readLegacyAutoColorFilterItem(const QDomElement& element, FilterList& target);
void readLegacyAutoContrastFilterItem(const QDomElement& element, FilterList& target);
void readLegacyAutoLevelsFilterItem(const QDomElement& element, FilterList& target);
// Only called for a present element.
void readLegacyTransparencyFilterItem(const QDomElement& element, FilterList& target);

void readLegacyTintCompositeItem(const QDomElement& element, CompositeList& target);
void readLegacyVignetteCompositeItem(const QDomElement& element, CompositeList& target);
void readLegacyDepthOfFieldCompositeItem(const QDomElement& element, CompositeList& target);
void readLegacySoftFocusCompositeItem(const QDomElement& element, CompositeList& target);
void readLegacyThreeStripColorCompositeItem(const QDomElement& element, CompositeList& target);
void readLegacyBleachBypassCompositeItem(const QDomElement& element, CompositeList& target);

void readLegacyYuvBlurKeyItem(const QDomElement& element, KeyList& target);
void readLegacyAutoColorDifferenceKeyItem(const QDomElement& element, KeyList& target);
void readLegacyCropKeyItem(const QDomElement& element, KeyList& target);
void readLegacyLightSpillKeyItem(const QDomElement& element, KeyList& target);
void readLegacyAlphaSuperContrastKeyItem(const QDomElement& element, KeyList& target);
void readLegacyAlphaBlurKeyItem(const QDomElement& element, KeyList& target);
void readLegacyErodeKeyItem(const QDomElement& element, KeyList& target);
void readLegacyRedEyeKeyItem(const QDomElement& element, KeyList& target);
// Without `readAdaptiveColor` the item's adaptive colour is switched off.
void readLegacyAutoChromaKeyItem(const QDomElement& element, KeyList& target, bool readAdaptiveColor);
// Without `readSimulation` the six simulation fields keep their values.
void readLegacySpillSuppressionKeyItem(const QDomElement& element, KeyList& target, bool readSimulation);
// Editions that had no auto chroma keyer: the item is switched off and
// expanded whatever the file holds.
void disableLegacyAutoChromaKeyItem(KeyList& target);

// Which old elements of a list a format copies, and whether an absent one is
// copied too (so that its item takes the absent values) or leaves the item
// as the default project has it.
enum class LegacyCopy { Always, IfPresent, Never };
inline constexpr LegacyCopy kAlways = LegacyCopy::Always;
inline constexpr LegacyCopy kIfPresent = LegacyCopy::IfPresent;

template <class List>
struct LegacyElementCopy {
  const char* element;
  void (*copy)(const QDomElement& element, List& target);
  LegacyCopy mode;
};

// Runs the copies in the order given, each on the child of `list` it names.
template <class List>
void copyLegacyElements(const QDomNode& list, List& target, std::initializer_list<LegacyElementCopy<List>> copies) {
  for (const LegacyElementCopy<List>& row : copies) {
    if (row.mode == LegacyCopy::Never) continue;
    const QDomElement element = list.firstChildElement(QLatin1String(row.element));
    if (row.mode == LegacyCopy::IfPresent && element.isNull()) continue;
    row.copy(element, target);
  }
}

// The seven tone and colour filters every format had, each copied also when
// its element is absent: brightness, contrast, saturation, super contrast,
// colour temperature, colour balance and hue colorize.
void readLegacyToneFilters(const QDomNode& filterList, FilterList& target);

// Puts the items of the types that the old list's children name first, in
// that order, the others after them as they were.
void sortLegacyFilters(const QDomNode& settings, FilterList& target);
void sortLegacyComposites(const QDomNode& settings, CompositeList& target);

// The transform items, the masks and the text items of an old settings
// element. Masks and texts are new objects appended to the lists, the first
// of each becoming the selected one. A list's counter of default names is the
// old one only when the list holds something after the copy and the old file
// has a counter; otherwise the list keeps its own.
void readLegacyTransforms(const QDomNode& settings, TransformList& target);
void readLegacyMasks(const QDomNode& settings, MaskList& target);
void readLegacyTexts(const QDomNode& settings, TextList& target);

}  // namespace mtr::app
