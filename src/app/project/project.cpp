/*
 * Loads, converts, saves and compares project documents. A load reads the XML into a fresh state
 * object, sends older formats through a converter and a second read, makes stored paths absolute,
 * and swaps the result in only on success. A save builds the whole document in memory, makes its
 * paths relative if asked, and then hands the bytes to the file writer. The check for changes uses
 * both: the open project and the saved one are written with the same neutral view and output
 * values, and the digests of the two files are compared.
 */
#include "app/project/project.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QDomCDATASection>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTextStream>
#include <QXmlStreamWriter>

#include <climits>
#include <exception>
#include <new>

#include <tomcrypt.h>

#include "app/files/binaryfilereader.h"
#include "app/files/binaryfilewriter.h"
#include "app/files/storedpaths.h"
#include "app/project/documentresources.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/layermanager.h"
#include "app/project/projectconverters.h"
#include "app/project/workingfolderguard.h"
#include "app/xml/projectxml.h"

namespace mtr::app {

// The whole state of a project in one copyable object, so that a load can fill a second one and
// replace the first in a single move. A copy shares the layer manager through its pointer, so
// whoever copies to read into the copy must give it a manager of its own.
struct Project::ProjectImpl {
  // Set by the path constructor before anything is loaded; load copies it into the new state, so
  // it outlives the swap.
  int openMode = kOpenProjectFile;
  // The version of the file read, taken from the open file itself, so that
  // a save by another copy between the stamp and the read cannot pass
  // unseen.
  FileStamp fileStamp;
  // The text found in the file, not a parsed number; fileFormatVersion turns it into the version
  // that loading decides by.
  QString fileFormat;
  Canvas canvas;
  int viewportWidth = 0;
  int viewportHeight = 0;
  ExportSettings exportSettings;
  int currentToolset = 1;
  int currentLayerType = kForegroundLayer;
  QString currentThumbnailFolder;
  int canvasColorType = 1;
  int downsampleFactor = 3;
  int zoomMode = 0;
  std::shared_ptr<LayerManager> layerManager = std::make_shared<LayerManager>();
};

namespace {

// Must stay a number that converterFor has no case for, so that an unknown format ends as
// unsupported.
constexpr int kVersionUnsupported = 9999;
// Highest value accepted on reading, itself included: 10 loads, 11 is refused as invalid data.
constexpr int kLastToolset = 10;
constexpr int kLastLayerType = 3;
// sha512FileHex results.
constexpr int kDigestCannotOpen = 11;
// Stands for a read error, a file too long for an int length, and a failure in any step of the
// hash.
constexpr int kDigestFailed = 2;
// sha512Hex results, one per step of the hash.
constexpr int kDigestInitFailed = 1000;
constexpr int kDigestProcessFailed = 1001;
constexpr int kDigestDoneFailed = 1002;

const QString kProjectElement = QStringLiteral("project");

// The product code a file without a "product" element has, by its suffix.
int productFromSuffix(const QString& path) {
  // Only the part after the last dot counts, in any case: "shoot.v2.MTR5LITE" gives "mtr5lite" and
  // so Lite. Any other suffix, or none, counts as Pro.
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == QLatin1String("mtr6") || suffix == QLatin1String("mtr5") || suffix == QLatin1String("mtr4") ||
      suffix == QLatin1String("mtr3"))
    return kProductStandard;
  if (suffix == QLatin1String("mtr6lite") || suffix == QLatin1String("mtr5lite")) return kProductLite;
  return kProductPro;
}

// Which converter reads a file of this version and product code; an empty
// member pointer for the current format.
ProjectConverters::Converter ProjectConverters::*converterFor(int version, int product) {
  // The result points to a member of ProjectConverters, not to a function; the caller applies it
  // to the converter table to get the converter itself. Versions 1 and 9999 have none. Version 6
  // gives null for Pro because loadInto reads that format directly before it asks here.
  switch (version) {
    case 2:
      return &ProjectConverters::convertProject20;
    case 4:
      return &ProjectConverters::convertProject40;
    case 5:
      if (product == kProductStandard) return &ProjectConverters::convertProject50;
      if (product == kProductLite) return &ProjectConverters::convertProject50Lite;
      return &ProjectConverters::convertProject50Pro;
    case 6:
      if (product == kProductStandard) return &ProjectConverters::convertProject60;
      if (product == kProductLite) return &ProjectConverters::convertProject60Lite;
      return nullptr;
    default:
      return nullptr;
  }
}

// The path with every link resolved, as far as the file or its folder
// exists; otherwise as it is.
QString canonicalPath(const QString& path) {
  // Qt returns an empty canonical path for a file that does not exist, so a missing photo still
  // gets its folder resolved: with /link leading to /data, a missing /link/a.jpg becomes
  // /data/a.jpg.
  const QFileInfo info(path);
  const QString file = info.canonicalFilePath();
  if (!file.isEmpty()) return file;
  const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
  return folder.isEmpty() ? info.absoluteFilePath() : folder + QLatin1Char('/') + info.fileName();
}

// Rewrites the text of one child element of parent. A null parent, a missing child or an empty
// text changes nothing, so callers need not check that a section exists.
void rewritePathElement(QDomDocument& document, QDomElement parent, const QString& name, const QDir& dir,
                        bool toAbsolute) {
  const QDomElement element = parent.firstChildElement(name);
  if (element.isNull()) return;
  QString text = element.text();
  if (text.isEmpty()) return;
  if (toAbsolute) {
    // A drive-letter path then names no file: the photo is offline.
    text = pathFromFile(text);
    // With the project in /jobs/a, "../img/x.jpg" becomes "/jobs/a/../img/x.jpg" and, cleaned,
    // "/jobs/img/x.jpg". The text must have been through pathFromFile first, since the test for a
    // relative path depends on the separators.
    if (QDir::isRelativePath(text)) text = QDir::cleanPath(dir.absoluteFilePath(text));
  } else {
    // Against real folders on both sides: a project saved through a link
    // to its folder must find its photos when opened by the real path.
    text = relativeStoredPath(dir.relativeFilePath(canonicalPath(text)));
  }
  // The element is replaced rather than edited, so its text always ends up as one CDATA section,
  // in which characters such as & stand as they are. It takes the old one's place among its
  // siblings.
  QDomElement replacement = document.createElement(name);
  replacement.appendChild(document.createCDATASection(QDir::toNativeSeparators(text)));
  parent.replaceChild(replacement, element);
}

// Namespace processing is on, as in the overload for bytes, so both ways of reading give the same
// kind of element names. The position of an error goes only to the log; the caller gets a bool.
bool parseDocument(QDomDocument& document, QIODevice* device, const QString& what) {
  QString message;
  int line = 0;
  int column = 0;
  if (document.setContent(device, true, &message, &line, &column)) return true;
  qDebug() << what << "is not well-formed:" << message << "at" << line << ":" << column;
  return false;
}

bool parseDocument(QDomDocument& document, const QByteArray& bytes) {
  QString message;
  int line = 0;
  if (document.setContent(bytes, true, &message, &line)) return true;
  qDebug() << "The written project does not parse:" << message << "at line" << line;
  return false;
}

// Puts the values back that matchesSavedFile forces, whatever happens.
class ForcedComparisonFields {
public:
  // The initialisers copy the current values before the body overwrites them. A new value in force
  // needs a copy here and a line in the destructor too, or a comparison would change the user's
  // project for good.
  explicit ForcedComparisonFields(Project& project)
      : m_project(project),
        m_canvas(project.canvas()),
        m_exportSettings(project.exportSettings()),
        m_thumbnailFolder(project.currentThumbnailFolder()),
        m_toolset(project.currentToolset()),
        m_layerType(project.currentLayerType()),
        m_canvasColorType(project.canvasColorType()),
        m_downsampleFactor(project.downsampleFactor()),
        m_zoomMode(project.zoomMode()) {
    force(project);
  }
  // Runs when the scope is left, also when the save inside it throws, so the project never keeps
  // the neutral values.
  ~ForcedComparisonFields() {
    m_project.canvas() = m_canvas;
    m_project.exportSettings() = m_exportSettings;
    m_project.setCurrentThumbnailFolder(m_thumbnailFolder);
    m_project.setCurrentToolset(m_toolset);
    m_project.setCurrentLayerType(m_layerType);
    m_project.setCanvasColorType(m_canvasColorType);
    m_project.setDownsampleFactor(m_downsampleFactor);
    m_project.setZoomMode(m_zoomMode);
  }
  // A copy would put the same values back a second time, perhaps over later edits.
  ForcedComparisonFields(const ForcedComparisonFields&) = delete;
  ForcedComparisonFields& operator=(const ForcedComparisonFields&) = delete;

  // The values that do not count as changes: the view, the output size and
  // the output file settings, which the shell keeps across projects anyway.
  static void force(Project& project) {
    // What the values are matters less than that both sides of the comparison get the same ones: a
    // difference in a field set here can then no longer reach the digest.
    project.setCurrentThumbnailFolder(QString());
    project.setCurrentToolset(0);
    project.setCurrentLayerType(kForegroundLayer);
    project.setCanvasColorType(1);
    project.setDownsampleFactor(3);
    project.setZoomMode(0);
    Canvas& canvas = project.canvas();
    canvas.setScale(1.0f);
    canvas.setCanvasDimensionType(0);
    canvas.setCanvasPresetType(6);
    canvas.setSize(1200, 1800);
    canvas.setActualSize(1200, 1800);
    canvas.setOrientation(1);
    canvas.setDpi(300);
    canvas.setPrintAsCard(false);
    canvas.setPrinterPageSize(kCustomPrinterPageSize);
    ExportSettings& exportSettings = project.exportSettings();
    exportSettings.setFormat(ExportSettings::Png);
    exportSettings.setQuality(100);
    exportSettings.setPngCompressionLevel(0);
    exportSettings.setTiffCompressionType(0);
    exportSettings.setEmbedColorProfile(true);
    exportSettings.setPreserveExifData(true);
    exportSettings.setUseBatchedBackgrounds(false);
  }

private:
  Project& m_project;
  Canvas m_canvas;
  ExportSettings m_exportSettings;
  QString m_thumbnailFolder;
  int m_toolset;
  int m_layerType;
  int m_canvasColorType;
  int m_downsampleFactor;
  int m_zoomMode;
};

// The digest of the project saved as the comparison saves it, in a temporary
// file that is gone afterwards; empty when any step fails.
QString comparisonDigest(Project& project) {
  // Qt fills in the X's with a unique name. The open call is there to create the file and claim
  // that name; it is closed again because save writes to the name by itself.
  QTemporaryFile file(QDir::tempPath() + QStringLiteral("/MT6_XXXXXX"));
  if (!file.open()) return QString();
  file.close();
  // Fixed texts for the version and the format keep them from making two digests differ. Paths
  // stay absolute, since relative ones would be made against the temporary folder.
  if (project.save(file.fileName(), QStringLiteral("IgnoreVersion"), false, QStringLiteral("6.0")) != kMtSuccess)
    return QString();
  return Project::fileDigest(file.fileName());
}

}  // namespace

// Loading starts from a copy of *d, so the state object is made first. If the built-in project
// cannot be read, d keeps its default values and the result tells the caller.
Project::Project(int* result) {
  int outcome = kMtSuccess;
  try {
    d = std::make_unique<ProjectImpl>();
    outcome = loadDefault();
  } catch (const std::bad_alloc&) {
    outcome = kMtNotEnoughMemory;
  }
  // d is null here only when making the state object itself ran out of memory; a failed load
  // leaves it in place.
  if (!d) d.reset(new (std::nothrow) ProjectImpl);
  if (result) *result = outcome;
}

Project::Project(int mode, const QString& path, int* result) {
  int outcome = kMtSuccess;
  try {
    d = std::make_unique<ProjectImpl>();
    d->openMode = mode;
    // Made absolute before the working folder moves: a relative path with a
    // folder in it ("shoots/a.mtr6pro") names another file afterwards.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Lives to the end of the try block, so it covers both the loading and the adding of an image,
    // and gives the folder back on an exception as well.
    WorkingFolderGuard folder(QDir::toNativeSeparators(QFileInfo(absolute).absolutePath()));
    if (mode == kOpenProjectFile) {
      outcome = load(absolute);
      // A save killed half-way left its temporary file, as large as the
      // project, beside it; it need not wait for the next save to go.
      BinaryFileWriter::removeStaleTemporaries(absolute);
    } else if (mode == kOpenPluginFile) {
      outcome = load(kDefaultPluginProjectResource);
      // Has to follow the load, which replaces the layer manager; a layer added earlier would be
      // lost with the old one.
      if (outcome == kMtSuccess) outcome = addImageAsForeground(absolute);
    } else {
      outcome = loadDefault();
      if (outcome == kMtSuccess) {
        outcome = addImageAsForeground(absolute);
        // Set after the load, because the built-in project brings a toolset value of its own that
        // would overwrite it.
        d->currentToolset = 1;
      }
    }
  } catch (const std::bad_alloc&) {
    outcome = kMtNotEnoughMemory;
  }
  if (!d) d.reset(new (std::nothrow) ProjectImpl);
  if (result) *result = outcome;
}

// Takes over the state object as it is and loads nothing, not even the blank project.
Project::Project(std::unique_ptr<ProjectImpl> impl) : d(std::move(impl)) {}

// Defined here because destroying the unique_ptr needs the complete ProjectImpl, which the header
// only declares.
Project::~Project() = default;

int Project::writePartialFile(QByteArray& bytes, const QSet<QUuid>& photos, const QString& applicationVersion) {
  try {
    // The document is written from the start of the caller's array, so no earlier bytes may be
    // left to trail behind a shorter text.
    bytes.clear();
    return writeDocument(bytes, applicationVersion, QStringLiteral("6.0"), &photos) == kMtSuccess ? kMtSuccess
                                                                                                 : kMtWriteFailed;
  } catch (const std::exception& e) {
    qDebug() << "Writing the project failed:" << e.what();
    return kMtWriteFailed;
  }
}

std::shared_ptr<Project> Project::fromWrittenFile(const QByteArray& bytes, int* result) {
  int outcome = kMtSuccess;
  std::shared_ptr<Project> project;
  try {
    initDocumentResources();
    QDomDocument document;
    if (!parseDocument(document, bytes)) {
      outcome = kMtProjectNotWellFormed;
    } else {
      // The constructor used here is private, which std::make_shared cannot reach; hence the plain
      // new.
      project = std::shared_ptr<Project>(new Project(std::make_unique<ProjectImpl>()));
      // Written by this program in the current format: nothing to convert,
      // and its paths are absolute as the layers hold them.
      outcome = xmlGuard([&] {
        project->d->fileFormat =
            fromWide(readTextElement(document.firstChildElement(kProjectElement), QStringLiteral("fileFormat")));
      });
      // The state belongs to a project nobody else holds yet, so a half-read one is simply dropped
      // and the caller gets null. Its file stamp stays empty, as no file was read.
      if (outcome == kMtSuccess) outcome = loadCurrentFormat(*project->d, document);
      if (outcome != kMtSuccess) project.reset();
    }
  } catch (const std::bad_alloc&) {
    project.reset();
    outcome = kMtNotEnoughMemory;
  }
  if (result) *result = outcome;
  return project;
}

// Names the layer after the file without its last suffix: "a.b.jpg" becomes "a.b". The layer is
// made current only once the manager has accepted it, so a refusal leaves the current one as it
// was.
int Project::addImageAsForeground(const QString& path) {
  const QFileInfo info(path);
  auto layer = std::make_shared<ForegroundImageLayer>(info.completeBaseName(), info.absoluteFilePath());
  // The id is new, so adding cannot meet a duplicate; a file name no project
  // can store is refused, and the caller hears it.
  const int added = d->layerManager->addForegroundLayer(layer);
  if (added == kMtSuccess) d->layerManager->setCurrentForegroundId(layer->id());
  return added;
}

// Folds every reason for failure into one code, since the caller of a blank project named no file.
int Project::loadDefault() { return load(kDefaultProjectResource) == kMtSuccess ? kMtSuccess : kMtDefaultProjectFailed; }

int Project::load(const QString& path) {
  // Read into a fresh copy of the project so that a file that fails half-way
  // leaves this one as it was. Values that files do not hold carry over.
  auto next = std::make_unique<ProjectImpl>(*d);
  // The copied pointer still leads to this project's own manager; reading into that would change
  // the open layers before the file is known to be good.
  next->layerManager = std::make_shared<LayerManager>();
  const int result = loadInto(*next, path, true);
  // The old state is destroyed here. References from canvas(), exportSettings() and the other
  // accessors that return one do not survive a successful load and must be fetched again.
  if (result == kMtSuccess) d = std::move(next);
  return result;
}

// Runs at most twice for one load: an old format is converted to a file, which a second call reads
// with conversion off. It may leave target half filled on failure, so target must be a state the
// caller can throw away.
int Project::loadInto(ProjectImpl& target, const QString& path, bool allowConversion) const {
  initDocumentResources();
  QDomDocument document;
  {
    // The inner block closes the file before a converter opens the same path.
    QFile file;
    if (!openRegularFile(file, path, QIODevice::ReadOnly | QIODevice::Text)) return kMtProjectCannotOpen;
    // A converter's output is not the user's file: the original's version
    // stays.
    if (allowConversion) target.fileStamp = FileStamp::ofOpenFile(file.handle());
    // A cheap streaming pass first: the DOM builder is slow on deep nesting.
    const XmlShape shape = checkXmlShape(&file);
    if (shape == XmlShape::NotWellFormed) return kMtProjectNotWellFormed;
    if (shape == XmlShape::TooLarge) return kMtInvalidData;
    // The shape check has read the file, so the parser must start again at the beginning.
    if (!file.seek(0)) return kMtProjectCannotOpen;
    if (!parseDocument(document, &file, path)) return kMtProjectNotWellFormed;
  }

  int version = kVersionUnsupported;
  int product = kProductPro;
  const int header = xmlGuard([&] {
    const QDomElement root = document.firstChildElement(kProjectElement);
    target.fileFormat = fromWide(readTextElement(root, QStringLiteral("fileFormat")));
    if (!root.firstChildElement(QStringLiteral("product")).isNull()) {
      product = readIntElement(root, QStringLiteral("product"));
      // Codes of editions this program does not know count as Pro.
      if (product != kProductStandard && product != kProductLite) product = kProductPro;
    } else {
      // Only for files without the element: "a.mtr5" then counts as Standard and "a.mtr6pro" as
      // Pro.
      product = productFromSuffix(path);
    }
  });
  if (header != kMtSuccess) return header;

  version = fileFormatVersion(target.fileFormat);
  if (version == 6 && product == kProductPro) {
    // Done before the layers are read, so that they only ever see absolute paths.
    relativizeProjectPaths(document, path, true);
    return loadCurrentFormat(target, document);
  }
  ProjectConverters::Converter ProjectConverters::*converter = converterFor(version, product);
  // Covers formats without a converter, such as "1.0" and "3.0", and a converted file that is
  // still not in the current format.
  if (!converter || !allowConversion) return kMtProjectUnsupportedFormat;

  // The converter reads the path itself; clearing first avoids holding two large documents in
  // memory.
  document.clear();
  const QString converted = runProjectConverter(projectConverters().*converter, path);
  if (converted.isEmpty()) return kMtProjectUnsupportedFormat;
  // Overwrites the format text read above, so a "5.0" file ends up with the converted file's
  // "6.0". The stamp of the original is left alone.
  const int result = loadInto(target, converted, false);
  // The second read has closed the file by now. A file that cannot be deleted is only logged and
  // does not turn a good load into a failure.
  if (!QFile::remove(converted)) qDebug() << "Cannot delete the converted project" << converted;
  return result;
}

// Stops at the first part that fails and returns that part's code. Parts already read stay in
// target, which is why both callers read into a state they discard on failure.
int Project::loadCurrentFormat(ProjectImpl& target, const QDomDocument& document) {
  const QDomElement root = document.firstChildElement(kProjectElement);
  int result = target.canvas.load(root);
  if (result != kMtSuccess) return result;
  result = target.exportSettings.load(root);
  if (result != kMtSuccess) return result;
  result = target.layerManager->load(root);
  if (result != kMtSuccess) return result;
  // A value out of range throws, which ends the lambda at once; the guard's code becomes the
  // result.
  return xmlGuard([&] {
    target.currentThumbnailFolder = fromWide(readTextElement(root, QStringLiteral("currentThumbnailFolder")));
    const int toolset = readIntElement(root, QStringLiteral("currentToolset"));
    if (toolset < 0 || toolset > kLastToolset) throw XmlException(kMtInvalidData, "ToolsetSection is invalid");
    target.currentToolset = toolset;
    const int layerType = readIntElement(root, QStringLiteral("currentLayerType"));
    if (layerType < 0 || layerType > kLastLayerType) throw XmlException(kMtInvalidData, "currentLayerType is invalid");
    target.currentLayerType = layerType;
  });
}

// Makes the complete document in bytes from the state in memory. fileFormat is only a label and
// does not change the layout, yet it steers reading: "5.0" would send the file to a converter.
int Project::writeDocument(QByteArray& bytes, const QString& applicationVersion, const QString& fileFormat,
                           const QSet<QUuid>* photos) {
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly | QIODevice::Text)) return kMtWriteFailed;
  QXmlStreamWriter writer(&buffer);
  // Without added line breaks the document stays on one line; save makes the one-element-per-line
  // form from it when paths are relative.
  writer.setAutoFormatting(false);
  writer.writeStartDocument(QStringLiteral("1.0"));
  writer.writeStartElement(kProjectElement);
  const int head = xmlGuard([&] {
    writeTextElement(writer, applicationVersion.toStdWString(), QStringLiteral("applicationVersion"), true);
    writeTextElement(writer, fileFormat.toStdWString(), QStringLiteral("fileFormat"), true);
    // Always Pro, also for a project that came from a Lite file: what is written is the layout
    // loadInto reads directly for version 6, and code 3000 would send it to the Lite converter
    // instead.
    writeIntElement(writer, kProductPro, QStringLiteral("product"));
    writeTextElement(writer, d->currentThumbnailFolder.toStdWString(), QStringLiteral("currentThumbnailFolder"), true);
    writeIntElement(writer, d->currentToolset, QStringLiteral("currentToolset"));
    writeIntElement(writer, d->currentLayerType, QStringLiteral("currentLayerType"));
  });
  if (head != kMtSuccess) return kMtWriteFailed;
  // Every part counts: a document with an unfinished element is no project.
  if (d->canvas.save(writer) != kMtSuccess) return kMtWriteFailed;
  if (d->exportSettings.save(writer) != kMtSuccess) return kMtWriteFailed;
  const int layers = photos ? d->layerManager->save(writer, *photos) : d->layerManager->save(writer);
  if (layers != kMtSuccess) return kMtWriteFailed;
  writer.writeEndElement();
  writer.writeEndDocument();
  // The writer keeps the first failure and does not report it call by call, so one check after the
  // end of the document covers all that went before.
  if (writer.hasError()) return kMtWriteFailed;
  return kMtSuccess;
}

int Project::save(const QString& path, const QString& applicationVersion, bool relativePaths,
                  const QString& fileFormat, QString* writeError, FileStamp* written) {
  if (writeError) writeError->clear();
  // Emptied at the start, so that every failing return leaves an empty stamp and not one from an
  // earlier save.
  if (written) *written = FileStamp();
  try {
    QByteArray bytes;
    if (writeDocument(bytes, applicationVersion, fileFormat) != kMtSuccess) return kMtWriteFailed;

    if (relativePaths) {
      QDomDocument document;
      // Paths are rewritten in a parsed copy of the text; the layers keep their absolute paths.
      // Output that does not parse also stops here, before the old file is touched.
      if (!parseDocument(document, bytes)) return kMtWriteFailed;
      relativizeProjectPaths(document, path, false);
      QByteArray indented;
      QBuffer buffer(&indented);
      if (!buffer.open(QIODevice::WriteOnly | QIODevice::Text)) return kMtWriteFailed;
      QTextStream stream(&buffer);
      stream.setEncoding(QStringConverter::Utf8);
      // Indentation 0: every element on a line of its own, none indented.
      document.save(stream, 0);
      // The text stream holds back output of its own; without the flush the status would come too
      // early and the array could lack its end.
      stream.flush();
      if (stream.status() != QTextStream::Ok) return kMtWriteFailed;
      bytes = std::move(indented);
    }

    // The old file is replaced only when the new one is complete on disk;
    // the log says why a write failed (a full disk, a file size limit).
    BinaryFileWriter file(path);
    // Commit is reached only after a full write, so a failed write never replaces the old file.
    if (!file.write(bytes.constData(), std::size_t(bytes.size())) || !file.commit()) {
      qDebug() << "Cannot write the project" << path << ":" << file.errorString();
      if (writeError) *writeError = file.errorString();
      return kMtWriteFailed;
    }
    if (written) *written = file.committedStamp();
    return kMtSuccess;
  } catch (const std::exception& e) {
    qDebug() << "Saving the project failed:" << e.what();
    return kMtWriteFailed;
  }
}

// The project itself holds the neutral values while its digest is made, so nothing else may read
// or change it during the call. Saved relative paths do not count as a change, since loading has
// made them absolute.
bool Project::matchesSavedFile(const QString& savedPath) {
  try {
    QString own;
    {
      // The inner scope ends right after the digest, so the user's values are back before the
      // other project is made.
      ForcedComparisonFields forced(*this);
      own = comparisonDigest(*this);
    }
    if (own.isEmpty()) return false;

    int ignored = kMtSuccess;
    std::unique_ptr<Project> saved = savedPath.isEmpty() ? std::make_unique<Project>(&ignored)
                                                         : std::make_unique<Project>(kOpenProjectFile, savedPath, &ignored);
    // Needs no restoring, as this project is gone when the function returns.
    ForcedComparisonFields::force(*saved);
    const QString other = comparisonDigest(*saved);
    // A digest that could not be computed matches nothing, not even another
    // that could not be computed.
    return !other.isEmpty() && own == other;
  } catch (const std::exception& e) {
    qDebug() << "Comparing the project with" << savedPath << "failed:" << e.what();
    return false;
  }
}

// Covers the path of each image layer, the hot folder's directory and the path of each foreground
// photo. A new element that stores a path must be added here, or it breaks when the project folder
// moves.
void Project::relativizeProjectPaths(QDomDocument& document, const QString& projectPath, bool toAbsolute) {
  // The real folder: relative paths are made and resolved against it alone.
  const QDir dir(canonicalPath(QFileInfo(projectPath).absolutePath()));
  const QDomElement root = document.firstChildElement(kProjectElement);
  const QString path = QStringLiteral("path");
  // Only a child of the layer is replaced, never the layer, so stepping to the next sibling stays
  // valid. A missing list gives a null element and no rounds.
  for (QDomElement layer = root.firstChildElement(QStringLiteral("layerList")).firstChildElement(QStringLiteral("layer"));
       !layer.isNull(); layer = layer.nextSiblingElement(QStringLiteral("layer")))
    rewritePathElement(document, layer, path, dir, toAbsolute);
  const QDomElement foregrounds = root.firstChildElement(QStringLiteral("foregroundImageLayerList"));
  rewritePathElement(document, foregrounds.firstChildElement(QStringLiteral("hotFolder")), QStringLiteral("directory"),
                     dir, toAbsolute);
  for (QDomElement layer = foregrounds.firstChildElement(QStringLiteral("foregroundImageLayer")); !layer.isNull();
       layer = layer.nextSiblingElement(QStringLiteral("foregroundImageLayer")))
    rewritePathElement(document, layer, path, dir, toAbsolute);
}

const FileStamp& Project::fileStamp() const { return d->fileStamp; }
int Project::openMode() const { return d->openMode; }
const QString& Project::fileFormat() const { return d->fileFormat; }
Canvas& Project::canvas() { return d->canvas; }
ExportSettings& Project::exportSettings() { return d->exportSettings; }
// Shares ownership: a pointer kept across a load stays valid but leads to the former project's
// layers.
std::shared_ptr<LayerManager> Project::layerManager() const { return d->layerManager; }
int Project::viewportWidth() const { return d->viewportWidth; }
int Project::viewportHeight() const { return d->viewportHeight; }
// The viewport size is neither read from the file nor written to it; load carries it over with the
// copied state.
void Project::setViewportWidth(int width) { d->viewportWidth = width; }
void Project::setViewportHeight(int height) { d->viewportHeight = height; }
int Project::currentToolset() const { return d->currentToolset; }
// Takes the value unchecked, while reading accepts only 0 to 10, so callers must keep to that
// range for the saved file to open again.
void Project::setCurrentToolset(int toolset) { d->currentToolset = toolset; }
int Project::currentLayerType() const { return d->currentLayerType; }
// Unchecked as well; reading accepts 0 to 3.
void Project::setCurrentLayerType(int type) { d->currentLayerType = type; }
const QString& Project::currentThumbnailFolder() const { return d->currentThumbnailFolder; }
void Project::setCurrentThumbnailFolder(const QString& folder) { d->currentThumbnailFolder = folder; }
int Project::canvasColorType() const { return d->canvasColorType; }
void Project::setCanvasColorType(int type) { d->canvasColorType = type; }
int Project::downsampleFactor() const { return d->downsampleFactor; }
void Project::setDownsampleFactor(int factor) { d->downsampleFactor = factor; }
int Project::zoomMode() const { return d->zoomMode; }
void Project::setZoomMode(int mode) { d->zoomMode = mode; }

int Project::fileFormatVersion(const QString& fileFormat) {
  if (fileFormat == QLatin1String("1.0")) return 1;
  if (fileFormat == QLatin1String("2.0")) return 2;
  if (fileFormat == QLatin1String("4.0")) return 4;
  if (fileFormat == QLatin1String("5.0")) return 5;
  if (fileFormat == QLatin1String("6.0")) return 6;
  return kVersionUnsupported;
}

QString Project::fileDigest(const QString& path) {
  std::string hex;
  if (sha512FileHex(path, hex) != kMtSuccess) return QString();
  return QString::fromStdString(hex);
}

int Project::sha512FileHex(const QString& path, std::string& hex) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return kDigestCannotOpen;
  // The whole file is held in memory while it is hashed. The size check on the next line is needed
  // because sha512Hex takes its length as an int.
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError || bytes.size() > INT_MAX) return kDigestFailed;
  return sha512Hex(bytes.constData(), static_cast<int>(bytes.size()), hex) == kMtSuccess ? kMtSuccess : kDigestFailed;
}

int Project::sha512Hex(const char* data, int length, std::string& hex) {
  hash_state state;
  if (sha512_init(&state) != CRYPT_OK) return kDigestInitFailed;
  // A negative length would turn into a huge one in the unsigned cast below. Length 0 passes, so
  // an empty file is not refused here.
  if (length < 0 || (length > 0 && !data)) return kDigestProcessFailed;
  if (sha512_process(&state, reinterpret_cast<const unsigned char*>(data), static_cast<unsigned long>(length)) !=
      CRYPT_OK)
    return kDigestProcessFailed;
  unsigned char digest[64];
  if (sha512_done(&state, digest) != CRYPT_OK) return kDigestDoneFailed;
  static const char kHexDigits[] = "0123456789abcdef";
  // Reached only when every hash step has succeeded, so a failure leaves hex untouched. The 64
  // digest bytes add 128 characters to what is already there.
  hex.reserve(hex.size() + 2 * sizeof digest);
  for (unsigned char byte : digest) {
    // High half first: byte 0xa7 gives "a" and then "7".
    hex.push_back(kHexDigits[byte >> 4]);
    hex.push_back(kHexDigits[byte & 0x0f]);
  }
  return kMtSuccess;
}

}  // namespace mtr::app
