#pragma once

#include <QSaveFile>
#include <QString>

#include <cstddef>

namespace mtr::app {

// Writes a whole file. The bytes go to a temporary file beside the target,
// which replaces the target only when every byte was written: a full disk or
// a failed write leaves the old file (or no file) in place instead of a
// truncated one that looks complete.
class BinaryFileWriter {
public:
  // Opens the temporary file; a failure leaves the writer not good.
  explicit BinaryFileWriter(const QString& path);
  // Without a successful commit the temporary file is removed and the target
  // is left as it was.
  ~BinaryFileWriter();

  BinaryFileWriter(const BinaryFileWriter&) = delete;
  BinaryFileWriter& operator=(const BinaryFileWriter&) = delete;

  // True while the file is open and every write so far succeeded.
  bool good() const;

  // Appends the bytes when the writer is good; a short or failed write makes
  // it not good. Returns good().
  bool write(const void* data, std::size_t length);

  // Puts the written file in place of the target. False when the writer is
  // not good or the file cannot be flushed or renamed; the temporary file is
  // then removed.
  bool commit();

private:
  QSaveFile file_;
  bool good_ = false;
};

}  // namespace mtr::app
