#include "app/jpeg/jpegpictures.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "app/jpeg/jpegdecoder.h"
#include "app/files/layersource.h"
#include "app/files/photocolours.h"
#include "imaging/core/ovimage8.h"
#include "imaging/core/thread.h"
#include "imaging/keyers/autochromakeycolorselector.h"

namespace mtr::app {
namespace {

std::atomic<int> gWindowBands{0};

// Gives an image made from decoded pixels the attributes GraphicsMagick's
// own read of the file would: those of the header (resolution, profiles,
// text, the format's name) come from the pinged image, which read the same
// markers.
void takeHeaderAttributes(Magick::Image& image, const Magick::Image& pinged, bool grey) {
  image.modifyImage();
  MagickLib::Image* target = image.image();
  const MagickLib::Image* source = pinged.constImage();
  target->x_resolution = source->x_resolution;
  target->y_resolution = source->y_resolution;
  target->units = source->units;
  target->compression = source->compression;
  target->interlace = source->interlace;
  target->gamma = source->gamma;
  target->chromaticity = source->chromaticity;
  target->rendering_intent = source->rendering_intent;
  target->depth = source->depth;
  if (grey) target->is_grayscale = MagickTrue;
  const std::size_t nameLength = strnlen(source->magick, sizeof target->magick - 1);
  std::memcpy(target->magick, source->magick, nameLength);
  target->magick[nameLength] = '\0';
  // The text attributes of the header (comment, the JPEG reader's notes),
  // without the EXIF tags a lookup may have cached as attributes: those
  // live in the EXIF profile below, which turning the image rewrites.
  for (const MagickLib::ImageAttribute* attribute = MagickLib::GetImageAttribute(source, nullptr); attribute;
       attribute = attribute->next) {
    if (attribute->key != nullptr && attribute->value != nullptr && std::strncmp(attribute->key, "EXIF:", 5) != 0) {
      MagickLib::SetImageAttribute(target, attribute->key, attribute->value);
    }
  }
  MagickLib::ImageProfileIterator profiles = MagickLib::AllocateImageProfileIterator(source);
  if (profiles != nullptr) {
    const char* name = nullptr;
    const unsigned char* data = nullptr;
    std::size_t length = 0;
    while (MagickLib::NextImageProfile(profiles, &name, &data, &length) == MagickPass) {
      MagickLib::SetImageProfile(target, name, data, length);
    }
    MagickLib::DeallocateImageProfileIterator(profiles);
  }
  // As GraphicsMagick's reader does after the pixels (a ping stops before):
  // the orientation from the EXIF tag, read through the attribute that also
  // ties the tag to the profile, so that turning the image upright rewrites
  // it there.
  const MagickLib::ImageAttribute* tag = MagickLib::GetImageAttribute(target, "EXIF:Orientation");
  if (tag != nullptr && tag->value != nullptr) {
    const int value = std::atoi(tag->value);
    if (value >= 1 && value <= 8) target->orientation = static_cast<MagickLib::OrientationType>(value);
  }
}

// Asks for the pixel memory of a whole picture to come in huge pages: a
// 24-megapixel photo is 192 MB at 16 bits, and faulting that in by 4 KB
// pages costs more than decoding it. Advice only: a refusal (or a cache on
// disk) changes nothing.
void adviseHugePages(void* start, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
  const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(start) + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(start) + bytes) & ~(kHugePage - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
  (void)start;
  (void)bytes;
#endif
}

// Gives `image` a picture of `width` x `height` whose pixels are taken as
// one region, in huge pages where the system gives them, before any is
// written; null when the picture cannot be had.
Magick::PixelPacket* startPicture(Magick::Image& image, unsigned width, unsigned height) {
  image.size(Magick::Geometry(width, height));
  image.modifyImage();
  if (image.columns() != width || image.rows() != height) return nullptr;
  Magick::PixelPacket* packets = image.setPixels(0, 0, width, height);
  if (packets != nullptr) {
    adviseHugePages(packets, std::size_t(width) * std::size_t(height) * sizeof(Magick::PixelPacket));
  }
  return packets;
}

// The 8-bit quantum scaled up as GraphicsMagick's reader stores it.
Magick::Quantum quantumOf(unsigned char sample) {
  return static_cast<Magick::Quantum>(unsigned(sample) * (unsigned(MaxRGB) / 255U));
}

// Pixels [from, to) of the picture whose export is `bgra` (8-bit B, G, R,
// A, opaque), as the decode writes them.
void fillPackets(const unsigned char* bgra, Magick::PixelPacket* packets, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    const unsigned char* p = bgra + 4 * i;
    packets[i].red = quantumOf(p[2]);
    packets[i].green = quantumOf(p[1]);
    packets[i].blue = quantumOf(p[0]);
    packets[i].opacity = OpaqueOpacity;
  }
}

// Writes libjpeg's rows straight into an image's pixels, as GraphicsMagick's
// reader stores 8-bit samples (scaled to the quantum, opaque): no copy of the
// whole picture in between. The pixels are taken as one region before any
// is written, so that the memory behind them can be advised to come in huge
// pages: a 24-megapixel photo is 192 MB at 16 bits, and faulting that in by
// 4 KB pages costs more than decoding it.
class MagickRowSink : public JpegRowSink {
public:
  bool begin(int width, int height, int channels) override {
    m_channels = channels;
    m_pixels = startPicture(m_image, unsigned(width), unsigned(height));
    return m_pixels != nullptr;
  }
  bool rows(const unsigned char* pixels, int first, int count) override {
    const std::size_t width = m_image.columns();
    Magick::PixelPacket* packets = m_pixels + width * std::size_t(first);
    const std::size_t total = width * std::size_t(count);
    if (m_channels == 1) {
      for (std::size_t i = 0; i < total; ++i) {
        const Magick::Quantum grey = quantumOf(pixels[i]);
        packets[i].red = packets[i].green = packets[i].blue = grey;
        packets[i].opacity = OpaqueOpacity;
      }
    } else {
      for (std::size_t i = 0; i < total; ++i, pixels += 3) {
        packets[i].red = quantumOf(pixels[0]);
        packets[i].green = quantumOf(pixels[1]);
        packets[i].blue = quantumOf(pixels[2]);
        packets[i].opacity = OpaqueOpacity;
      }
    }
    if (std::size_t(first + count) == m_image.rows()) m_image.syncPixels();
    return true;
  }
  void convertedFromCmyk(bool throughProfile) override {
    m_cmyk = true;
    m_throughProfile = throughProfile;
  }
  Magick::Image& image() { return m_image; }
  bool grey() const { return m_channels == 1; }
  bool cmyk() const { return m_cmyk; }
  bool throughProfile() const { return m_throughProfile; }

private:
  Magick::Image m_image;
  Magick::PixelPacket* m_pixels = nullptr;
  int m_channels = 0;
  bool m_cmyk = false;
  bool m_throughProfile = false;
};

// Goes through a decode's rows on a thread of its own as the decode hands
// them over: `work(first, last)` for each range of whole rows, in order
// within each band (a decode in bands hands over the rows of every band at
// the same time), so that what it does is done soon after the decode is.
class RowFollower {
public:
  explicit RowFollower(std::function<void(int, int)> work) : m_work(std::move(work)) {}
  RowFollower(const RowFollower&) = delete;
  RowFollower& operator=(const RowFollower&) = delete;
  ~RowFollower() { finish(); }

  // False when no thread could be had.
  bool start() {
    try {
      m_thread = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }
  // Before any rows: the rows from each of `starts` on come as a band of
  // their own.
  void bands(const std::vector<int>& starts) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_starts = starts;
    m_done.assign(starts.size() + 1, 0);
    std::copy(starts.begin(), starts.end(), m_done.begin() + 1);
  }
  // Rows [first, last) are whole, and so are those of their band above them.
  void rowsDone(int first, int last) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_done[bandOf(m_starts, first)] = last;
    }
    m_wake.notify_one();
  }
  // Returns once every row handed over has been worked on.
  void finish() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_ending = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable()) m_thread.join();
  }

  // The band of `row` among bands that start at `starts` after the first.
  static std::size_t bandOf(const std::vector<int>& starts, int row) {
    return std::size_t(std::upper_bound(starts.begin(), starts.end(), row) - starts.begin());
  }

private:
  void run() {
    std::vector<int> worked;
    std::vector<int> done;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_wake.wait(lock, [&] {
          // Each later band's rows start at its start.
          worked.resize(m_done.size(), 0);
          for (std::size_t k = 1; k < worked.size(); ++k) worked[k] = std::max(worked[k], m_starts[k - 1]);
          for (std::size_t k = 0; k < worked.size(); ++k) {
            if (m_done[k] > worked[k]) return true;
          }
          return m_ending;
        });
        done = m_done;
      }
      bool any = false;
      for (std::size_t band = 0; band < done.size(); ++band) {
        if (done[band] > worked[band]) {
          m_work(worked[band], done[band]);
          worked[band] = done[band];
          any = true;
        }
      }
      if (!any) return;
    }
  }

  std::function<void(int, int)> m_work;
  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::vector<int> m_starts;
  std::vector<int> m_done = {0};
  bool m_ending = false;
};

// Writes libjpeg's rows as 8-bit B, G, R, A (opaque) first: the pixels the
// render pipeline takes from the photo, since exporting the 16-bit picture
// gives each 8-bit sample back. libjpeg writes a colour file's rows there
// itself; grey and CMYK ones are spread out here. The 16-bit picture gets
// what MagickRowSink would have written from them on a thread of its own
// while the decode goes on (by the workers afterwards when no thread could
// be had), and with `detect` another thread counts them for the key colour
// detection: the decoding thread, which the photo waits for, does nothing
// else. Without `withPicture` no 16-bit picture is made at all, and a CMYK
// or YCCK file (whose picture would carry a profile of its own making) is
// refused before any row.
class BgraFirstRowSink : public JpegRowSink {
public:
  BgraFirstRowSink(bool detect, bool withPicture, int levelFactor = 0)
      : m_detect(detect), m_withPicture(withPicture), m_levelFactor(levelFactor) {}
  ~BgraFirstRowSink() override {
    // The followers stop before the memory they read or write goes.
    if (m_populate.joinable()) m_populate.join();
    m_fill.reset();
    m_fillLater.clear();
    m_count.reset();
    m_countLater.clear();
  }
  bool begin(int width, int height, int channels) override {
    if (m_cmyk && !m_withPicture) return false;
    m_channels = channels;
    m_pixels = std::make_shared<orv::image::OvImage8>(width, height, orv::image::kFormatBGRA, false);
    // A fresh picture's pages are zeroed by the system as they are first
    // written: at camera size that cost the decoding thread, which the
    // window waits for, some 20 ms. A thread of its own has them back ahead
    // of the rows, on a processor the decode leaves mostly idle; it soon
    // runs far ahead. Behind the window every processor is busy already.
    if (!orv::image::runsBehindTheWindow()) {
      try {
        m_populate = std::thread(
            [pixels = m_pixels] { orv::image::populatePixelMemory(pixels->data(), pixels->byteSize()); });
      } catch (const std::system_error&) {
        // The decode takes the faults itself, as before.
      }
    }
    if (m_withPicture) {
      m_packets = startPicture(m_image, unsigned(width), unsigned(height));
      if (m_packets == nullptr) return false;
    }
    // Without a thread (or the memory for one) the picture is filled
    // afterwards and the detection left to the render pipeline: neither
    // costs the photo.
    try {
      if (m_withPicture) {
        m_fill = std::make_unique<RowFollower>([this](int first, int last) { fillRows(first, last); });
        if (!m_fill->start()) m_fill.reset();
      }
      if (m_detect) {
        m_tally = std::make_unique<orv::image::KeyColorTally>();
        // The level copy's blocks never straddle a band: bands start on
        // rows of MCUs, 8 or 16 rows.
        if ((m_levelFactor == 2 || m_levelFactor == 4) && width % m_levelFactor == 0 &&
            height % m_levelFactor == 0) {
          m_level = std::make_shared<orv::image::OvImage8>(width / m_levelFactor, height / m_levelFactor,
                                                           orv::image::kFormatBGRA, false);
        }
        m_count = std::make_unique<RowFollower>([this](int first, int last) { countRows(*m_tally, first, last); });
        if (!m_count->start()) m_count.reset();
      }
    } catch (const std::bad_alloc&) {
      if (!m_count) m_tally.reset();
    }
    // Made only where the count goes through the rows.
    if (!m_count) m_level.reset();
    return true;
  }
  bool takesBgra() const override { return true; }
  // A decode the window waits for comes in up to six bands, each entered
  // at its rows (or three read from the scan's start where it cannot be
  // entered), as many as the processors the program may use let gain (the
  // decoder decides); one behind the window (an export, a folder's photos)
  // in up to two read from the start: the workers of a batch keep the other
  // processors busy, and finding the entries reads every code once more.
  int bandsTaken() const override {
    if (orv::image::runsBehindTheWindow()) return 2;
    const int forced = gWindowBands.load();
    return forced > 0 ? forced : 6;
  }
  void bands(const std::vector<int>& starts) override {
    // Each later band's rows come in a burst once its decode has read past
    // those above them: one thread following every band would still be at
    // them long after the decode, and the photo waits for the count. Each
    // band gets threads of its own where they can be had; the first band's
    // take the rows of a band that got none.
    m_starts = starts;
    if (m_fill) m_fill->bands(starts);
    if (m_count) m_count->bands(starts);
    for (std::size_t k = 0; k < starts.size(); ++k) {
      if (m_fill) {
        try {
          auto follower = std::make_unique<RowFollower>([this](int first, int last) { fillRows(first, last); });
          follower->bands(starts);
          if (follower->start()) m_fillLater.push_back(std::move(follower));
        } catch (const std::bad_alloc&) {
        }
        if (m_fillLater.size() != k + 1) m_fillLater.resize(k + 1);
      }
      if (m_count) {
        try {
          auto tally = std::make_unique<orv::image::KeyColorTally>();
          orv::image::KeyColorTally* counted = tally.get();
          auto follower = std::make_unique<RowFollower>(
              [this, counted](int first, int last) { countRows(*counted, first, last); });
          follower->bands(starts);
          if (follower->start()) {
            m_tallyLater.push_back(std::move(tally));
            m_countLater.push_back(std::move(follower));
          }
        } catch (const std::bad_alloc&) {
        }
        if (m_countLater.size() != k + 1) {
          m_countLater.resize(k + 1);
          m_tallyLater.resize(k + 1);
        }
      }
    }
  }
  unsigned char* rowTarget(int y) override {
    return m_pixels->data() + std::size_t(y) * std::size_t(m_pixels->width()) * 4;
  }
  bool rows(const unsigned char* pixels, int first, int count) override {
    const std::size_t width = std::size_t(m_pixels->width());
    unsigned char* q = m_pixels->data() + std::size_t(first) * width * 4;
    const std::size_t total = width * std::size_t(count);
    if (m_channels == 4) {
      // Written in place already.
    } else if (m_channels == 1) {
      for (std::size_t i = 0; i < total; ++i, q += 4) {
        q[0] = q[1] = q[2] = pixels[i];
        q[3] = 255;
      }
    } else {
      for (std::size_t i = 0; i < total; ++i, pixels += 3, q += 4) {
        q[0] = pixels[2];
        q[1] = pixels[1];
        q[2] = pixels[0];
        q[3] = 255;
      }
    }
    const std::size_t band = RowFollower::bandOf(m_starts, first);
    if (band > 0 && band <= m_fillLater.size() && m_fillLater[band - 1]) {
      m_fillLater[band - 1]->rowsDone(first, first + count);
    } else if (m_fill) {
      m_fill->rowsDone(first, first + count);
    }
    if (band > 0 && band <= m_countLater.size() && m_countLater[band - 1]) {
      m_countLater[band - 1]->rowsDone(first, first + count);
    } else if (m_count) {
      m_count->rowsDone(first, first + count);
    }
    return true;
  }
  void convertedFromCmyk(bool throughProfile) override {
    m_cmyk = true;
    m_throughProfile = throughProfile;
  }
  // After a whole decode: the 16-bit picture of its rows (an invalid image
  // without `withPicture`), and `out` the pixels with the detection's
  // results when it ran.
  Magick::Image finish(PhotoPixels& out) {
    if (m_populate.joinable()) m_populate.join();
    if (m_fill) {
      m_fill->finish();
      for (const std::unique_ptr<RowFollower>& follower : m_fillLater) {
        if (follower) follower->finish();
      }
    } else if (m_withPicture) {
      orv::image::ThreadedForLoop_SE(m_pixels->height(), orv::image::workerCount(),
                                     [&](int first, int last) { fillRows(first, last); });
    }
    if (m_withPicture) m_image.syncPixels();
    out.image = m_pixels;
    if (m_count) {
      m_count->finish();
      for (std::size_t k = 0; k < m_countLater.size(); ++k) {
        if (!m_countLater[k]) continue;
        m_countLater[k]->finish();
        m_tally->add(*m_tallyLater[k]);
      }
      out.backdrop = m_tally->backdrop();
      m_tally->keyColor(out.keyColor);
      out.detected = true;
      out.levelCopy = m_level;
    }
    return m_image;
  }
  bool grey() const { return m_channels == 1; }
  bool cmyk() const { return m_cmyk; }
  bool throughProfile() const { return m_throughProfile; }

private:
  // Counts rows [first, last) of a band whose rows above them came before,
  // and makes the level copy's rows whose blocks they complete.
  void countRows(orv::image::KeyColorTally& tally, int first, int last) const {
    tally.add(m_pixels->data() + std::size_t(first) * std::size_t(m_pixels->width()) * 4,
              std::int64_t(last - first) * m_pixels->width());
    if (!m_level) return;
    const int from = first / m_levelFactor;
    const int to = last / m_levelFactor;
    if (to > from) blockMeanRowsOf(*m_pixels, *m_level, m_levelFactor, from, to);
  }

  void fillRows(int first, int last) const {
    const std::size_t width = std::size_t(m_pixels->width());
    fillPackets(m_pixels->data(), m_packets, std::size_t(first) * width, std::size_t(last) * width);
  }

  bool m_detect;
  bool m_withPicture;
  int m_levelFactor;
  orv::image::OvImage8Ptr m_pixels;
  orv::image::OvImage8Ptr m_level;
  std::thread m_populate;
  Magick::Image m_image;
  Magick::PixelPacket* m_packets = nullptr;
  std::unique_ptr<orv::image::KeyColorTally> m_tally;
  std::unique_ptr<RowFollower> m_fill;
  std::unique_ptr<RowFollower> m_count;
  // Fill and count the rows of each band after the first, where a thread
  // could be had (a null entry where none could), each count in a tally of
  // its own; the first band's followers take the other rows.
  std::vector<std::unique_ptr<RowFollower>> m_fillLater;
  std::vector<std::unique_ptr<orv::image::KeyColorTally>> m_tallyLater;
  std::vector<std::unique_ptr<RowFollower>> m_countLater;
  std::vector<int> m_starts;
  int m_channels = 0;
  bool m_cmyk = false;
  bool m_throughProfile = false;
};

}  // namespace

// libjpeg-turbo's decode of a JPEG file as an image, or an invalid image
// when the file is one libjpeg should not decode here (see decodeJpeg).
Magick::Image directJpeg(const void* data, std::size_t size, const Magick::Image& pinged, int scaleDenominator,
                         bool colourManaged) {
  MagickRowSink sink;
  if (!decodeJpegRows(data, size, scaleDenominator, kMaxImagePixels, sink, colourManaged)) {
    return Magick::Image();
  }
  takeHeaderAttributes(sink.image(), pinged, sink.grey());
  if (sink.cmyk()) replaceConvertedProfile(sink.image(), sink.throughProfile());
  return sink.image();
}

// directJpeg through a BgraFirstRowSink: `pixels` are then the stored
// (not yet upright) picture's.
Magick::Image directJpegWithPixels(const void* data, std::size_t size, const Magick::Image& pinged,
                                   bool colourManaged, bool detect, PhotoPixels& pixels) {
  BgraFirstRowSink sink(detect, true);
  if (!decodeJpegRows(data, size, 1, kMaxImagePixels, sink, colourManaged)) {
    return Magick::Image();
  }
  Magick::Image image = sink.finish(pixels);
  takeHeaderAttributes(image, pinged, sink.grey());
  if (sink.cmyk()) replaceConvertedProfile(image, sink.throughProfile());
  return image;
}

// The decode of directJpegWithPixels without its 16-bit picture: only the
// pixels, of an RGB or grey file.
bool directJpegPixelsOnly(const void* data, std::size_t size, bool detect, PhotoPixels& pixels, int levelFactor) {
  BgraFirstRowSink sink(detect, false, levelFactor);
  if (!decodeJpegRows(data, size, 1, kMaxImagePixels, sink, false)) return false;
  sink.finish(pixels);
  return true;
}

Magick::Image pictureOfPixels(const orv::image::OvImage8& pixels, const Magick::Blob& embeddedProfile) {
  const unsigned width = unsigned(pixels.width());
  const unsigned height = unsigned(pixels.height());
  if (pixels.stride() != pixels.width() * 4) throw std::invalid_argument("Pixels with a padded stride");
  Magick::Image image;
  Magick::PixelPacket* packets = startPicture(image, width, height);
  if (packets == nullptr) throw std::bad_alloc();
  orv::image::ThreadedForLoop_SE(int(height), orv::image::workerCount(), [&](int first, int last) {
    fillPackets(pixels.data(), packets, std::size_t(first) * width, std::size_t(last) * width);
  });
  image.syncPixels();
  image.image()->colorspace = MagickLib::RGBColorspace;
  image.image()->matte = MagickFalse;
  if (embeddedProfile.length() != 0) {
    MagickLib::SetImageProfile(image.image(), "ICM", static_cast<const unsigned char*>(embeddedProfile.data()),
                               embeddedProfile.length());
  }
  return image;
}

void setWindowJpegBandsForTesting(int bands) { gWindowBands = bands; }

// `stored` turned upright as applyExifOrientation turns a picture: every
// orientation but the plain one is a new image, written by the workers.
orv::image::OvImage8Ptr uprightPixels(const orv::image::OvImage8Ptr& stored, int orientation) {
  if (orientation < 2 || orientation > 8) return stored;
  const std::ptrdiff_t w = stored->width();
  const std::ptrdiff_t h = stored->height();
  const bool turned = orientation >= 5;
  auto upright = std::make_shared<orv::image::OvImage8>(int(turned ? h : w), int(turned ? w : h), stored->format(),
                                                        false);
  const std::ptrdiff_t line = upright->width();
  const auto* in = reinterpret_cast<const std::uint32_t*>(stored->data());
  auto* out = reinterpret_cast<std::uint32_t*>(upright->data());
  orv::image::ThreadedForLoop_SE(int(h), orv::image::workerCount(), [&](int begin, int end) {
    for (std::ptrdiff_t y = begin; y < end; ++y) {
      // Where stored (0, y) lands and how far each next x moves.
      std::ptrdiff_t start = y * line;
      std::ptrdiff_t step = 1;
      switch (orientation) {
        case 2: start = y * line + w - 1, step = -1; break;                // (w-1-x, y)
        case 3: start = (h - 1 - y) * line + w - 1, step = -1; break;      // (w-1-x, h-1-y)
        case 4: start = (h - 1 - y) * line, step = 1; break;               // (x, h-1-y)
        case 5: start = y, step = line; break;                             // (y, x)
        case 6: start = h - 1 - y, step = line; break;                     // (h-1-y, x)
        case 7: start = (w - 1) * line + h - 1 - y, step = -line; break;  // (h-1-y, w-1-x)
        case 8: start = (w - 1) * line + y, step = -line; break;           // (y, w-1-x)
        default: break;
      }
      const std::uint32_t* p = in + y * w;
      std::uint32_t* q = out + start;
      for (std::ptrdiff_t x = 0; x < w; ++x, q += step) *q = p[x];
    }
  });
  return upright;
}

}  // namespace mtr::app
