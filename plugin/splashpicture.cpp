/*
 * Carries a PNG inside the library's read-only data and turns PNG bytes in memory into packed RGB
 * through libpng. decodePngPicture owns the libpng structures and the pixel buffer and runs two
 * steps in order: the header step sets the conversions and yields the size, then the row step
 * fills the buffer sized from it. Both steps read through one cursor over the bytes. A libpng
 * failure in either comes back as false, and the caller gets an empty picture.
 */
#include "splashpicture.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

// The PNG's bytes, placed in the library's read-only data when it is built.
__asm__(".pushsection .rodata.mattoraplug_splash,\"a\",@progbits\n"
        ".balign 16\n"
        ".globl mattoraplug_splash_png_begin\n"
        ".hidden mattoraplug_splash_png_begin\n"
        "mattoraplug_splash_png_begin:\n"
        ".incbin \"" MATTORAPLUG_SPLASH_FILE "\"\n"
        ".globl mattoraplug_splash_png_end\n"
        ".hidden mattoraplug_splash_png_end\n"
        "mattoraplug_splash_png_end:\n"
        ".popsection\n");

extern "C" {
extern const uint8_t mattoraplug_splash_png_begin[] __attribute__((visibility("hidden")));
extern const uint8_t mattoraplug_splash_png_end[] __attribute__((visibility("hidden")));
}

namespace mattoraplug {

namespace {

constexpr png_byte kSplashBackground = 240;

struct SplashPngSource {
  const uint8_t* bytes;
  size_t size;
  size_t at;
};

void readSplashPngBytes(png_structp png, png_bytep into, png_size_t length) {
  auto* source = static_cast<SplashPngSource*>(png_get_io_ptr(png));
  // `at` never passes `size`, so the subtraction cannot wrap. With size 100 and at 90, a request
  // for 12 exceeds the 10 left, and png_error jumps away before the copy.
  if (length > source->size - source->at) png_error(png, "past the end of the picture");
  std::memcpy(into, source->bytes + source->at, length);
  source->at += length;
}

// libpng leaves by longjmp on a failure: nothing here owns anything.
bool readSplashPngHeader(png_structp png, png_infop info, SplashPngSource* source, png_uint_32* width,
                         png_uint_32* height) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, source, &readSplashPngBytes);
  png_read_info(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_color_16 background{};
  background.red = background.green = background.blue = background.gray = kSplashBackground;
  png_set_background(png, &background, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
  png_set_interlace_handling(png);
  // Makes `info` describe the converted rows; without it a palette picture would still report one
  // channel below.
  png_read_update_info(png, info);
  *width = png_get_image_width(png, info);
  *height = png_get_image_height(png, info);
  // The caller's buffer allows exactly three bytes a pixel, so any other layout is refused before
  // rows are read.
  return png_get_channels(png, info) == 3 && png_get_bit_depth(png, info) == 8;
}

bool readSplashPngRows(png_structp png, png_bytepp rows) {
  // The header step's jump point died when that function returned, so this step needs its own.
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  return true;
}

}  // namespace

RgbPicture decodePngPicture(const uint8_t* bytes, size_t size) {
  RgbPicture picture;
  if (size < 8 || png_sig_cmp(bytes, 0, 8) != 0) return picture;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return picture;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return picture;
  }
  // A picture for a dialog: nothing near these sizes is one.
  png_set_user_limits(png, 4096, 4096);
  SplashPngSource source{bytes, size, 0};
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  if (readSplashPngHeader(png, info, &source, &width, &height)) {
    picture.width = int(width);
    picture.height = int(height);
    picture.rgb.resize(size_t(width) * height * 3);
    std::vector<png_bytep> rows(height);
    // The rows point into `rgb`, which must not be resized until they are read. At width 100, row
    // 2 starts at byte 600.
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = picture.rgb.data() + size_t(y) * width * 3;
    if (!readSplashPngRows(png, rows.data())) picture = RgbPicture{};
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return picture;
}

const RgbPicture& splashPicture() {
  // A failed decode is kept as well: later calls return the same empty picture without trying
  // again.
  static const RgbPicture splash =
      decodePngPicture(mattoraplug_splash_png_begin, size_t(mattoraplug_splash_png_end - mattoraplug_splash_png_begin));
  return splash;
}

}  // namespace mattoraplug
