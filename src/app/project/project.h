#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QSet>
#include <QString>
#include <QUuid>

#include <memory>
#include <string>

#include "app/files/filestamp.h"
#include "app/project/canvas.h"
#include "app/project/exportsettings.h"

namespace mtr::app {

class LayerManager;

// Results of the project's file operations besides those of the readers.
// The file cannot be opened.
constexpr int kMtProjectCannotOpen = 1;
// The file is not well-formed XML.
constexpr int kMtProjectNotWellFormed = 4;
// The file's format is not supported, or converting it failed.
constexpr int kMtProjectUnsupportedFormat = 6;
// The built-in blank project could not be read.
constexpr int kMtDefaultProjectFailed = 8;
// Memory ran out while a project was made.
constexpr int kMtNotEnoughMemory = 56;

// The product code of a project file: the edition that wrote it.
enum ProjectProduct : int {
  kProductStandard = 1000,
  kProductPro = 2000,
  kProductLite = 3000,
};

// How a project was made.
enum ProjectOpenMode : int {
  kOpenProjectFile = 0,  // a project file, also every blank project
  kOpenImageFile = 1,    // a project around one image
  kOpenPluginFile = 2,   // the image-editor plug-in's hand-over file
};

// The document: one compositing job with its canvas and export settings, its
// layers through the layer manager, and the values of the editing view that
// travel with it. A project is made whole by a constructor and replaced whole
// when another is opened; copies are not made.
class Project {
public:
  // A blank project from the built-in default project; *result 0, 8 when
  // that cannot be read, 56 when memory ran out.
  explicit Project(int* result);
  // A project from a file: mode 0 a project file, 2 the plug-in's hand-over
  // image in the plug-in blank project, any other mode an image in the blank
  // project. *result 0 or the failure; a failed project is discarded by the
  // caller. The working folder is the file's folder while the project is
  // made, and is the caller's again afterwards.
  Project(int mode, const QString& path, int* result);
  virtual ~Project();

  Project(const Project&) = delete;
  Project& operator=(const Project&) = delete;

  // Reads a project file, converting older formats first. Only a file that
  // reads completely replaces this project's content; otherwise the project
  // is left as it was. 0; 1 cannot be opened; 4 not well-formed; 5 content
  // missing or invalid (or a class's own code: 7, 14, 15); 6 format not
  // supported or conversion failed.
  int load(const QString& path);
  // Writes the project file: 0, or 18 when the document could not be made
  // complete or the file could not be written. The file is replaced only by
  // a complete document; on failure the previous file stays as it was.
  // relativePaths stores image paths relative to the file's folder (one
  // element per line); otherwise the document is one line. writeError,
  // when given, receives why the file could not be written, in the
  // system's words ("No space left on device"); it stays empty for a
  // document that could not be made. written, when given, receives the
  // version of the file the save put in place.
  int save(const QString& path, const QString& applicationVersion, bool relativePaths, const QString& fileFormat,
           QString* writeError = nullptr, FileStamp* written = nullptr);
  // The project file as save writes it without relative paths, in memory,
  // holding of the foreground photos only those in `photos`: the lists'
  // settings, the image layers and the rest whole. Its time grows with those
  // photos, not with the ones left out, so that a job can take the photos
  // it renders from a list of thousands while the window waits. 0, or 18.
  int writePartialFile(QByteArray& bytes, const QSet<QUuid>& photos, const QString& applicationVersion);
  // A project read from a file this program wrote in memory
  // (writePartialFile): on any thread, since it reads no file and leaves the
  // working folder alone. Empty on failure, *result then the reader's code
  // (56 when memory ran out).
  static std::shared_ptr<Project> fromWrittenFile(const QByteArray& bytes, int* result);

  // Whether the project has no changes against the file at savedPath (or,
  // for an empty path, against a blank project), ignoring the application
  // version and the view and output values that do not count as changes.
  // Never fails: any failure, an unreadable digest included, answers false.
  bool matchesSavedFile(const QString& savedPath);

  // Rewrites the image paths of a project document: toAbsolute turns
  // relative paths (read against the folder of projectPath) into absolute
  // ones, otherwise absolute paths become relative where possible. Stored
  // Windows separators are read as "/".
  static void relativizeProjectPaths(QDomDocument& document, const QString& projectPath, bool toAbsolute);

  // The version of the project file this project was read from, as it was
  // when read; empty for a blank project and one made around an image.
  const FileStamp& fileStamp() const;
  int openMode() const;
  // The "fileFormat" of the last file read ("6.0" after a current or
  // converted file).
  const QString& fileFormat() const;
  Canvas& canvas();
  ExportSettings& exportSettings();
  std::shared_ptr<LayerManager> layerManager() const;
  int viewportWidth() const;
  int viewportHeight() const;
  void setViewportWidth(int width);
  void setViewportHeight(int height);
  int currentToolset() const;
  void setCurrentToolset(int toolset);
  int currentLayerType() const;
  void setCurrentLayerType(int type);
  const QString& currentThumbnailFolder() const;
  void setCurrentThumbnailFolder(const QString& folder);
  int canvasColorType() const;
  void setCanvasColorType(int type);
  int downsampleFactor() const;
  void setDownsampleFactor(int factor);
  int zoomMode() const;
  void setZoomMode(int mode);

  // "1.0" 1, "2.0" 2, "4.0" 4, "5.0" 5, "6.0" 6; "3.0" and any other text
  // 9999 (exact comparison).
  static int fileFormatVersion(const QString& fileFormat);
  // The SHA-512 digest of a file's bytes as 128 lower-case hexadecimal
  // digits, or an empty text when it cannot be computed.
  static QString fileDigest(const QString& path);
  // 0, 11 when the file cannot be opened, 2 when it cannot be hashed.
  static int sha512FileHex(const QString& path, std::string& hex);
  // Appends the digest's 128 hexadecimal digits to hex: 0, or 1000, 1001,
  // 1002 when the initialisation, processing or finishing step fails.
  static int sha512Hex(const char* data, int length, std::string& hex);

private:
  struct ProjectImpl;

  // An empty project, for fromWrittenFile to read into.
  explicit Project(std::unique_ptr<ProjectImpl> impl);

  int loadDefault();
  // allowConversion is false for a converter's output, which must be of the
  // current format: a converter that hands back an old format again would
  // otherwise be called without end.
  int loadInto(ProjectImpl& target, const QString& path, bool allowConversion) const;
  static int loadCurrentFormat(ProjectImpl& target, const QDomDocument& document);
  // Every foreground photo when `photos` is null.
  int writeDocument(QByteArray& bytes, const QString& applicationVersion, const QString& fileFormat,
                    const QSet<QUuid>* photos = nullptr);
  int addImageAsForeground(const QString& path);

  std::unique_ptr<ProjectImpl> d;
};

}  // namespace mtr::app
