#pragma once

#include <QString>

namespace mtr::app {

// Whether a text can be stored in a project file and read back unchanged:
// XML holds no control characters (line ends it even rewrites), no unpaired
// surrogates and not U+FFFE or U+FFFF.
bool isStorableText(const QString& text);

// The message shown when a photo cannot be taken into a project because its
// file name holds a character a project file cannot store; the path is
// shown with each such character as "?".
QString unstorableFileNameMessage(const QString& path);

// Paths a project file holds (the thumbnail sub-folder and thumbnail file
// names, the hot folder, the export folder with the file-name prefix and
// suffix) are kept as read, but a project file is outside data: one that
// names "../../.profile" as a thumbnail must not make the program write
// there. Every writer that builds a target from stored values goes through
// this: the cleaned absolute path of `stored` (absolute, or relative to
// `folder`) when it lies strictly inside `folder` and both are storable
// text; otherwise an empty text, and nothing may be written.
QString storedPathInside(const QString& folder, const QString& stored);

}  // namespace mtr::app
