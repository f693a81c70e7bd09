#pragma once

// A decoded photo whose pixels GraphicsMagick left in a model other than
// R, G, B (CMYK, CIELab) made R, G, B. Everything after the decode (the
// render's pixels, colour transforms, thumbnails, exports) reads red, green,
// blue and opacity, and would take C, M, Y and K, or L, a and b, for them:
// a negative whose black ink is transparency, or a picture in false colours.

#include <Magick++.h>

namespace mtr::app {

// A picture made R, G, B from another model no longer matches the file's
// profile of that model: it carries sRGB's when a profile converted it, else
// none (and is taken for sRGB, as any photo without one).
void replaceConvertedProfile(Magick::Image& image, bool throughProfile);

// GraphicsMagick's decode of a CMYK photo made R, G, B by the conversion the
// direct JPEG decode uses (CmykToRgb): through its embedded CMYK profile when
// `colourManaged` and it has one, else by the plain rule. GraphicsMagick
// holds C, M, Y and K in red, green, blue and opacity: as ink amounts (0 is
// no ink) when `holdsInk`, else as 255 minus them. Its TIFF and PAM readers
// hold the ink amounts the file stores; its JPEG reader inverts every stored
// value, so a JPEG's picture holds ink amounts exactly when its Adobe marker
// says that the file stores them inverted. An alpha the file keeps beside
// its inks (GraphicsMagick holds it in the indexes) stays the picture's
// alpha, the inks first divided by it where the file stores them multiplied
// by it (associated alpha); without one the picture is opaque.
void magickCmykToRgb(Magick::Image& image, bool holdsInk, bool colourManaged);

// GraphicsMagick's decode of a CIELab TIFF made sRGB through Little CMS. Its
// reader holds the stored samples as they are: L over the whole range for 0
// to 100, a and b as signed numbers of the file's 8 or 16 bits (whole units
// at 8 bits, 256ths of one at 16). The alpha stays; the picture carries
// sRGB's profile when `colourManaged`, else none. Throws std::runtime_error
// when Little CMS cannot make the transform.
void magickLabToRgb(Magick::Image& image, bool colourManaged);

}  // namespace mtr::app
