#pragma once

// The libjpeg compressor as a JPEG export sets it up: GraphicsMagick's
// settings, errors that jump back to the caller, output into a ChunkedWriter.

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <new>

#include <jpeglib.h>

#include "app/files/exportencoder.h"

namespace mtr::app::exportcoders {

class ChunkedWriter;

// An ICC profile goes out in APP2 markers of at most this many bytes of it
// (a marker holds 65533 bytes, less the 14-byte "ICC_PROFILE" head).
constexpr std::size_t kIccChunk = 65519;
// The largest resolution a JPEG's JFIF header holds.
constexpr int kMaxJpegDpi = 65535;
constexpr std::size_t kOutputChunk = std::size_t(1) << 16;

struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Errors end in a jump back to the caller's setjmp with the message kept;
// warnings are not shown.
void useJpegErrors(jpeg_compress_struct& info, JpegError& error);

// What a compressor's error means for the export: kExportOutOfMemory when
// memory ran out, kExportEncodeFailed otherwise.
int jpegFailure(const JpegError& error);

// Ends the compressor's work with the library's own out-of-memory error:
// a jump back to the caller's setjmp.
void failOutOfMemory(jpeg_compress_struct& info);

// Runs `step`, whose C++ allocations may fail, between a compressor's setjmp
// and its end. An exception must not pass the setjmp's frame (the
// compressor would never be destroyed), nor a jump a live destructor: the
// exception is caught here, `step` has unwound by the time of the jump, and
// the jump passes nothing but this frame. `step` itself keeps no object
// with a destructor across a call into libjpeg.
template <class Step>
void runOrFail(jpeg_compress_struct& info, Step&& step) {
  bool outOfMemory = false;
  try {
    step();
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  }
  if (outOfMemory) failOutOfMemory(info);
}

// Hands the encoder's output to a ChunkedWriter, a buffer at a time.
struct JpegDestination {
  jpeg_destination_mgr manager;
  ChunkedWriter* writer;
  JOCTET buffer[kOutputChunk];
};

void writeInto(jpeg_compress_struct& info, JpegDestination& dest);

// The settings GraphicsMagick gives libjpeg, for the whole picture or a
// band of its rows.
void configureJpeg(jpeg_compress_struct& info, int width, int height, const ExportEncoding& encoding,
                   bool optimize);

void writeIccMarkers(jpeg_compress_struct& info, const QByteArray& profile);

}  // namespace mtr::app::exportcoders
