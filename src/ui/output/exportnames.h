#pragma once

#include <QHash>
#include <QString>

namespace mtr::ui::common {

// Whose each exported file name is, folder by folder, kept from run to run
// and from session to session: a name belongs to the photo's file (and, in
// a batch over several backgrounds, the background's) it was first written
// for. So a photo exported again (its hot folder gone for a moment and
// back, a batch run a second time) gets the name it had, and its earlier
// file is replaced as the run's mode says, rather than "a (2).jpg", then
// "a (3).jpg" beside it; and two photos whose names meet keep their numbers
// run after run. One record file a target folder, lines appended as files
// are written. One thread at a time.
class ExportNames {
public:
  // The records live in `recordFolder` (made when first written); an empty
  // one keeps them for this object's life alone.
  explicit ExportNames(QString recordFolder);
  // The records of the program's user, in its data folder.
  static QString defaultRecordFolder();

  // The path to write `owner`'s picture to, for a file that would be named
  // `plainPath`: the first of "name.ext", "name (2).ext", ... that is
  // `owner`'s, or that no other owner's file holds; a file there of no
  // recorded owner counts as `owner`'s on the plain name only (it is asked
  // about or replaced, as before names were recorded), and is passed by on
  // a numbered one. `taken(path)` tells names this run wrote for another
  // picture, which are passed by too.
  template <class Taken>
  QString claim(const QString& plainPath, const QString& owner, Taken taken) {
    for (int number = 1; number <= kMostNumbers; ++number) {
      const QString candidate = numbered(plainPath, number);
      if (taken(candidate)) continue;
      const QString recorded = ownerOf(candidate);
      if (recorded == owner) return candidate;
      if ((!recorded.isEmpty() || number > 1) && holdsFile(candidate)) continue;
      return candidate;
    }
    return plainPath;
  }
  // Records that `path` now holds `owner`'s picture.
  void written(const QString& path, const QString& owner);

  // The recorded owner of the file at `path`; empty when none is.
  QString ownerOf(const QString& path);
  // "name (n).ext" beside "name.ext"; `path` itself for n = 1.
  static QString numbered(const QString& path, int number);

private:
  static constexpr int kMostNumbers = 10000;
  struct Folder {
    QHash<QString, QString> owners;  // file name -> owner
    int lines = 0;                   // lines of its record file
    bool loaded = false;
  };
  static bool holdsFile(const QString& path);
  Folder& folderOf(const QString& folder);
  QString recordPath(const QString& folder) const;
  void rewrite(const QString& folder, Folder& records);

  QString m_recordFolder;
  QHash<QString, Folder> m_folders;
};

}  // namespace mtr::ui::common
