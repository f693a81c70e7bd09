#include "app/files/tifforientation.h"

#include <QBuffer>
#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace mtr::app {
namespace {

constexpr std::uint16_t kOrientationTag = 274;
constexpr std::uint16_t kShortType = 3;
constexpr std::uint16_t kClassicVersion = 42;
constexpr std::uint16_t kBigVersion = 43;
// A BigTIFF directory counts its entries in 64 bits; libtiff takes no more
// than this many, and a damaged count must not make the walk read the file.
constexpr std::uint64_t kMaxBigEntries = 4096;

// A TIFF's numbers in the byte order its header names.
struct TiffNumbers {
  bool bigEndian = false;

  std::uint64_t read(const unsigned char* bytes, int length) const {
    std::uint64_t value = 0;
    for (int i = 0; i < length; ++i) {
      const unsigned char byte = bytes[bigEndian ? i : length - 1 - i];
      value = (value << 8) | byte;
    }
    return value;
  }
};

// Never a seek past the end: a damaged directory's offsets point anywhere.
bool readAt(QIODevice& device, std::uint64_t offset, unsigned char* into, qint64 length) {
  const qint64 size = device.size();
  if (size < length || offset > std::uint64_t(size - length) || !device.seek(qint64(offset))) return false;
  return device.read(reinterpret_cast<char*>(into), length) == length;
}

// The first value of the tag's entry, or 0 when it is no unsigned short
// of 1..8.
int orientationOfEntry(QIODevice& device, const TiffNumbers& numbers, const unsigned char* entry, bool big) {
  const int countLength = big ? 8 : 4;
  const int fieldLength = big ? 8 : 4;
  if (numbers.read(entry + 2, 2) != kShortType) return 0;
  const std::uint64_t count = numbers.read(entry + 4, countLength);
  if (count < 1) return 0;
  const unsigned char* field = entry + 4 + countLength;
  unsigned char value[2];
  if (count > std::uint64_t(fieldLength / 2)) {
    // Values that do not fit in the entry lie where its field points.
    if (!readAt(device, numbers.read(field, fieldLength), value, 2)) return 0;
  } else {
    std::memcpy(value, field, 2);
  }
  const std::uint64_t orientation = numbers.read(value, 2);
  return orientation >= 1 && orientation <= 8 ? int(orientation) : 0;
}

}  // namespace

int tiffOrientation(QIODevice& device) {
  unsigned char header[16];
  if (!readAt(device, 0, header, 8)) return 0;
  TiffNumbers numbers;
  if (std::memcmp(header, "MM", 2) == 0) {
    numbers.bigEndian = true;
  } else if (std::memcmp(header, "II", 2) != 0) {
    return 0;
  }
  const std::uint64_t version = numbers.read(header + 2, 2);
  std::uint64_t directory = 0;
  std::uint64_t entries = 0;
  int entryLength = 0;
  const bool big = version == kBigVersion;
  if (version == kClassicVersion) {
    directory = numbers.read(header + 4, 4);
    unsigned char count[2];
    if (!readAt(device, directory, count, 2)) return 0;
    entries = numbers.read(count, 2);
    directory += 2;
    entryLength = 12;
  } else if (big) {
    // Offsets of 8 bytes, and nothing else is a BigTIFF.
    if (!readAt(device, 0, header, 16) || numbers.read(header + 4, 2) != 8 || numbers.read(header + 6, 2) != 0) {
      return 0;
    }
    directory = numbers.read(header + 8, 8);
    unsigned char count[8];
    if (!readAt(device, directory, count, 8)) return 0;
    entries = numbers.read(count, 8);
    if (entries > kMaxBigEntries) return 0;
    directory += 8;
    entryLength = 20;
  } else {
    return 0;
  }
  const qint64 size = device.size();
  if (entries == 0 || size <= 0 || directory >= std::uint64_t(size)) return 0;
  // The entries in one read; those a short file cuts off are not there.
  const qint64 length = std::min(qint64(entries) * entryLength, size - qint64(directory));
  QByteArray block(qsizetype(length), Qt::Uninitialized);
  if (!device.seek(qint64(directory))) return 0;
  const qint64 got = device.read(block.data(), block.size());
  if (got <= 0) return 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(block.constData());
  for (qint64 at = 0; at + entryLength <= got; at += entryLength) {
    if (numbers.read(bytes + at, 2) == kOrientationTag) return orientationOfEntry(device, numbers, bytes + at, big);
  }
  return 0;
}

int tiffOrientation(const void* data, std::size_t size) {
  if (data == nullptr || size == 0 || size > std::size_t(std::numeric_limits<qsizetype>::max())) return 0;
  const QByteArray bytes = QByteArray::fromRawData(static_cast<const char*>(data), qsizetype(size));
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return 0;
  return tiffOrientation(buffer);
}

}  // namespace mtr::app
