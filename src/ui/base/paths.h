#pragma once

// Where the application keeps and finds files outside the project: its own
// folder, the user's folders, the thumbnail cache and its upkeep, temporary
// pictures. Every function fails silently: an empty result or false, never
// an exception or a message.

#include <QString>

namespace mtr::ui::common {

// The folder of the running executable.
bool executableFolderPath(QString& folder);
// The user's Documents folder.
bool documentsFolderPath(QString& folder);
// Where a file dialog starts when it remembers no place: the user's desktop
// folder, or the home folder when there is no desktop folder (a system
// without a desktop environment has none), or the root folder without a
// home. A dialog started in a folder that
// does not exist opens in its parent with the folder's name typed as the
// file name.
QString desktopFolderPath();
// `folder` when it names an existing folder, else desktopFolderPath(): a
// remembered folder may be gone since (a card taken out, a folder deleted).
QString existingFolderOrDesktop(const QString& folder);
// The per-user folder for data the machine may rebuild (the XDG cache
// folder here): the thumbnail cache lives below it.
bool localAppDataFolderPath(QString& folder);

// <local data>/<organisation>/<settings name>/cache/, or empty when the local
// data folder is unknown. Not created. Empty too when one of the cache's own
// folders (<organisation>, <settings name>, "cache") is a symbolic link: the
// cache is then not used (no folder is made, no thumbnail written, read,
// counted, cleared or pruned), so nothing is ever deleted in the folder the
// link names; the link itself stays.
QString thumbnailCacheRoot();
// True for a name that stays one folder below the cache root: not empty,
// not "." or "..", no separator. A project file is outside data, and its
// thumbnail folder name must never reach above the cache.
bool isPlainFolderName(const QString& name);
// The thumbnail folder of one project, created when missing, with a trailing
// "/"; empty when it cannot be created, `subFolder` is not a plain name, the
// cache is not used (thumbnailCacheRoot) or the folder is a symbolic link.
QString cacheFolderPath(const QString& subFolder);
// A fresh path for a temporary picture in <temp>/<settings name>/, named
// from today's date ("5Mar2026"), eight random characters and the extension.
// The file is created empty (readable by the user alone) so that the name is
// the caller's alone; the caller writes and deletes it. The folder is only
// ever one that the user alone may enter (mode 0700, the user's, not a
// link); when something else holds that name, a private folder made for the
// process beside it is used instead. Empty when no folder can be had.
QString uniqueTempFilePath(const QString& extension);
// The whole text of a file, not cached; empty when it cannot be opened.
QString readTextFile(const QString& path);
// Deletes a folder with its contents. Symbolic links are removed as links,
// never followed; hidden files stay, and so does the folder that holds them.
void removeFolderRecursively(const QString& folder);
// Opens a URL or a file with the desktop's handler, under the busy cursor.
void openWithShell(const QString& target);
// Content folder identifiers of contentFolderPath.
enum ContentFolder : int {
  GreenScreenSamplesFolder = 1000,
  BackgroundSamplesFolder = 1001,
  OverlaySamplesFolder = 1002,
  WebContentFolder = 1003,
};

// The sample folders below <Documents>/<organisation>/<display name>, or the
// web-content folder beside the executable, with native separators and a
// trailing separator; empty when the folder or the id is unknown.
QString contentFolderPath(int id);

// Shows a folder, or the folder holding a file, in the desktop's file
// manager.
void showInExplorer(const QString& path);
// Starts the image editor chosen in the options on the photo and returns at
// once; false with the text to show when there is no photo, no editor set
// or the editor could not be started.
bool openInImageEditor(const QString& path, QString& error);
// The disk space of the cached thumbnails ("%L1 MB", "%L1 KB", "%L1 bytes").
QString thumbnailCacheSizeText();
// Deletes every project folder of the cache except the kept one (created
// when missing); files directly in the cache root stay.
void clearThumbnailCache(const QString& keptSubFolder);
// Notes that the program used a cached thumbnail now (its modification time;
// the access time does not move on "noatime" mounts). A missing file stays
// missing.
void markThumbnailUsed(const QString& path);
// Deletes cached thumbnails the program has not used for `days` days;
// emptied folders stay.
void pruneThumbnailCache(int days);

}  // namespace mtr::ui::common
