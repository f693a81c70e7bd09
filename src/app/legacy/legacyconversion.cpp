/*
 * Turns an old project file into a temporary file in the current format and supplies the readers
 * that the format converters share. A conversion parses the old XML, sets up a new default
 * project, lets the converter's fill function copy values from one to the other, and saves the
 * result. The value readers accept missing or unreadable data and return a default, whereas
 * exceeding a limit throws. All such exceptions end in convertLegacyProject, whose callers see
 * just a file name or an empty string. The readers for root, canvas, export and layers write
 * directly into the project held by the LegacyDocument.
 */
#include "app/legacy/legacyconversion.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <exception>
#include <iterator>
#include <memory>
#include <new>

#include "app/files/binaryfilereader.h"
#include "app/files/storedpaths.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/xml/projectxml.h"

namespace mtr::app {

namespace {

// Trimmed, so line breaks and indentation around a number or an id do no harm. A missing element
// or a null parent gives an empty string.
QString text(const QDomNode& parent, const char* name) {
  return parent.firstChildElement(QLatin1String(name)).text().trimmed();
}

// The result counts only if the conversion succeeded; whatever it may have left in `value` after a
// failure is not used.
int intFromText(const QString& text) {
  int value = 0;
  return textToInt(text, value) ? value : 0;
}

// Loads the old file into a DOM tree and returns false for every kind of failure. Only malformed
// XML is logged here.
bool parseOldFile(const QString& path, QDomDocument& document) {
  QFile file;
  if (!openRegularFile(file, path, QIODevice::ReadOnly | QIODevice::Text)) return false;
  // The same bounds as for current files: deep nesting makes the DOM builder
  // crawl, and millions of elements would make millions of objects.
  if (checkXmlShape(&file) != XmlShape::Fits || !file.seek(0)) return false;
  QString message;
  int line = 0;
  if (document.setContent(&file, true, &message, &line)) return true;
  qDebug() << "The old project" << path << "is not well-formed:" << message << "at line" << line;
  return false;
}

// The name the converted file gets: in the temporary folder, with the suffix
// of the program's own projects (the document says which edition it is).
QString writeConvertedFile(Project& project) {
  // QTemporaryFile serves only to reserve a unique name. Automatic removal is off because the file
  // has to outlive this function; on success the caller gets the name and with it the care of the
  // file.
  QTemporaryFile file(QStringLiteral("%1/MT6_XXXXXX.%2").arg(QDir::tempPath(), QStringLiteral("mtr6pro")));
  file.setAutoRemove(false);
  if (!file.open()) return QString();
  const QString name = file.fileName();
  // Closed before saving, as the project opens the file again by its name.
  file.close();
  if (project.save(name, QStringLiteral("6.0.0000"), false, QStringLiteral("6.0")) != kMtSuccess) {
    // A file that did not save completely is no project; the reader would
    // only fail on it later.
    QFile::remove(name);
    return QString();
  }
  return name;
}

}  // namespace

// Hands the converters to the code that opens projects, one function for each old edition. Each
// takes the path of the old file and returns that of the converted one, or an empty string.
ProjectConverters legacyProjectConverters() {
  ProjectConverters converters;
  converters.convertProject20 = convertProject20;
  converters.convertProject40 = convertProject40;
  converters.convertProject50Pro = convertProject50Pro;
  converters.convertProject50 = convertProject50;
  converters.convertProject50Lite = convertProject50Lite;
  converters.convertProject60 = convertProject60;
  converters.convertProject60Lite = convertProject60Lite;
  return converters;
}

// Built at the first call and kept until the program ends, so the returned reference stays valid
// and callers need no copy.
const std::vector<PaperSizePreset>& paperSizePresets() {
  static const std::vector<PaperSizePreset> presets = {
      {8.2677, 11.693, 1}, {5.8465, 8.2677, 2}, {8.5, 11, 3}, {2, 2, 4}, {3.5, 5, 5}, {4, 6, 6},  {5, 5, 7},
      {5, 7, 8},           {6, 8, 9},           {8, 10, 10}, {6, 9, 11}, {11, 14, 12}, {8, 12, 13},
  };
  return presets;
}

// The fallback stands in for a missing element only. An element that is present but empty gives an
// empty string, and the text is not trimmed.
QString childTextOr(const QDomNode& parent, const QString& name, const QString& fallback) {
  const QDomElement element = parent.firstChildElement(name);
  return element.isNull() ? fallback : element.text();
}

int legacyInt(const QDomNode& parent, const char* name) { return intFromText(text(parent, name)); }

// Reads a number that may not be negative but is stored in an int. "-5" is refused by its sign and
// gives 0, while 3000000000 fits 32 unsigned bits but not an int and is capped at 2147483647.
int legacyUnsigned(const QDomNode& parent, const char* name) {
  const QString value = text(parent, name);
  std::uint32_t number = 0;
  if (value.startsWith(QLatin1Char('-')) || !textToUnsigned32(value, number)) return 0;
  return int(std::min<std::uint32_t>(number, INT_MAX));
}

float legacyFloat(const QDomNode& parent, const char* name) {
  float value = 0;
  return textToFloat(text(parent, name), value) ? value : 0.0f;
}

double legacyDouble(const QDomNode& parent, const char* name) {
  double value = 0;
  return textToDouble(text(parent, name), value) ? value : 0.0;
}

// Goes through the unsigned reader, so 2 counts as set and -1 as not set.
bool legacyFlag(const QDomNode& parent, const char* name) { return legacyUnsigned(parent, name) != 0; }

// Not trimmed, unlike numbers and ids: spaces at the ends may belong to a name or a path.
QString legacyString(const QDomNode& parent, const char* name) {
  return childTextOr(parent, QLatin1String(name), QString());
}

// A missing or malformed id becomes the null id. As the null id also stands for the shared
// settings, callers should keep that case in mind.
QUuid legacyId(const QDomNode& parent, const char* name) { return QUuid::fromString(text(parent, name)); }

// The fallback covers a missing element or attribute. An attribute that is present but unreadable
// gives 0, whatever the fallback.
int legacyIntAttribute(const QDomElement& element, const char* name, int fallback) {
  const QString name16 = QLatin1String(name);
  if (element.isNull() || !element.hasAttribute(name16)) return fallback;
  return intFromText(element.attribute(name16).trimmed());
}

// An unreadable attribute therefore means false even where the fallback is true. Unlike legacyFlag
// this reads a signed number, so -1 counts as set.
bool legacyFlagAttribute(const QDomElement& element, const char* name, bool fallback) {
  return legacyIntAttribute(element, name, fallback ? 1 : 0) != 0;
}

// Each channel is forced into 0 to 255, so 300 becomes 255 and -5 becomes 0. Missing channels are
// 0, which makes a missing color an opaque black.
QColor legacyColor(const QDomNode& parent, const char* name) {
  const QDomElement color = parent.firstChildElement(QLatin1String(name));
  const auto channel = [&color](const char* attribute) {
    return std::clamp(legacyIntAttribute(color, attribute, 0), 0, 255);
  };
  return QColor(channel("red"), channel("green"), channel("blue"), 255);
}

QPointF legacyPoint(const QDomNode& parent, const char* name) {
  const QDomElement point = parent.firstChildElement(QLatin1String(name));
  return QPointF(legacyDouble(point, "x"), legacyDouble(point, "y"));
}

// Visits the direct children of one name in document order. The limit is tested as the loop goes:
// with a limit of 2, the body has run for two elements when the third one throws.
void forEachLegacyChild(const QDomNode& parent, const char* name, int limit,
                        const std::function<void(const QDomElement&)>& body) {
  const QString tag = QLatin1String(name);
  int count = 0;
  for (QDomElement child = parent.firstChildElement(tag); !child.isNull(); child = child.nextSiblingElement(tag)) {
    if (++count > limit) throw LegacyLimitExceeded(std::string("The project holds too many ") + name + " elements");
    body(child);
  }
}

// Limits the product of photos and layers, not just the number of photos. With 4 image layers
// `perPhoto` is 5, so 10 photos count as 50 links and 3 unique ones as 15 copies. Callers pass 0
// for the number they are not testing. The products are 64-bit because `perPhoto` is a long long,
// so they do not overflow for int counts.
void checkLegacyPhotoCount(const LayerManager& layers, int photos, int uniquePhotos) {
  const ImageLayerList& list = *layers.imageLayerList();
  const long long perPhoto = std::distance(list.begin(), list.end()) + 1;
  if (photos > kMaxLegacyForegrounds || photos * perPhoto > kMaxLegacyPhotoLayerLinks)
    throw LegacyLimitExceeded("The project holds too many photos");
  if (uniquePhotos > kMaxLegacyUniqueForegrounds || uniquePhotos * perPhoto > kMaxLegacyUniqueLayerCopies)
    throw LegacyLimitExceeded("The project holds too many photos with settings of their own");
}

// The frame around each conversion. It returns an empty string whether parsing, setup, filling or
// saving failed, and the exceptions caught below go no further than the log.
QString convertLegacyProject(const QString& path, bool resolvePaths,
                             const std::function<void(LegacyDocument&)>& fill) {
  try {
    QDomDocument document;
    if (!parseOldFile(path, document)) return QString();
    // Has to happen before the fill step, which reads the paths from this document.
    if (resolvePaths) Project::relativizeProjectPaths(document, path, true);

    int result = kMtSuccess;
    Project project(&result);
    // The layer manager is dereferenced in the next statement, so a project without one must be
    // turned away here.
    if (result != kMtSuccess || !project.layerManager()) return QString();

    // Holds references to the project and its layers, so it must not outlive them. If there is no
    // "project" element the root is null, and the value readers then return their defaults.
    LegacyDocument old{path, document.firstChildElement(QStringLiteral("project")), project, *project.layerManager()};
    fill(old);
    // The old document is no longer needed; a large one should not stay in
    // memory beside the project while it is written.
    document.clear();
    return writeConvertedFile(project);
  } catch (const LegacyLimitExceeded& e) {
    qDebug() << "Cannot convert" << path << ":" << e.what();
  } catch (const std::bad_alloc&) {
    qDebug() << "Not enough memory to convert" << path;
  } catch (const std::exception& e) {
    qDebug() << "Converting" << path << "failed:" << e.what();
  }
  // Reached only after one of the exceptions above.
  return QString();
}

// Makes a stored path absolute against the folder of the old file. For a project in /work/jobs,
// "../img/a.jpg" becomes /work/img/a.jpg. An empty path is returned at once, since resolving it
// would yield the folder itself and make a layer without a picture look as if it had one.
QString LegacyDocument::imagePath(const QString& stored) const {
  if (stored.isEmpty()) return stored;
  QString text = pathFromFile(stored);
  if (QDir::isRelativePath(text)) text = QDir::cleanPath(QFileInfo(path).absoluteDir().absoluteFilePath(text));
  return QDir::toNativeSeparators(text);
}

// Toolset and layer type are fixed at 1 and not looked up in the file. The current photo is
// optional because its id is of use only to formats whose photos keep their ids.
void readLegacyRootValues(LegacyDocument& document, bool readCurrentForeground) {
  document.project.setCurrentThumbnailFolder(legacyString(document.root, "currentThumbnailFolder"));
  document.project.setCurrentToolset(1);
  document.project.setCurrentLayerType(1);
  if (readCurrentForeground) document.layers.setCurrentForegroundId(legacyId(document.root, "currentForegroundId"));
}

// Copies the canvas values one by one; a missing "canvas" element gives zeros and a black color.
// Sizes are read as unsigned, so a negative width becomes 0, while positions may be negative.
void readLegacyCanvas(LegacyDocument& document, bool readPresetType) {
  const QDomElement old = document.root.firstChildElement(QStringLiteral("canvas"));
  Canvas& canvas = document.project.canvas();
  canvas.setCanvasDimensionType(legacyInt(old, "canvasDimensionType"));
  if (readPresetType) canvas.setCanvasPresetType(legacyInt(old, "canvasPresetType"));
  canvas.setPrinterPageSize(legacyInt(old, "printerPageSize"));
  canvas.setSize(legacyUnsigned(old, "width"), legacyUnsigned(old, "height"));
  canvas.setActualSize(legacyUnsigned(old, "actualWidth"), legacyUnsigned(old, "actualHeight"));
  canvas.setPosition(legacyInt(old, "positionX"), legacyInt(old, "positionY"));
  canvas.setScale(legacyFloat(old, "scale"));
  canvas.setOrientation(legacyInt(old, "orientation"));
  canvas.setDpi(legacyInt(old, "dpi"));
  canvas.setPrintAsCard(legacyFlag(old, "printAsCard"));
  canvas.setUseCanvasColor(legacyFlag(old, "useCanvasColor"));
  canvas.setCanvasColor(legacyColor(old, "canvasColor"));
  // Comes last because the canvas derives the type from its own state, which is complete only now.
  if (!readPresetType) canvas.setCanvasPresetType(canvas.legacyPresetType());
}

// Format and quality are read for every format. The three groups depend on `fields`, and a group
// that is off keeps the new project's values.
void readLegacyExportSettings(LegacyDocument& document, const LegacyExportFields& fields) {
  const QDomElement old = document.root.firstChildElement(QStringLiteral("exportSettings"));
  ExportSettings& settings = document.project.exportSettings();
  settings.setFormat(legacyInt(old, "format"));
  settings.setQuality(legacyInt(old, "quality"));
  if (fields.compression) {
    settings.setPngCompressionLevel(legacyInt(old, "pngCompressionLevel"));
    settings.setTiffCompressionType(legacyInt(old, "tiffCompressionType"));
  }
  if (fields.pathAndPanels) {
    settings.setPath(legacyString(old, "path").toStdWString());
    settings.setPrefix(legacyString(old, "prefix").toStdWString());
    settings.setSuffix(legacyString(old, "suffix").toStdWString());
    settings.setCodecCollapsed(legacyFlag(old, "codecCollapsed"));
    settings.setSelectionCollapsed(legacyFlag(old, "selectionCollapsed"));
  }
  if (fields.profileAndMetadata) {
    // These two options count as on when the element is missing. legacyFlag alone would give false
    // in that case.
    const auto onUnlessZero = [&old](const char* name) {
      return old.firstChildElement(QLatin1String(name)).isNull() || legacyFlag(old, name);
    };
    settings.setEmbedColorProfile(onUnlessZero("embedColorProfile"));
    settings.setPreserveExifData(onUnlessZero("preserveExifData"));
  }
}

// Reads the list head, then each layer. A layer the new project already has is updated in place;
// an unknown one goes to `addLayer`, because its type is decided differently from format to
// format.
void readLegacyLayerList(
    LegacyDocument& document, const LegacyLayerListFields& fields,
    const std::function<void(const QDomElement& layer, const QUuid& id, LayerManager& layers)>& addLayer) {
  const QDomElement old = document.root.firstChildElement(QStringLiteral("layerList"));
  ImageLayerList& list = *document.layers.imageLayerList();
  list.setCurrentSelectedLayer(legacyId(old, "currentSelectedLayer"));
  list.setLayerSuffix(legacyInt(old, "layerSuffix"));

  const QDomElement global = old.firstChildElement(QStringLiteral("globalBackground"));
  // Read before the layers on purpose: a background layer found further down may replace these
  // values.
  if (fields.globalBackgroundEnabled) list.setGlobalBackgroundEnabled(legacyFlagAttribute(global, "enabled", true));
  if (fields.globalBackgroundId) list.setGlobalBackgroundId(legacyId(global, "globalBackgroundId"));

  // The order is collected in full and set once, before the file's layers are added. Ids that
  // cannot be read enter it as null ids.
  QList<QUuid> order;
  forEachLegacyChild(old.firstChildElement(QStringLiteral("compositeOrder")), "id", kMaxLegacyCompositeOrder,
                     [&order](const QDomElement& id) { order.append(QUuid::fromString(id.text().trimmed())); });
  document.layers.setCompositeOrder(order);

  forEachLegacyChild(old, "layer", kMaxLegacyImageLayers, [&](const QDomElement& element) {
    const QUuid id = legacyId(element, "id");
    const bool enabled = legacyFlagAttribute(element, "enabled", true);
    const ImageLayerPtr layer = list.layer(id);
    if (!layer) {
      addLayer(element, id, document.layers);
    } else {
      layer->setEnabled(enabled);
      layer->setName(storableText(legacyString(element, "name")));
      layer->setPath(document.imagePath(legacyString(element, "path")));
      layer->setSize(QSize(legacyInt(element, "width"), legacyInt(element, "height")));
      layer->setDpiX(legacyInt(element, "dpiX"));
      layer->setDpiY(legacyInt(element, "dpiY"));
      layer->setThumbnailFilename(legacyString(element, "thumbnailFilename"));
      // The project's own background becomes the global one as soon as the file lists it,
      // replacing a global id read above. The enabled state follows only if the format asks for
      // it, since otherwise it came from the "globalBackground" element.
      if (id == list.backgroundId()) {
        list.setGlobalBackgroundId(list.backgroundId());
        if (fields.backgroundLayerEnablesGlobal) list.setGlobalBackgroundEnabled(enabled);
      }
    }
  });
}

// Shared by the formats that kept several photos. A missing "hotFolder" element turns the hot
// folder off and leaves its directory empty.
void readLegacyHotFolderAndSorting(LegacyDocument& document, const QDomElement& foregroundList) {
  ForegroundImageLayerList& list = *document.layers.foregroundLayerList();
  const QDomElement hotFolder = foregroundList.firstChildElement(QStringLiteral("hotFolder"));
  list.setUsingHotFolder(legacyFlagAttribute(hotFolder, "usingHotFolder", false));
  // Relative to the old file, as its photos are: the converted file is read
  // from the temporary folder, where "." would mean that folder.
  list.setHotFolderDirectory(document.imagePath(legacyString(hotFolder, "directory")));
  const QDomElement sorting = foregroundList.firstChildElement(QStringLiteral("batchSorting"));
  // Sorting key and order both fall back to 0 when the "batchSorting" element or the attribute is
  // missing.
  list.setArrangedBy(legacyIntAttribute(sorting, "arrangedBy", 0));
  list.setSortOrder(legacyIntAttribute(sorting, "sortOrder", 0));
}

}  // namespace mtr::app
