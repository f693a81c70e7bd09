#include "ui/output/exporthandler.h"

#include <QFile>
#include <qplatformdefs.h>

#include <cerrno>
#include <new>
#include <QTransform>

#include <Magick++.h>

#include "app/color/colorprofilemanager.h"
#include "app/files/binaryfilewriter.h"
#include "app/files/exifwriter.h"
#include "app/files/exportencoder.h"
#include "app/project/canvas.h"
#include "app/project/exportsettings.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/imagelayer.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/imageoperations.h"
#include "app/render/outputfinishing.h"
#include "app/render/renderprocessor.h"
#include "imaging/core/blendtable.h"
#include "ui/base/settings.h"
#include "ui/base/theme.h"

namespace mtr::ui::common {

namespace {

constexpr int kWritten = 0;
constexpr int kWrittenWithoutMetadata = 1;
constexpr int kWriteFailed = 2;
constexpr int kWriteOutOfMemory = ExportResult::OutOfMemory;

// Only a new file or a plain file is replaced. A link found at the target
// name is refused: a picture belongs in the chosen folder, not wherever the
// link points.
bool refusedTarget(const QString& path) {
  if (isReplaceableExportTarget(path)) return false;
  qDebug("export refused: %s is a link or not a plain file", qPrintable(path));
  return true;
}

// A failed write: why `file` failed is kept for the user's message.
int writeFailed(const app::BinaryFileWriter& file, ExportResult& failure) {
  failure.targetReadOnly = file.targetReadOnly();
  failure.writeError = file.errorString();
  return kWriteFailed;
}

// The picture goes to a new file beside the target, which replaces the name
// only when every byte is written and flushed: a reader never sees half a
// file and a failure leaves the earlier file as it was. The rename replaces
// whatever holds the name by then, a link planted after writeImage looked
// included, and never writes through one.
bool writeWholeFile(ExportResult& failure, const QString& path, const char* data, qint64 size,
                    const char* more = nullptr, qint64 moreSize = 0) {
  app::BinaryFileWriter file(path, app::BinaryFileWriter::ReplaceLink);
  if (!file.write(data, std::size_t(size)) || (moreSize > 0 && !file.write(more, std::size_t(moreSize))) ||
      !file.commit()) {
    writeFailed(file, failure);
    return false;
  }
  return true;
}

ExportResult fromWriteResult(int result, const ExportResult& failure) {
  ExportResult out;
  out.kind = result == kWritten                  ? ExportResult::Written
             : result == kWrittenWithoutMetadata ? ExportResult::WrittenWithoutMetadata
             : result == kWriteOutOfMemory       ? ExportResult::OutOfMemory
                                                 : ExportResult::WriteFailed;
  if (out.kind == ExportResult::WriteFailed) {
    out.targetReadOnly = failure.targetReadOnly;
    out.writeError = failure.writeError;
  }
  return out;
}

}  // namespace

ExportOptions writeOptionsOf(const app::ExportSettings& settings) {
  ExportOptions options;
  options.format = settings.format();
  options.quality = settings.quality();
  options.pngCompressionLevel = settings.pngCompressionLevel();
  options.tiffCompressionType = settings.tiffCompressionType();
  options.embedColorProfile = settings.embedColorProfile();
  options.preserveExifData = settings.preserveExifData();
  return options;
}

bool isReplaceableExportTarget(const QString& path) {
  QT_STATBUF status;
  if (QT_LSTAT(QFile::encodeName(path).constData(), &status) != 0) return errno == ENOENT;
  return S_ISREG(status.st_mode);
}

QString exportFileExtension(int format) {
  const QString suffix = app::ExportSettings::fileSuffix(format);
  return suffix.isEmpty() ? QStringLiteral("png") : suffix;
}

struct ExportHandler::ExportHandlerImpl {
  std::shared_ptr<app::Project> project;
  std::shared_ptr<app::RenderProcessor> renderProcessor;
  std::shared_ptr<app::ColorProfileManager> colorProfileManager;
  bool limitSize = false;
  int maxSize = 640;
  bool embedResolution = true;
  int colorProfileType = 0;
  QString software;
  // What the render of the picture being written learned of its photos,
  // while exportImage runs: a photo read for the first time has its
  // resolution there, not yet in the document.
  const app::OutputWriteBack* learned = nullptr;
};

ExportHandler::ExportHandler(std::shared_ptr<app::Project> project,
                             std::shared_ptr<app::RenderProcessor> renderProcessor,
                             std::shared_ptr<app::ColorProfileManager> colorProfileManager)
    : d(std::make_unique<ExportHandlerImpl>()) {
  d->project = std::move(project);
  d->renderProcessor = std::move(renderProcessor);
  d->colorProfileManager = std::move(colorProfileManager);
  d->colorProfileType = Settings::colorProfileType();
  d->software = applicationDisplayName();
}

ExportHandler::~ExportHandler() = default;

void ExportHandler::setDocument(std::shared_ptr<app::Project> project,
                                std::shared_ptr<app::RenderProcessor> renderProcessor) {
  d->project = std::move(project);
  d->renderProcessor = std::move(renderProcessor);
}

void ExportHandler::setMaximumSize(bool enabled, int size) {
  d->limitSize = enabled;
  d->maxSize = size;
}

void ExportHandler::setEmbedResolution(bool enabled) { d->embedResolution = enabled; }

void ExportHandler::clearRenderCaches() {
  if (d->renderProcessor) d->renderProcessor->clearCaches();
}

int ExportHandler::rebuildRenderCaches() { return d->renderProcessor ? d->renderProcessor->rebuildCaches() : 0; }

int ExportHandler::renderImage(const QUuid& foregroundId, const QUuid& backgroundId, QImage& out,
                               app::OutputWriteBack* writeBack, const std::function<void()>& sourcesRead) {
  if (!d->renderProcessor) return app::kMtOutputRenderFailed;
  return d->renderProcessor->renderOutput(d->colorProfileManager.get(), foregroundId, backgroundId, out, writeBack,
                                          sourcesRead);
}

ExportResult ExportHandler::exportImage(const QUuid& foregroundId, const QUuid& backgroundId,
                                        const ExportOptions& options, const QString& path,
                                        app::OutputWriteBack* writeBack) {
  PreparedExport prepared;
  const int code = renderForExport(foregroundId, backgroundId, options, prepared, writeBack);
  if (code != 0) {
    ExportResult failed;
    failed.kind = ExportResult::RenderFailed;
    failed.renderCode = code;
    return failed;
  }
  return writePreparedExport(prepared, path);
}

int ExportHandler::renderForExport(const QUuid& foregroundId, const QUuid& backgroundId,
                                   const ExportOptions& options, PreparedExport& out,
                                   app::OutputWriteBack* writeBack, const std::function<void()>& sourcesRead) {
  QImage rendered;
  app::OutputWriteBack ownRecord;
  if (!writeBack) writeBack = &ownRecord;
  const int code = renderImage(foregroundId, backgroundId, rendered, writeBack, sourcesRead);
  if (code != 0) return code;
  QImage picture = layOutForCard(rendered);
  rendered = QImage();
  d->learned = writeBack;
  prepareWrite(picture, foregroundId, options, out);
  d->learned = nullptr;
  return 0;
}

ExportResult ExportHandler::writePreparedExport(PreparedExport& prepared, const QString& path,
                                                const std::function<void()>& pictureRead,
                                                const std::function<void()>& encoderWorkReleased) {
  // The picture goes as soon as the encoder has read it.
  const std::function<void()> release = [&prepared, &pictureRead] {
    prepared.picture = QImage();
    if (pictureRead) pictureRead();
  };
  ExportResult failure;
  const int result = writePrepared(prepared, path, release, encoderWorkReleased, failure);
  return fromWriteResult(result, failure);
}

ExportResult ExportHandler::exportRenderedImage(const QUuid& foregroundId, QImage& image,
                                                const ExportOptions& options, const QString& path) {
  ExportResult failure;
  const int result = writeImage(image, foregroundId, path, options, &failure);
  return fromWriteResult(result == kWrittenWithoutMetadata ? kWritten : result, failure);
}

QImage ExportHandler::layOutForCard(const QImage& picture) const {
  const app::Canvas& canvas = d->project->canvas();
  const int type = canvas.canvasDimensionType();
  if (!canvas.printAsCard() || (type != 0 && type != 3)) return picture;
  const double W = canvas.actualWidth();
  const double H = canvas.actualHeight();
  QTransform transform;
  double angle = 0.0;
  if (canvas.orientation() == 1) {
    transform.translate(0, H * 0.25);
    angle = 90.0;
  } else {
    transform.translate(W * 0.25, 0);
    angle = -90.0;
  }
  transform.translate(W * 0.5, H * 0.5);
  transform.rotate(angle);
  transform.translate(picture.width() * -0.5, picture.height() * -0.5);
  QImage sheet(canvas.actualWidth(), canvas.actualHeight(), QImage::Format_ARGB32);
  if (sheet.isNull()) return QImage();
  sheet.fill(0);
  const QImage source = picture.convertToFormat(QImage::Format_ARGB32);
  app::transformQImageInto(source, sheet, transform, true);
  return sheet;
}

void ExportHandler::exportResolution(const QUuid& foregroundId, int& x, int& y) const {
  const app::Canvas& canvas = d->project->canvas();
  x = y = canvas.dpi();
  const std::shared_ptr<app::LayerManager> layers = d->project->layerManager();
  std::shared_ptr<app::ImageLayer> layer;
  if (canvas.canvasDimensionType() == 1) {
    layer = layers->currentBackgroundLayer();
  } else if (canvas.canvasDimensionType() == 2) {
    layer = layers->foregroundLayer(foregroundId);
  }
  if (!layer) return;
  if (d->learned) {
    for (const auto& image : d->learned->layerImages) {
      if (image.layerId == layer->id()) {
        x = image.dpiX;
        y = image.dpiY;
        return;
      }
    }
  }
  if (layer->validateImage() == 0) {
    x = layer->dpiX();
    y = layer->dpiY();
  }
}

int ExportHandler::writeImage(QImage& image, const QUuid& foregroundId, const QString& path,
                              const ExportOptions& options, ExportResult* failure) {
  PreparedExport prepared;
  prepareWrite(image, foregroundId, options, prepared);
  ExportResult cause;
  const int result = writePrepared(prepared, path, {}, {}, failure ? *failure : cause);
  // A JPEG's picture is flattened in place, as the caller sees it.
  if (prepared.writable) image = std::move(prepared.picture);
  return result;
}

void ExportHandler::prepareWrite(QImage& image, const QUuid& foregroundId, const ExportOptions& options,
                                 PreparedExport& out) const {
  out.writable = false;
  if (options.format != 2 && options.format != 3 && options.format != 4) return;
  if (image.isNull()) return;
  out.writable = true;
  out.picture = std::move(image);
  image = QImage();

  app::ExportEncoding& encoding = out.encoding;
  encoding = app::ExportEncoding();
  encoding.format = options.format;
  encoding.quality = std::clamp(options.quality, 0, 100);
  encoding.pngLevel = options.pngCompressionLevel;
  encoding.tiffLzw = options.tiffCompressionType == 1;
  encoding.maxSide = d->limitSize ? d->maxSize : 0;
  if (d->embedResolution) {
    encoding.embedResolution = true;
    exportResolution(foregroundId, encoding.dpiX, encoding.dpiY);
  }
  const app::ColorProfileManager* colors = d->colorProfileManager.get();
  if (colors && colors->isEnabled() && options.embedColorProfile && d->colorProfileType != 0) {
    const Magick::Blob& profile = colors->alwaysUseEmbedded() ? colors->outputProfile() : colors->workingProfile();
    encoding.iccProfile = QByteArray(static_cast<const char*>(profile.data()), qsizetype(profile.length()));
  }
  const auto layer = options.preserveExifData ? d->project->layerManager()->foregroundLayer(foregroundId) : nullptr;
  out.preserveMetadata = layer != nullptr;
  out.metadataSource = layer ? layer->path() : QString();
  out.software = d->software;
}

int ExportHandler::writePrepared(PreparedExport& prepared, const QString& path,
                                 const std::function<void()>& rowsRead, const std::function<void()>& workReleased,
                                 ExportResult& failure) {
  // Memory running out anywhere in the write fails it, and the file being
  // made goes with its writer: nothing reaches the worker that called.
  try {
    return writeEncoded(prepared, path, rowsRead, workReleased, failure);
  } catch (const std::bad_alloc&) {
    return kWriteOutOfMemory;
  }
}

int ExportHandler::writeEncoded(PreparedExport& prepared, const QString& path,
                                const std::function<void()>& rowsRead, const std::function<void()>& workReleased,
                                ExportResult& failure) {
  if (!prepared.writable) return kWriteFailed;
  QImage& image = prepared.picture;
  const app::ExportEncoding& encoding = prepared.encoding;
  if (image.format() != QImage::Format_ARGB32) {
    // Qt gives a null picture when the conversion finds no memory.
    image = image.convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) return kWriteOutOfMemory;
  }
  if (encoding.format == 4) {
    const orv::image::BlendTable tables(true);
    if (!app::flattenOnWhite(&tables, image)) return kWriteOutOfMemory;
  }
  if (refusedTarget(path)) return kWriteFailed;

  // Without the metadata copy the direct encoders write straight into the
  // file being saved: no buffer of the whole file.
  QSize size;
  if (!prepared.preserveMetadata) {
    app::BinaryFileWriter file(path, app::BinaryFileWriter::ReplaceLink);
    if (!file.good()) return writeFailed(file, failure);
    const int streamed = app::encodeExportDirect(image, encoding, file.device(), size, rowsRead, workReleased);
    if (streamed == app::kExportEncoded) return file.commit() ? kWritten : writeFailed(file, failure);
    if (streamed == app::kExportOutOfMemory) return kWriteOutOfMemory;
    if (streamed != app::kExportNeedsMagick) return writeFailed(file, failure);
  }

  QByteArray encoded;
  if (prepared.preserveMetadata && (encoding.format == 4 || encoding.format == 3)) {
    // A JPEG's or PNG's metadata lives in its head: only that passes through
    // Exiv2, and the rest streams into the file as the encoder makes it. A
    // camera photo's PNG is some hundred megabytes: whole, it was made in
    // memory, copied through Exiv2 twice and written from a third copy,
    // each buffer grown by copying as it filled.
    int copied = app::kExifFailed;
    const QSize pictureSize = image.size();
    const app::HeadSplice splice = [&](const QByteArray& prefix, QByteArray& head, qsizetype& tailStart) {
      copied = app::copyExifToHead(prepared.metadataSource, prefix, pictureSize, prepared.software, head,
                                   tailStart);
      // The encoder's writer takes this for memory running out in its device.
      if (copied == app::kExifOutOfMemory) throw std::bad_alloc();
      if (copied == app::kExifNeedsWholeFile) return false;
      if (copied != app::kExifWritten) {
        head.clear();
        tailStart = 0;
      }
      return true;
    };
    app::BinaryFileWriter file(path, app::BinaryFileWriter::ReplaceLink);
    if (!file.good()) return writeFailed(file, failure);
    const int streamed =
        app::encodeExportWithHead(image, encoding, file.device(), splice, rowsRead, &encoded, workReleased);
    if (streamed == app::kExportEncoded) {
      if (!file.commit()) return writeFailed(file, failure);
      return copied == app::kExifWritten ? kWritten : kWrittenWithoutMetadata;
    }
    // A head that needs the whole file came back whole in memory: the
    // picture may already be gone.
    if (streamed == app::kExportHeadRefused) size = pictureSize;
    else if (streamed == app::kExportOutOfMemory) return kWriteOutOfMemory;
    else if (streamed != app::kExportNeedsMagick) return writeFailed(file, failure);
  }

  if (prepared.preserveMetadata && encoding.format == 2) {
    // A TIFF's metadata is laid out through the whole file: the encoder
    // writes the file, and Exiv2 reads the picture from it and writes it
    // anew, holding the new file in memory once. Made whole in memory, a
    // camera photo's 92 MB were held here, in Exiv2's copy of them and in
    // the new file.
    app::BinaryFileWriter file(path, app::BinaryFileWriter::ReplaceLink);
    if (!file.good()) return writeFailed(file, failure);
    const int streamed = app::encodeExportDirect(image, encoding, file.device(), size, rowsRead, workReleased);
    if (streamed == app::kExportOutOfMemory) return kWriteOutOfMemory;
    if (streamed == app::kExportEncoded) {
      if (!file.good()) return writeFailed(file, failure);
      const int copied = app::copyExifToFile(prepared.metadataSource, file.descriptor(), size, prepared.software);
      if (copied == app::kExifOutOfMemory) return kWriteOutOfMemory;
      if (copied == app::kExifFileSpoilt) return kWriteFailed;
      if (copied != app::kExifNeedsWholeFile) {
        if (!file.commit()) return writeFailed(file, failure);
        return copied == app::kExifWritten ? kWritten : kWrittenWithoutMetadata;
      }
      // Where the file cannot be opened anew, its bytes go the whole way
      // through Exiv2 in memory as before.
      QIODevice& device = file.device();
      if (!device.seek(0)) return writeFailed(file, failure);
      encoded = device.readAll();
      if (encoded.size() != device.size()) return kWriteOutOfMemory;
    } else if (streamed != app::kExportNeedsMagick) {
      return writeFailed(file, failure);
    }
  }

  int encodedResult = !encoded.isEmpty()            ? app::kExportEncoded
                      : prepared.preserveMetadata ? app::encodeExportDirect(image, encoding, encoded, size, rowsRead,
                                                                            workReleased)
                                                  : app::kExportNeedsMagick;
  if (encodedResult == app::kExportNeedsMagick) {
    encodedResult = app::encodeExportWithMagick(image, encoding, encoded, size);
  }
  if (encodedResult == app::kExportOutOfMemory) return kWriteOutOfMemory;
  if (encodedResult != app::kExportEncoded) return kWriteFailed;

  if (prepared.preserveMetadata) {
    QByteArray head;
    qsizetype tailStart = 0;
    const int copied =
        app::copyExifToExportInParts(prepared.metadataSource, encoded, size, prepared.software, head, tailStart);
    if (copied == app::kExifOutOfMemory) return kWriteOutOfMemory;
    if (copied == app::kExifWritten) {
      return writeWholeFile(failure, path, head.constData(), head.size(), encoded.constData() + tailStart,
                            encoded.size() - tailStart)
                 ? kWritten
                 : kWriteFailed;
    }
    return writeWholeFile(failure, path, encoded.constData(), qint64(encoded.size())) ? kWrittenWithoutMetadata
                                                                              : kWriteFailed;
  }
  return writeWholeFile(failure, path, encoded.constData(), qint64(encoded.size())) ? kWritten : kWriteFailed;
}

}  // namespace mtr::ui::common
