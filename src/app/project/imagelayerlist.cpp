/*
 * Keeps the image layers that are not photographs in a map from id to shared layer, together with
 * the ids, composite order and view values that belong to them, and turns all of it into XML and
 * back. Adding, finding and removing work on the map alone; the stored ids and the composite order
 * are separate values that no removal adjusts, so looking one up may give an empty pointer. save
 * writes its elements in the order in which load reads them. Both run inside xmlGuard, which turns
 * a thrown XmlException into the returned code.
 */
#include "app/project/imagelayerlist.h"

#include <limits>

#include "app/project/layerlistsorting.h"
#include "app/project/readoptional.h"
#include "app/xml/projectxml.h"

namespace mtr::app {

namespace {

// Text that is no id gives the null id; only a missing attribute fails.
QUuid readIdAttribute(const QDomElement& element, const QString& name) {
  return QUuid::fromString(fromWide(readTextAttribute(element, name)));
}

}  // namespace

struct ImageLayerList::ImageLayerListImpl {
  QUuid currentSelectedLayer;
  int layerSuffix = 1;
  QUuid globalBackgroundId;
  bool globalBackgroundEnabled = true;
  bool globalBackgroundCollapsed = true;
  int viewType = kDefaultViewType;
  int arrangedBy = kDefaultArrangedBy;
  int sortOrder = kDefaultSortOrder;
  // These three ids have no setter: they stay null until load reads them.
  QUuid foregroundId;
  QUuid backgroundId;
  QUuid overlayId;
  // Holds no empty pointers. addLayer refuses them, and the loops below call the layers without
  // checking.
  LayerMap imageLayers;
  QList<QUuid> compositeOrder;
};

ImageLayerList::ImageLayerList() : d(std::make_unique<ImageLayerListImpl>()) {}
// Defined here and not in the header because unique_ptr can only destroy ImageLayerListImpl where
// the struct is complete.
ImageLayerList::~ImageLayerList() = default;

const QUuid& ImageLayerList::currentSelectedLayer() const { return d->currentSelectedLayer; }
void ImageLayerList::setCurrentSelectedLayer(const QUuid& id) { d->currentSelectedLayer = id; }
int ImageLayerList::layerSuffix() const { return d->layerSuffix; }
void ImageLayerList::setLayerSuffix(int suffix) { d->layerSuffix = suffix; }
void ImageLayerList::incrementLayerSuffix() {
  // The counter comes from a user-editable file; past the largest int there is
  // no next number, so it stays rather than overflow.
  if (d->layerSuffix < std::numeric_limits<int>::max()) ++d->layerSuffix;
}
const QUuid& ImageLayerList::globalBackgroundId() const { return d->globalBackgroundId; }
void ImageLayerList::setGlobalBackgroundId(const QUuid& id) { d->globalBackgroundId = id; }
bool ImageLayerList::isGlobalBackgroundEnabled() const { return d->globalBackgroundEnabled; }
void ImageLayerList::setGlobalBackgroundEnabled(bool enabled) { d->globalBackgroundEnabled = enabled; }
bool ImageLayerList::isGlobalBackgroundCollapsed() const { return d->globalBackgroundCollapsed; }
void ImageLayerList::setGlobalBackgroundCollapsed(bool collapsed) { d->globalBackgroundCollapsed = collapsed; }
int ImageLayerList::viewType() const { return d->viewType; }
// Stored unchecked, as are arrangedBy and sortOrder. Callers must keep to the enumerations:
// readViewType rejects a saved 2, and the next load would then give up the other values read with
// it too.
void ImageLayerList::setViewType(int viewType) { d->viewType = viewType; }
int ImageLayerList::arrangedBy() const { return d->arrangedBy; }
void ImageLayerList::setArrangedBy(int arrangedBy) { d->arrangedBy = arrangedBy; }
int ImageLayerList::sortOrder() const { return d->sortOrder; }
void ImageLayerList::setSortOrder(int sortOrder) { d->sortOrder = sortOrder; }
// A plain comparison, so on a new list, where foregroundId is null, a null id counts as a match.
// isBackgroundId behaves the same way.
bool ImageLayerList::isForegroundId(const QUuid& id) const { return id == d->foregroundId; }
bool ImageLayerList::isBackgroundId(const QUuid& id) const { return id == d->backgroundId; }
const QUuid& ImageLayerList::foregroundId() const { return d->foregroundId; }
const QUuid& ImageLayerList::backgroundId() const { return d->backgroundId; }
const QUuid& ImageLayerList::overlayId() const { return d->overlayId; }
const QList<QUuid>& ImageLayerList::compositeOrder() const { return d->compositeOrder; }
void ImageLayerList::setCompositeOrder(const QList<QUuid>& order) { d->compositeOrder = order; }

ImageLayerList::const_iterator ImageLayerList::begin() const { return d->imageLayers.begin(); }
ImageLayerList::const_iterator ImageLayerList::end() const { return d->imageLayers.end(); }
bool ImageLayerList::contains(const QUuid& id) const { return d->imageLayers.count(id) != 0; }

// Uses find because operator[] would insert an empty pointer for an unknown id and break the loops
// that call every layer unchecked.
ImageLayerPtr ImageLayerList::layer(const QUuid& id) const {
  const auto found = d->imageLayers.find(id);
  return found == d->imageLayers.end() ? ImageLayerPtr() : found->second;
}

// The result is a separate list that shares the layers, so a caller may add or remove layers while
// walking it. With begin and end, removing the layer being visited would invalidate the iterator.
QList<ImageLayerPtr> ImageLayerList::layers() const {
  QList<ImageLayerPtr> result;
  result.reserve(qsizetype(d->imageLayers.size()));
  for (const auto& [id, layer] : d->imageLayers) result.append(layer);
  return result;
}

ImageLayerPtr ImageLayerList::globalBackground() const { return layer(d->globalBackgroundId); }
ImageLayerPtr ImageLayerList::overlay() const { return layer(d->overlayId); }

QList<ImageLayerPtr> ImageLayerList::batchedBackgrounds() const {
  QList<ImageLayerPtr> result;
  for (const auto& [id, layer] : d->imageLayers) {
    if (layer->type() == kBackgroundLayer && layer->isBackgroundBatched()) result.append(layer);
  }
  return result;
}

int ImageLayerList::addLayer(const ImageLayerPtr& layer) {
  if (!layer) return kMtInvalidData;
  if (contains(layer->id())) return kImageLayerListDuplicateId;
  // The key is a copy of the id as it is now. A layer whose id changed later would still be found
  // only under the old one.
  d->imageLayers.emplace(layer->id(), layer);
  return kMtSuccess;
}

int ImageLayerList::removeLayer(const QUuid& id) { return int(d->imageLayers.erase(id)); }

void ImageLayerList::removeLayersOfType(int type) {
  for (auto it = d->imageLayers.begin(); it != d->imageLayers.end();) {
    // erase returns the iterator after the removed entry. Advancing the erased iterator itself
    // would be undefined, so std::next is used only for layers that stay.
    it = it->second->type() == type ? d->imageLayers.erase(it) : std::next(it);
  }
}

// Values go straight into the list as they are read and nothing is rolled back: if layerSuffix is
// missing, the three ids and the selection have already been replaced. Composite order entries and
// layers are added to what is there, so load belongs on a newly made list.
int ImageLayerList::load(const QDomElement& element) {
  return xmlGuard([&] {
    d->foregroundId = readIdAttribute(element, QStringLiteral("foregroundId"));
    d->backgroundId = readIdAttribute(element, QStringLiteral("backgroundId"));
    d->overlayId = readIdAttribute(element, QStringLiteral("overlayId"));
    d->currentSelectedLayer = QUuid::fromString(fromWide(readTextElement(element, QStringLiteral("currentSelectedLayer"))));
    d->layerSuffix = readIntElement(element, QStringLiteral("layerSuffix"));

    const QDomElement order = element.firstChildElement(QStringLiteral("compositeOrder"));
    // A missing compositeOrder is no failure: a null element has a null first child, so the loop
    // does not run and the order gains nothing.
    for (QDomElement child = order.firstChildElement(QStringLiteral("id")); !child.isNull();
         child = child.nextSiblingElement(QStringLiteral("id"))) {
      const QUuid id = QUuid::fromString(child.text());
      // Empty and unreadable entries name nothing; duplicates are kept.
      if (!id.isNull()) d->compositeOrder.append(id);
    }

    const QDomElement global = element.firstChildElement(QStringLiteral("globalBackground"));
    // Without this element the values the list already holds stay, which on a new list are the
    // defaults.
    if (!global.isNull()) {
      // The six values describe one choice: a half-read set falls back as a
      // whole (the background id keeps what the list held).
      readOptional(
          [&] {
            d->globalBackgroundEnabled = readBoolAttribute(global, QStringLiteral("enabled"));
            d->globalBackgroundCollapsed = readBoolAttribute(global, QStringLiteral("collapsed"));
            d->viewType = readViewType(global);
            d->arrangedBy = readArrangedBy(global);
            d->sortOrder = readSortOrder(global);
            // Read last, so when any of the reads above throws, this assignment is never reached
            // and the old id stays.
            d->globalBackgroundId =
                QUuid::fromString(fromWide(readTextElement(global, QStringLiteral("globalBackgroundId"))));
          },
          [&] {
            // Undoes a partial read. With viewType 2, for instance, enabled and collapsed are
            // already stored when readViewType throws, so they must be set back as well, giving
            // true, true, view 1, arranged by 2 and order 0.
            d->globalBackgroundEnabled = true;
            d->globalBackgroundCollapsed = true;
            d->viewType = kDefaultViewType;
            d->arrangedBy = kDefaultArrangedBy;
            d->sortOrder = kDefaultSortOrder;
          });
    }

    for (QDomElement child = element.firstChildElement(QStringLiteral("layer")); !child.isNull();
         child = child.nextSiblingElement(QStringLiteral("layer"))) {
      // Each element gets its own object, which is loaded before it is added because addLayer
      // files it under the id it has at that moment.
      auto layer = std::make_shared<ImageLayer>(kPlainImageLayer, QString(), QString());
      // The layer's own code (14 for a null id, 15 for a bad type) is not
      // passed on: the list reports that a layer failed.
      if (layer->load(child) != kMtSuccess) throw XmlException(kMtInvalidData, "Layer could not be loaded.");
      // A second layer with an id already read is dropped silently.
      addLayer(layer);
    }
  });
}

int ImageLayerList::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writer.writeStartElement(QStringLiteral("layerList"));
    // Attributes can only be written while the start tag is open, so the three ids must come
    // before the first child element.
    writeTextAttribute(writer, QStringLiteral("foregroundId"), wide(d->foregroundId.toString()));
    writeTextAttribute(writer, QStringLiteral("backgroundId"), wide(d->backgroundId.toString()));
    writeTextAttribute(writer, QStringLiteral("overlayId"), wide(d->overlayId.toString()));
    writeTextElement(writer, wide(d->currentSelectedLayer.toString()), QStringLiteral("currentSelectedLayer"), true);
    writeIntElement(writer, d->layerSuffix, QStringLiteral("layerSuffix"));

    writer.writeStartElement(QStringLiteral("compositeOrder"));
    for (const QUuid& id : d->compositeOrder) {
      writeTextElement(writer, wide(id.toString()), QStringLiteral("id"), false);
    }
    writer.writeEndElement();

    writer.writeStartElement(QStringLiteral("globalBackground"));
    writeBoolAttribute(writer, QStringLiteral("enabled"), d->globalBackgroundEnabled);
    writeBoolAttribute(writer, QStringLiteral("collapsed"), d->globalBackgroundCollapsed);
    // Adds attributes to the globalBackground tag, so it has to stay ahead of the
    // globalBackgroundId child below.
    writeListSorting(writer, d->viewType, d->arrangedBy, d->sortOrder);
    writeTextElement(writer, wide(d->globalBackgroundId.toString()), QStringLiteral("globalBackgroundId"), true);
    writer.writeEndElement();

    // A layer whose element was left unfinished leaves the file unreadable,
    // so it fails the save instead of passing unnoticed.
    for (const auto& [id, layer] : d->imageLayers) {
      if (layer->save(writer) != kMtSuccess) throw XmlException(kMtWriteFailed, "Layer could not be saved");
    }
    writer.writeEndElement();
    // The writer stays in its error state once a write to the device has failed, so this one check
    // at the end also covers everything written before it.
    if (writer.hasError()) throw XmlException(kMtWriteFailed, "layerList tag cannot be written.");
  });
}

}  // namespace mtr::app
