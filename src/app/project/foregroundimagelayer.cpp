/*
 * Holds the state of one imported photograph and moves it to and from its project XML element. Two
 * sets of settings lie side by side, one shared with the list and one of its own, and the unique
 * flag decides which of them settings() and layerSettings() answer from. The list fills the shared
 * set when it takes a photograph in; setUnique() copies from that set, so a photograph made unique
 * before then starts from empty settings. load() and save() run inside xmlGuard and return a
 * result code, while the two map functions at the end throw and serve the list as well.
 */
#include "app/project/foregroundimagelayer.h"

#include <QDebug>

#include "app/files/storedpaths.h"
#include "app/project/readoptional.h"
#include "app/xml/projectxml.h"

namespace mtr::app {

namespace {

QUuid readId(const QDomNode& parent, const QString& name) {
  // Text that is no id gives the null id; only a missing element fails.
  return QUuid::fromString(fromWide(readTextElement(parent, name)));
}

// Deep copies of every entry, in key order.
LayerSettingsMap deepCopy(const LayerSettingsMap& source) {
  LayerSettingsMap copy;
  for (const auto& [id, settings] : source) {
    // Entries without settings are left out, so the copy can hold fewer keys than its source. A
    // lookup of such a layer gives an empty pointer in either map.
    if (settings) copy.emplace(id, std::make_shared<ImageLayerSettings>(*settings));
  }
  return copy;
}

// Drops the entries that belong to one image layer. It visits each entry instead of erasing by
// key, because the parentId inside the settings decides the match.
void eraseLayer(LayerSettingsMap& map, const QUuid& layerId) {
  for (auto it = map.begin(); it != map.end();) {
    // Filed under its parentId; the key stands in for an entry without settings.
    const QUuid& parent = it->second ? it->second->parentId() : it->first;
    // Erasing invalidates the iterator, so the walk goes on from the one erase() returns; that is
    // why the for header has no increment.
    it = parent == layerId ? map.erase(it) : std::next(it);
  }
}

}  // namespace

// The shared set stays in place while the photograph is unique, so switching back only has to drop
// the own set. uniqueSettings is non-null exactly while unique is true; setUnique() and load()
// change the two together.
struct ForegroundImageLayer::ForegroundImageLayerImpl {
  // Null when no background was chosen for this photograph alone.
  QUuid uniqueBackgroundId;
  bool unique = false;
  bool viewed = false;
  bool batched = false;
  bool exported = false;
  // Not the same as having eyes: true with an empty list means that a detection result is stored
  // and holds no eye, as after setEyes() with an empty vector.
  bool hasDetection = false;
  std::vector<EyeRegion> eyes;
  ForegroundImageLayerSettingsPtr sharedSettings;
  ForegroundImageLayerSettingsPtr uniqueSettings;
  LayerSettingsMap sharedLayerSettings;
  LayerSettingsMap uniqueLayerSettings;
};

ForegroundImageLayer::ForegroundImageLayer(const QString& name, const QString& path)
    : ImageLayer(kForegroundLayer, name, path), d(std::make_unique<ForegroundImageLayerImpl>()) {}

ForegroundImageLayer::ForegroundImageLayer(const QUuid& id)
    : ImageLayer(kForegroundLayer, id), d(std::make_unique<ForegroundImageLayerImpl>()) {}

ForegroundImageLayer::ForegroundImageLayer(const ForegroundImageLayer& other)
    : ImageLayer(other), d(std::make_unique<ForegroundImageLayerImpl>(*other.d)) {}

// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares the struct.
ForegroundImageLayer::~ForegroundImageLayer() = default;

ForegroundImageLayerPtr ForegroundImageLayer::duplicate() const {
  // The copy constructor is protected, out of reach of make_shared, hence the plain new. It copies
  // the pointers held in the Impl, so until the lines below replace them both photographs point to
  // the same settings objects.
  ForegroundImageLayerPtr copy(new ForegroundImageLayer(*this));
  copy->setId(QUuid::createUuid());
  copy->setCopyMarker(true);
  copy->setThumbnailFilename(QString());
  copy->d->exported = false;
  // The list supplies these again in addLayer(). Until then settings() of a copy that is not
  // unique returns an empty pointer.
  copy->d->sharedSettings.reset();
  copy->d->sharedLayerSettings.clear();
  // With the pointer merely copied, an edit of the duplicate would change the original too. The
  // unique flag came over with the Impl, so a unique photograph gives a unique copy.
  if (d->uniqueSettings) copy->d->uniqueSettings = std::make_shared<ForegroundImageLayerSettings>(*d->uniqueSettings);
  copy->d->uniqueLayerSettings = deepCopy(d->uniqueLayerSettings);
  return copy;
}

bool ForegroundImageLayer::isUnique() const { return d->unique; }
bool ForegroundImageLayer::isViewed() const { return d->viewed; }
void ForegroundImageLayer::setViewed(bool viewed) { d->viewed = viewed; }
bool ForegroundImageLayer::isBatched() const { return d->batched; }
void ForegroundImageLayer::setBatched(bool batched) { d->batched = batched; }
bool ForegroundImageLayer::isExported() const { return d->exported; }
void ForegroundImageLayer::setExported(bool exported) { d->exported = exported; }
const QUuid& ForegroundImageLayer::uniqueBackgroundId() const { return d->uniqueBackgroundId; }
void ForegroundImageLayer::setUniqueBackgroundId(const QUuid& id) { d->uniqueBackgroundId = id; }

const std::vector<EyeRegion>& ForegroundImageLayer::eyes() const { return d->eyes; }
bool ForegroundImageLayer::hasDetection() const { return d->hasDetection; }

void ForegroundImageLayer::setEyes(const std::vector<EyeRegion>& eyes) {
  d->eyes = eyes;
  d->hasDetection = true;
}

void ForegroundImageLayer::addEye(const EyeRegion& eye) {
  d->eyes.push_back(eye);
  d->hasDetection = true;
}

void ForegroundImageLayer::clearEyeDetection() {
  d->eyes.clear();
  d->hasDetection = false;
}

void ForegroundImageLayer::setUnique(bool unique) {
  // Without this check, switching on a second time would overwrite the photograph's own edits with
  // fresh copies of the shared settings.
  if (unique == d->unique) return;
  if (!unique) {
    // settings() answers from the shared set again at once. The own edits are gone for good:
    // switching on later copies the shared set as it is then.
    d->unique = false;
    d->uniqueSettings.reset();
    d->uniqueLayerSettings.clear();
    return;
  }
  // A photograph that no list has taken in yet has nothing to copy; it
  // starts from an empty set rather than from a null pointer, so that a
  // unique photograph always has settings of its own.
  auto own = d->sharedSettings ? std::make_shared<ForegroundImageLayerSettings>(*d->sharedSettings)
                               : std::make_shared<ForegroundImageLayerSettings>();
  LayerSettingsMap ownLayers = deepCopy(d->sharedLayerSettings);
  // Both copies are made before anything changes, so running out of memory
  // leaves the photograph shared.
  d->uniqueSettings = std::move(own);
  d->uniqueLayerSettings.swap(ownLayers);
  d->unique = true;
}

ForegroundImageLayerSettingsPtr ForegroundImageLayer::settings() const {
  return d->unique ? d->uniqueSettings : d->sharedSettings;
}

ImageLayerSettingsPtr ForegroundImageLayer::layerSettings(const QUuid& layerId) const {
  // Only the set in force is searched. A layer missing from a unique photograph's own map gives an
  // empty pointer even when the shared map has an entry for it.
  const LayerSettingsMap& map = d->unique ? d->uniqueLayerSettings : d->sharedLayerSettings;
  const auto found = map.find(layerId);
  return found == map.end() ? ImageLayerSettingsPtr() : found->second;
}

void ForegroundImageLayer::setSharedSettings(const ForegroundImageLayerSettingsPtr& settings,
                                             const LayerSettingsMap& layerSettings) {
  // Copying the map is the one step here that can run out of memory, so it comes first; the two
  // shared members then change together or not at all.
  LayerSettingsMap copy = layerSettings;
  d->sharedSettings = settings;
  d->sharedLayerSettings.swap(copy);
}

void ForegroundImageLayer::setSharedLayerSettings(const QUuid& layerId, const ImageLayerSettingsPtr& settings) {
  // Stored for a unique photograph too, so that the entry is there when unique is switched off.
  d->sharedLayerSettings[layerId] = settings;
}

void ForegroundImageLayer::setUniqueLayerSettings(const QUuid& layerId, const ImageLayerSettingsPtr& settings) {
  // Own per-layer settings exist only while the photograph is unique.
  if (d->unique) d->uniqueLayerSettings[layerId] = settings;
}

void ForegroundImageLayer::removeLayerSettings(const QUuid& layerId) {
  // Both maps are cleaned whichever is in force; an entry left in the shared one would reappear
  // when unique is switched off.
  eraseLayer(d->sharedLayerSettings, layerId);
  eraseLayer(d->uniqueLayerSettings, layerId);
  if (d->uniqueBackgroundId == layerId) d->uniqueBackgroundId = QUuid();
}

// Most fields are stored as they are read, so a failure code can leave the photograph partly
// filled, and the list gives such a photograph up. The own settings are built aside and stored at
// the very end.
int ForegroundImageLayer::load(const QDomElement& element) {
  return xmlGuard([&] {
    setId(fromWide(readTextElement(element, QStringLiteral("id"))));
    d->uniqueBackgroundId = readId(element, QStringLiteral("uniqueBackgroundId"));
    setType(readIntElement(element, QStringLiteral("type")));
    setEnabled(readBoolAttribute(element, QStringLiteral("enabled")));
    d->viewed = readBoolAttribute(element, QStringLiteral("viewed"));
    d->batched = readBoolAttribute(element, QStringLiteral("batched"));
    // Kept in a local for now: d->unique may turn true only when the own settings are there, or
    // settings() could return an empty pointer.
    const bool unique = readBoolAttribute(element, QStringLiteral("unique"));
    setName(storableText(fromWide(readTextElement(element, QStringLiteral("name")))));
    setPathAsRead(nativePathFromFile(fromWide(readTextElement(element, QStringLiteral("path")))));
    const int width = readIntElement(element, QStringLiteral("width"));
    const int height = readIntElement(element, QStringLiteral("height"));
    setSize(QSize(width, height));
    setDpiX(readIntElement(element, QStringLiteral("dpiX")));
    setDpiY(readIntElement(element, QStringLiteral("dpiY")));
    setThumbnailFilename(fromWide(readTextElement(element, QStringLiteral("thumbnailFilename"))));

    // The eye list comes back whole or not at all: one garbled eye drops
    // every eye, since a partial list would correct the wrong eyes.
    readOptional(
        [&] {
          // A missing eyeDetection element counts as a failed read as well and gives no detection
          // and no eyes, without failing the photograph.
          const QDomElement detection =
              requireChildElement(element, QStringLiteral("eyeDetection"), "eyeDetection Tag is missing");
          const bool hasDetection = readBoolAttribute(detection, QStringLiteral("hasDetection"));
          std::vector<EyeRegion> eyes;
          for (QDomElement eye = detection.firstChildElement(QStringLiteral("eye")); !eye.isNull();
               eye = eye.nextSiblingElement(QStringLiteral("eye"))) {
            EyeRegion region;
            region.originX = readDoubleElement(eye, QStringLiteral("originX"));
            region.originY = readDoubleElement(eye, QStringLiteral("originY"));
            region.radius = readDoubleElement(eye, QStringLiteral("radius"));
            eyes.push_back(region);
          }
          d->hasDetection = hasDetection;
          d->eyes.swap(eyes);
        },
        [&] {
          d->hasDetection = false;
          d->eyes.clear();
        });
    // A photograph whose flag is missing or unreadable counts as not exported, and loading goes
    // on.
    readOptional([&] { d->exported = readBoolAttribute(element, QStringLiteral("exported")); },
                 [&] { d->exported = false; });

    if (!unique) {
      // Own settings in the element of a shared photograph are left unread:
      // it follows the list's settings.
      d->unique = false;
      d->uniqueSettings.reset();
      d->uniqueLayerSettings.clear();
      return;
    }
    auto own = std::make_shared<ForegroundImageLayerSettings>();
    // The own settings lie directly in the photograph's element, where save() puts them. Whatever
    // code their load returns, the caller sees kMtInvalidData.
    if (own->load(element) != kMtSuccess) {
      throw XmlException(kMtInvalidData, "Unique foreground image settings could not be loaded");
    }
    // readLayerSettingsMap() adds to the map it is given and can throw half-way, so a local map
    // keeps both older entries and partial results out of the member.
    LayerSettingsMap ownLayers;
    readLayerSettingsMap(element, ownLayers);
    d->uniqueSettings = std::move(own);
    d->uniqueLayerSettings.swap(ownLayers);
    d->unique = true;
  });
}

int ForegroundImageLayer::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writer.writeStartElement(QStringLiteral("foregroundImageLayer"));
    // Attributes have to come before the first child element, since QXmlStreamWriter accepts them
    // only right after a start element. Names here must match those load() asks for.
    writeBoolAttribute(writer, QStringLiteral("enabled"), isEnabled());
    writeBoolAttribute(writer, QStringLiteral("viewed"), d->viewed);
    writeBoolAttribute(writer, QStringLiteral("batched"), d->batched);
    writeBoolAttribute(writer, QStringLiteral("unique"), d->unique);
    writeBoolAttribute(writer, QStringLiteral("exported"), d->exported);
    writeTextElement(writer, wide(id().toString()), QStringLiteral("id"), true);
    writeTextElement(writer, wide(d->uniqueBackgroundId.toString()), QStringLiteral("uniqueBackgroundId"), true);
    writeIntElement(writer, type(), QStringLiteral("type"));
    writeTextElement(writer, wide(name()), QStringLiteral("name"), true);
    writeTextElement(writer, wide(path()), QStringLiteral("path"), true);
    writeIntElement(writer, size().width(), QStringLiteral("width"));
    writeIntElement(writer, size().height(), QStringLiteral("height"));
    writeIntElement(writer, dpiX(), QStringLiteral("dpiX"));
    writeIntElement(writer, dpiY(), QStringLiteral("dpiY"));
    writeTextElement(writer, wide(thumbnailFilename()), QStringLiteral("thumbnailFilename"), true);

    // Written without a detection too; it then reads back as hasDetection false and no eyes.
    writer.writeStartElement(QStringLiteral("eyeDetection"));
    writeBoolAttribute(writer, QStringLiteral("hasDetection"), d->hasDetection);
    for (const EyeRegion& eye : d->eyes) {
      writer.writeStartElement(QStringLiteral("eye"));
      writeDoubleElement(writer, eye.originX, QStringLiteral("originX"));
      writeDoubleElement(writer, eye.originY, QStringLiteral("originY"));
      writeDoubleElement(writer, eye.radius, QStringLiteral("radius"));
      writer.writeEndElement();
    }
    writer.writeEndElement();

    if (d->unique) {
      // Throwing here skips the closing writeEndElement(), so after a failure code the output must
      // not be used as a finished file.
      if (!d->uniqueSettings || d->uniqueSettings->save(writer) != kMtSuccess) {
        throw XmlException(kMtWriteFailed, "Foreground settings could not be saved");
      }
      writeLayerSettingsMap(writer, d->uniqueLayerSettings);
    }
    writer.writeEndElement();
    // QXmlStreamWriter does not throw when its device fails but remembers the error, so one check
    // after the last element covers the writes above.
    if (writer.hasError()) throw XmlException(kMtWriteFailed, "foregroundImageLayer tag cannot be written.");
  });
}

void readLayerSettingsMap(const QDomElement& parent, LayerSettingsMap& map) {
  // When the child is missing this is a null element, whose children are null too: the loop does
  // not run and the map stays as it was. Entries already in the map are not cleared.
  const QDomElement layerSettings = parent.firstChildElement(QStringLiteral("layerSettings"));
  for (QDomElement child = layerSettings.firstChildElement(QStringLiteral("layerSetting")); !child.isNull();
       child = child.nextSiblingElement(QStringLiteral("layerSetting"))) {
    auto settings = std::make_shared<ImageLayerSettings>();
    if (settings->load(child) != kMtSuccess) {
      throw XmlException(kMtInvalidData, "Unique layer settings could not be loaded");
    }
    // A later entry for the same layer replaces the earlier one.
    const QUuid parentId = settings->parentId();
    // For example, entries for layers A, B and A again leave two in the map, with A holding the
    // settings read last.
    map[parentId] = std::move(settings);
  }
}

void writeLayerSettingsMap(QXmlStreamWriter& writer, const LayerSettingsMap& map) {
  writer.writeStartElement(QStringLiteral("layerSettings"));
  // The key itself is not written, because reading takes it from the parentId inside each entry.
  // An empty map still gives an empty layerSettings element.
  for (const auto& [layerId, settings] : map) {
    if (!settings || settings->save(writer) != kMtSuccess) {
      throw XmlException(kMtWriteFailed, "Layer settings could not be saved");
    }
  }
  writer.writeEndElement();
}

}  // namespace mtr::app
