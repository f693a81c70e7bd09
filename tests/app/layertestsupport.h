#pragma once

#include <QDomDocument>
#include <QString>
#include <QXmlStreamWriter>

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "app/items/brightnessfilteritem.h"
#include "app/project/imagelayersettings.h"
#include "xmltestsupport.h"

namespace mtr::app::test {

// Reads `xml`'s document element into `item`.
inline int loadXml(AbstractProjectItem& item, const QString& xml) {
  QDomDocument document;
  const QDomElement root = parseRoot(xml, document);
  EXPECT_FALSE(root.isNull()) << xml.toStdString();
  return item.load(root);
}

// What `item` writes, with the save's result checked.
inline QString savedXml(AbstractProjectItem& item, int expectedResult = 0) {
  return writtenBy([&](QXmlStreamWriter& w) { EXPECT_EQ(item.save(w), expectedResult); });
}

// `markup` with named parts replaced: each "@name@" placeholder is replaced
// by `changes[name]` when present, else by `defaults[name]`.
inline QString fillIn(QString markup, const std::map<QString, QString>& defaults,
                      const std::map<QString, QString>& changes) {
  for (const auto& [name, value] : defaults) {
    const auto change = changes.find(name);
    markup.replace(QLatin1Char('@') + name + QLatin1Char('@'), change == changes.end() ? value : change->second);
  }
  return markup;
}

// A filter whose element is left open, as an item whose writer failed leaves it.
class UnfinishedFilterItem : public AbstractFilterItem {
public:
  int load(const QDomElement&) override { return 0; }
  int save(QXmlStreamWriter& writer) override {
    writer.writeStartElement(QStringLiteral("unfinished"));
    return kMtWriteFailed;
  }
  int itemType() const override { return kBrightnessFilterItem; }
  int apply(orv::image::OvImageProcessor&, double, const QSize&) const override { return 0; }
  void cloneInto(std::vector<FilterItemPtr>& items) const override { appendCopy(*this, items); }
};

// Per-layer settings for `parentId` holding one brightness filter.
inline ImageLayerSettingsPtr layerSettingsWithBrightness(const QUuid& parentId, double brightness) {
  QDomDocument document;
  const QDomElement root =
      parseRoot(QStringLiteral("<layerSetting><parentId>%1</parentId></layerSetting>").arg(parentId.toString()), document);
  auto settings = std::make_shared<ImageLayerSettings>();
  EXPECT_EQ(settings->load(root), 0);
  auto filter = std::make_shared<BrightnessFilterItem>();
  filter->setBrightness(brightness);
  settings->filterList().append(filter);
  return settings;
}

inline BrightnessFilterItem& firstBrightness(FilterList& list) {
  return static_cast<BrightnessFilterItem&>(**list.begin());
}

}  // namespace mtr::app::test
