/*
 * Keeps a project's photographs by id, along with the default settings that those not unique
 * share. The defaults flow outwards: load() reads them before the photographs, addLayer() hands
 * the same objects to each photograph it takes in, and adding or removing an image layer's
 * settings updates the defaults first and then every photograph. Lookups by path go through an
 * index that is built on demand and trusted only while the layers' common path revision has not
 * moved. Both forms of save() end in saveList(), which writes all photographs or a chosen set.
 */
#include "app/project/foregroundimagelayerlist.h"

#include <QDir>
#include <QMultiHash>

#include <algorithm>
#include <new>
#include <vector>

#include "app/project/layerlistsorting.h"
#include "app/project/readoptional.h"
#include "app/xml/projectxml.h"

namespace mtr::app {

namespace {

[[noreturn]] void throwOutOfMemory(const char* message) { throw XmlException(kMtOutOfMemory, message); }

const char* const kOutOfMemory = "There was not enough memory to allocate to the project.";

}  // namespace

struct ForegroundImageLayerList::ForegroundImageLayerListImpl {
  bool enabled = true;
  bool collapsed = false;
  int viewType = kDefaultViewType;
  int arrangedBy = kDefaultArrangedBy;
  int sortOrder = kDefaultSortOrder;
  bool usingHotFolder = false;
  // Neither load() nor saveList() touches the automatic export switch and its folder, so they are
  // not kept in the list's element.
  bool autoExporting = false;
  QString hotFolderDirectory;
  QString autoExportDirectory;
  LayerMap foregroundLayers;
  // Native path -> id of every photograph, valid while pathRevision is the
  // layers' path revision it was made at: a hot folder of thousands of
  // photos asks for a path with every arrival, which a walk of the list
  // would answer in time growing with the list.
  mutable QMultiHash<QString, QUuid> byPath;
  mutable quint64 pathRevision = 0;
  // Tells an index that was never made from one made at revision 0, which the starting value of
  // pathRevision alone could not.
  mutable bool pathsIndexed = false;
  // Empty until load() makes it. Photographs that are not unique hold this very object, so an edit
  // through one of them shows in all.
  ForegroundImageLayerSettingsPtr defaultSettings;
  // Each photograph has its own copy of this map, pointing to the same settings objects. Adding or
  // removing an entry therefore has to be repeated in every photograph, while an edit inside an
  // entry does not.
  LayerSettingsMap defaultLayerSettings;
};

ForegroundImageLayerList::ForegroundImageLayerList() : d(std::make_unique<ForegroundImageLayerListImpl>()) {}
ForegroundImageLayerList::~ForegroundImageLayerList() = default;

bool ForegroundImageLayerList::isEnabled() const { return d->enabled; }
void ForegroundImageLayerList::setEnabled(bool enabled) { d->enabled = enabled; }
bool ForegroundImageLayerList::isCollapsed() const { return d->collapsed; }
void ForegroundImageLayerList::setCollapsed(bool collapsed) { d->collapsed = collapsed; }
int ForegroundImageLayerList::viewType() const { return d->viewType; }
void ForegroundImageLayerList::setViewType(int viewType) { d->viewType = viewType; }
int ForegroundImageLayerList::arrangedBy() const { return d->arrangedBy; }
void ForegroundImageLayerList::setArrangedBy(int arrangedBy) { d->arrangedBy = arrangedBy; }
int ForegroundImageLayerList::sortOrder() const { return d->sortOrder; }
void ForegroundImageLayerList::setSortOrder(int sortOrder) { d->sortOrder = sortOrder; }
bool ForegroundImageLayerList::isUsingHotFolder() const { return d->usingHotFolder; }
void ForegroundImageLayerList::setUsingHotFolder(bool used) { d->usingHotFolder = used; }
const QString& ForegroundImageLayerList::hotFolderDirectory() const { return d->hotFolderDirectory; }
void ForegroundImageLayerList::setHotFolderDirectory(const QString& directory) { d->hotFolderDirectory = directory; }
bool ForegroundImageLayerList::isAutoExporting() const { return d->autoExporting; }
void ForegroundImageLayerList::setAutoExporting(bool exporting) { d->autoExporting = exporting; }
const QString& ForegroundImageLayerList::autoExportDirectory() const { return d->autoExportDirectory; }
void ForegroundImageLayerList::setAutoExportDirectory(const QString& directory) { d->autoExportDirectory = directory; }

ForegroundImageLayerList::const_iterator ForegroundImageLayerList::begin() const { return d->foregroundLayers.begin(); }
ForegroundImageLayerList::const_iterator ForegroundImageLayerList::end() const { return d->foregroundLayers.end(); }
bool ForegroundImageLayerList::isEmpty() const { return d->foregroundLayers.empty(); }
bool ForegroundImageLayerList::contains(const QUuid& id) const { return d->foregroundLayers.count(id) != 0; }

ForegroundImageLayerPtr ForegroundImageLayerList::layer(const QUuid& id) const {
  const auto found = d->foregroundLayers.find(id);
  return found == d->foregroundLayers.end() ? ForegroundImageLayerPtr() : found->second;
}

// A snapshot that shares the photographs but not the container, so the list can gain or lose
// photographs while a caller walks the result.
QList<ForegroundImageLayerPtr> ForegroundImageLayerList::layers() const {
  QList<ForegroundImageLayerPtr> result;
  result.reserve(qsizetype(d->foregroundLayers.size()));
  for (const auto& [id, layer] : d->foregroundLayers) result.append(layer);
  return result;
}

// Rebuilds the path index unless it is current. For example, an index made at revision 7 is used
// as long as the layers still report 7; at 9 it is thrown away and made again from the whole list.
// The lookups by path have to call this first.
void ForegroundImageLayerList::indexPaths() const {
  const quint64 revision = ImageLayer::pathRevision();
  if (d->pathsIndexed && d->pathRevision == revision) return;
  d->byPath.clear();
  d->byPath.reserve(qsizetype(d->foregroundLayers.size()));
  // Separators are made native here and in the lookups, so on Windows a path with forward slashes
  // finds one stored with backslashes. Both sides must keep doing this or the keys no longer meet.
  for (const auto& [id, layer] : d->foregroundLayers) d->byPath.insert(QDir::toNativeSeparators(layer->path()), id);
  d->pathRevision = revision;
  d->pathsIndexed = true;
}

bool ForegroundImageLayerList::containsPath(const QString& path) const {
  indexPaths();
  return d->byPath.contains(QDir::toNativeSeparators(path));
}

QList<QUuid> ForegroundImageLayerList::idsWithPath(const QString& path) const {
  indexPaths();
  // Can hold several ids, as only ids are unique in the list: a duplicated photograph keeps the
  // path of its original.
  return d->byPath.values(QDir::toNativeSeparators(path));
}

int ForegroundImageLayerList::addLayer(const ForegroundImageLayerPtr& layer) {
  if (!layer) return kMtInvalidData;
  // Checked before the photograph is touched, so one that is turned away keeps the shared settings
  // it had.
  if (contains(layer->id())) return kForegroundListDuplicateId;
  // Replaces whatever shared settings the photograph came with. Its own settings are left alone,
  // so a unique photograph goes on using those.
  layer->setSharedSettings(d->defaultSettings, d->defaultLayerSettings);
  d->foregroundLayers.emplace(layer->id(), layer);
  // An index that was up to date stays so; one that was not is made again
  // when next asked.
  if (d->pathsIndexed && d->pathRevision == ImageLayer::pathRevision()) {
    d->byPath.insert(QDir::toNativeSeparators(layer->path()), layer->id());
  }
  return kMtSuccess;
}

int ForegroundImageLayerList::removeLayer(const QUuid& id) {
  const auto found = d->foregroundLayers.find(id);
  if (found == d->foregroundLayers.end()) return 0;
  // Done before the erase, which may destroy the photograph whose path is needed. Removing by path
  // and id together leaves other photographs with the same path in the index. An outdated index is
  // not repaired, as the next lookup rebuilds it.
  if (d->pathsIndexed && d->pathRevision == ImageLayer::pathRevision()) {
    d->byPath.remove(QDir::toNativeSeparators(found->second->path()), id);
  }
  d->foregroundLayers.erase(found);
  return 1;
}

void ForegroundImageLayerList::removeAllLayers() {
  d->foregroundLayers.clear();
  d->byPath.clear();
  // Makes the next lookup build the index afresh. The default settings and the folder and sorting
  // choices stay as they are.
  d->pathsIndexed = false;
}

// Finds a name that no photograph in the list has, comparing exactly and with regard to case. If
// "A" is free it comes back unchanged; if taken, the next tries are "A - Copy", "A - Copy (2)", "A
// - Copy (3)". A taken "A - Copy" passed in gives "A - Copy - Copy".
QString ForegroundImageLayerList::uniqueName(const QString& name) const {
  const auto taken = [&](const QString& candidate) {
    for (const auto& [id, layer] : d->foregroundLayers) {
      if (layer->name() == candidate) return true;
    }
    return false;
  };
  if (!taken(name)) return name;
  const QString copy = name + QStringLiteral(" - Copy");
  if (!taken(copy)) return copy;
  // The list holds finitely many names, so some number is free.
  for (qint64 n = 2;; ++n) {
    // arg() applies to the literal alone, so a "%1" within the photograph's name is not replaced.
    const QString candidate = copy + QStringLiteral(" (%1)").arg(n);
    if (!taken(candidate)) return candidate;
  }
}

ForegroundImageLayerSettingsPtr ForegroundImageLayerList::defaultSettings() const { return d->defaultSettings; }
const LayerSettingsMap& ForegroundImageLayerList::defaultLayerSettings() const { return d->defaultLayerSettings; }

ForegroundImageLayerSettingsPtr ForegroundImageLayerList::settingsFor(const QUuid& foregroundId) const {
  const auto found = d->foregroundLayers.find(foregroundId);
  // An id that is not in the list, the null id included, gets the defaults; a known photograph
  // decides for itself between its own and the shared settings.
  return found == d->foregroundLayers.end() ? d->defaultSettings : found->second->settings();
}

ImageLayerSettingsPtr ForegroundImageLayerList::layerSettingsFor(const QUuid& layerId, const QUuid& foregroundId) const {
  const auto found = d->foregroundLayers.find(foregroundId);
  // There is no fallback for a known photograph: if it has no entry for the layer, the result is
  // empty even when the defaults have one.
  if (found != d->foregroundLayers.end()) return found->second->layerSettings(layerId);
  const auto settings = d->defaultLayerSettings.find(layerId);
  return settings == d->defaultLayerSettings.end() ? ImageLayerSettingsPtr() : settings->second;
}

// Gives a new image layer its settings in the defaults and in every photograph, starting from the
// values in the document that match the layer's type. Unlike load() and save() it reports failure
// by throwing XmlException, so callers have to catch it.
void ForegroundImageLayerList::addDefaultLayerSettings(const QDomNode& document, const ImageLayerPtr& layer) {
  QString kind;
  if (layer) {
    switch (layer->type()) {
      case kBackgroundLayer: kind = QStringLiteral("backgroundLayerSettings"); break;
      case kOverlayLayer: kind = QStringLiteral("overlayLayerSettings"); break;
      case kPlainImageLayer: kind = QStringLiteral("layerSettings"); break;
      default: break;
    }
  }
  // A null layer or a type without a case above leaves kind empty, and a document may lack the
  // wanted element. All of these end in the one exception below, before anything has changed and
  // before layer is dereferenced again.
  const QDomElement defaults = kind.isEmpty() ? QDomElement()
                                              : document.firstChildElement(QStringLiteral("defaultLayerSettings"))
                                                    .firstChildElement(kind);
  if (defaults.isNull()) throw XmlException(kMtInvalidData, "Invalid layer type");

  const QUuid id = layer->id();
  try {
    // Every object is made before anything is stored, so that running out of
    // memory leaves the list and its photographs as they were.
    auto shared = std::make_shared<ImageLayerSettings>(id, defaults);
    std::vector<std::pair<ForegroundImageLayer*, ImageLayerSettingsPtr>> own;
    for (const auto& [photoId, photo] : d->foregroundLayers) {
      // Each unique photograph gets an object of its own, as a common one would carry an edit from
      // one of them to the others.
      if (photo->isUnique()) own.emplace_back(photo.get(), std::make_shared<ImageLayerSettings>(id, defaults));
    }
    d->defaultLayerSettings[id] = shared;
    // Unique photographs receive the shared object too, ready for the moment unique is switched
    // off.
    for (const auto& [photoId, photo] : d->foregroundLayers) photo->setSharedLayerSettings(id, shared);
    for (const auto& [photo, settings] : own) photo->setUniqueLayerSettings(id, settings);
  } catch (const std::bad_alloc&) {
    throwOutOfMemory(kOutOfMemory);
  }
}

void ForegroundImageLayerList::removeLayerSettings(const QUuid& layerId) {
  LayerSettingsMap& defaults = d->defaultLayerSettings;
  for (auto it = defaults.begin(); it != defaults.end();) {
    const QUuid& parent = it->second ? it->second->parentId() : it->first;
    it = parent == layerId ? defaults.erase(it) : std::next(it);
  }
  // The photographs hold their own copies of the map, so cleaning the defaults alone would leave
  // the layer's settings alive there.
  for (const auto& [id, photo] : d->foregroundLayers) photo->removeLayerSettings(layerId);
}

int ForegroundImageLayerList::load(const QDomElement& element) {
  return xmlGuard([&] {
    d->enabled = readBoolAttribute(element, QStringLiteral("enabled"));
    d->collapsed = readBoolAttribute(element, QStringLiteral("collapsed"));

    // The sort key and its direction belong together: one without the other
    // would sort in a way nobody chose, so both fall back at once.
    const QDomElement sorting = element.firstChildElement(QStringLiteral("batchSorting"));
    // Read apart from the sort key and direction, so a bad view type does not reset a good
    // sorting, nor the other way round.
    readOptional(
        [&] {
          d->viewType = readViewType(sorting);
        },
        [&] { d->viewType = kDefaultViewType; });
    readOptional(
        [&] {
          // Stored before the direction is read; should that read fail, the fallback resets this
          // value as well.
          d->arrangedBy = readArrangedBy(sorting);
          d->sortOrder = readSortOrder(sorting);
        },
        [&] {
          d->arrangedBy = kDefaultArrangedBy;
          d->sortOrder = kDefaultSortOrder;
        });

    // The folder and its switch likewise: watching without a folder is no use.
    readOptional(
        [&] {
          const QDomElement hotFolder =
              requireChildElement(element, QStringLiteral("hotFolder"), "hotFolder Tag is missing");
          const QString directory = nativePathFromFile(fromWide(readTextElement(hotFolder, QStringLiteral("directory"))));
          const bool used = readBoolAttribute(hotFolder, QStringLiteral("usingHotFolder"));
          d->hotFolderDirectory = directory;
          d->usingHotFolder = used;
        },
        [&] {
          d->usingHotFolder = false;
          d->hotFolderDirectory.clear();
        });

    // Sorting and hot folder have fallbacks, but the default settings do not: photographs that are
    // not unique would have nothing to be processed with, so a missing element fails the whole
    // load.
    const QDomElement defaults =
        requireChildElement(element, QStringLiteral("defaultImageSettings"), "defaultImageSettings Tag is missing");
    try {
      d->defaultSettings = std::make_shared<ForegroundImageLayerSettings>();
    } catch (const std::bad_alloc&) {
      throwOutOfMemory("There was not enough memory to allocate to the project");
    }
    if (d->defaultSettings->load(defaults) != kMtSuccess) {
      throw XmlException(kMtInvalidData, "Default foreground image settings could not be loaded");
    }

    // Must come before the photographs are read, since addLayer() copies this map as it stands at
    // that moment. Entries are added to those already there.
    readLayerSettingsMap(defaults, d->defaultLayerSettings);

    for (QDomElement child = element.firstChildElement(QStringLiteral("foregroundImageLayer")); !child.isNull();
         child = child.nextSiblingElement(QStringLiteral("foregroundImageLayer"))) {
      // The empty name and path and the random id are only placeholders until load() fills in the
      // photograph from its element.
      auto photo = std::make_shared<ForegroundImageLayer>(QString(), QString());
      // The photograph's own code (14 for a null id, 15 for a bad type) is
      // not passed on: the list reports that a photograph failed.
      if (photo->load(child) != kMtSuccess) throw XmlException(kMtInvalidData, "Foreground could not be loaded.");
      // A second photograph with an id already read is dropped silently.
      addLayer(photo);
    }
  });
}

// A null set means every photograph. An empty set passed to the other form is different: it writes
// the list with its settings and no photographs.
int ForegroundImageLayerList::save(QXmlStreamWriter& writer) { return saveList(writer, nullptr); }

int ForegroundImageLayerList::save(QXmlStreamWriter& writer, const QSet<QUuid>& photos) {
  return saveList(writer, &photos);
}

int ForegroundImageLayerList::saveList(QXmlStreamWriter& writer, const QSet<QUuid>* photos) {
  // Lives outside the guarded code so that the default settings' own failure code reaches the
  // caller unchanged instead of becoming kMtWriteFailed.
  int settingsResult = kMtSuccess;
  const int result = xmlGuard([&] {
    writer.writeStartElement(QStringLiteral("foregroundImageLayerList"));
    writeBoolAttribute(writer, QStringLiteral("collapsed"), d->collapsed);
    writeBoolAttribute(writer, QStringLiteral("enabled"), d->enabled);

    writer.writeStartElement(QStringLiteral("hotFolder"));
    writeBoolAttribute(writer, QStringLiteral("usingHotFolder"), d->usingHotFolder);
    writeTextElement(writer, wide(d->hotFolderDirectory), QStringLiteral("directory"), true);
    writer.writeEndElement();

    writer.writeStartElement(QStringLiteral("batchSorting"));
    writeListSorting(writer, d->viewType, d->arrangedBy, d->sortOrder);
    writer.writeEndElement();

    writer.writeStartElement(QStringLiteral("defaultImageSettings"));
    if (d->defaultSettings) {
      settingsResult = d->defaultSettings->save(writer);
      // Leaves the guarded code without an exception and with elements still open, so the output
      // is unfinished and only settingsResult tells of the failure.
      if (settingsResult != kMtSuccess) return;
    }
    writeLayerSettingsMap(writer, d->defaultLayerSettings);
    writer.writeEndElement();

    // A photograph whose element was left unfinished leaves the file
    // unreadable, so it fails the save instead of passing unnoticed.
    const auto savePhoto = [&](const ForegroundImageLayerPtr& photo) {
      if (photo->save(writer) != kMtSuccess) {
        throw XmlException(kMtWriteFailed, "Foreground could not be saved");
      }
    };
    if (!photos) {
      for (const auto& [id, photo] : d->foregroundLayers) savePhoto(photo);
    } else {
      // Looked up one by one, in the list's own order.
      std::vector<QUuid> ids(photos->cbegin(), photos->cend());
      // QSet has no fixed order; sorting makes a partial save list its photographs in the same
      // order as a full one.
      std::sort(ids.begin(), ids.end());
      for (const QUuid& id : ids) {
        const auto found = d->foregroundLayers.find(id);
        // Ids the list does not hold are passed over. With photographs A, B and C, the set C, X, A
        // writes A and then C.
        if (found != d->foregroundLayers.end()) savePhoto(found->second);
      }
    }
    writer.writeEndElement();
    if (writer.hasError()) throw XmlException(kMtWriteFailed, "foregroundImageLayerList tag cannot be written.");
  });
  // The settings' code goes first because result knows nothing of the early return above.
  return settingsResult != kMtSuccess ? settingsResult : result;
}

}  // namespace mtr::app
