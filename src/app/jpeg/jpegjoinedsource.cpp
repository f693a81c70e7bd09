/*
 * Feeds libjpeg two separate stretches of memory as one stream. joinSources points the manager at
 * the first; when that runs out, fillJoined moves on to the second, and after it to a made end
 * marker.
 */
#include "app/jpeg/jpegjoinedsource.h"

#include <jerror.h>

namespace mtr::app {
namespace {

void noJoinedStep(j_decompress_ptr) {}


boolean fillJoined(j_decompress_ptr info) {
  // The cast holds because manager is JoinedSource's first member.
  auto* source = reinterpret_cast<JoinedSource*>(info->src);
  if (source->rest != nullptr) {
    source->manager.next_input_byte = source->rest;
    source->manager.bytes_in_buffer = source->restSize;
    // Null marks the file's bytes as handed over, so the next call gives the end marker.
    source->rest = nullptr;
    if (source->restSize != 0) return TRUE;
  }
  static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
  WARNMS(info, JWRN_JPEG_EOF);
  source->manager.next_input_byte = kEnd;
  source->manager.bytes_in_buffer = 2;
  return TRUE;
}

void skipJoined(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  jpeg_source_mgr& source = *info->src;
  // A skip may cross the join: with 10 bytes left and 25 to skip, 15 come off the file's bytes.
  while (count > static_cast<long>(source.bytes_in_buffer)) {
    count -= static_cast<long>(source.bytes_in_buffer);
    source.bytes_in_buffer = 0;
    fillJoined(info);
  }
  source.next_input_byte += count;
  source.bytes_in_buffer -= std::size_t(count);
}

// The restart marker libjpeg meets where it expects number `expected` is
// the band's: the number after those before the band. Any other is the
// damage jpeg_resync_to_restart reports.
boolean resyncJoined(j_decompress_ptr info, int expected) {
  const auto* source = reinterpret_cast<const JoinedSource*>(info->src);
  // With 10 markers before the band, expected 0 matches RST2, as 10 & 7 is 2.
  if (info->unread_marker == JPEG_RST0 + int((expected + source->restarts) & 7)) {
    info->unread_marker = 0;
    return TRUE;
  }
  return jpeg_resync_to_restart(info, expected);
}

}  // namespace

void joinSources(JoinedSource& source, const std::vector<unsigned char>& first, const void* rest,
                 std::size_t restSize, long restarts) {
  source.manager.init_source = noJoinedStep;
  source.manager.fill_input_buffer = fillJoined;
  source.manager.skip_input_data = skipJoined;
  source.manager.resync_to_restart = resyncJoined;
  source.restarts = restarts;
  source.manager.term_source = noJoinedStep;
  // Only pointers are kept, so `first` and `rest` must stay unchanged until decoding ends.
  source.manager.next_input_byte = first.data();
  source.manager.bytes_in_buffer = first.size();
  source.rest = static_cast<const JOCTET*>(rest);
  source.restSize = restSize;
}

}  // namespace mtr::app
