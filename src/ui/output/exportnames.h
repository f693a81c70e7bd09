#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>

#include "app/files/filestamp.h"

namespace mtr::ui::common {

// Whose each exported file name is, folder by folder, kept from run to run,
// from session to session and between program windows: a name belongs to
// the photo (and, in a batch over several backgrounds, the background) it
// was first written for. So a photo exported again (its hot folder gone for
// a moment and back, a batch run a second time) gets the name it had, and
// its earlier file is replaced as the run's mode says, rather than
// "a (2).jpg", then "a (3).jpg" beside it; and two photos whose names meet
// keep their numbers run after run, even once their files were deleted.
//
// One record file a target folder in the user's data folder, lines
// appended as names are claimed and files written; a name is claimed in
// the record before its file is written, under a lock on the record that
// every program window takes, so that two windows exporting into one folder
// never take one name. Each window reads only what was appended since it
// last looked.
//
// A record that cannot be read or written, whole or in part (a full disk, a
// crash half-way through a line, a record replaced by something else),
// never gives a photo another photo's file: what can be read is used, a
// file whose owner the record may have lost is passed by for a numbered
// name, and what the program knows is written whole again once the record
// can be written. What was learnt stays known for the program's life.
class ExportNames {
public:
  // What makes a photo the same photo: its file (and the background's, in a
  // batch over several backgrounds) or, without a file, its layer; and of
  // the photo that was at that path, its layer or the very file. A photo
  // rewritten while it stays in the list keeps its layer; the same file
  // back with its folder (a new layer) is the same file, unchanged; another
  // photo arriving under the path is neither.
  struct Owner {
    QString key;
    QUuid layer;
    app::FileStamp file;
  };
  using Taken = std::function<bool(const QString& path)>;

  // The records live in `recordFolder` (made when first written); an empty
  // one keeps them for this object's life alone.
  explicit ExportNames(QString recordFolder);
  ~ExportNames();
  ExportNames(const ExportNames&) = delete;
  ExportNames& operator=(const ExportNames&) = delete;
  // The records of the program's user, in its data folder.
  static QString defaultRecordFolder();

  // The path to write `owner`'s picture to, for a file that would be named
  // `plainPath`, claimed for it in the record: the lowest of "name.ext",
  // "name (2).ext", ... recorded as `owner`'s, else the first that no other
  // photo's claim or file holds. A file there of no recorded owner counts as
  // `owner`'s on the plain name only (it is asked about or replaced, as
  // before names were recorded) and is passed by on a numbered one; once
  // the record may have lost owners, it is passed by on every name.
  // `taken(path)` tells names this run wrote for another picture, which are
  // passed by too. Empty when every name up to the highest number is
  // another photo's: no photo's file is ever the fallback.
  QString claim(const QString& plainPath, const Owner& owner, const Taken& taken);
  // Records that `path` now holds `owner`'s picture.
  void written(const QString& path, const Owner& owner);
  // Why the names of the folder of `path` cannot be kept, as this object's
  // own claims and records met it (a record that cannot be written, one
  // read damaged, one that could not be locked or was held by another
  // window too long, and so written without the lock), each reason once
  // for this object and folder; empty when they can, or when told already.
  QStringList problemsToTell(const QString& path);

  // "name (n).ext" beside "name.ext"; `path` itself for n = 1.
  static QString numbered(const QString& path, int number);
  // As a program started afresh: what was read and written is known only
  // from the record files. For tests.
  static void forgetWhatWasRead();

  // The highest number a name gets.
  static constexpr int kMostNumbers = 10000;

  struct Records;
  // One thing that went wrong with a record: its kind, and the words it is
  // told in.
  struct Problem {
    QString kind;
    QString reason;
  };

private:
  std::shared_ptr<Records> recordsOf(const QString& folder);
  // Takes what went wrong in the call just made on `records` as this
  // object's to tell.
  void heard(const QString& folder, Records& records);

  QString m_recordFolder;
  QHash<QString, std::shared_ptr<Records>> m_folders;
  QHash<QString, QList<Problem>> m_heard;  // folder -> what is still to tell
  QHash<QString, QSet<QString>> m_told;  // folder -> the kinds of reason told
};

}  // namespace mtr::ui::common
