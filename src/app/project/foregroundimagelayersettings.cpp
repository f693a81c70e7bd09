/*
 * Holds the six effect lists of a foreground photo and treats them as one unit: copying, reading
 * and writing each run over all six. Copy construction goes through assignment, so items are
 * cloned by one route. Load and save walk the lists as AbstractProjectItem pointers and stop at
 * the first result other than kMtSuccess, which reaches the caller unchanged. A further list must
 * be entered in the record, the assignment and both arrays, or that operation silently skips it.
 */
#include "app/project/foregroundimagelayersettings.h"

#include "app/xml/projectxml.h"

namespace mtr::app {

struct ForegroundImageLayerSettings::ForegroundImageLayerSettingsImpl {
  FilterList filterList;
  TransformList transformList;
  KeyList keyList;
  CompositeList compositeList;
  MaskList maskList;
  TextList textList;
};

ForegroundImageLayerSettings::ForegroundImageLayerSettings()
    : d(std::make_unique<ForegroundImageLayerSettingsImpl>()) {}

// The empty record has to exist before the body runs, because the assignment writes through d.
ForegroundImageLayerSettings::ForegroundImageLayerSettings(const ForegroundImageLayerSettings& other)
    : AbstractProjectItem(other), d(std::make_unique<ForegroundImageLayerSettingsImpl>()) {
  *this = other;
}

ForegroundImageLayerSettings& ForegroundImageLayerSettings::operator=(const ForegroundImageLayerSettings& other) {
  if (this != &other) {
    // Each list's assignment drops the target's items and clones the source's.
    d->filterList = other.d->filterList;
    d->transformList = other.d->transformList;
    d->keyList = other.d->keyList;
    d->compositeList = other.d->compositeList;
    d->maskList = other.d->maskList;
    d->textList = other.d->textList;
  }
  return *this;
}

// Defaulted here, where the record is a complete type; unique_ptr cannot delete it from the
// header.
ForegroundImageLayerSettings::~ForegroundImageLayerSettings() = default;

FilterList& ForegroundImageLayerSettings::filterList() { return d->filterList; }
const FilterList& ForegroundImageLayerSettings::filterList() const { return d->filterList; }
TransformList& ForegroundImageLayerSettings::transformList() { return d->transformList; }
const TransformList& ForegroundImageLayerSettings::transformList() const { return d->transformList; }
KeyList& ForegroundImageLayerSettings::keyList() { return d->keyList; }
const KeyList& ForegroundImageLayerSettings::keyList() const { return d->keyList; }
CompositeList& ForegroundImageLayerSettings::compositeList() { return d->compositeList; }
const CompositeList& ForegroundImageLayerSettings::compositeList() const { return d->compositeList; }
MaskList& ForegroundImageLayerSettings::maskList() { return d->maskList; }
const MaskList& ForegroundImageLayerSettings::maskList() const { return d->maskList; }
TextList& ForegroundImageLayerSettings::textList() { return d->textList; }
const TextList& ForegroundImageLayerSettings::textList() const { return d->textList; }

int ForegroundImageLayerSettings::load(const QDomElement& parent) {
  const QDomElement element = parent.firstChildElement(QStringLiteral("foregroundLayerSettings"));
  // A null parent has no children either, so it also ends here with 12.
  if (element.isNull()) return kMtNoForegroundLayerSettings;
  // Each list finds its own child, so the order of the file does not matter.
  AbstractProjectItem* const lists[] = {&d->filterList, &d->transformList, &d->keyList,
                                        &d->compositeList, &d->maskList, &d->textList};
  for (AbstractProjectItem* list : lists) {
    const int result = list->load(element);
    // Nothing is rolled back: if compositeList fails, filters, transforms and keys stay as read.
    if (result != kMtSuccess) return result;
  }
  return kMtSuccess;
}

int ForegroundImageLayerSettings::save(QXmlStreamWriter& writer) {
  const QString name = QStringLiteral("foregroundLayerSettings");
  writer.writeStartElement(name);
  AbstractProjectItem* const lists[] = {&d->keyList, &d->filterList, &d->transformList,
                                        &d->compositeList, &d->maskList, &d->textList};
  for (AbstractProjectItem* list : lists) {
    const int result = list->save(writer);
    if (result != kMtSuccess) return result;
  }
  writer.writeEndElement();
  // The writer keeps an error once it has occurred, so this one test also covers the writes made
  // earlier.
  return writer.hasError() ? kMtWriteFailed : kMtSuccess;
}

}  // namespace mtr::app
