#include "ui/output/exportnames.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "app/files/binaryfilewriter.h"
#include "ui/base/theme.h"

namespace mtr::ui::common {

namespace {

// What is read of a record at a time, and at most: a record far past what
// tens of thousands of names take is damaged, and is not read to its end.
constexpr qint64 kReadBlock = 64 * 1024;
constexpr qint64 kMostBytesRead = qint64(32) << 20;
// A line longer than this is no record's: it is passed by without being
// kept in memory.
constexpr qsizetype kLongestLine = 64 * 1024;
// A record file larger than this many lines for each name it holds, past a
// few hundred, is written anew with one line a name. A name takes two lines
// (claimed, then written).
constexpr int kLinesPerNameBeforeRewrite = 3;
constexpr int kLinesAlwaysKept = 256;
// How long a window waits for another that holds the record: a window
// stopped while it held it must not stop this one's exports for good, and
// once it was waited for in vain, it is waited for only briefly until it
// lets go.
constexpr auto kLongestLockWait = std::chrono::seconds(5);
constexpr auto kLockWaitWhileStuck = std::chrono::milliseconds(100);

QString reasonLost() {
  return QCoreApplication::translate("ExportNames",
                                     "the record of which photo each file belongs to was damaged; photos exported "
                                     "there before may get new numbered names");
}

QString reasonNotWritten(const QString& why) {
  return QCoreApplication::translate("ExportNames",
                                     "which photo each file belongs to could not be recorded (%1); photos exported "
                                     "there again may get new numbered names")
      .arg(why);
}

QString reasonHeld() {
  return QCoreApplication::translate("ExportNames",
                                     "another program window held the record of which photo each file belongs to "
                                     "for too long; files of one name from the two windows may replace each other");
}

QString reasonUnlocked(const QString& why) {
  return QCoreApplication::translate("ExportNames",
                                     "the record of which photo each file belongs to could not be locked against "
                                     "other program windows (%1); files of one name from two windows may replace "
                                     "each other")
      .arg(why);
}

// What each reason is, whatever the system's words in it: a reason is told
// once a run whatever the error of each try.
const char kHeld[] = "held";
const char kUnlocked[] = "unlocked";
const char kLost[] = "lost";
const char kNotWritten[] = "not written";

}  // namespace

// What the record says of one file name.
struct NameEntry {
  QString owner;
  // Claimed for a picture whose file is not written yet (or never was).
  bool claimed = false;
  // Recorded before photos were told apart beyond their paths: the path
  // alone tells.
  bool pathOnly = false;
  QUuid layer;
  bool hasFile = false;
  quint64 inode = 0;
  qint64 size = -1;
  qint64 modifiedNs = 0;
  // The photo file's birth; 0 where its file system does not say, or the
  // line was written before births were recorded.
  qint64 bornNs = 0;
};

namespace {

NameEntry entryOf(const ExportNames::Owner& owner, bool claimed) {
  NameEntry entry;
  entry.owner = owner.key;
  entry.claimed = claimed;
  entry.layer = owner.layer;
  entry.hasFile = owner.file.exists();
  if (entry.hasFile) {
    entry.inode = owner.file.inode;
    entry.size = owner.file.size;
    entry.modifiedNs = owner.file.modifiedNs;
    entry.bornNs = owner.file.bornNs;
  }
  return entry;
}

bool sameFile(const NameEntry& entry, const app::FileStamp& file) {
  // The device is left out: a card or a share mounted again may get
  // another number, and the rest tells a file from another all the same.
  // A file made where a deleted one was may get its inode, and a copy that
  // keeps times its size and time too: only its birth tells, where both
  // are known.
  return entry.hasFile && file.exists() && entry.inode == file.inode && entry.size == file.size &&
         entry.modifiedNs == file.modifiedNs && app::FileStamp::sameBirth(entry.bornNs, file.bornNs);
}

// Whether the photo the entry was recorded for is `owner`: at the same path,
// the same layer (rewritten while it stayed in the list) or the same file
// unchanged (back with its folder, as a new layer).
bool sameOwner(const NameEntry& entry, const ExportNames::Owner& owner) {
  if (entry.owner != owner.key) return false;
  if (entry.pathOnly) return true;
  if (!entry.layer.isNull() && entry.layer == owner.layer) return true;
  return sameFile(entry, owner.file);
}

// Whether the record already says all it would of `owner`'s written file.
bool recordsWritten(const NameEntry& entry, const ExportNames::Owner& owner) {
  return entry.owner == owner.key && !entry.pathOnly && !entry.claimed && entry.layer == owner.layer &&
         entry.hasFile == owner.file.exists() &&
         (!entry.hasFile || (sameFile(entry, owner.file) && entry.bornNs == owner.file.bornNs));
}

// A record line: the file name, its owner, "c" (claimed) or "w" (written),
// the layer and the photo file's inode, size and modification time, and
// its birth where known, each field percent-encoded or plain digits,
// tab-separated. Records written before held the first two only, then the
// first seven; a line without a birth is still written as seven, which
// those read too.
QByteArray recordLine(const QString& fileName, const NameEntry& entry) {
  QByteArray line = QUrl::toPercentEncoding(fileName) + '\t' + QUrl::toPercentEncoding(entry.owner);
  if (entry.pathOnly) return line + '\n';
  line += entry.claimed ? "\tc\t" : "\tw\t";
  if (!entry.layer.isNull()) line += entry.layer.toByteArray(QUuid::WithoutBraces);
  line += '\t';
  if (entry.hasFile) {
    line += QByteArray::number(entry.inode) + '\t' + QByteArray::number(entry.size) + '\t' +
            QByteArray::number(entry.modifiedNs);
    if (entry.bornNs != 0) line += '\t' + QByteArray::number(entry.bornNs);
  } else {
    line += '\t';
    line += '\t';
  }
  return line + '\n';
}

// The entry of a record line without its line break; false when the line
// is none.
bool percentEncoded(const QByteArray& field) {
  for (const char c : field) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || c == '%';
    if (!plain) return false;
  }
  return true;
}

bool parseLine(const QByteArray& line, QString& fileName, NameEntry& entry) {
  const QList<QByteArray> fields = line.split('\t');
  if (fields.size() != 2 && fields.size() != 7 && fields.size() != 8) return false;
  // Damage that happens to hold a tab is no line: its bytes are not of
  // names written as the record writes them.
  if (!percentEncoded(fields[0]) || !percentEncoded(fields[1])) return false;
  fileName = QUrl::fromPercentEncoding(fields[0]);
  entry.owner = QUrl::fromPercentEncoding(fields[1]);
  if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')) || fileName == QLatin1String(".") ||
      fileName == QLatin1String("..") || entry.owner.isEmpty() || fileName.contains(QChar::ReplacementCharacter) ||
      entry.owner.contains(QChar::ReplacementCharacter)) {
    return false;
  }
  if (fields.size() == 2) {
    entry.pathOnly = true;
    return true;
  }
  if (fields[2] != "c" && fields[2] != "w") return false;
  entry.claimed = fields[2] == "c";
  if (!fields[3].isEmpty()) {
    entry.layer = QUuid::fromString(QLatin1String(fields[3]));
    if (entry.layer.isNull()) return false;
  }
  const bool none = fields[4].isEmpty() && fields[5].isEmpty() && fields[6].isEmpty();
  if (none) return fields.size() == 7;
  bool inode = false, size = false, modified = false, born = true;
  entry.inode = fields[4].toULongLong(&inode);
  entry.size = fields[5].toLongLong(&size);
  entry.modifiedNs = fields[6].toLongLong(&modified);
  if (fields.size() == 8) {
    entry.bornNs = fields[7].toLongLong(&born);
    born = born && entry.bornNs != 0;
  }
  entry.hasFile = inode && size && modified && born && entry.size >= 0;
  return entry.hasFile;
}

// n when `name` is "base (n).ext" of `plainName` "base.ext", 1 when it is
// `plainName`; 0 otherwise.
int numberIn(const QString& name, const QString& plainName) {
  if (name == plainName) return 1;
  const QFileInfo plain(plainName);
  const QString suffix = plain.suffix();
  const QString head = plain.completeBaseName() + QStringLiteral(" (");
  const QString tail = suffix.isEmpty() ? QStringLiteral(")") : QStringLiteral(").") + suffix;
  if (name.size() <= head.size() + tail.size() || !name.startsWith(head) || !name.endsWith(tail)) return 0;
  bool ok = false;
  const int number = QStringView(name).mid(head.size(), name.size() - head.size() - tail.size()).toInt(&ok);
  return ok && number >= 2 && QFileInfo(ExportNames::numbered(plainName, number)).fileName() == name ? number : 0;
}

// A file, a folder or a link (dangling or not) at `path`.
bool holdsFile(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

}  // namespace

// The names of one target folder, as this process knows them, shared by
// every ExportNames of the process.
struct ExportNames::Records {
  std::mutex mutex;
  QString folder;
  QString recordFolder;
  QString path;  // the record file; empty: kept in memory alone
  QString lockPath;
  int lockFd = -1;
  bool lockStuck = false;
  // The record file read and appended to, kept open while it is the one at
  // `path`.
  int fd = -1;

  QHash<QString, NameEntry> entries;  // file name -> whose
  QHash<QString, QSet<QString>> namesOf;  // owner -> file names
  // Entries not in the record file yet: appended, or the record written
  // whole, at the next chance.
  QHash<QString, NameEntry> unsaved;

  // The record file as last read: which file, up to where, and whether it
  // ends a line there.
  bool known = false;
  quint64 device = 0;
  quint64 inode = 0;
  qint64 offset = 0;
  int lines = 0;
  bool endsLine = true;
  // The record lost owners at some time: a file of no recorded owner may
  // be another photo's.
  bool ownersLost = false;
  // The record file is not as it should be (a line cut short, damage, no
  // header, not there, something else in its place): written whole next.
  bool rewriteDue = false;
  // Why the last write of the record failed; empty once one succeeded.
  QString writeError;
  // What went wrong in the call under way, each thing once: the object that
  // made the call takes it, and tells its run.
  QList<ExportNames::Problem> news;
  // The record was left empty here when it could not be written, so that
  // another session knows names may be missing from it.
  bool leftEmpty = false;

  ~Records() {
    if (lockFd >= 0) ::close(lockFd);
    letGo();
  }

  void letGo() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    known = false;
  }

  void set(const QString& name, const NameEntry& entry) {
    const auto old = entries.constFind(name);
    if (old != entries.constEnd() && old->owner != entry.owner) {
      auto names = namesOf.find(old->owner);
      if (names != namesOf.end()) {
        names->remove(name);
        if (names->isEmpty()) namesOf.erase(names);
      }
    }
    entries.insert(name, entry);
    namesOf[entry.owner].insert(name);
  }

  void tell(const char* kind, const QString& reason) {
    for (const ExportNames::Problem& known : std::as_const(news)) {
      if (known.kind == QLatin1String(kind)) return;
    }
    news.append({QLatin1String(kind), reason});
  }

  // Told each time damage is met, not only the first: each run that reads
  // a damaged record may give its photos other names, whatever an earlier
  // run or session found (a record whose header says so lost owners long
  // ago, and is damaged again).
  void lose() {
    tell(kLost, reasonLost());
    ownersLost = true;
    rewriteDue = true;
  }

  // Whether the lock file opened is the one at the lock's path now: one
  // deleted or renamed away meanwhile (and perhaps made anew there and held
  // by another window) locks nobody out.
  bool lockIsAtPath() const {
    struct stat opened {};
    struct stat there {};
    return lockFd >= 0 && ::fstat(lockFd, &opened) == 0 &&
           ::lstat(QFile::encodeName(lockPath).constData(), &there) == 0 && opened.st_dev == there.st_dev &&
           opened.st_ino == there.st_ino;
  }

  // Holds the record for this window while it lives: every window reads
  // what the others appended and appends its own under it. The lock is
  // taken on the file at the lock's path when it is taken, whatever was
  // opened there before.
  class Lock {
  public:
    explicit Lock(Records& records) : m_records(records) {
      if (records.path.isEmpty()) return;
      const auto until = std::chrono::steady_clock::now() +
                         (records.lockStuck ? std::chrono::steady_clock::duration(kLockWaitWhileStuck)
                                            : std::chrono::steady_clock::duration(kLongestLockWait));
      for (;;) {
        if (!records.lockIsAtPath()) {
          if (records.lockFd >= 0) ::close(records.lockFd);
          QDir().mkpath(records.recordFolder);
          records.lockFd = ::open(QFile::encodeName(records.lockPath).constData(),
                                  O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        }
        // Whatever keeps the lock from this window, what follows is read
        // and written without it, and the run is told so: two windows may
        // then give one name to two photos.
        if (records.lockFd < 0) {
          records.tell(kUnlocked, reasonUnlocked(QString::fromLocal8Bit(std::strerror(errno))));
          return;
        }
        if (::flock(records.lockFd, LOCK_EX | LOCK_NB) == 0) {
          // The file may have been replaced between its opening and the
          // lock: only a lock on the one there now keeps others out.
          if (records.lockIsAtPath()) break;
          ::flock(records.lockFd, LOCK_UN);
        } else if (errno != EWOULDBLOCK && errno != EINTR) {
          records.tell(kUnlocked, reasonUnlocked(QString::fromLocal8Bit(std::strerror(errno))));
          return;
        }
        if (std::chrono::steady_clock::now() > until) {
          // Waited for briefly once it was stuck, but told every time.
          records.tell(kHeld, reasonHeld());
          records.lockStuck = true;
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      records.lockStuck = false;
      m_held = true;
    }
    ~Lock() {
      if (m_held) ::flock(m_records.lockFd, LOCK_UN);
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

  private:
    Records& m_records;
    bool m_held = false;
  };

  // Reads what was appended to the record since it was last read, or the
  // whole record when it is another file than the one read.
  void readNew() {
    if (path.isEmpty()) return;
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
      // Not there: new, or lost after it was read (what was read is still
      // known, and written whole again). Unreadable: owners may be lost.
      const bool missing = errno == ENOENT;
      if (!missing) lose();
      if (known || !missing) rewriteDue = true;
      letGo();
      return;
    }
    const bool same = known && quint64(st.st_dev) == device && quint64(st.st_ino) == inode && st.st_size >= offset;
    if (same && st.st_size == offset) return;
    if (!S_ISREG(st.st_mode)) {
      lose();
      letGo();
      return;
    }
    struct stat opened = st;
    if (!same) {
      letGo();
      fd = ::open(name.constData(), O_RDWR | O_APPEND | O_CLOEXEC | O_NONBLOCK);
      if (fd < 0 || ::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        lose();
        letGo();
        return;
      }
    }
    const bool whole = !same;
    qint64 at = whole ? 0 : offset;
    if (whole) lines = 0;
    const qint64 end = opened.st_size;
    // Never written empty but where it could not be written: names may be
    // missing from it.
    if (whole && end == 0) {
      rewriteDue = true;
      if (!leftEmpty) lose();
    }
    const qint64 last = std::min(end, at + kMostBytesRead);
    bool first = at == 0;
    bool foreign = false;
    bool skipping = false;  // within a line too long to be a record's
    QByteArray carried;
    QByteArray block(std::max<qint64>(1, std::min(kReadBlock, last - at)), Qt::Uninitialized);
    bool endedLine = endsLine;
    const auto take = [&](const QByteArray& line) {
      if (foreign) return;
      if (first) {
        first = false;
        const QList<QByteArray> fields = line.split('\t');
        const QString named = QUrl::fromPercentEncoding(fields[0]);
        if (named.contains(QLatin1Char('/'))) {
          // The first line names the folder; a record of another folder
          // whose name hashed alike is not this one's.
          if (named != folder) {
            foreign = true;
            lose();
            return;
          }
          if (fields.mid(1).contains("partial")) ownersLost = true;
          return;
        }
        // Its first lines lost (a record made empty on a full disk, then
        // appended to): what follows is still this folder's.
        lose();
      }
      QString fileName;
      NameEntry entry;
      if (!parseLine(line, fileName, entry)) {
        lose();
        return;
      }
      ++lines;
      // A claim of this window's not written yet is newer.
      if (!unsaved.contains(fileName)) set(fileName, entry);
    };
    while (at < last) {
      const ssize_t got = ::pread(fd, block.data(), size_t(std::min<qint64>(block.size(), last - at)), at);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      at += got;
      qsizetype from = 0;
      while (from < got) {
        const char* start = block.constData() + from;
        const void* found = std::memchr(start, '\n', size_t(got - from));
        if (!found) {
          if (!skipping) carried.append(start, got - from);
          if (carried.size() > kLongestLine) {
            carried.clear();
            skipping = true;
          }
          break;
        }
        const qsizetype length = static_cast<const char*>(found) - start;
        if (skipping) {
          skipping = false;
          lose();
        } else {
          carried.append(start, length);
          take(carried);
        }
        carried.clear();
        from += length + 1;
      }
      endedLine = block.at(got - 1) == '\n';
    }
    if (at < end) {
      // Past any record's size, or unreadable from here: the rest is
      // passed by.
      lose();
      at = end;
      endedLine = false;
    } else if (!carried.isEmpty() || skipping) {
      // Its last line cut short (a crash while it was appended): left out,
      // and the next line starts a line of its own.
      lose();
    }
    known = true;
    device = quint64(opened.st_dev);
    inode = quint64(opened.st_ino);
    offset = at;
    endsLine = at == 0 || endedLine;
  }

  // Writes what the record file lacks, appended or the record whole; what
  // cannot be written now is written at the next chance.
  void save() {
    if (path.isEmpty()) {
      unsaved.clear();
      return;
    }
    if (unsaved.isEmpty() && !rewriteDue) return;
    const bool tooLong = lines > kLinesAlwaysKept && lines > kLinesPerNameBeforeRewrite * int(entries.size());
    if (rewriteDue || !known || tooLong) {
      rewrite();
      return;
    }
    if (!append()) rewrite();
  }

  // Appends the unsaved entries to the file just read to its end; false
  // when it is no longer the file at `path`.
  bool append() {
    if (fd < 0) return false;
    QByteArray text;
    if (!endsLine) text += '\n';
    for (auto it = unsaved.cbegin(); it != unsaved.cend(); ++it) text += recordLine(it.key(), it.value());
    qsizetype done = 0;
    int error = 0;
    while (done < text.size()) {
      const ssize_t wrote = ::write(fd, text.constData() + done, size_t(text.size() - done));
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) {
        error = wrote < 0 ? errno : ENOSPC;
        break;
      }
      done += wrote;
    }
    offset += done;
    if (done < text.size()) {
      // A line may be cut short: the record is written whole once it can
      // be, and meanwhile the next line starts a line of its own.
      if (done > 0) endsLine = text.at(done - 1) == '\n';
      rewriteDue = true;
      writeError = QString::fromLocal8Bit(std::strerror(error));
      return true;
    }
    lines += int(unsaved.size());
    unsaved.clear();
    endsLine = true;
    writeError.clear();
    return true;
  }

  // Moves what is at `name` to a name beside it that nothing holds:
  // whatever was put aside before, of any kind, stays.
  static void putAside(const QByteArray& name) {
    for (int number = 1; number <= kMostNumbers; ++number) {
      QByteArray aside = name + ".damaged";
      if (number > 1) aside += '-' + QByteArray::number(number);
      if (::renameat2(AT_FDCWD, name.constData(), AT_FDCWD, aside.constData(), RENAME_NOREPLACE) == 0) return;
      if (errno == EEXIST) continue;
      if (errno != EINVAL && errno != ENOSYS) return;
      // A file system that cannot refuse to replace: a name nothing holds
      // now, which another window could still take first.
      struct stat st {};
      if (::lstat(aside.constData(), &st) == 0 || errno != ENOENT) continue;
      if (::rename(name.constData(), aside.constData()) == 0 || errno != EEXIST) return;
    }
  }

  void rewrite() {
    QDir().mkpath(recordFolder);
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
      // Whatever took the record's place (a folder, say) is put aside, not
      // deleted.
      putAside(name);
    }
    QByteArray text = QUrl::toPercentEncoding(folder);
    if (ownersLost) text += "\tpartial";
    text += '\n';
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) text += recordLine(it.key(), it.value());
    app::BinaryFileWriter writer(path, app::BinaryFileWriter::ReplaceLink);
    if (writer.write(text.constData(), std::size_t(text.size())) && writer.commit()) {
      letGo();
      fd = ::open(name.constData(), O_RDWR | O_APPEND | O_CLOEXEC | O_NONBLOCK);
      struct stat written {};
      if (fd >= 0 && ::fstat(fd, &written) == 0) {
        known = true;
        device = quint64(written.st_dev);
        inode = quint64(written.st_ino);
      }
      offset = text.size();
      lines = int(entries.size());
      endsLine = true;
      rewriteDue = false;
      unsaved.clear();
      writeError.clear();
      return;
    }
    writeError = writer.errorString();
    if (writeError.isEmpty()) writeError = QCoreApplication::translate("ExportNames", "the record is not a file");
    // Names of this session are not in the record: an empty one, which a
    // full disk still takes, tells the next session so should this one end
    // before it could write them.
    if (!leftEmpty) {
      const int marker = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (marker >= 0) {
        ::close(marker);
        leftEmpty = true;
      }
    }
  }
};

namespace {

std::mutex registryMutex;

// The records of the process, by record file: known for the program's life,
// so that a record that could not be written is written whole once it can
// be, with every name of the runs before.
QHash<QString, std::shared_ptr<ExportNames::Records>>& registry() {
  static QHash<QString, std::shared_ptr<ExportNames::Records>> records;
  return records;
}

}  // namespace

ExportNames::ExportNames(QString recordFolder) : m_recordFolder(std::move(recordFolder)) {}

ExportNames::~ExportNames() = default;

QString ExportNames::defaultRecordFolder() {
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (data.isEmpty()) return {};
  return data + QLatin1Char('/') + organizationName() + QLatin1Char('/') + settingsApplicationName() +
         QStringLiteral("/export-names");
}

void ExportNames::forgetWhatWasRead() {
  const std::lock_guard<std::mutex> lock(registryMutex);
  registry().clear();
}

QString ExportNames::numbered(const QString& path, int number) {
  if (number <= 1) return path;
  const QFileInfo info(path);
  const QString suffix = info.suffix();
  QString name = info.completeBaseName() + QStringLiteral(" (") + QString::number(number) + QLatin1Char(')');
  if (!suffix.isEmpty()) name += QLatin1Char('.') + suffix;
  return QDir::toNativeSeparators(info.path() + QLatin1Char('/') + name);
}

std::shared_ptr<ExportNames::Records> ExportNames::recordsOf(const QString& folder) {
  auto& mine = m_folders[folder];
  if (mine) return mine;
  if (m_recordFolder.isEmpty()) {
    mine = std::make_shared<Records>();
    mine->folder = folder;
    return mine;
  }
  const QByteArray key = QCryptographicHash::hash(QFile::encodeName(folder), QCryptographicHash::Sha1).toHex();
  const QString base = m_recordFolder + QLatin1Char('/') + QString::fromLatin1(key);
  const std::lock_guard<std::mutex> lock(registryMutex);
  auto& shared = registry()[base];
  if (!shared) {
    shared = std::make_shared<Records>();
    shared->folder = folder;
    shared->recordFolder = m_recordFolder;
    shared->path = base + QStringLiteral(".names");
    shared->lockPath = base + QStringLiteral(".lock");
  }
  mine = shared;
  return mine;
}

QString ExportNames::claim(const QString& plainPath, const Owner& owner, const Taken& taken) {
  const QFileInfo plain(plainPath);
  const QString plainName = plain.fileName();
  const QString folder = QDir::cleanPath(plain.absolutePath());
  const std::shared_ptr<Records> records = recordsOf(folder);
  Records& r = *records;
  const std::lock_guard<std::mutex> guard(r.mutex);
  const Records::Lock lock(r);
  r.readNew();
  heard(folder, r);

  // The photo's own name first, the lowest it has, whatever another photo
  // whose name meets its own left free meanwhile (its file deleted).
  QString chosen;
  int lowest = 0;
  for (const QString& name : r.namesOf.value(owner.key)) {
    const int number = numberIn(name, plainName);
    if (number == 0 || (lowest != 0 && number >= lowest)) continue;
    if (!sameOwner(r.entries.value(name), owner) || taken(numbered(plainPath, number))) continue;
    lowest = number;
  }
  if (lowest != 0) chosen = numbered(plainPath, lowest);
  for (int number = 1; chosen.isEmpty() && number <= kMostNumbers; ++number) {
    const QString candidate = numbered(plainPath, number);
    if (taken(candidate)) continue;
    const auto entry = r.entries.constFind(QFileInfo(candidate).fileName());
    if (entry != r.entries.constEnd()) {
      // Another photo's: passed by while its file is there, or still to be
      // written (claimed by another window, say).
      if (!sameOwner(*entry, owner) && (entry->claimed || holdsFile(candidate))) continue;
    } else if (holdsFile(candidate) && (number > 1 || r.ownersLost)) {
      continue;
    }
    chosen = candidate;
  }
  // Every name is another photo's: none is taken from it.
  if (chosen.isEmpty()) return {};

  const QString name = QFileInfo(chosen).fileName();
  const auto entry = r.entries.constFind(name);
  if (entry == r.entries.constEnd() || !sameOwner(*entry, owner)) {
    const NameEntry claimed = entryOf(owner, true);
    r.set(name, claimed);
    r.unsaved.insert(name, claimed);
  }
  r.save();
  return chosen;
}

void ExportNames::written(const QString& path, const Owner& owner) {
  const QFileInfo info(path);
  const QString folder = QDir::cleanPath(info.absolutePath());
  const std::shared_ptr<Records> records = recordsOf(folder);
  Records& r = *records;
  const std::lock_guard<std::mutex> guard(r.mutex);
  const QString name = info.fileName();
  const auto known = r.entries.constFind(name);
  if (known != r.entries.constEnd() && recordsWritten(*known, owner) && r.unsaved.isEmpty() && !r.rewriteDue) return;
  const Records::Lock lock(r);
  r.readNew();
  heard(folder, r);
  const NameEntry entry = entryOf(owner, false);
  r.set(name, entry);
  r.unsaved.insert(name, entry);
  r.save();
}

void ExportNames::heard(const QString& folder, Records& records) {
  QList<Problem>& mine = m_heard[folder];
  for (Problem& problem : std::exchange(records.news, {})) {
    const bool known = std::any_of(mine.cbegin(), mine.cend(),
                                   [&](const Problem& other) { return other.kind == problem.kind; });
    if (!known) mine.append(std::move(problem));
  }
}

QStringList ExportNames::problemsToTell(const QString& path) {
  const QString folder = QDir::cleanPath(QFileInfo(path).absolutePath());
  const std::shared_ptr<Records> records = recordsOf(folder);
  Records& r = *records;
  const std::lock_guard<std::mutex> guard(r.mutex);
  QSet<QString>& told = m_told[folder];
  QStringList reasons;
  // The record that could not be written is told once whatever the error
  // of each try.
  const QString notWritten = QLatin1String(kNotWritten);
  if (!r.writeError.isEmpty() && !told.contains(notWritten)) {
    told.insert(notWritten);
    reasons << reasonNotWritten(r.writeError);
  }
  for (const Problem& problem : std::exchange(m_heard[folder], {})) {
    // A record that cannot be written says all that its loss would (and a
    // record left empty on a full disk reads as lost): the same thing is
    // not told twice.
    if (told.contains(problem.kind) || (told.contains(notWritten) && problem.kind == QLatin1String(kLost))) continue;
    told.insert(problem.kind);
    reasons << problem.reason;
  }
  return reasons;
}

}  // namespace mtr::ui::common
