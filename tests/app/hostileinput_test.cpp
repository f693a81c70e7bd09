// Files an attacker or an unlucky user hands the program, each made here at
// test time: every one is refused quickly with its code, or handled, and
// none may cost much time or memory. Under CTest each case runs in a process
// of its own, so the growth of the peak resident size over a case is what
// that case cost; run in one process, earlier peaks hide later ones (the
// measure then only errs towards passing).

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainterPath>
#include <QTemporaryDir>

#include <lcms2.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/color/colorprofilemanager.h"
#include "app/color/iccprofile.h"
#include "app/files/binaryfilereader.h"
#include "app/files/imagefiles.h"
#include "app/files/storedpaths.h"
#include "app/items/blurfilteritem.h"
#include "app/items/filterlist.h"
#include "app/items/mask.h"
#include "app/items/maskhandle.h"
#include "app/items/masklist.h"
#include "app/items/textitem.h"
#include "app/items/textlist.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayerlist.h"
#include "app/project/foregroundimagelayersettings.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/alphamask.h"
#include "app/xml/projectxml.h"
#include "imaging/core/blendtable.h"
#include "imaging/core/thread.h"
#include "../imaging/testsupport.h"
#include "imagefiletestsupport.h"
#include "../sanitizedbuild.h"

namespace mtr::app {
namespace {

using namespace std::chrono_literals;

// Bounds far above what any case should cost; each fault cost gigabytes,
// minutes or for ever. The sanitizers' instrumentation, on a machine running
// every test at once, makes the same work several times slower.
#ifdef MATTORA_TEST_SANITIZED
constexpr auto kMaxTime = 60s;
#else
constexpr auto kMaxTime = 10s;
#endif
constexpr long kMaxAddedPeakKb = 256 * 1024;

long peakResidentKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Lowers the process's high-water mark to what it holds now, so that the
// peak read after a case is the case's own and not one an earlier test of
// this process reached.
void resetPeakResident() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

bool writeBytes(const QString& path, const QByteArray& bytes) { return test::writeFile(path, bytes); }

std::uint32_t crc32(const QByteArray& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char byte : bytes) {
    crc ^= std::uint8_t(byte);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

QByteArray bigEndian(std::uint32_t value) {
  const char bytes[] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
  return QByteArray(bytes, 4);
}

QByteArray pngChunk(const QByteArray& type, const QByteArray& data) {
  return bigEndian(std::uint32_t(data.size())) + type + data + bigEndian(crc32(type + data));
}

// A valid 1 x 1 PNG up to its header, then a text chunk that declares
// 2^31 - 1 bytes and holds a few: 87 bytes in all.
QByteArray longChunkPng() {
  const QByteArray header = bigEndian(1) + bigEndian(1) + QByteArray("\x08\x02\x00\x00\x00", 5);
  QByteArray bytes = QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header);
  bytes += bigEndian(0x7FFFFFFF) + QByteArray("tEXtComment") + QByteArray(87 - bytes.size() - 15, 'x');
  return bytes;
}

QByteArray profileBytes(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  QByteArray bytes;
  if (cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
    bytes.resize(qsizetype(size));
    cmsSaveProfileToMem(profile, bytes.data(), &size);
  }
  cmsCloseProfile(profile);
  return bytes;
}

// An RGB display profile with no tags at all.
QByteArray taglessProfile() {
  cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
  cmsSetDeviceClass(profile, cmsSigDisplayClass);
  cmsSetColorSpace(profile, cmsSigRgbData);
  cmsSetPCS(profile, cmsSigXYZData);
  return profileBytes(profile);
}

// A matrix-shaper display profile whose three colorants are the same: the
// matrix has no inverse.
QByteArray singularProfile() {
  cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
  cmsSetDeviceClass(profile, cmsSigDisplayClass);
  cmsSetColorSpace(profile, cmsSigRgbData);
  cmsSetPCS(profile, cmsSigXYZData);
  const cmsCIEXYZ colorant = {0.3, 0.3, 0.3};
  cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
  for (const cmsTagSignature tag : {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag})
    cmsWriteTag(profile, tag, &colorant);
  for (const cmsTagSignature tag : {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag})
    cmsWriteTag(profile, tag, linear);
  cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
  cmsFreeToneCurve(linear);
  return profileBytes(profile);
}

// sRGB whose every tag is listed past the end of the file.
QByteArray tagsPastTheEndProfile() {
  QByteArray bytes = profileBytes(cmsCreate_sRGBProfile());
  constexpr int kTagTable = 128;
  const auto* table = reinterpret_cast<const unsigned char*>(bytes.constData() + kTagTable);
  const std::uint32_t count = (std::uint32_t(table[0]) << 24) | (table[1] << 16) | (table[2] << 8) | table[3];
  for (std::uint32_t i = 0; i < count; ++i) bytes.replace(kTagTable + 4 + 12 * int(i) + 4, 4, bigEndian(0x7FFFFF00));
  return bytes;
}

// Opens the FIFO for writing if a reader still waits on it after a while,
// so that a reader that blocks fails its time bound instead of hanging.
class FifoWatchdog {
public:
  explicit FifoWatchdog(const QString& path)
      : m_thread([this, name = QFile::encodeName(path)] {
          std::unique_lock<std::mutex> lock(m_mutex);
          if (m_done.wait_for(lock, kMaxTime, [this] { return m_finished; })) return;
          const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
          if (fd >= 0) ::close(fd);
        }) {}
  ~FifoWatchdog() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_finished = true;
    }
    m_done.notify_one();
    m_thread.join();
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_done;
  bool m_finished = false;
  std::thread m_thread;
};

// A project with one photo, built through `edit` and saved in the folder.
QString savedProject(const QString& folder, const std::function<void(Project&, ForegroundImageLayerSettings&)>& edit) {
  int result = -1;
  Project project(&result);
  EXPECT_EQ(result, 0);
  auto photo = std::make_shared<ForegroundImageLayer>(QStringLiteral("a"), folder + QStringLiteral("/a.jpg"));
  EXPECT_EQ(project.layerManager()->addForegroundLayer(photo), 0);
  edit(project, *photo->settings());
  const QString path = folder + QStringLiteral("/hostile.mtr6pro");
  EXPECT_EQ(project.save(path, QStringLiteral("6.0.0024"), false, QStringLiteral("6.0")), 0);
  return path;
}

int openProject(const QString& path) {
  int result = -1;
  Project project(kOpenProjectFile, path, &result);
  return result;
}

std::shared_ptr<Mask> maskWithHandles(int handles) {
  auto mask = std::make_shared<Mask>();
  for (int i = 0; i < handles; ++i) mask->addHandle(std::make_shared<MaskHandle>(QPointF(i % 100, i / 100)));
  return mask;
}

class WorkerCountGuard {
public:
  explicit WorkerCountGuard(int count) { orv::image::setWorkerCountOverride(count); }
  ~WorkerCountGuard() { orv::image::setWorkerCountOverride(0); }
  WorkerCountGuard(const WorkerCountGuard&) = delete;
  WorkerCountGuard& operator=(const WorkerCountGuard&) = delete;
};

struct HostileCase {
  const char* name;
  // Makes the file in the folder and runs what reads it, checking the result.
  std::function<void(const QString& folder)> run;
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

const HostileCase kCases[] = {
    {"FifoAsPhotoProjectAndProfile",
     [](const QString& folder) {
       const QString fifo = folder + QStringLiteral("/pipe.png");
       ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
       const FifoWatchdog watchdog(fifo);
       Magick::Image image;
       EXPECT_EQ(loadPhoto(fifo, image), kIoUnreadable);
       EXPECT_EQ(readImageFile(fifo, image), kIoUnreadable);
       EXPECT_FALSE(isRegularFile(fifo));
       EXPECT_EQ(openProject(fifo), kMtProjectCannotOpen);
       Magick::Blob profile;
       EXPECT_EQ(loadProfileFile(fifo, profile), kProfileUnreadable);
     }},
    {"SparseThreeGigabytesBehindAPngHeader",
     [](const QString& folder) {
       const QString path = folder + QStringLiteral("/padded.png");
       ASSERT_TRUE(writeBytes(path, test::encode(test::solid(2, 2, {0, 255, 0, 255}), "PNG")));
       ASSERT_TRUE(QFile::resize(path, qint64(3) << 30));
       Magick::Image image;
       EXPECT_EQ(loadPhoto(path, image), kIoUnreadable);
       EXPECT_EQ(readImageFile(path, image), kIoUnreadable);
       EXPECT_EQ(exifOrientation(path), 0);
       const QString profile = folder + QStringLiteral("/padded.icc");
       ASSERT_TRUE(writeBytes(profile, profileBytes(cmsCreate_sRGBProfile())));
       ASSERT_TRUE(QFile::resize(profile, qint64(3) << 30));
       Magick::Blob loaded;
       EXPECT_EQ(loadProfileFile(profile, loaded), kProfileUnreadable);
     }},
    {"PngWithAChunkLongerThanTheFile",
     [](const QString& folder) {
       const QString path = folder + QStringLiteral("/long.png");
       const QByteArray bytes = longChunkPng();
       ASSERT_EQ(bytes.size(), 87);
       ASSERT_TRUE(writeBytes(path, bytes));
       Magick::Image image;
       for (int pass = 0; pass < 3; ++pass) {  // the render pings every layer on every pass
         EXPECT_EQ(readImageFile(path, image), kIoUnreadable);
         EXPECT_EQ(loadPhoto(path, image), kIoUnreadable);
       }
       // Bytes after the end chunk are no reason to refuse a picture.
       const QString trailing = folder + QStringLiteral("/trailing.png");
       ASSERT_TRUE(writeBytes(trailing, test::encode(test::solid(3, 2, {0, 0, 255, 255}), "PNG") + "junk after"));
       ASSERT_EQ(loadPhoto(trailing, image), kIoSuccess);
       EXPECT_EQ(image.columns(), 3u);
     }},
    {"ProjectNestedAHundredThousandLevels",
     [](const QString& folder) {
       const QString path = savedProject(folder, [](Project&, ForegroundImageLayerSettings&) {});
       QByteArray bytes = test::readFile(path);
       const int levels = 100000;
       bytes.replace("</project>", QByteArray("<a>").repeated(levels) + QByteArray("</a>").repeated(levels) +
                                        "</project>");
       ASSERT_TRUE(writeBytes(path, bytes));
       EXPECT_EQ(openProject(path), kMtInvalidData);
       // A document type declaration takes the exact, slower pass.
       ASSERT_TRUE(bytes.contains("<project>"));
       bytes.replace("<project>", "<!DOCTYPE project><project>");
       ASSERT_TRUE(writeBytes(path, bytes));
       EXPECT_EQ(openProject(path), kMtInvalidData);
     }},
    {"SparseThreeGigabyteProject",
     [](const QString& folder) {
       const QString path = savedProject(folder, [](Project&, ForegroundImageLayerSettings&) {});
       ASSERT_TRUE(QFile::resize(path, qint64(3) << 30));
       EXPECT_EQ(openProject(path), kMtProjectNotWellFormed);
     }},
    {"ProjectOfMillionsOfElements",
     [](const QString& folder) {
       const QString path = savedProject(folder, [](Project&, ForegroundImageLayerSettings&) {});
       QByteArray bytes = test::readFile(path);
       bytes.replace("</project>", QByteArray("<a/>").repeated(int(kMaxXmlElements)) + "</project>");
       ASSERT_TRUE(writeBytes(path, bytes));
       EXPECT_EQ(openProject(path), kMtInvalidData);
     }},
    {"CanvasNearIntMax",
     [](const QString& folder) {
       // A size no canvas may have opens on a new project's canvas, never
       // one the output render would overflow on.
       const auto openedCanvas = [&folder](const std::function<void(Canvas&)>& edit) {
         int result = -1;
         Project opened(kOpenProjectFile,
                        savedProject(folder, [&](Project& p, ForegroundImageLayerSettings&) { edit(p.canvas()); }),
                        &result);
         EXPECT_EQ(result, 0);
         return QSize(opened.canvas().actualWidth(), opened.canvas().actualHeight());
       };
       EXPECT_EQ(openedCanvas([](Canvas& c) { c.setSize(INT_MAX, INT_MAX); }), QSize(1200, 1800));
       EXPECT_EQ(openedCanvas([](Canvas& c) { c.setActualSize(100000, 1800); }), QSize(1200, 1800));
       EXPECT_EQ(openedCanvas([](Canvas& c) { c.setSize(-1, 1800); }), QSize(1200, 1800));
       // The largest canvas the panel makes opens as it is.
       EXPECT_EQ(openedCanvas([](Canvas& c) {
                   c.setSize(8500, 8500);
                   c.setActualSize(8500, 8500);
                 }),
                 QSize(8500, 8500));
     }},
    {"HundredBlurFilters",
     [](const QString& folder) {
       EXPECT_EQ(openProject(savedProject(folder,
                                          [](Project&, ForegroundImageLayerSettings& s) {
                                            for (int i = 0; i < 100; ++i)
                                              s.filterList().append(std::make_shared<BlurFilterItem>());
                                          })),
                 kMtInvalidData);
     }},
    {"ManyMasksHandlesAndTexts",
     [](const QString& folder) {
       const auto masks = [](int count, int handles) {
         return [=](Project&, ForegroundImageLayerSettings& s) {
           for (int i = 0; i < count; ++i) s.maskList().addMask(maskWithHandles(handles));
         };
       };
       EXPECT_EQ(openProject(savedProject(folder, masks(kMaxMasks + 1, 3))), kMtInvalidData);
       EXPECT_EQ(openProject(savedProject(folder, masks(1, kMaxMaskHandles + 1))), kMtInvalidData);
       EXPECT_EQ(openProject(savedProject(folder,
                                          [](Project&, ForegroundImageLayerSettings& s) {
                                            for (int i = 0; i < kMaxTextItems + 1; ++i)
                                              s.textList().addTextItem(std::make_shared<TextItem>());
                                          })),
                 kMtInvalidData);
       // At the limits the project still opens, and its masks render in
       // time linear in what they hold.
       EXPECT_EQ(openProject(savedProject(folder, masks(kMaxMasks, 3))), 0);
       EXPECT_EQ(openProject(savedProject(folder, masks(1, kMaxMaskHandles))), 0);
       std::vector<std::shared_ptr<Mask>> drawn;
       for (int i = 0; i < kMaxMasks; ++i) {
         auto mask = std::make_shared<Mask>(QStringLiteral("m"), i % 2 == 0, false, true, true, 4);
         for (const QPointF corner : {QPointF(i, i), QPointF(600, i), QPointF(600, 400), QPointF(i, 400)})
           mask->addHandle(std::make_shared<MaskHandle>(corner));
         drawn.push_back(mask);
       }
       auto winding = std::make_shared<Mask>(QStringLiteral("w"), true, false, true, true, 4);
       for (int i = 0; i < kMaxMaskHandles; ++i)
         winding->addHandle(std::make_shared<MaskHandle>(QPointF((i * 37) % 640, (i * 53) % 480)));
       drawn.push_back(winding);
       const auto image = orv::image::test::solidImage(200, 150, {0, 255, 0, 255});
       static const orv::image::BlendTable tables(true);
       QPainterPath clip;
       clip.addRect(0, 0, 200, 150);
       // One worker: the time is the work itself, not thread starts on a
       // loaded machine.
       const WorkerCountGuard oneWorker(1);
       EXPECT_EQ(applyMasksFullResolution(drawn, image, &tables, QTransform(), clip), 0);
     }},
    {"JpegCutOffBeforeItsEnd",
     [](const QString& folder) {
       const QByteArray whole = test::encode(
           test::makeImage(64, 48, [](int x, int y) { return test::Bgra{uchar(x * 4), uchar(y * 5), 90, 255}; }),
           "JPEG");
       // As an interrupted copy leaves it, and with an end marker after the
       // cut, as a careless repair writes it.
       for (const QByteArray& after : {QByteArray(), QByteArray("\xFF\xD9", 2)}) {
         SCOPED_TRACE(after.size());
         const QString path = folder + QStringLiteral("/cut%1.jpg").arg(after.size());
         ASSERT_TRUE(writeBytes(path, whole.left(whole.size() * 2 / 3) + after));
         Magick::Image pinged;
         Magick::Image decoded;
         // The header is whole; the picture is not, and is refused rather
         // than decoded grey from the cut down.
         ASSERT_EQ(readImageFile(path, pinged), kIoSuccess);
         EXPECT_EQ(pinged.columns(), 64u);
         EXPECT_EQ(pinged.rows(), 48u);
         EXPECT_EQ(loadPhoto(path, decoded), kIoUnreadable);
       }
     }},
    {"JpegOfTheLargestSizeCutAfterItsHeader",
     [](const QString& folder) {
       // A small JPEG whose header is made to claim 8500 x 8500 pixels, or
       // one row of the widest a JPEG can be, cut a few bytes into its scan
       // data, with an end marker after the cut or without: the check that
       // finds the cut must not cost the picture it claims. Huffman-coded,
       // and arithmetic-coded, whose decoder goes on past the cut unasked.
       const Magick::Image picture = test::photoLike(64, 48);
       // (An arithmetic-coded picture of one row of blocks has no row after
       // the cut to tell it by: the data may end anywhere in its last row.)
       const struct {
         const char* name;
         QByteArray photo;
         QByteArray frameMarker;
         bool oneRowTold;
       } codings[] = {
           {"huffman", test::encode(picture, "JPEG"), QByteArray("\xFF\xC0", 2), true},
           {"arithmetic", test::libjpegEncoded(picture, test::libjpegWriting(false, false, true)),
            QByteArray("\xFF\xC9", 2), false}};
       const struct {
         int width;
         int height;
       } claims[] = {{8500, 8500}, {65500, 1}};
       for (const auto& coding : codings) {
         const QByteArray& photo = coding.photo;
         const int frame = photo.indexOf(coding.frameMarker);
         ASSERT_GE(frame, 0);
         const int scan = photo.indexOf(QByteArray("\xFF\xDA", 2));
         ASSERT_GE(scan, 0);
         for (const auto& claim : claims) {
           if (claim.height == 1 && !coding.oneRowTold) continue;
           QByteArray bytes = photo;
           // Height, then width, big-endian.
           bytes[frame + 5] = char(claim.height >> 8);
           bytes[frame + 6] = char(claim.height & 0xFF);
           bytes[frame + 7] = char(claim.width >> 8);
           bytes[frame + 8] = char(claim.width & 0xFF);
           for (const QByteArray& after : {QByteArray(), QByteArray("\xFF\xD9", 2)}) {
             SCOPED_TRACE(std::string(coding.name) + ", " + std::to_string(claim.width) + " x " +
                          std::to_string(claim.height) + ", " + std::to_string(after.size()));
             const QString path = folder + QStringLiteral("/claims%1x%2-%3-%4.jpg")
                                               .arg(claim.width)
                                               .arg(claim.height)
                                               .arg(after.size())
                                               .arg(QLatin1String(coding.name));
             ASSERT_TRUE(writeBytes(path, bytes.left(scan + 64) + after));
             Magick::Image decoded;
             EXPECT_EQ(loadPhoto(path, decoded), kIoUnreadable);
             QSize fullSize;
             EXPECT_EQ(loadPhotoReduced(path, 160, 160, decoded, fullSize), kIoUnreadable);
           }
         }
       }
     }},
    {"ControlCharacterInAPhotoName",
     [](const QString& folder) {
       const QString path = folder + QStringLiteral("/a\x01" "b.png");
       ASSERT_TRUE(writeBytes(path, test::encode(test::solid(2, 2, {0, 255, 0, 255}), "PNG")));
       int result = -1;
       Project started(kOpenImageFile, path, &result);
       EXPECT_EQ(result, kMtUnstorableFileName);
       int blank = -1;
       Project project(&blank);
       const auto photo = std::make_shared<ForegroundImageLayer>(QStringLiteral("a\x01" "b"), path);
       EXPECT_EQ(project.layerManager()->addForegroundLayer(photo), kMtUnstorableFileName);
       EXPECT_EQ(project.layerManager()->addImageLayer(std::make_shared<ImageLayer>(kBackgroundLayer, "b", path)),
                 kMtUnstorableFileName);
       EXPECT_TRUE(unstorableFileNameMessage(path).contains(QStringLiteral("/a?b.png")));
       // Nothing was taken in, so the project still saves.
       EXPECT_EQ(project.save(folder + QStringLiteral("/still.mtr6pro"), QStringLiteral("6.0.0024"), false,
                              QStringLiteral("6.0")),
                 0);
     }},
    {"ProfilesThatConvertNothing",
     [](const QString& folder) {
       const QByteArray broken[] = {taglessProfile(), singularProfile(), tagsPastTheEndProfile()};
       for (const QByteArray& bytes : broken) {
         ASSERT_FALSE(bytes.isEmpty());
         const QString path = folder + QStringLiteral("/broken.icc");
         ASSERT_TRUE(writeBytes(path, bytes));
         Magick::Blob loaded;
         EXPECT_EQ(loadProfileFile(path, loaded), kProfileUnreadable);
         EXPECT_EQ(loadProfileData(bytes.constData(), std::size_t(bytes.size()), loaded), kProfileUnreadable);
         ColorProfileManager manager(QStringList{folder});
         EXPECT_EQ(manager.profilesBegin(), manager.profilesEnd()) << "not offered as a display profile";
         EXPECT_NE(manager.setWorkingProfile(path), kProfileAccepted);
       }
       const QByteArray good = profileBytes(cmsCreate_sRGBProfile());
       Magick::Blob loaded;
       EXPECT_EQ(loadProfileData(good.constData(), std::size_t(good.size()), loaded), kProfileAccepted);
     }},
    {"ProjectSavedThroughALinkToItsFolder",
     [](const QString& folder) {
       ASSERT_TRUE(QDir(folder).mkpath(QStringLiteral("real/project")));
       ASSERT_TRUE(QDir(folder).mkpath(QStringLiteral("real/photos")));
       const QString photo = folder + QStringLiteral("/real/photos/a.png");
       ASSERT_TRUE(writeBytes(photo, test::encode(test::solid(2, 2, {0, 255, 0, 255}), "PNG")));
       // A link one level above the real folder: a path made lexically
       // through it climbs one folder too few from the real one.
       const QString link = folder + QStringLiteral("/project");
       ASSERT_TRUE(QFile::link(folder + QStringLiteral("/real/project"), link));
       int result = -1;
       Project project(&result);
       const auto layer = std::make_shared<ForegroundImageLayer>(QStringLiteral("a"), photo);
       ASSERT_EQ(project.layerManager()->addForegroundLayer(layer), 0);
       ASSERT_EQ(project.save(link + QStringLiteral("/p.mtr6pro"), QStringLiteral("6.0.0024"), true,
                              QStringLiteral("6.0")),
                 0);
       for (const QString& opened : {folder + QStringLiteral("/real/project/p.mtr6pro"), link + "/p.mtr6pro"}) {
         Project reopened(kOpenProjectFile, opened, &result);
         ASSERT_EQ(result, 0);
         const auto found = reopened.layerManager()->foregroundLayer(layer->id());
         ASSERT_TRUE(found);
         EXPECT_TRUE(QFileInfo::exists(found->path())) << found->path().toStdString();
       }
     }},
};

class HostileInputTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileInputTest, IsRefusedOrHandledQuicklyAndCheaply) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString previous = QDir::currentPath();
  resetPeakResident();
  const long peakBefore = peakResidentKb();
  const auto start = std::chrono::steady_clock::now();
  GetParam().run(dir.path());
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const long added = peakResidentKb() - peakBefore;
  QDir::setCurrent(previous);
  EXPECT_LT(elapsed, kMaxTime);
  EXPECT_LT(added, kMaxAddedPeakKb) << "peak resident size grew by " << added << " kB";
}

INSTANTIATE_TEST_SUITE_P(Files, HostileInputTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

}  // namespace
}  // namespace mtr::app
