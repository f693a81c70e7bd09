#pragma once

// The source a band's decompressor reads: the band's own first bytes, then
// the file's.

#include <cstddef>
// jpeglib.h uses FILE and size_t without declaring them.
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace mtr::app {

// A band's own JPEG: its first bytes (JpegScanCodes::prefix), then the
// file's from where they leave off; past the end, an end marker with a
// warning, as libjpeg's memory source hands over.
struct JoinedSource {
  jpeg_source_mgr manager;
  const JOCTET* rest = nullptr;
  std::size_t restSize = 0;
  // The restart markers before the band's data, whose own markers' numbers
  // go on from that count where libjpeg expects them to start from 0.
  long restarts = 0;
};

// Sets `source` up to hand over `first`, then the `restSize` bytes at
// `rest`; `restarts` restart markers came before the band's data.
void joinSources(JoinedSource& source, const std::vector<unsigned char>& first, const void* rest,
                 std::size_t restSize, long restarts);

}  // namespace mtr::app
