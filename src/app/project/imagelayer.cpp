/*
 * Keeps the record of one picture, checks whether its file can be used, and reads and writes its
 * "layer" element. The file check runs in two stages: presence is asked on each call, while the
 * header is read only until it passes once, which a flag in the record remembers. Readers and
 * writers signal failure by XmlException inside xmlGuard, which gives load and save their result
 * codes. A process-wide counter, shared by all layers, moves when setPath or an assignment
 * replaces a path, so that an index by path can tell when it is out of date.
 */
#include "app/project/imagelayer.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <cstdint>
#include <exception>

#include "app/files/imagefiles.h"
#include "app/files/storedpaths.h"
#include "app/project/readoptional.h"
#include "app/xml/projectxml.h"

namespace mtr::app {

namespace {

const QString kLayer = QStringLiteral("layer");

}  // namespace

// A flag that two threads may set at once and that copies with the layer.
// Outside the unnamed namespace: the layer's own record has linkage, and a
// member of an unnamed namespace's type makes the compiler warn whenever
// this file is built with others as one unit.
class ImageLayerCheckedFlag {
public:
  ImageLayerCheckedFlag() = default;
  // std::atomic cannot be copied, so the value is loaded and stored by hand; this is what lets the
  // whole layer record be copied member by member. Relaxed order is enough because the flag
  // publishes no other data.
  ImageLayerCheckedFlag(const ImageLayerCheckedFlag& other) : value_(other.value_.load(std::memory_order_relaxed)) {}
  ImageLayerCheckedFlag& operator=(const ImageLayerCheckedFlag& other) {
    value_.store(other.value_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
  }
  ImageLayerCheckedFlag& operator=(bool value) {
    value_.store(value, std::memory_order_relaxed);
    return *this;
  }
  operator bool() const { return value_.load(std::memory_order_relaxed); }

private:
  std::atomic<bool> value_{false};
};

namespace {

// See pathRevision.
std::atomic<quint64> g_pathRevision{0};

}  // namespace

// The initial values matter beyond construction: load sets neither the copy marker, the changed
// and checked flags nor the detection results, so a layer just made and read still holds these.
struct ImageLayer::ImageLayerImpl {
  QUuid id;
  int type = kPlainImageLayer;
  QString name;
  QString path;
  bool copyMarker = false;
  bool changedOnDisk = false;
  // Set by a passed check, which the GUI thread and an export job may run
  // on one layer at the same time.
  ImageLayerCheckedFlag imageChecked;
  int detectedBackdrop = 1;  // green
  RgbTriple detectedKeyColor{0, 255, 0};
  QSize size{0, 0};
  int dpiX = 0;
  int dpiY = 0;
  bool enabled = true;
  bool backgroundBatched = false;
  QString thumbnailFilename;
};

QString nativePathFromFile(const QString& path) { return pathFromFile(path); }

// The type is stored as given; the range test is in setType, which load uses.
ImageLayer::ImageLayer(int type, const QString& name, const QString& path) : d(std::make_unique<ImageLayerImpl>()) {
  d->id = QUuid::createUuid();
  d->type = type;
  d->name = name;
  d->path = QDir::toNativeSeparators(path);
}

ImageLayer::ImageLayer(int type, const QUuid& id) : d(std::make_unique<ImageLayerImpl>()) {
  d->id = id;
  d->type = type;
}

// The copy has the same id as its source until setId gives it another. The path counter stays,
// since no existing layer's path changed.
ImageLayer::ImageLayer(const ImageLayer& other)
    : AbstractProjectItem(other), d(std::make_unique<ImageLayerImpl>(*other.d)) {}

ImageLayer& ImageLayer::operator=(const ImageLayer& other) {
  if (this != &other) {
    *d = *other.d;
    // The assignment may have replaced this layer's path, so an index made earlier must count as
    // outdated.
    g_pathRevision.fetch_add(1, std::memory_order_relaxed);
  }
  return *this;
}

ImageLayer::~ImageLayer() = default;

const QUuid& ImageLayer::id() const { return d->id; }
int ImageLayer::type() const { return d->type; }
const QString& ImageLayer::name() const { return d->name; }
bool ImageLayer::setName(const QString& name) {
  // Every later save, and the copy each export renders from, would fail on it.
  if (!isStorableText(name)) return false;
  d->name = name;
  return true;
}
const QString& ImageLayer::path() const { return d->path; }
void ImageLayer::setPath(const QString& path) {
  d->path = QDir::toNativeSeparators(path);
  // An atomic increment, so two threads setting paths at once still move the counter by two. It
  // moves even if the new path equals the old one.
  g_pathRevision.fetch_add(1, std::memory_order_relaxed);
}
void ImageLayer::setPathAsRead(const QString& path) { d->path = QDir::toNativeSeparators(path); }
quint64 ImageLayer::pathRevision() { return g_pathRevision.load(std::memory_order_relaxed); }
const QSize& ImageLayer::size() const { return d->size; }
void ImageLayer::setSize(const QSize& size) { d->size = size; }
int ImageLayer::dpiX() const { return d->dpiX; }
void ImageLayer::setDpiX(int dpi) { d->dpiX = dpi; }
int ImageLayer::dpiY() const { return d->dpiY; }
void ImageLayer::setDpiY(int dpi) { d->dpiY = dpi; }
bool ImageLayer::isEnabled() const { return d->enabled; }
void ImageLayer::setEnabled(bool enabled) { d->enabled = enabled; }
bool ImageLayer::isBackgroundBatched() const { return d->backgroundBatched; }
void ImageLayer::setBackgroundBatched(bool batched) { d->backgroundBatched = batched; }
const QString& ImageLayer::thumbnailFilename() const { return d->thumbnailFilename; }
void ImageLayer::setThumbnailFilename(const QString& filename) { d->thumbnailFilename = filename; }
bool ImageLayer::hasCopyMarker() const { return d->copyMarker; }
void ImageLayer::setCopyMarker(bool marker) { d->copyMarker = marker; }
bool ImageLayer::isChangedOnDisk() const { return d->changedOnDisk; }
void ImageLayer::setChangedOnDisk(bool changed) { d->changedOnDisk = changed; }
void ImageLayer::clearImageChecked() { d->imageChecked = false; }
bool ImageLayer::isImageChecked() const { return d->imageChecked; }
void ImageLayer::setImageChecked() { d->imageChecked = true; }

int ImageLayer::validateImage() const {
  // Presence comes first because the remembered header check says nothing about now: a file that
  // passed and was then deleted gives 2, not 0.
  const int presence = checkPresence();
  return presence != 0 ? presence : checkImage();
}

int ImageLayer::checkPresence() const {
  if (d->path.isEmpty()) return 1;
  if (!QFileInfo::exists(d->path)) return 2;
  return 0;
}

int ImageLayer::checkImage() const {
  if (d->imageChecked) return 0;
  const int result = checkImageFile(d->path);
  // Only a pass is remembered. After 3 or 4 the next call reads the header again, so a file
  // repaired in place is accepted without clearImageChecked.
  if (result == 0) d->imageChecked = true;
  return result;
}

int ImageLayer::checkImageFile(const QString& path) {
  try {
    Magick::Image image;
    if (readImageFile(path, image) != kIoSuccess) return 3;
    // Multiplied in 64 bits: 70000 x 70000 is 4,900,000,000, more than 32 bits hold. An image of
    // exactly kMaxImagePixels passes.
    if (std::int64_t(image.columns()) * std::int64_t(image.rows()) > kMaxImagePixels) return 4;
  } catch (const std::exception&) {
    return 3;
  }
  return 0;
}
int ImageLayer::detectedBackdrop() const { return d->detectedBackdrop; }
void ImageLayer::setDetectedBackdrop(int backdrop) { d->detectedBackdrop = backdrop; }
RgbTriple ImageLayer::detectedKeyColor() const { return d->detectedKeyColor; }
void ImageLayer::setDetectedKeyColor(unsigned char red, unsigned char green, unsigned char blue) {
  d->detectedKeyColor = RgbTriple{red, green, blue};
}

void ImageLayer::clearImage() {
  // The passed check belonged to the file being dropped. With the path empty, validateImage then
  // gives 1.
  d->imageChecked = false;
  d->path.clear();
  d->size = QSize(0, 0);
  d->dpiX = 0;
  d->dpiY = 0;
  d->enabled = true;
  d->backgroundBatched = false;
  d->thumbnailFilename.clear();
}

void ImageLayer::setId(const QString& text) {
  const QUuid id = QUuid::fromString(text);
  // QUuid::fromString gives the null id for malformed text, so this one test refuses both such
  // text and a written null id. The old id is kept.
  if (id.isNull()) throw XmlException(kMtInvalidOption, "Layer has invalid id.");
  d->id = id;
}

void ImageLayer::setId(const QUuid& id) { d->id = id; }

void ImageLayer::setType(int type) {
  // Both ends are allowed: 0 and 3 pass, -1 and 4 throw before the type is changed.
  if (type < kBackgroundLayer || type > kPlainImageLayer) throw XmlException(kMtInvalidLayerType, "Layer has invalid type.");
  d->type = type;
}

// Fields are stored as they are read, so a failure leaves the earlier ones replaced: an unreadable
// "dpiX" ends the load with id, type, name, path and size already new. The element's own tag name
// is not tested.
int ImageLayer::load(const QDomElement& layerElement) {
  return xmlGuard([&] {
    // Read first, so an element with both a bad id and a bad type reports 14 rather than 15.
    setId(fromWide(readTextElement(layerElement, QStringLiteral("id"))));
    setType(readIntElement(layerElement, QStringLiteral("type")));
    d->name = storableText(fromWide(readTextElement(layerElement, QStringLiteral("name"))));
    d->path = nativePathFromFile(fromWide(readTextElement(layerElement, QStringLiteral("path"))));
    const int width = readIntElement(layerElement, QStringLiteral("width"));
    d->size.setWidth(width);
    const int height = readIntElement(layerElement, QStringLiteral("height"));
    d->size.setHeight(height);
    d->dpiX = readIntElement(layerElement, QStringLiteral("dpiX"));
    d->dpiY = readIntElement(layerElement, QStringLiteral("dpiY"));
    d->enabled = readBoolAttribute(layerElement, QStringLiteral("enabled"));
    // The one value that may be missing: its absence means not batched and does not fail the load.
    readOptional([&] { d->backgroundBatched = readBoolAttribute(layerElement, QStringLiteral("backgroundBatched")); },
                 [&] { d->backgroundBatched = false; });
    d->thumbnailFilename = fromWide(readTextElement(layerElement, QStringLiteral("thumbnailFilename")));
  });
}

int ImageLayer::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writer.writeStartElement(kLayer);
    // Both attributes must come before the first child element, because QXmlStreamWriter accepts
    // attributes only directly after the start tag.
    writeBoolAttribute(writer, QStringLiteral("enabled"), d->enabled);
    writeBoolAttribute(writer, QStringLiteral("backgroundBatched"), d->backgroundBatched);
    writeTextElement(writer, wide(d->id.toString()), QStringLiteral("id"), true);
    writeIntElement(writer, d->type, QStringLiteral("type"));
    writeTextElement(writer, wide(d->name), QStringLiteral("name"), true);
    writeTextElement(writer, wide(d->path), QStringLiteral("path"), true);
    writeIntElement(writer, d->size.width(), QStringLiteral("width"));
    writeIntElement(writer, d->size.height(), QStringLiteral("height"));
    writeIntElement(writer, d->dpiX, QStringLiteral("dpiX"));
    writeIntElement(writer, d->dpiY, QStringLiteral("dpiY"));
    writeTextElement(writer, wide(d->thumbnailFilename), QStringLiteral("thumbnailFilename"), true);
    writer.writeEndElement();
    // The stream writer records a device error instead of throwing, so it is asked once the
    // element is closed and turned into save's result.
    if (writer.hasError()) throw XmlException(kMtWriteFailed, "layer tag cannot be written.");
  });
}

}  // namespace mtr::app
