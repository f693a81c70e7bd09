#pragma once

#include <QString>

namespace mtr::app {

// Whether a text can be stored in a project file and read back unchanged:
// XML holds no control characters (line ends it even rewrites), no unpaired
// surrogates and not U+FFFE or U+FFFF.
bool isStorableText(const QString& text);
// `text` with each character a project file cannot store replaced: a control
// character (a tab, a line end) by a space, anything else by U+FFFD. For
// names read from files, which must not stop the project from being saved.
QString storableText(const QString& text);

// The message shown when a photo cannot be taken into a project because its
// file name holds a character a project file cannot store; the path is
// shown with each such character as "?".
QString unstorableFileNameMessage(const QString& path);

// A path as read from a project file, in this platform's form. Only a path
// that came from a Windows file (a drive letter, a UNC path, or a backslash
// with no "/" at all) has its backslashes turned into folder separators: on
// Linux a backslash is part of a file name, and the paths this program
// writes always hold a "/" (relativeStoredPath sees to it).
QString pathFromFile(const QString& stored);
bool isWindowsPath(const QString& stored);
// A relative path as written to a project file: led by "./" when it would
// otherwise read as a Windows path.
QString relativeStoredPath(const QString& relative);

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
