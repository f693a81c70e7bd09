#pragma once

#include <QDomElement>
#include <QSize>
#include <QString>
#include <QUuid>
#include <QXmlStreamWriter>

#include <memory>

#include "app/items/abstractprojectitem.h"
#include "app/xml/projectxml.h"

namespace mtr::app {

// The kinds of layer. Foreground photos live in the foreground list, the
// other three kinds in the image layer list.
enum LayerType : int {
  kBackgroundLayer = 0,
  kForegroundLayer = 1,
  kOverlayLayer = 2,
  kPlainImageLayer = 3,
};

// A path as read from a project file, in this platform's separators.
// Projects written on Windows hold backslashes, which would otherwise stay
// part of a single file name here; a drive-letter path that results simply
// names no existing file (the layer is offline).
QString nativePathFromFile(const QString& path);

// One picture of the project: a background, the overlay, a plain image layer
// or (through ForegroundImageLayer) a foreground photo. It holds the
// picture's identity, kind, name and file and what was last recorded about
// it, never its pixels.
class ImageLayer : public AbstractProjectItem {
public:
  // A new random id; the path is stored with native separators.
  ImageLayer(int type, const QString& name, const QString& path);
  // The readers' form: the given id, empty name, path and thumbnail name.
  ImageLayer(int type, const QUuid& id);
  ~ImageLayer() override;

  const QUuid& id() const;
  int type() const;
  const QString& name() const;
  // False, the name unchanged, for a name a project file cannot store
  // (isStorableText).
  bool setName(const QString& name);
  const QString& path() const;
  // Stores the path with native separators; the image stays checked until
  // clearImageChecked.
  void setPath(const QString& path);
  // Goes up whenever a layer's path is set (setPath, assignment), whichever
  // layer it is: an index of photos by path that saw no change since it was
  // made still holds.
  static quint64 pathRevision();
  const QSize& size() const;
  void setSize(const QSize& size);
  int dpiX() const;
  void setDpiX(int dpi);
  int dpiY() const;
  void setDpiY(int dpi);
  bool isEnabled() const;
  void setEnabled(bool enabled);
  bool isBackgroundBatched() const;
  void setBackgroundBatched(bool batched);
  const QString& thumbnailFilename() const;
  void setThumbnailFilename(const QString& filename);

  // Set on the copy that duplicating a foreground produces; not saved.
  bool hasCopyMarker() const;
  void setCopyMarker(bool marker);

  // Set when the layer's file changed or vanished outside the application,
  // or the layer was pointed at another file, so that the views reload its
  // image and thumbnail. Not saved.
  bool isChangedOnDisk() const;
  void setChangedOnDisk(bool changed);
  bool isFileChanged() const { return isChangedOnDisk(); }
  void setFileChanged(bool changed) { setChangedOnDisk(changed); }

  // Forgets that the file passed the image check, so that the next check
  // reads it again (after relinking or replacing the image).
  void clearImageChecked();
  // Whether the file passed the header check, without touching the disk.
  bool isImageChecked() const;
  // Records a header check passed on another thread: a worker that read the
  // file's header found a picture within the photo limit, so the views need
  // not read it again.
  void setImageChecked();

  // Whether the layer's file can be used: 0 usable, 1 no path, 2 no such
  // file, 3 not readable as an image, 4 more pixels than the photo limit.
  // Only the file's existence is asked every time; the rest is checkImage.
  int validateImage() const;
  // The part of validateImage that only asks whether the file is there: 0,
  // 1 no path or 2 no such file; the header is not read.
  int checkPresence() const;
  // The header check alone (0, 3 or 4). Reads the file's header, never its
  // pixels, and only until it once passes: from then on 0 without touching
  // the disk until clearImageChecked. Never throws.
  int checkImage() const;
  // The header check of the file at `path` (0, 3 or 4), whatever any layer
  // knows of it: for a worker, which hands the answer to the layer's thread
  // (setImageChecked when it passed). Any thread; never throws.
  static int checkImageFile(const QString& path);

  // What the render pipeline found in a foreground photo when it loaded it:
  // backdrop 1 green, 2 blue, and the key colour. Not saved.
  int detectedBackdrop() const;
  void setDetectedBackdrop(int backdrop);
  RgbTriple detectedKeyColor() const;
  void setDetectedKeyColor(unsigned char red, unsigned char green, unsigned char blue);

  // Empties the layer without removing it (the overlay is emptied rather than
  // removed): no file, no size or resolution, enabled, not batched, no
  // thumbnail. Id, type, name, copy marker and detection results stay.
  void clearImage();

  // Reads the layer's own element; 0, 5, 14 (invalid id) or 15 (invalid type).
  int load(const QDomElement& layerElement) override;
  // Writes one "layer" element.
  int save(QXmlStreamWriter& writer) override;

protected:
  // Every field, the unsaved ones included (a foreground's copy).
  ImageLayer(const ImageLayer& other);
  ImageLayer& operator=(const ImageLayer& other);

  // Reader steps shared with the foreground layer. setId throws
  // XmlException(14) for a text that gives the null id; setType throws
  // XmlException(15) outside 0..3.
  void setId(const QString& text);
  void setType(int type);
  // A copy made into a new layer takes a new identity.
  void setId(const QUuid& id);
  // The path of a layer being read (native separators). No list holds the
  // layer yet, so no index of paths can hold it: pathRevision stays, and
  // a copy of the document read on an export's thread leaves the window's
  // index of thousands of photos as it was.
  void setPathAsRead(const QString& path);

private:
  struct ImageLayerImpl;
  std::unique_ptr<ImageLayerImpl> d;
};

}  // namespace mtr::app
