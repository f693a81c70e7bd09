#pragma once

#include <QFile>
#include <QString>

namespace mtr::app {

// Whether the path names a regular file (a link is followed). Named pipes,
// devices and sockets are not: opening one can wait for ever or never end.
bool isRegularFile(const QString& path);

// Opens `file` on the path for reading in `mode` only when it is a regular
// file (or a Qt resource). The open does not wait and the type is checked on
// the open descriptor, so a named pipe or a device put in the file's place
// cannot block the reader. Without `followLink` a link at the path is not
// opened at all: for a file the program wrote itself into a shared place,
// which a link found there never is.
bool openRegularFile(QFile& file, const QString& path, QIODevice::OpenMode mode = QIODevice::ReadOnly,
                     bool followLink = true);

// Reads a whole file into memory. Every decoded image, every ICC profile file
// and the photo whose metadata an export copies come in through it, so that
// no library ever opens a file by a name it could misread.
class BinaryFileReader {
public:
  // Opens the file for reading; a failure leaves the reader not good (no
  // exception). Only a regular file is opened (openRegularFile).
  explicit BinaryFileReader(const QString& path);
  ~BinaryFileReader();

  BinaryFileReader(const BinaryFileReader&) = delete;
  BinaryFileReader& operator=(const BinaryFileReader&) = delete;

  // True while the file is open and nothing has failed.
  bool good() const;
  const QString& path() const;
  // The file's size in bytes; 0 when the reader is not good.
  qint64 size() const;

  // Copies up to `length` bytes from the file's start without moving on, so
  // that a file's type can be told before it is read whole. The count copied.
  qint64 peek(char* data, qint64 length);

  // Reads the whole file into a new array and returns its size. Returns 0 and
  // leaves `buffer` alone when the reader is not good, the file is empty,
  // larger than `maxSize`, or fewer bytes arrive than the file's size (a file
  // cut short while it is read must not pass for a complete one). Otherwise
  // the array that `buffer` held is deleted (array delete; null is fine) and
  // replaced; the caller owns the new one and frees it with array delete.
  // Throws std::bad_alloc when the file does not fit in memory.
  qint64 readAll(char*& buffer, qint64 maxSize);

  // Reads the whole file into `into`, which holds `length` bytes, for a
  // caller whose memory does not come from array new. True when exactly
  // `length` bytes arrived; otherwise the reader is no longer good and what
  // `into` holds is unspecified.
  bool readWhole(char* into, qint64 length);

private:
  QString path_;
  QFile file_;
  bool good_ = false;
};

}  // namespace mtr::app
