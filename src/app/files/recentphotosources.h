#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>

#include "app/files/filestamp.h"
#include "app/files/layersource.h"
#include "imaging/core/colorspace.h"

namespace mtr::app {

// What building a foreground photo's source made: the source itself and the
// backdrop and key colour its detection found in the pixels.
struct KeptPhotoSource {
  LayerSource source;
  int detectedBackdrop = 1;
  orv::image::Rgb8 detectedKeyColor{0, 255, 0};
  bool isEmpty() const { return !source.imagesByLevel.value(0); }
};

// The sources of the last foreground photos shown, so that going back to the
// photo shown just before costs no decode, colour conversion or detection.
// An entry is found only for the very file it was built from (path and its
// FileStamp: a file written since is decoded afresh, even one whose writer
// put its size and modification time back) and for the same `variant` (how the source was made:
// colour conversion, pixel format, preview level). A 24-megapixel photo's
// source is about a hundred megabytes, so few are kept, the oldest going
// first, and none while the system has less than `reserve` bytes to give.
// Nor is a photo kept beside the next one's decode when the process would
// then pass `budget` bytes (0: no such limit): the window's own pictures and
// the next decode come first, and a batch must still fit beside them.
// The current photo's entry shares its pixels with the render pipeline and
// costs nothing more while it stays current. While a source is kept, the
// render pipeline parks the photo's keyed images beside it when another
// photo is shown (KeptMattes); they go with the entry.
//
// Beside the sources, the canvas keeps the picture it showed of each of the
// last photos (a view-sized composite, 8 MB for a 1920 x 1080 view rather
// than the hundred megabytes of a camera photo's source and key): the
// budget that drops a source leaves it, so that going back to the photo
// shows it at once while its source is built again off the window's
// thread. A picture is found only for the very file and the very `key` it
// was kept under (what the canvas drew it from). Thread-safe.
class RecentPhotoSources {
public:
  // A file as the file system describes it; `path` is empty when there is
  // no such regular file.
  struct Stamp {
    QString path;
    FileStamp file;
    bool isNull() const { return path.isEmpty(); }
    bool operator==(const Stamp& other) const { return path == other.path && file == other.file; }
    bool operator!=(const Stamp& other) const { return !(*this == other); }
  };

  RecentPhotoSources(int capacity, std::int64_t reserve, std::int64_t budget = 0);

  // What the window's view buffers take beyond their size on a screen of one
  // device pixel to the pixel (on a screen at scale 2, three times that
  // again): added to the budget, so that a denser screen does not cost the
  // photo just left its kept source and key. Any thread.
  void setScreenAllowance(std::int64_t bytes);
  virtual ~RecentPhotoSources();
  RecentPhotoSources(const RecentPhotoSources&) = delete;
  RecentPhotoSources& operator=(const RecentPhotoSources&) = delete;

  // The one the program uses: two photos, keeping 512 MiB of the system's
  // memory free, and the window within 768 MiB with the next photo: its
  // goal is 900 MB, and the decode's scratch and the overlap of one photo's
  // key with the next photo's decode need the rest (at 832 MiB the window
  // still reached 920 MB now and then). A 24-megapixel photo shown over a
  // background as large comes to about 880 MiB with the photo before it
  // kept; there the switch back to that one decodes again, and what shows
  // it at once meanwhile is the canvas's kept picture.
  static RecentPhotoSources& instance();

  // The file at `path` as it is now (links followed).
  static Stamp stampOf(const QString& path);

  // The source kept for exactly this file and variant; false when there is
  // none (always for a null stamp or an empty variant). Drops the oldest
  // entries first while the system is short of memory.
  bool find(const Stamp& stamp, const QByteArray& variant, KeptPhotoSource& out);
  // Keeps `kept`, built from the file as `stamp` describes it before it was
  // decoded, as the most recent entry; an older entry of the same path goes.
  // Nothing is kept for a null stamp, an empty variant or an empty source,
  // nor while the system is short of memory after the older entries went.
  void keep(const Stamp& stamp, const QByteArray& variant, const KeptPhotoSource& kept);
  // Drops the oldest entries until one more fits: called before a photo
  // that was not found is decoded, whose keep would drop them anyway, so
  // that the decode does not run beside a source about to go. The most
  // recent entry (the photo shown now, which a switch back finds) stays,
  // unless beside the next decode the process would pass its budget even
  // with the keys parked beside the sources packed and the pixel pool's
  // spare mappings given back (which it does here first: call it off the
  // window's thread).
  void makeRoomForOne();
  // Drops every entry and picture (another project, the end of the program).
  void release();
  int count() const;

  // Keeps `picture` as what the canvas shows of the file as `stamp`
  // describes it, drawn from everything `key` stands for; an older picture
  // of the same path goes, and the oldest once `capacity` are kept. Nothing
  // for a null stamp, an empty key or a null picture.
  void keepPicture(const Stamp& stamp, const QByteArray& key, const QImage& picture);
  // The picture kept for exactly this file and key; false when there is
  // none.
  bool findPicture(const Stamp& stamp, const QByteArray& key, QImage& out) const;
  int pictureCount() const;
  // Drops the pictures alone.
  void releasePictures();

  // Bytes of memory the system can still give, -1 when unknown.
  // Replaceable in tests.
  virtual std::int64_t availableMemory() const;
  // Bytes this process holds resident, -1 when unknown. Replaceable in tests.
  virtual std::int64_t residentMemory() const;
  // Bytes of that kept by the pixel pool for the next pictures (no more than
  // the pictures lent out have needed at once). Replaceable in tests.
  virtual std::int64_t pooledMemory() const;
  // Gives at least `bytes` of that back to the system, or all there is.
  // Replaceable in tests.
  virtual void releasePooledMemory(std::int64_t bytes);

private:
  struct Entry {
    Stamp stamp;
    QByteArray variant;
    KeptPhotoSource kept;
  };
  // Drops the oldest entries while memory is short; false when it still is.
  // Called with the lock held.
  bool giveBackMemory();

  const int m_capacity;
  const std::int64_t m_reserve;
  const std::int64_t m_budget;
  std::atomic<std::int64_t> m_screenAllowance{0};
  struct Picture {
    Stamp stamp;
    QByteArray key;
    QImage picture;
  };

  mutable std::mutex m_mutex;
  std::list<Entry> m_entries;  // most recently kept or found first
  std::list<Picture> m_pictures;  // most recently kept first
};

}  // namespace mtr::app
