#pragma once

// Changes to the document's image layers that the import list, the import
// hosts and the layer panels share; each tells every view through the
// model's notifications.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>

namespace mtr::app {
class ImageLayer;
}

namespace mtr::ui::common {

class MattoraModel;

// Removes a foreground photo (1102), a background (1103), the overlay (1104,
// which is emptied rather than removed) or a plain layer (1105). The removal
// is announced while the layer still exists, so observers can let go of it.
// Any other data type does nothing.
void removeImageLayer(const std::shared_ptr<MattoraModel>& model, const QUuid& id, int dataType);

// Empties a plain layer's image and keeps the layer; announced as a removal
// of the image beforehand. An unknown id does nothing.
void clearLayerImage(const std::shared_ptr<MattoraModel>& model, const QUuid& id);

// Adds each path as a foreground photo (1102) or a background (any other
// data type), announcing every new layer as an insertion, and returns the id
// of the first layer made (null when none). A folder brings in its image
// files and those of its sub-folders, sub-folders first, each by name; links
// are not followed. A file that a foreground photo already uses is not added
// again as a foreground. Paths whose names are not UTF-8 text
// (findNonUtf8Name) or that a project file cannot store are left out and,
// when `refused` is given, appended to it for the caller to report
// (refusedPhotoMessage); so are a folder's pictures and sub-folders whose
// names are not UTF-8 text.
QUuid importImageFiles(const std::shared_ptr<MattoraModel>& model, int dataType, const QStringList& paths,
                       QStringList* refused = nullptr);

// As importImageFiles, but the new layers are announced together: one group
// of insertions (GroupInserted, the ids in the order made) once all of them
// are in the document, where importImageFiles posts a record for each. A
// list lays the rows of a group in at once. Returns the ids made.
QList<QUuid> importImageFilesTogether(const std::shared_ptr<MattoraModel>& model, int dataType,
                                      const QStringList& paths, QStringList* refused = nullptr);

// Removes every foreground photo (1102) or every image layer of the data
// type, one by one as removeImageLayer does; the photo or background in
// effect goes last, so the views never switch to another one meanwhile.
void removeAllImageLayers(const std::shared_ptr<MattoraModel>& model, int dataType);

// Adds a copy of the foreground photo with a new id and a name that no other
// photo bears, announced as an insertion; returns the copy's id (null when
// the id names no photo).
QUuid duplicateForegroundLayer(const std::shared_ptr<MattoraModel>& model, const QUuid& id);

// Sets each foreground's unique flag and announces it (1505); other layers
// and photos already in that state are left alone.
void setForegroundLayersUnique(const std::shared_ptr<MattoraModel>& model,
                               const QHash<QUuid, std::shared_ptr<app::ImageLayer>>& layers, bool unique);

// Adds the photos to (or takes them off) the batch list: a foreground's
// batched flag (1506), a background's background-batched flag (1536); other
// layer kinds are skipped.
void setLayersBatched(const std::shared_ptr<MattoraModel>& model,
                      const QHash<QUuid, std::shared_ptr<app::ImageLayer>>& layers, bool batched);

// Whether a file name or path, as the bytes the system holds, reads as UTF-8
// text. Qt hands any other name out with replacement characters in place of
// the bytes it cannot read, and that text names no file.
bool isUtf8FileName(const QByteArray& encoded);

// Whether `path`, as a file chooser, a drop, the command line or the system
// hands it over, stands for a file (or a folder on its way) whose name is not
// UTF-8 text: it names nothing, and where it holds replacement characters
// its folder holds an entry whose name reads as that text. `name`, when
// given, gets that entry's bytes. Every road by which photos come in asks
// this, and refuses such a photo with refusedPhotoMessage.
bool findNonUtf8Name(const QString& path, QByteArray* name = nullptr);

// How a picture whose name is not UTF-8 text is named to the user, by the
// hot folder's list of pictures left out and by the warning of every other
// road: "<name>: its name is not valid UTF-8 text", the name read as Latin-1.
QString nonUtf8NameLine(const QByteArray& name);

// The warning for a photo that importImageFiles, the start-up or an opened
// file refused: its name is not UTF-8 text, or holds a character a project
// file cannot store (app::unstorableFileNameMessage).
QString refusedPhotoMessage(const QString& path);

// Appends the absolute paths, with native separators, of the folder's files
// (no folders, no links) whose suffix the hot folder takes (the image
// suffixes and "tga"). Nothing for an empty path or a missing folder.
// Names are read as the bytes they are: a picture whose name cannot be
// opened through a QString (not valid UTF-8) or stored in a project file (a
// control character such as a newline) is not listed but appended to
// `leftOut`, when given, as one line naming the file and the reason.
// False when a folder is there but could not be read whole (its permissions,
// a network share that does not answer, no file descriptor left): nothing
// is appended then, since a listing cut short is not the folder's.
bool listSupportedImageFiles(const QString& folder, QStringList& files, QStringList* leftOut = nullptr);

}  // namespace mtr::ui::common
