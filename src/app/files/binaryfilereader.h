#pragma once

#include <QFile>
#include <QString>

namespace mtr::app {

// Reads a whole file into memory. Every decoded image, every ICC profile file
// and the photo whose metadata an export copies come in through it, so that
// no library ever opens a file by a name it could misread.
class BinaryFileReader {
public:
  // Opens the file for reading; a failure leaves the reader not good (no
  // exception).
  explicit BinaryFileReader(const QString& path);
  ~BinaryFileReader();

  BinaryFileReader(const BinaryFileReader&) = delete;
  BinaryFileReader& operator=(const BinaryFileReader&) = delete;

  // True while the file is open and nothing has failed.
  bool good() const;
  const QString& path() const;

  // Reads the whole file into a new array and returns its size. Returns 0 and
  // leaves `buffer` alone when the reader is not good, the file is empty, or
  // fewer bytes arrive than the file's size (a file cut short while it is
  // read must not pass for a complete one). Otherwise the array that
  // `buffer` held is deleted (array delete; null is fine) and replaced; the
  // caller owns the new one and frees it with array delete. Throws
  // std::bad_alloc when the file does not fit in memory.
  qint64 readAll(char*& buffer);

private:
  QString path_;
  QFile file_;
  bool good_ = false;
};

}  // namespace mtr::app
