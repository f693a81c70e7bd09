#pragma once

#include <QColor>
#include <QDomElement>
#include <QDomNode>
#include <QPointF>
#include <QString>
#include <QUuid>

#include <functional>
#include <stdexcept>
#include <vector>

#include "app/project/projectconverters.h"

// Project files of earlier formats (2.0, 4.0, 5.0) and of the standard and
// lite editions (6.0) are opened by translating them into a temporary file of
// the current format, which the project reader then reads and deletes. Every
// conversion starts from the built-in default project and overwrites what the
// old file holds; nothing absent from the old file fails a conversion.
namespace mtr::app {

class LayerManager;
class Project;

// ---- The converters (each returns the temporary file's path, or an empty
// text when the old file cannot be converted) ----

QString convertProject20(const QString& path);
QString convertProject40(const QString& path);
QString convertProject50Pro(const QString& path);
QString convertProject50(const QString& path);
QString convertProject50Lite(const QString& path);
QString convertProject60(const QString& path);
QString convertProject60Lite(const QString& path);

// The table of all seven, as the project reader uses it.
ProjectConverters legacyProjectConverters();

// The editions as the converters of one format tell them apart.
constexpr int kLegacy40Edition = 1;
constexpr int kLegacy50Pro = 5;
constexpr int kLegacy50Standard = 4;
constexpr int kLegacy50Lite = 2;
constexpr int kLegacy60Standard = 0;
constexpr int kLegacy60Lite = 2;

// ---- Paper sizes of the canvas presets ----

struct PaperSizePreset {
  double widthInches;
  double heightInches;
  int type;
};

// The thirteen canvas paper presets (types 1..13), the shorter side first.
const std::vector<PaperSizePreset>& paperSizePresets();

// ---- Reading an old document ----
//
// Old files are read leniently: an element is the first child of that name,
// an absent parent has no children, and text that does not convert gives the
// value of an absent element (0, false, empty, the null id).

// Thrown when an old file holds more of something than any real project did
// (layers, photos, masks, ...); the conversion then fails as a whole.
class LegacyLimitExceeded : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The text of the first child element `name`, or `fallback` without one (an
// empty element gives an empty text).
QString childTextOr(const QDomNode& parent, const QString& name, const QString& fallback);

int legacyInt(const QDomNode& parent, const char* name);
// Negative and larger than the int range: 0 and INT_MAX.
int legacyUnsigned(const QDomNode& parent, const char* name);
float legacyFloat(const QDomNode& parent, const char* name);
double legacyDouble(const QDomNode& parent, const char* name);
bool legacyFlag(const QDomNode& parent, const char* name);
QString legacyString(const QDomNode& parent, const char* name);
QUuid legacyId(const QDomNode& parent, const char* name);
// An attribute as an integer; `fallback` also when the element is absent.
int legacyIntAttribute(const QDomElement& element, const char* name, int fallback);
bool legacyFlagAttribute(const QDomElement& element, const char* name, bool fallback);
// The attributes "red", "green", "blue" of the child `name` as an opaque
// colour; absent ones give 0 and values beyond a byte are limited to 0..255.
QColor legacyColor(const QDomNode& parent, const char* name);
// The children "x" and "y" of the child `name`.
QPointF legacyPoint(const QDomNode& parent, const char* name);

// Calls `body` for each child element `name` of `parent`, in document order,
// failing the conversion when there are more than `limit`.
void forEachLegacyChild(const QDomNode& parent, const char* name, int limit,
                        const std::function<void(const QDomElement&)>& body);

// Fails the conversion when `photos` photos, `uniquePhotos` of them unique,
// over the image layers the project holds now would cost too much.
void checkLegacyPhotoCount(const LayerManager& layers, int photos, int uniquePhotos);

// ---- The conversion frame ----

// What the fill step of a conversion works on: the old document's root
// element and the default project that becomes the converted file.
struct LegacyDocument {
  QString path;
  QDomElement root;
  Project& project;
  LayerManager& layers;

  // An image path as the old file stored it, for a layer: a relative one
  // made absolute against the old file's folder (the converted file lives in
  // the temporary folder), with native separators.
  QString imagePath(const QString& stored) const;
};

// Parses the old file (with its image paths made absolute against its folder
// when `resolvePaths`), builds the default project, runs `fill`, and saves the
// result as a current-format Pro project in a new temporary file. The path of
// that file, or an empty text when any step fails; no temporary file remains
// after a failure.
QString convertLegacyProject(const QString& path, bool resolvePaths,
                             const std::function<void(LegacyDocument&)>& fill);

// ---- Blocks that several formats store alike ----

// "currentThumbnailFolder" and, with `readCurrentForeground`,
// "currentForegroundId"; the toolset and layer type always become 1.
void readLegacyRootValues(LegacyDocument& document, bool readCurrentForeground);
// The "canvas" element, with "canvasPresetType" only when `readPresetType`.
void readLegacyCanvas(LegacyDocument& document, bool readPresetType);

struct LegacyExportFields {
  bool compression = false;       // "pngCompressionLevel", "tiffCompressionType"
  bool pathAndPanels = false;     // "path", "prefix", "suffix", the two collapsed flags
  bool profileAndMetadata = false;  // "embedColorProfile", "preserveExifData"
};
void readLegacyExportSettings(LegacyDocument& document, const LegacyExportFields& fields);

struct LegacyLayerListFields {
  bool globalBackgroundEnabled = false;  // attribute "enabled" of "globalBackground"
  bool globalBackgroundId = false;       // its child "globalBackgroundId"
  // The background layer's own "enabled" decides the global background's.
  bool backgroundLayerEnablesGlobal = false;
};
// The "layerList" element: selection, name counter, global background,
// composite order and the layers; `addLayer` makes a layer the default
// project lacks.
void readLegacyLayerList(
    LegacyDocument& document, const LegacyLayerListFields& fields,
    const std::function<void(const QDomElement& layer, const QUuid& id, LayerManager& layers)>& addLayer);
// The "hotFolder" and "batchSorting" children of the foreground list element.
void readLegacyHotFolderAndSorting(LegacyDocument& document, const QDomElement& foregroundList);

// How many of each repeated thing a converted project may hold.
// Adding an image layer reads the default layer settings and gives every photo
// its own copy, so layers are the costly kind.
constexpr int kMaxLegacyImageLayers = 1000;
constexpr int kMaxLegacyForegrounds = 50000;
constexpr int kMaxLegacyUniqueForegrounds = 5000;
// Every photo keeps a link to the settings of every image layer, and a unique
// photo a copy of them all: what the photos cost grows with the layers.
constexpr long long kMaxLegacyPhotoLayerLinks = 5000000;
constexpr long long kMaxLegacyUniqueLayerCopies = 200000;
constexpr int kMaxLegacyCompositeOrder = 10000;
constexpr int kMaxLegacyEyes = 1000;
// For lists whose members cost no more than their elements.
constexpr int kNoLegacyLimit = 0x7fffffff;

}  // namespace mtr::app
