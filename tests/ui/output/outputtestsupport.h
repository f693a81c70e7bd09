#pragma once

// A small keyed project made in code for the export tests: a green-screen
// photo with EXIF, its document and model.

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "app/color/colorprofilemanager.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/imagelayer.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/renderprocessor.h"
#include "ui/model/mattoramodel.h"
#include "ui/model/mtrdocument.h"
#include "../../app/imagefiletestsupport.h"
#include "../shell/shelltestsupport.h"

namespace mtr::ui::common::test {

// Holds every thread that passes it (hold(), handed to a test hook of the
// code under test) until released, and counts those that came: a test
// changes files while a worker waits at a known point.
class ThreadGate {
public:
  ThreadGate() : m_state(std::make_shared<State>()) {}
  ~ThreadGate() { release(); }
  ThreadGate(const ThreadGate&) = delete;
  ThreadGate& operator=(const ThreadGate&) = delete;

  std::function<void(const QString&)> hold() const {
    return [state = m_state](const QString&) {
      std::unique_lock<std::mutex> lock(state->mutex);
      ++state->entered;
      state->condition.wait(lock, [&] { return !state->held; });
    };
  }
  void release() {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->held = false;
    m_state->condition.notify_all();
  }
  int entered() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->entered;
  }
  // Some thread waits at the gate.
  bool holding() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->entered > 0 && m_state->held;
  }

private:
  struct State {
    std::mutex mutex;
    std::condition_variable condition;
    bool held = true;
    int entered = 0;
  };
  std::shared_ptr<State> m_state;
};

// The user's data folder, where the name records live, set to `folder` for
// the guard's lifetime.
class ScopedDataFolder {
public:
  explicit ScopedDataFolder(const QString& folder) : m_previous(qgetenv("XDG_DATA_HOME")) {
    m_had = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder));
  }
  ~ScopedDataFolder() {
    if (m_had) {
      qputenv("XDG_DATA_HOME", m_previous);
    } else {
      qunsetenv("XDG_DATA_HOME");
    }
  }
  ScopedDataFolder(const ScopedDataFolder&) = delete;
  ScopedDataFolder& operator=(const ScopedDataFolder&) = delete;

private:
  QByteArray m_previous;
  bool m_had = false;
};

struct ExportFixture {
  QTemporaryDir folder;
  // Each test its own data folder, where the export names are recorded:
  // test processes run side by side and would otherwise share one record,
  // and each other's locks on it.
  ScopedDataFolder data{folder.filePath(QStringLiteral("data"))};
  QString photo;
  std::shared_ptr<MtrDocument> document = std::make_shared<MtrDocument>();
  std::shared_ptr<MattoraModel> model;
  std::shared_ptr<app::Project> project;

  // A w x h photo: a red square on a green backdrop, camera make "Mattora Test".
  explicit ExportFixture(int w = 96, int h = 64) {
    photo = folder.filePath("photo.jpg");
    const Magick::Image image = app::test::makeImage(w, h, [&](int x, int y) {
      const bool subject = x > w / 3 && x < 2 * w / 3 && y > h / 4 && y < 3 * h / 4;
      return subject ? app::test::Bgra{20, 20, 220, 255} : app::test::Bgra{40, 200, 30, 255};
    });
    const QByteArray bytes = app::test::withMetadata(app::test::encode(image, "JPEG"), [](Exiv2::Image& file) {
      file.exifData()["Exif.Image.Make"] = std::string("Mattora Test");
    });
    EXPECT_TRUE(app::test::writeFile(photo, bytes));
    int result = -1;
    project = std::make_shared<app::Project>(app::kOpenImageFile, photo, &result);
    EXPECT_EQ(result, 0);
    document->setProject(project);
    document->setRenderProcessor(
        std::make_shared<app::RenderProcessor>(project, 1, QRect(0, 0, 1280, 800), QString()));
    document->colorProfileManager() = std::make_shared<app::ColorProfileManager>(QStringList());
    model = std::make_shared<MattoraModel>(document);
  }

  QUuid foregroundId() const { return project->layerManager()->currentForegroundId(); }

  // Another green-screen photo, blue subject, w x h.
  std::shared_ptr<app::ForegroundImageLayer> addPhoto(const QString& name, int w = 80, int h = 60) {
    const QString file = path(name + ".png");
    const Magick::Image image = app::test::makeImage(w, h, [&](int x, int y) {
      const bool subject = x > w / 4 && x < 3 * w / 4 && y > h / 3;
      return subject ? app::test::Bgra{200, 40, 20, 255} : app::test::Bgra{40, 210, 30, 255};
    });
    EXPECT_TRUE(app::test::writeFile(file, app::test::encode(image, "PNG")));
    auto layer = std::make_shared<app::ForegroundImageLayer>(name, file);
    EXPECT_EQ(project->layerManager()->addForegroundLayer(layer), 0);
    return layer;
  }

  std::shared_ptr<app::ImageLayer> addBackground(const QString& name, app::test::Bgra colour) {
    const QString file = path(name + ".png");
    EXPECT_TRUE(app::test::writeFile(file, app::test::encode(app::test::solid(64, 48, colour), "PNG")));
    auto layer = std::make_shared<app::ImageLayer>(app::kBackgroundLayer, name, file);
    layer->setBackgroundBatched(true);
    EXPECT_EQ(project->layerManager()->addImageLayer(layer), 0);
    return layer;
  }
  QString path(const QString& name) const { return folder.filePath(name); }
};


// A tmpfs of a few pages mounted on a folder and filled up: a real full
// disk, given room again on demand. Only the superuser may mount one;
// `mounted` says whether it is there.
class FilledDisk {
public:
  explicit FilledDisk(const QString& folder) : m_folder(QFile::encodeName(folder)) {
    if (::geteuid() != 0 || ::mount("tmpfs", m_folder.constData(), "tmpfs", 0, "size=64k") != 0) return;
    m_mounted = true;
    const int fd = ::open((m_folder + "/filler").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const QByteArray page(4096, 'x');
    while (fd >= 0 && ::write(fd, page.constData(), page.size()) > 0) {
    }
    if (fd >= 0) ::close(fd);
  }
  ~FilledDisk() {
    if (m_mounted) ::umount2(m_folder.constData(), MNT_DETACH);
  }
  FilledDisk(const FilledDisk&) = delete;
  FilledDisk& operator=(const FilledDisk&) = delete;
  bool mounted() const { return m_mounted; }
  bool makeRoom() const { return ::unlink((m_folder + "/filler").constData()) == 0; }

private:
  QByteArray m_folder;
  bool m_mounted = false;
};

// Files may grow to `bytes` at most while the guard lives: a write failure
// that holds even for the superuser, whom folder permissions do not stop.
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &m_previous);
    rlimit limit = m_previous;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_previous); }

private:
  rlimit m_previous{};
};

// A Magick++ image's embedded profile, empty when it has none.
inline std::size_t profileLength(Magick::Image& image, const char* name) {
  try {
    return image.profile(name).length();
  } catch (const Magick::Exception&) {
    return 0;
  }
}

// Makes the photo undecodable, so that its render fails.
inline void spoil(const QString& path) { EXPECT_TRUE(app::test::writeFile(path, QByteArray(64, 'x'))); }

// Puts a picture of a format that holds no metadata (a portable pixmap) in
// the photo's place: it renders, but its metadata cannot be copied.
inline void replaceWithPlainPicture(const QString& path) {
  EXPECT_TRUE(app::test::writeFile(path, app::test::encode(app::test::solid(96, 64, {40, 200, 30, 255}), "PPM")));
}

}  // namespace mtr::ui::common::test
