// The whole program started on a camera photo (`mattora photo.jpg`) until
// its keyed subject is on the screen: the process and its libraries, the
// application, the window, the photo's decode and the first keyed preview,
// as a photographer waits for them. Each iteration starts a fresh process
// with the settings of a fresh user on a photo the program has never seen,
// and watches the X screen it shows on (run under Xvfb, as the README
// says); without a display the benchmark is skipped. MATTORA_BENCH_PROGRAM
// names another build of the program to time instead.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include <Magick++.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/files/imagefiles.h"

// Last: Xlib defines names (Bool, Status, None) that Qt uses.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace {

// The photo: a subject of a colour the program's own screens never show, on
// a noisy green backdrop.
constexpr int kSubject[3] = {170, 60, 40};
constexpr int kBackdrop[3] = {40, 190, 60};

bool near(unsigned pixel, const int (&rgb)[3]) {
  return std::abs(int((pixel >> 16) & 255U) - rgb[0]) <= 24 && std::abs(int((pixel >> 8) & 255U) - rgb[1]) <= 24 &&
         std::abs(int(pixel & 255U) - rgb[2]) <= 24;
}

QByteArray cameraPhoto(int width, int height) {
  std::vector<unsigned char> rgb(std::size_t(width) * height * 3);
  std::mt19937 noise(1);
  std::uniform_int_distribution<int> grain(-6, 6);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double dx = (x - width / 2.0) / (width * 0.23);
      const double dy = (y - height * 0.6) / (height * 0.4);
      const int(&colour)[3] = dx * dx + dy * dy < 1 ? kSubject : kBackdrop;
      unsigned char* p = &rgb[(std::size_t(y) * width + x) * 3];
      for (int c = 0; c < 3; ++c) p[c] = static_cast<unsigned char>(std::clamp(colour[c] + grain(noise), 0, 255));
    }
  }
  mtr::app::initializeMagick();
  Magick::Image image(unsigned(width), unsigned(height), "RGB", Magick::CharPixel, rgb.data());
  image.magick("JPEG");
  image.quality(95);
  Magick::Blob blob;
  image.write(&blob);
  return QByteArray(static_cast<const char*>(blob.data()), qsizetype(blob.length()));
}

// The whole screen read through shared memory: a read every few milliseconds
// costs the program under test next to nothing.
class ScreenWatch {
public:
  ScreenWatch() {
    m_display = XOpenDisplay(nullptr);
    if (!m_display || !XShmQueryExtension(m_display)) return;
    const int screen = DefaultScreen(m_display);
    m_width = DisplayWidth(m_display, screen);
    m_height = DisplayHeight(m_display, screen);
    m_image = XShmCreateImage(m_display, DefaultVisual(m_display, screen), unsigned(DefaultDepth(m_display, screen)),
                              ZPixmap, nullptr, &m_shm, unsigned(m_width), unsigned(m_height));
    if (!m_image || m_image->bits_per_pixel != 32) return;
    m_shm.shmid = shmget(IPC_PRIVATE, std::size_t(m_image->bytes_per_line) * m_height, IPC_CREAT | 0600);
    if (m_shm.shmid < 0) return;
    m_shm.shmaddr = m_image->data = static_cast<char*>(shmat(m_shm.shmid, nullptr, 0));
    m_shm.readOnly = False;
    m_ready = XShmAttach(m_display, &m_shm) != 0;
    XSync(m_display, False);
    shmctl(m_shm.shmid, IPC_RMID, nullptr);
  }
  ~ScreenWatch() {
    if (m_ready) XShmDetach(m_display, &m_shm);
    if (m_image) {
      if (m_image->data) shmdt(m_image->data);
      m_image->data = nullptr;
      XDestroyImage(m_image);
    }
    if (m_display) XCloseDisplay(m_display);
  }
  bool ready() const { return m_ready; }

  // The keyed subject fills a canvas, and no backdrop is left beside it: a
  // thumbnail or the import preview shows both, but far smaller.
  bool showsKeyedSubject() {
    if (!XShmGetImage(m_display, DefaultRootWindow(m_display), m_image, 0, 0, AllPlanes)) return false;
    long subject = 0;
    long backdrop = 0;
    for (int y = 0; y < m_height; ++y) {
      const auto* row = reinterpret_cast<const unsigned*>(m_image->data + std::size_t(y) * m_image->bytes_per_line);
      for (int x = 0; x < m_width; ++x) {
        subject += near(row[x], kSubject);
        backdrop += near(row[x], kBackdrop);
      }
    }
    return subject > 40000 && backdrop < 30000;
  }

private:
  Display* m_display = nullptr;
  XImage* m_image = nullptr;
  XShmSegmentInfo m_shm{};
  int m_width = 0;
  int m_height = 0;
  bool m_ready = false;
};

// Starts the program in a process group of its own (its web engine's
// helpers go with it) with a fresh user's folders.
pid_t startProgram(const QString& photo, const QString& home) {
  const QByteArray folder = home.toLocal8Bit();
  for (const char* sub : {"/config", "/cache", "/data", "/runtime"}) QDir().mkpath(home + QLatin1String(sub));
  QFile::setPermissions(home + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QByteArray path = photo.toLocal8Bit();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  setpgid(0, 0);
  setenv("HOME", folder.constData(), 1);
  setenv("XDG_CONFIG_HOME", (folder + "/config").constData(), 1);
  setenv("XDG_CACHE_HOME", (folder + "/cache").constData(), 1);
  setenv("XDG_DATA_HOME", (folder + "/data").constData(), 1);
  setenv("XDG_RUNTIME_DIR", (folder + "/runtime").constData(), 1);
  unsetenv("QT_QPA_PLATFORM");
  if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  const int null = open("/dev/null", O_WRONLY);
  if (null >= 0) {
    dup2(null, 1);
    dup2(null, 2);
  }
  // Another build of the program may be set against this one.
  const char* program = std::getenv("MATTORA_BENCH_PROGRAM");
  if (program == nullptr || *program == '\0') program = MATTORA_PROGRAM;
  execl(program, program, path.constData(), static_cast<char*>(nullptr));
  _exit(127);
}

void stopProgram(pid_t pid) {
  kill(-pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
}

void BM_ProgramStartOnPhotoToKeyedCanvas(benchmark::State& state) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    state.SkipWithError("needs an X display: run under xvfb-run");
    return;
  }
  ScreenWatch screen;
  if (!screen.ready()) {
    state.SkipWithError("the X server does not share its screen (MIT-SHM)");
    return;
  }
  static const QByteArray photo = cameraPhoto(6000, 4000);
  QTemporaryDir folder;
  int started = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const QString path = folder.filePath(QStringLiteral("photo%1.jpg").arg(started));
    const QString home = folder.filePath(QStringLiteral("home%1").arg(started++));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(photo) != photo.size()) {
      state.SkipWithError("the photo could not be written");
      return;
    }
    file.close();
    state.ResumeTiming();

    const auto begin = std::chrono::steady_clock::now();
    const pid_t pid = startProgram(path, home);
    bool shown = false;
    while (!(shown = screen.showsKeyedSubject())) {
      if (std::chrono::steady_clock::now() - begin > std::chrono::seconds(60) || waitpid(pid, nullptr, WNOHANG) != 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    state.PauseTiming();
    stopProgram(pid);
    QFile::remove(path);
    QDir(home).removeRecursively();
    // The screen empties before the next start.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    state.ResumeTiming();
    if (!shown) {
      state.SkipWithError("the keyed photo did not appear within 60 s");
      return;
    }
  }
}
BENCHMARK(BM_ProgramStartOnPhotoToKeyedCanvas)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
