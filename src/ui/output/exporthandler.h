#pragma once

#include <QImage>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>

#include "app/files/exportencoder.h"

namespace mtr::app {
class ColorProfileManager;
class ExportSettings;
class Project;
class RenderProcessor;
struct OutputWriteBack;
}  // namespace mtr::app

namespace mtr::ui::common {

// Write settings of one picture; the first six come from the project's
// export settings or are fixed by the caller.
struct ExportOptions {
  int format = 3;  // ExportFormat: 2 TIFF, 3 PNG, 4 JPEG
  int quality = 100;
  int pngCompressionLevel = 0;
  int tiffCompressionType = 0;  // TiffCompressionType: 0 none, 1 LZW
  bool embedColorProfile = false;
  bool preserveExifData = false;
  QString prefix;
  QString suffix;
  bool useBatchedBackgrounds = false;
};

// The first six of `settings`, as the page's and the menu's exports write.
ExportOptions writeOptionsOf(const app::ExportSettings& settings);

// What became of an export. A render failure keeps the render pipeline's
// code apart, so that it can never be read as a write result.
struct ExportResult {
  enum Kind : int {
    Written = 0,
    WriteFailed = 2,
    WrittenWithoutMetadata = 3,
    RenderFailed = 4,
    // Memory ran out while the picture was written: nothing was written.
    // The application's out-of-memory code, as the render gives it too.
    OutOfMemory = 56,
  };
  Kind kind = Written;
  int renderCode = 0;
  // WriteFailed only: the name holds a plain file the user may not write,
  // left as it was.
  bool targetReadOnly = false;
  // WriteFailed only: why, in the system's words ("No space left on
  // device"); empty when the system gave none.
  QString writeError;

  bool written() const { return kind == Written || kind == WrittenWithoutMetadata; }
};

// A picture ready to be written and everything its write reads of the
// document, so that the write touches neither the document nor the handler
// that made it: it may run while that handler renders the next picture.
struct PreparedExport {
  QImage picture;  // as rendered: the write converts and flattens it
  app::ExportEncoding encoding;
  // The photo whose metadata the file takes (preserveMetadata only).
  bool preserveMetadata = false;
  QString metadataSource;
  QString software;
  bool writable = false;  // a format the handler writes, a picture to write
};

// The file extension, and Magick++ encoder name, of an export format: "png"
// for any number that is no format.
QString exportFileExtension(int format);
// Whether an export may write `path`: nothing is there yet, or a plain file
// is (never a link, whatever it points to, nor a folder or a device).
bool isReplaceableExportTarget(const QString& path);

// Renders one foreground over one background at full resolution and writes
// it as PNG, JPEG or TIFF. It touches neither widgets nor the cursor, so an
// export job runs it on a worker over a copy of the document (ExportCopy);
// the caller then applies the write-back record on the GUI thread.
class ExportHandler {
public:
  // Reads the colour-profile setting and the application's name at once, so
  // that the calls may come from another thread.
  ExportHandler(std::shared_ptr<app::Project> project, std::shared_ptr<app::RenderProcessor> renderProcessor,
                std::shared_ptr<app::ColorProfileManager> colorProfileManager);
  ~ExportHandler();
  ExportHandler(const ExportHandler&) = delete;
  ExportHandler& operator=(const ExportHandler&) = delete;

  // Render, lay out for the card and write. writeBack, when given, collects
  // what the render learned for the document.
  ExportResult exportImage(const QUuid& foregroundId, const QUuid& backgroundId, const ExportOptions& options,
                           const QString& path, app::OutputWriteBack* writeBack = nullptr);
  // exportImage in two halves: the render, with what the write needs of the
  // document (the render pipeline's code), and the write of what it gave,
  // which may run on another thread while this handler renders again. The
  // write lets go of the picture as soon as the encoder has read it, and
  // then calls `pictureRead` (not at all when the write failed before);
  // `encoderWorkReleased` follows once the encoder holds no more than the
  // file it writes (encodeExportDirect's workReleased; not called when the
  // write failed before, nor for a picture GraphicsMagick encodes).
  // `sourcesRead` as for RenderProcessor::renderOutput.
  int renderForExport(const QUuid& foregroundId, const QUuid& backgroundId, const ExportOptions& options,
                      PreparedExport& out, app::OutputWriteBack* writeBack = nullptr,
                      const std::function<void()>& sourcesRead = {});
  static ExportResult writePreparedExport(PreparedExport& prepared, const QString& path,
                                          const std::function<void()>& pictureRead = {},
                                          const std::function<void()>& encoderWorkReleased = {});
  // Writes a picture already rendered; a JPEG flattens it in place. A
  // missing metadata copy still counts as written.
  ExportResult exportRenderedImage(const QUuid& foregroundId, QImage& image, const ExportOptions& options,
                                   const QString& path);
  // The render alone: the render pipeline's code.
  int renderImage(const QUuid& foregroundId, const QUuid& backgroundId, QImage& out,
                  app::OutputWriteBack* writeBack = nullptr, const std::function<void()>& sourcesRead = {});

  void clearRenderCaches();
  int rebuildRenderCaches();

  // Gives a handler made without a document (on the GUI thread, whose
  // settings it read) the copy it renders, made since on its job's thread
  // (ExportCopy). Before its first use.
  void setDocument(std::shared_ptr<app::Project> project, std::shared_ptr<app::RenderProcessor> renderProcessor);

  // Scales the longer side down to `size` pixels when enabled.
  void setMaximumSize(bool enabled, int size);
  void setEmbedResolution(bool enabled);

  // The greeting-card sheet: the picture turned a quarter onto its half of a
  // transparent canvas-size sheet; the picture itself for other canvases.
  QImage layOutForCard(const QImage& picture) const;
  // The resolution written into the file (dots per inch).
  void exportResolution(const QUuid& foregroundId, int& x, int& y) const;

  // 0 written, 1 written without the metadata, 2 failed, 56 failed for
  // want of memory. The file is replaced in one step: a failure leaves any
  // earlier file whole. A failed write's cause goes into `failure` when given.
  int writeImage(QImage& image, const QUuid& foregroundId, const QString& path, const ExportOptions& options,
                 ExportResult* failure = nullptr);

private:
  // Reads from the document what writing `image` needs; takes the picture.
  void prepareWrite(QImage& image, const QUuid& foregroundId, const ExportOptions& options,
                    PreparedExport& out) const;
  // rowsRead and workReleased as encodeExportDirect's. A failed write's
  // cause goes into `failure` (targetReadOnly, writeError). Throws nothing:
  // memory running out is a result like the others.
  static int writePrepared(PreparedExport& prepared, const QString& path, const std::function<void()>& rowsRead,
                           const std::function<void()>& workReleased, ExportResult& failure);
  // writePrepared's work, which lets std::bad_alloc through.
  static int writeEncoded(PreparedExport& prepared, const QString& path, const std::function<void()>& rowsRead,
                          const std::function<void()>& workReleased, ExportResult& failure);

  struct ExportHandlerImpl;
  std::unique_ptr<ExportHandlerImpl> d;
};

}  // namespace mtr::ui::common
