#include "app/files/tiffstripsexif.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/files/exifwriter.h"

namespace mtr::app {
namespace {

constexpr std::uint16_t kStripOffsets = 273;
constexpr std::uint16_t kStripByteCounts = 279;
constexpr std::uint16_t kTypeShort = 3;
constexpr std::uint16_t kTypeLong = 4;

// A classic TIFF's numbers in the file's byte order.
struct ByteOrder {
  bool little = true;

  std::uint32_t get(const unsigned char* at, int bytes) const {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
      const int shift = little ? 8 * i : 8 * (bytes - 1 - i);
      value |= std::uint32_t(at[i]) << shift;
    }
    return value;
  }
  void put(unsigned char* at, int bytes, std::uint32_t value) const {
    for (int i = 0; i < bytes; ++i) {
      const int shift = little ? 8 * i : 8 * (bytes - 1 - i);
      at[i] = static_cast<unsigned char>(value >> shift);
    }
  }
};

int typeBytes(std::uint16_t type) {
  switch (type) {
  case 1: case 2: case 6: case 7: return 1;       // bytes, ASCII, undefined
  case 3: case 8: return 2;                       // shorts
  case 4: case 9: case 11: case 13: return 4;     // longs, floats, IFD offsets
  case 5: case 10: case 12: return 8;             // rationals, doubles
  default: return 0;
  }
}

bool readAt(int fd, void* into, std::size_t length, std::uint64_t offset) {
  auto* at = static_cast<char*>(into);
  while (length > 0) {
    const ssize_t got = ::pread(fd, at, length, off_t(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    at += got;
    length -= std::size_t(got);
    offset += std::uint64_t(got);
  }
  return true;
}

bool writeAt(int fd, const void* from, std::size_t length, std::uint64_t offset) {
  const auto* at = static_cast<const char*>(from);
  while (length > 0) {
    const ssize_t put = ::pwrite(fd, at, length, off_t(offset));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    at += put;
    length -= std::size_t(put);
    offset += std::uint64_t(put);
  }
  return true;
}

struct Entry {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  unsigned char field[4] = {};  // the value, or where it lies
  std::uint32_t bytes() const { return count * std::uint32_t(typeBytes(type)); }
};

// The one directory of a classic TIFF held in `head` (its header and
// directory, at least), or none.
struct Directory {
  ByteOrder order;
  std::vector<Entry> entries;

  const Entry* find(std::uint16_t tag) const {
    for (const Entry& e : entries)
      if (e.tag == tag) return &e;
    return nullptr;
  }
};

bool parseHeader(const unsigned char* bytes, std::size_t size, ByteOrder& order, std::uint32_t& directory) {
  if (size < 8) return false;
  if (std::memcmp(bytes, "II", 2) == 0) order.little = true;
  else if (std::memcmp(bytes, "MM", 2) == 0) order.little = false;
  else return false;
  if (order.get(bytes + 2, 2) != 42) return false;
  directory = order.get(bytes + 4, 4);
  return true;
}

// Reads the directory at `at` through `read(offset, length, into)`; false
// when it is no single directory or holds entries of unknown types.
template <class Read>
bool readDirectory(Read read, std::uint64_t size, ByteOrder order, std::uint32_t at, Directory& dir) {
  dir.order = order;
  unsigned char countBytes[2];
  if (std::uint64_t(at) + 2 > size || !read(at, 2, countBytes)) return false;
  const std::uint32_t count = order.get(countBytes, 2);
  const std::uint64_t end = std::uint64_t(at) + 2 + 12 * std::uint64_t(count) + 4;
  if (count == 0 || end > size) return false;
  std::vector<unsigned char> raw(12 * std::size_t(count) + 4);
  if (!read(at + 2, raw.size(), raw.data())) return false;
  if (order.get(raw.data() + 12 * count, 4) != 0) return false;  // a second picture
  dir.entries.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    Entry& e = dir.entries[i];
    const unsigned char* r = raw.data() + 12 * i;
    e.tag = std::uint16_t(order.get(r, 2));
    e.type = std::uint16_t(order.get(r + 2, 2));
    e.count = order.get(r + 4, 4);
    std::memcpy(e.field, r + 8, 4);
    if (typeBytes(e.type) == 0 || e.count > (std::uint32_t(1) << 28)) return false;
    if (e.bytes() > 4 && std::uint64_t(order.get(e.field, 4)) + e.bytes() > size) return false;
  }
  return true;
}

// The numbers of a short or long entry, read through `read`.
template <class Read>
bool entryValues(Read read, const Directory& dir, const Entry& e, std::vector<std::uint32_t>& values) {
  if (e.type != kTypeShort && e.type != kTypeLong) return false;
  const int width = typeBytes(e.type);
  std::vector<unsigned char> raw(e.bytes());
  if (e.bytes() <= 4) std::memcpy(raw.data(), e.field, raw.size());
  else if (!read(dir.order.get(e.field, 4), raw.size(), raw.data())) return false;
  values.resize(e.count);
  for (std::uint32_t i = 0; i < e.count; ++i) values[i] = dir.order.get(raw.data() + std::size_t(i) * width, width);
  return true;
}

// Where an entry's numbers lie in a file of `size` bytes.
std::uint64_t valuesAt(const Directory& dir, const Entry& e, std::uint32_t entryAt) {
  return e.bytes() <= 4 ? entryAt + 8 : dir.order.get(e.field, 4);
}

// The tags that would make Exiv2 lay out more than one directory's strips,
// or data it places beside them.
bool lowersLayout(std::uint16_t tag) {
  switch (tag) {
  case 324: case 325:            // tiles
  case 330:                      // sub-pictures
  case 513: case 514:            // an old JPEG's stream
  case 34665: case 34853: case 40965:  // EXIF, GPS and interoperability directories
    return true;
  default:
    return false;
  }
}

// A strip of the stand-in: one byte for a strip of odd length, two for
// one of even, each strip's own, so that its place can be checked.
unsigned char standInByte(std::size_t strip, int which) {
  return static_cast<unsigned char>(which == 0 ? strip : (strip >> 8) ^ 0xA5);
}

std::optional<int> copyAroundStrips(const QString& photoPath, int descriptor, const QSize& size,
                                    const QString& software) {
  struct stat status;
  if (descriptor < 0 || ::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  const std::uint64_t fileSize = std::uint64_t(status.st_size);
  const auto readFile = [descriptor](std::uint64_t offset, std::size_t length, void* into) {
    return readAt(descriptor, into, length, offset);
  };

  // The encoder's file: its directory and strips.
  unsigned char header[8];
  ByteOrder order;
  std::uint32_t directoryAt = 0;
  Directory file;
  if (!readAt(descriptor, header, 8, 0) || !parseHeader(header, 8, order, directoryAt) ||
      !readDirectory(readFile, fileSize, order, directoryAt, file)) {
    return std::nullopt;
  }
  const Entry* offsetsEntry = file.find(kStripOffsets);
  const Entry* countsEntry = file.find(kStripByteCounts);
  if (!offsetsEntry || !countsEntry || offsetsEntry->count != countsEntry->count) return std::nullopt;
  for (const Entry& e : file.entries)
    if (lowersLayout(e.tag)) return std::nullopt;
  std::vector<std::uint32_t> oldOffsets, lengths;
  if (!entryValues(readFile, file, *offsetsEntry, oldOffsets) || !entryValues(readFile, file, *countsEntry, lengths)) {
    return std::nullopt;
  }
  const std::size_t strips = oldOffsets.size();
  for (std::size_t i = 0; i < strips; ++i) {
    const std::uint64_t end = std::uint64_t(oldOffsets[i]) + lengths[i];
    if (lengths[i] == 0 || end > fileSize || (i > 0 && oldOffsets[i] < oldOffsets[i - 1] + std::uint64_t(lengths[i - 1])))
      return std::nullopt;
  }

  // The stand-in: the header, the strips of a byte or two, the directory
  // with its values after them.
  std::vector<std::uint32_t> standInLengths(strips);
  std::uint64_t standInStrips = 0;
  for (std::size_t i = 0; i < strips; ++i) standInStrips += standInLengths[i] = 2 - (lengths[i] & 1);
  std::vector<unsigned char> standIn(8 + standInStrips);
  std::memcpy(standIn.data(), header, 4);
  {
    std::uint64_t at = 8;
    for (std::size_t i = 0; i < strips; ++i) {
      for (std::uint32_t b = 0; b < standInLengths[i]; ++b) standIn[at + b] = standInByte(i, int(b));
      at += standInLengths[i];
    }
  }
  const std::uint64_t standInDirectory = standIn.size() + (standIn.size() & 1);
  if (standInDirectory + 2 + 12 * std::uint64_t(file.entries.size()) + 4 > UINT32_MAX) return std::nullopt;
  order.put(standIn.data() + 4, 4, std::uint32_t(standInDirectory));
  standIn.resize(standInDirectory + 2 + 12 * file.entries.size() + 4, 0);
  order.put(standIn.data() + standInDirectory, 2, std::uint32_t(file.entries.size()));
  std::vector<std::uint32_t> standInOffsets(strips);
  for (std::size_t i = 0, at = 8; i < strips; at += standInLengths[i], ++i) standInOffsets[i] = std::uint32_t(at);
  for (std::size_t k = 0; k < file.entries.size(); ++k) {
    const Entry& e = file.entries[k];
    unsigned char* r = standIn.data() + standInDirectory + 2 + 12 * k;
    order.put(r, 2, e.tag);
    order.put(r + 2, 2, e.type);
    order.put(r + 4, 4, e.count);
    std::vector<unsigned char> value(e.bytes());
    if (&e == offsetsEntry || &e == countsEntry) {
      const std::vector<std::uint32_t>& numbers = &e == offsetsEntry ? standInOffsets : standInLengths;
      const int width = typeBytes(e.type);
      for (std::size_t i = 0; i < strips; ++i) {
        if (width == 2 && numbers[i] > 0xFFFF) return std::nullopt;
        order.put(value.data() + i * width, width, numbers[i]);
      }
    } else if (e.bytes() <= 4) {
      std::memcpy(value.data(), e.field, value.size());
    } else if (!readFile(order.get(e.field, 4), value.size(), value.data())) {
      return std::nullopt;
    }
    if (value.size() <= 4) {
      std::memcpy(r + 8, value.data(), value.size());
    } else {
      const std::size_t at = standIn.size();
      if (at + value.size() > UINT32_MAX) return std::nullopt;
      order.put(r + 8, 4, std::uint32_t(at));
      standIn.insert(standIn.end(), value.begin(), value.end());
      if (standIn.size() & 1) standIn.push_back(0);
    }
  }

  std::unique_ptr<Exiv2::Image> out;
  const int copied = copyExifToExport(photoPath, reinterpret_cast<const char*>(standIn.data()), standIn.size(), size,
                                      software, out);
  if (copied != kExifWritten || !out || !out->good()) {
    // What Exiv2 refused of the stand-in it may take of the file itself.
    if (copied == kExifFailed || copied == kExifNoPicture) return std::nullopt;
    return copied == kExifWritten ? kExifFailed : copied;
  }
  const QByteArray laidOut = exportedBytes(*out);
  out.reset();
  if (laidOut.isEmpty()) return std::nullopt;

  // The stand-in as Exiv2 laid it out: its strips last, one after the
  // other in their order, each on an even offset, the rest before them.
  const auto* laid = reinterpret_cast<const unsigned char*>(laidOut.constData());
  const std::uint64_t laidSize = std::uint64_t(laidOut.size());
  const auto readLaid = [&](std::uint64_t offset, std::size_t length, void* into) {
    if (offset + length > laidSize) return false;
    std::memcpy(into, laid + offset, length);
    return true;
  };
  ByteOrder laidOrder;
  std::uint32_t laidDirectoryAt = 0;
  Directory laidDir;
  if (!parseHeader(laid, std::size_t(laidSize), laidOrder, laidDirectoryAt)) return std::nullopt;
  // Exiv2 puts the EXIF in a directory of its own, which the check of
  // one directory here does not read: the main one's entries are enough.
  unsigned char countBytes[2];
  if (!readLaid(laidDirectoryAt, 2, countBytes)) return std::nullopt;
  {
    const std::uint32_t count = laidOrder.get(countBytes, 2);
    std::vector<unsigned char> raw(12 * std::size_t(count));
    if (count == 0 || !readLaid(laidDirectoryAt + 2, raw.size(), raw.data())) return std::nullopt;
    laidDir.order = laidOrder;
    laidDir.entries.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      Entry& e = laidDir.entries[i];
      e.tag = std::uint16_t(laidOrder.get(raw.data() + 12 * i, 2));
      e.type = std::uint16_t(laidOrder.get(raw.data() + 12 * i + 2, 2));
      e.count = laidOrder.get(raw.data() + 12 * i + 4, 4);
      std::memcpy(e.field, raw.data() + 12 * i + 8, 4);
    }
  }
  std::uint32_t laidOffsetsEntryAt = 0, laidCountsEntryAt = 0;
  const Entry* laidOffsets = nullptr;
  const Entry* laidCounts = nullptr;
  for (std::size_t i = 0; i < laidDir.entries.size(); ++i) {
    const Entry& e = laidDir.entries[i];
    const std::uint32_t entryAt = laidDirectoryAt + 2 + 12 * std::uint32_t(i);
    if (e.tag == kStripOffsets) laidOffsets = &e, laidOffsetsEntryAt = entryAt;
    if (e.tag == kStripByteCounts) laidCounts = &e, laidCountsEntryAt = entryAt;
  }
  if (!laidOffsets || !laidCounts || laidOffsets->type != offsetsEntry->type ||
      laidCounts->type != countsEntry->type || laidOffsets->count != strips || laidCounts->count != strips) {
    return std::nullopt;
  }
  std::vector<std::uint32_t> laidStripOffsets, laidLengths;
  if (!entryValues(readLaid, laidDir, *laidOffsets, laidStripOffsets) ||
      !entryValues(readLaid, laidDir, *laidCounts, laidLengths) || laidLengths != standInLengths) {
    return std::nullopt;
  }
  const std::uint64_t head = laidStripOffsets[0];
  if (head < 8 || (head & 1) || head + 2 * std::uint64_t(strips) != laidSize) return std::nullopt;
  for (std::size_t i = 0; i < strips; ++i) {
    const std::uint64_t at = head + 2 * std::uint64_t(i);
    if (laidStripOffsets[i] != at) return std::nullopt;
    for (std::uint32_t b = 0; b < 2; ++b) {
      const unsigned char want = b < standInLengths[i] ? standInByte(i, int(b)) : 0;
      if (laid[at + b] != want) return std::nullopt;
    }
  }
  // The strips' numbers lie in the head.
  const std::uint64_t offsetsAt = valuesAt(laidDir, *laidOffsets, laidOffsetsEntryAt);
  const std::uint64_t countsAt = valuesAt(laidDir, *laidCounts, laidCountsEntryAt);
  if (offsetsAt + laidOffsets->bytes() > head || countsAt + laidCounts->bytes() > head) return std::nullopt;

  // The file's strips where the laid-out file puts them: each on from the
  // head, an odd one followed by a zero.
  std::vector<std::uint64_t> newOffsets(strips);
  std::uint64_t end = head;
  for (std::size_t i = 0; i < strips; ++i) {
    newOffsets[i] = end;
    end += lengths[i] + (lengths[i] & 1);
    // Moved from the last to the first, each only later in the file.
    if (newOffsets[i] < oldOffsets[i]) return std::nullopt;
  }
  if (end > UINT32_MAX || (offsetsEntry->type == kTypeShort && newOffsets.back() > 0xFFFF)) return std::nullopt;
  std::vector<unsigned char> headBytes(laid, laid + head);
  const int offsetWidth = typeBytes(laidOffsets->type);
  const int countWidth = typeBytes(laidCounts->type);
  for (std::size_t i = 0; i < strips; ++i) {
    laidOrder.put(headBytes.data() + offsetsAt + i * offsetWidth, offsetWidth, std::uint32_t(newOffsets[i]));
    laidOrder.put(headBytes.data() + countsAt + i * countWidth, countWidth, lengths[i]);
  }

  // Runs of strips that move by the same distance go as one, from their
  // end back, a chunk at a time: what a chunk is written over has been
  // read already.
  constexpr std::size_t kChunkBytes = std::size_t(1) << 20;
  std::unique_ptr<unsigned char[]> chunk(new (std::nothrow) unsigned char[kChunkBytes]);
  if (!chunk) return kExifOutOfMemory;
  const unsigned char zero = 0;
  for (std::size_t last = strips; last > 0;) {
    std::size_t first = last - 1;
    const std::uint64_t distance = newOffsets[first] - oldOffsets[first];
    while (first > 0 && (lengths[first - 1] & 1) == 0 &&
           oldOffsets[first - 1] + std::uint64_t(lengths[first - 1]) == oldOffsets[first] &&
           newOffsets[first - 1] - oldOffsets[first - 1] == distance) {
      --first;
    }
    const std::uint64_t from = oldOffsets[first];
    std::uint64_t remaining = oldOffsets[last - 1] + std::uint64_t(lengths[last - 1]) - from;
    if ((lengths[last - 1] & 1) && !writeAt(descriptor, &zero, 1, newOffsets[last - 1] + lengths[last - 1]))
      return kExifFileSpoilt;
    while (distance != 0 && remaining > 0) {
      const std::size_t piece = std::size_t(std::min<std::uint64_t>(remaining, kChunkBytes));
      remaining -= piece;
      if (!readAt(descriptor, chunk.get(), piece, from + remaining) ||
          !writeAt(descriptor, chunk.get(), piece, from + remaining + distance)) {
        return kExifFileSpoilt;
      }
    }
    last = first;
  }
  if (!writeAt(descriptor, headBytes.data(), headBytes.size(), 0) || ::ftruncate(descriptor, off_t(end)) != 0)
    return kExifFileSpoilt;
  return kExifWritten;
}

}  // namespace

std::optional<int> copyExifAroundTiffStrips(const QString& photoPath, int descriptor, const QSize& size,
                                            const QString& software) {
  // Memory runs out, if at all, before the file is written to.
  try {
    return copyAroundStrips(photoPath, descriptor, size, software);
  } catch (const std::bad_alloc&) {
    return kExifOutOfMemory;
  }
}

}  // namespace mtr::app
