#pragma once

// The blocks of a JPEG's scan read by this program's own code reader, for
// libjpeg to turn into pixels as it would its own. In a camera's photo of
// fine grain at high quality, reading the Huffman codes is four fifths of
// libjpeg's decode; a look that takes up to two codes, each with its
// coefficient's extra bits, reads them in some three fifths of that time.
// Everything else (markers, tables, the inverse transform, upsampling,
// colours, the warnings of damaged data) stays libjpeg's.

struct jpeg_decompress_struct;

namespace mtr::app {

// What the reader calls where it cannot be sure of reading the data as
// libjpeg-turbo would (a fill byte 0xFF before a stuffed zero inside the
// data, a code no table has, a few stray bytes between the last code and
// the marker after it): libjpeg's faster path reads such data in its own
// way, which depends on how far ahead of the codes it has read. It must not
// return: it jumps out of the decode, as libjpeg's error_exit does, and the
// caller decodes the file again with libjpeg's own reading of the codes.
using UnsureReading = void (*)(jpeg_decompress_struct& info);

// After jpeg_start_decompress: the scan's blocks from here on are read by
// the program's reader, when the file has one Huffman-coded scan without
// restart intervals and of 8-bit samples; false, nothing changed, for any
// other. The blocks are those libjpeg reads, every coefficient alike, and
// data that libjpeg warns of (codes that run into a marker or past the end
// of the data, more stray bytes after the last code than its read-ahead
// can swallow) is warned of with libjpeg's own warnings, through the
// decompressor's error manager; where the reader cannot be sure of either,
// it calls `unsure`. At the scan's last block the data is left where the
// last code ends, for libjpeg to read the markers after it.
bool readBlocksOurselves(jpeg_decompress_struct& info, UnsureReading unsure);

}  // namespace mtr::app
