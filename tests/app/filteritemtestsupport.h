#pragma once

#include <QDomDocument>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "../imaging/testsupport.h"
#include "app/items/abstractfilteritem.h"
#include "app/items/renderitemfactory.h"
#include "imaging/core/blendtable.h"
#include "imaging/core/ovimageprocessor.h"
#include "xmltestsupport.h"

// Helpers shared by the filter item tests: saving to text, loading from text
// and running a processor chain on a small picture.
namespace mtr::app::test {

inline QString saved(AbstractProjectItem& item) {
  int result = -1;
  const QString xml = writtenBy([&](QXmlStreamWriter& w) { result = item.save(w); });
  EXPECT_EQ(result, 0);
  return xml;
}

// A new item made by the list factory from the element's tag, loaded from
// `xml`; `result` receives load's code. Null when the tag makes no item.
inline FilterItemPtr loadedFilter(const QString& xml, int& result) {
  QDomDocument document;
  const QDomElement element = parseRoot(xml, document);
  EXPECT_FALSE(element.isNull()) << xml.toStdString();
  FilterItemPtr item = createFilterItem(element.tagName());
  result = item ? item->load(element) : -1;
  return item;
}

// Saves `item`, reads the text into a new item of the same tag and checks
// that it writes the very same text again; returns the copy.
inline FilterItemPtr roundTripped(AbstractFilterItem& item) {
  const QString first = saved(item);
  int result = -1;
  FilterItemPtr back = loadedFilter(first, result);
  EXPECT_EQ(result, 0) << first.toStdString();
  if (!back) return back;
  EXPECT_EQ(back->itemType(), item.itemType());
  EXPECT_NE(back->id(), item.id());  // ids are never saved
  EXPECT_EQ(saved(*back), first);
  return back;
}

// What a processor chain did: the add operation's code, the renderers it
// holds afterwards and the picture it made.
struct ChainOutcome {
  int result = -1;
  int renderers = -1;
  std::vector<orv::image::uchar> bytes;
};

// Builds a chain over a small noisy picture (translucent, so that alpha
// work shows), lets `add` append to it and runs it.
inline ChainOutcome runChain(const std::function<int(orv::image::OvImageProcessor&)>& add,
                             orv::image::OvDownsampleFactor level = orv::image::OvDownsampleFull) {
  static const orv::image::BlendTable tables(true);
  constexpr int kWidth = 13;
  constexpr int kHeight = 9;
  const orv::image::OvImage8Ptr source = orv::image::test::noiseImage(kWidth, kHeight, 20240607u, false);
  const auto destination = std::make_shared<orv::image::OvImage8>(kWidth, kHeight, orv::image::kFormatBGRA, true);
  orv::image::OvImageProcessor processor(source, destination, &tables, level);
  ChainOutcome outcome;
  outcome.result = add(processor);
  outcome.renderers = processor.rendererCount();
  EXPECT_EQ(processor.process(), 0);
  outcome.bytes = orv::image::test::bytesOf(*destination);
  return outcome;
}

// One apply case: the item's chain must equal the chain that the direct add
// operation builds, in code, renderer count and bytes.
struct ApplyCase {
  const char* name;
  std::function<FilterItemPtr()> item;
  double sizeScale;
  std::function<int(orv::image::OvImageProcessor&)> direct;
  int result;     // expected code of apply
  int renderers;  // expected renderers after apply
  QSize workingSize = QSize(13, 9);
  orv::image::OvDownsampleFactor level = orv::image::OvDownsampleFull;
};

inline void expectSameChain(const ApplyCase& c) {
  SCOPED_TRACE(c.name);
  const FilterItemPtr item = c.item();
  const ChainOutcome viaItem =
      runChain([&](orv::image::OvImageProcessor& p) { return item->apply(p, c.sizeScale, c.workingSize); }, c.level);
  const ChainOutcome direct = runChain(c.direct, c.level);
  EXPECT_EQ(viaItem.result, c.result);
  EXPECT_EQ(viaItem.renderers, c.renderers);
  EXPECT_EQ(direct.result, c.result);
  EXPECT_EQ(direct.renderers, c.renderers);
  EXPECT_EQ(viaItem.bytes, direct.bytes);
}

template <class Item>
FilterItemPtr made(const std::function<void(Item&)>& set) {
  auto item = std::make_shared<Item>();
  set(*item);
  return item;
}

}  // namespace mtr::app::test
