/*
 * Joins the list of foreground photos, the list of other image layers and the id of the current
 * photo behind one interface. The image layers live in one list and their per-photo settings in
 * the other, so addImageLayer and removeImageLayer have to work on both. Loading and saving handle
 * the current id first, then the image layers, then the photos. The settings queries work out a
 * layer id and a photo id and leave the lookup to the foreground list.
 */
#include "app/project/layermanager.h"

#include <QDebug>
#include <QDomDocument>
#include <QFile>

#include <new>

#include "app/files/storedpaths.h"
#include "app/project/documentresources.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/imagelayerlist.h"
#include "app/xml/projectxml.h"

namespace mtr::app {

struct LayerManager::LayerManagerImpl {
  QUuid currentForegroundId;
  // Both lists are made with the manager and never replaced, so a pointer handed out earlier still
  // refers to the manager's own list after a load.
  std::shared_ptr<ForegroundImageLayerList> foregroundLayerList = std::make_shared<ForegroundImageLayerList>();
  std::shared_ptr<ImageLayerList> imageLayerList = std::make_shared<ImageLayerList>();
};

namespace {

const QString kCurrentForegroundId = QStringLiteral("currentForegroundId");

// Reads the built-in default-layers document: 0, 1 (cannot be opened) or 4
// (not well-formed).
int readDefaultLayersDocument(QDomDocument& document) {
  initDocumentResources();
  QFile file(kDefaultLayersResource);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return kMtCannotOpenFile;
  QString message;
  int line = 0;
  // The message and line go to the debug log only; the caller just gets the code 4.
  if (!document.setContent(&file, true, &message, &line)) {
    qDebug() << "Default layer settings:" << message << "at line" << line;
    return kMtNotWellFormed;
  }
  return kMtSuccess;
}

}  // namespace

LayerManager::LayerManager() : d(std::make_unique<LayerManagerImpl>()) {}

LayerManager::~LayerManager() = default;

int LayerManager::load(const QDomElement& projectElement) {
  return xmlGuard([&] {
    // Text that is no id gives the null id, meaning no current photo. Whether a photo with this id
    // exists is not checked here, so users of the id must allow for a failed lookup.
    d->currentForegroundId = QUuid(QString::fromStdWString(readTextElement(projectElement, kCurrentForegroundId)));
    int result = d->imageLayerList->load(projectElement.firstChildElement(QStringLiteral("layerList")));
    // Throwing with the list's own code makes xmlGuard return that code: a 5 from the image layers
    // becomes the result of this load, and the photos are then not read. A project without a
    // layerList element ends here too, since the null element lacks the required attributes.
    if (result != kMtSuccess) throw XmlException(result, "Image layers could not be loaded");
    result = d->foregroundLayerList->load(projectElement.firstChildElement(QStringLiteral("foregroundImageLayerList")));
    if (result != kMtSuccess) throw XmlException(result, "Foreground layers could not be loaded");
  });
}

int LayerManager::save(QXmlStreamWriter& writer) { return saveLayers(writer, nullptr); }

int LayerManager::save(QXmlStreamWriter& writer, const QSet<QUuid>& photos) { return saveLayers(writer, &photos); }

int LayerManager::saveLayers(QXmlStreamWriter& writer, const QSet<QUuid>* photos) {
  return xmlGuard([&] {
    writeTextElement(writer, d->currentForegroundId.toString().toStdWString(), kCurrentForegroundId, true);
    // Both lists' results count: an element left unfinished must not pass
    // as a saved project.
    if (d->imageLayerList->save(writer) != kMtSuccess)
      throw XmlException(kMtWriteFailed, "Image layers could not be saved");
    // Only a null pointer means every photo. An empty set is still a filter and is passed on as
    // one.
    const int foregrounds = photos ? d->foregroundLayerList->save(writer, *photos) : d->foregroundLayerList->save(writer);
    if (foregrounds != kMtSuccess)
      throw XmlException(kMtWriteFailed, "Foreground layers could not be saved");
    if (writer.hasError()) throw XmlException(kMtWriteFailed, "Layers could not be saved");
  });
}

std::shared_ptr<ImageLayerList> LayerManager::imageLayerList() const { return d->imageLayerList; }

std::shared_ptr<ForegroundImageLayerList> LayerManager::foregroundLayerList() const { return d->foregroundLayerList; }

const QUuid& LayerManager::currentForegroundId() const { return d->currentForegroundId; }

void LayerManager::setCurrentForegroundId(const QUuid& id) { d->currentForegroundId = id; }

// False covers three cases: no current id, an id no photo has, and a photo that is not unique.
// True therefore guarantees that the photo exists, which currentBackgroundLayer relies on.
bool LayerManager::isCurrentForegroundUnique() const {
  if (d->currentForegroundId.isNull()) return false;
  const std::shared_ptr<ForegroundImageLayer> current = d->foregroundLayerList->layer(d->currentForegroundId);
  return current && current->isUnique();
}

namespace {

// A layer whose name or path a project file cannot hold would make every
// later save fail; it is refused while nothing depends on it yet.
bool isStorableLayer(const ImageLayer& layer) {
  if (isStorableText(layer.path()) && isStorableText(layer.name())) return true;
  qDebug() << "Refused a layer whose file name a project cannot store:" << layer.path();
  return false;
}

}  // namespace

int LayerManager::addImageLayer(std::shared_ptr<ImageLayer> layer) {
  if (!layer) return kMtInvalidLayerType;
  if (!isStorableLayer(*layer)) return kMtUnstorableFileName;
  const int type = layer->type();
  // Other types must stay out of this list: removeImageLayer does nothing for a type it does not
  // know, so such a layer could not be removed again by its id.
  if (type != kBackgroundLayer && type != kOverlayLayer && type != kPlainImageLayer) return kMtInvalidLayerType;
  // The list's addLayer would refuse the duplicate with the same code, 16, but checking here
  // avoids parsing the document for nothing.
  if (d->imageLayerList->layer(layer->id())) return kMtDuplicateImageLayer;

  // The document first: a layer whose settings cannot be made is not added.
  QDomDocument document;
  const int read = readDefaultLayersDocument(document);
  if (read != kMtSuccess) return read;

  const int added = d->imageLayerList->addLayer(layer);
  if (added != kMtSuccess) return added;
  // The layer is already in the list at this point, so a failure must come back as a code and not
  // as an exception, or the clean-up below would be skipped.
  const int made = xmlGuard([&] { d->foregroundLayerList->addDefaultLayerSettings(document, layer); });
  if (made != kMtSuccess) {
    // Take the layer out again together with anything made for it.
    d->foregroundLayerList->removeLayerSettings(layer->id());
    d->imageLayerList->removeLayer(layer->id());
  }
  return made;
}

int LayerManager::addForegroundLayer(std::shared_ptr<ForegroundImageLayer> layer) {
  if (!layer) return kMtInvalidLayerType;
  if (!isStorableLayer(*layer)) return kMtUnstorableFileName;
  return d->foregroundLayerList->addLayer(layer);
}

int LayerManager::removeImageLayer(const QUuid& id) {
  const std::shared_ptr<ImageLayer> layer = d->imageLayerList->layer(id);
  // An unknown id counts as success, so removing the same layer twice does no harm.
  if (!layer) return kMtSuccess;
  switch (layer->type()) {
    case kBackgroundLayer:
      // Without this the stored id would go on naming a layer that is gone. The composite order is
      // not adjusted in the same way: a caller that wants the id out of it passes a new order to
      // setCompositeOrder.
      if (d->imageLayerList->globalBackgroundId() == id) d->imageLayerList->setGlobalBackgroundId(QUuid());
      break;
    case kPlainImageLayer:
      break;
    case kOverlayLayer:
      // The overlay always stays in the project; removing it empties it.
      layer->clearImage();
      return kMtSuccess;
    default:
      return kMtSuccess;
  }
  if (d->imageLayerList->removeLayer(id) > 0) d->foregroundLayerList->removeLayerSettings(id);
  return kMtSuccess;
}

int LayerManager::removeForegroundLayer(const QUuid& id) {
  if (id == d->currentForegroundId) d->currentForegroundId = QUuid();
  return d->foregroundLayerList->removeLayer(id) > 0 ? kMtSuccess : kMtNoSuchForegroundLayer;
}

void LayerManager::setCompositeOrder(const QList<QUuid>& order) { d->imageLayerList->setCompositeOrder(order); }

std::shared_ptr<ImageLayer> LayerManager::imageLayer(const QUuid& id) const { return d->imageLayerList->layer(id); }

std::shared_ptr<ForegroundImageLayer> LayerManager::foregroundLayer(const QUuid& id) const {
  return d->foregroundLayerList->layer(id);
}

std::shared_ptr<ImageLayer> LayerManager::currentBackgroundLayer() const {
  if (isCurrentForegroundUnique()) {
    const std::shared_ptr<ForegroundImageLayer> current = d->foregroundLayerList->layer(d->currentForegroundId);
    // A unique photo whose background id matches no layer gives an empty pointer; the global
    // background does not step in for it.
    return d->imageLayerList->layer(current->uniqueBackgroundId());
  }
  return d->imageLayerList->globalBackground();
}

std::shared_ptr<ImageLayer> LayerManager::overlayLayer() const { return d->imageLayerList->overlay(); }

int LayerManager::layerCount(int type) const {
  // Photos are kept in the foreground list, so their type never reaches the loop over the image
  // layers.
  if (type == kForegroundLayer) return static_cast<int>(d->foregroundLayerList->layers().size());
  int count = 0;
  for (const std::shared_ptr<ImageLayer>& layer : d->imageLayerList->layers())
    if (layer->type() == type) ++count;
  return count;
}

void LayerManager::removeAllLayers(int type) {
  if (type == kForegroundLayer) {
    d->foregroundLayerList->removeAllLayers();
    // Every photo is gone, so a current id left in place would name none of them.
    d->currentForegroundId = QUuid();
    return;
  }
  // Unlike removeImageLayer, this takes the overlay itself out of the list when the type is 2. For
  // backgrounds the global background id keeps its value, and looking it up then gives an empty
  // pointer.
  d->imageLayerList->removeLayersOfType(type);
}

ImageLayerSettingsPtr LayerManager::currentLayerSettings(int type) const {
  std::shared_ptr<ImageLayer> layer;
  if (type == kBackgroundLayer)
    layer = currentBackgroundLayer();
  else if (type == kOverlayLayer)
    layer = overlayLayer();
  else
    return ImageLayerSettingsPtr();
  // Without a background or overlay the null id is passed on, so the foreground list decides the
  // answer, just as it does when no photo is current.
  return layerSettingsFor(layer ? layer->id() : QUuid(), d->currentForegroundId);
}

ImageLayerSettingsPtr LayerManager::layerSettings(const QUuid& layerId) const {
  return layerSettingsFor(layerId, d->currentForegroundId);
}

// currentLayerSettings and layerSettings both end here with the current photo's id, so the choice
// between a photo's settings and the defaults is made in one place, the foreground list.
ImageLayerSettingsPtr LayerManager::layerSettingsFor(const QUuid& layerId, const QUuid& foregroundId) const {
  return d->foregroundLayerList->layerSettingsFor(layerId, foregroundId);
}

ForegroundImageLayerSettingsPtr LayerManager::currentForegroundSettings() const {
  // The current id is passed on even when it is null or names no photo; settingsFor decides what
  // that gives.
  return foregroundSettings(d->currentForegroundId);
}

ForegroundImageLayerSettingsPtr LayerManager::foregroundSettings(const QUuid& foregroundId) const {
  return d->foregroundLayerList->settingsFor(foregroundId);
}

}  // namespace mtr::app
