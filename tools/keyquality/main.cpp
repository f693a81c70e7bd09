// mattora_keyquality: one-click key quality on synthetic photos with a known
// matte. See README.md.

#include <QDir>
#include <QGuiApplication>

#include <Magick++.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/files/imagefiles.h"
#include "appkey.h"
#include "evaluate.h"
#include "reference.h"
#include "scene.h"
#include "search.h"

namespace kq = mtr::keyquality;

namespace {

// Settings of one run, with the values used when an option is not given. An empty grid means that
// the search takes kq::defaultGrid(), and sets keeps the --set texts in command-line order for
// main() to apply.
struct Options {
  std::uint64_t seed = 19;
  int scenes = 36;
  int width = 900;
  int height = 600;
  int large = 4;
  int folds = 4;
  int jpegQuality = 92;
  std::string out = "keyquality-out";
  bool search = false;
  bool dump = false;
  std::vector<std::string> sets;
  kq::Grid grid;
};

void usage() {
  std::puts(
      "mattora_keyquality [--seed N] [--scenes N] [--size WxH] [--large N] [--out DIR]\n"
      "                   [--set name=value ...] [--dump] [--search [--folds N] [--grid name=v1,v2,... ...]]\n"
      "Makes the scenes (the last --large ones at 6000x4000), keys each with the tuned\n"
      "reference, the previous default stack and the built-in default project, and prints\n"
      "the table. --set changes the stack keyed as \"new\" (names as in the table's stack line).\n"
      "--search chooses a stack by cross-validation over the scenes that are not large.");
}

// Walks the arguments once; the next() helper moves i forward, so an option's value is not parsed
// as an option itself. A missing value or an unknown option prints the usage and exits with 2,
// while --help and -h exit with 0.
Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        usage();
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--seed") o.seed = std::stoull(next());
    else if (a == "--scenes") o.scenes = std::stoi(next());
    else if (a == "--size") {
      const std::string v = next();
      // For "1200x800" the x is at position 4, giving 1200 and 800. Without an x both parts are
      // the whole text, so "800" means 800x800.
      o.width = std::stoi(v.substr(0, v.find('x')));
      o.height = std::stoi(v.substr(v.find('x') + 1));
    } else if (a == "--large") o.large = std::stoi(next());
    else if (a == "--out") o.out = next();
    else if (a == "--set") o.sets.push_back(next());
    else if (a == "--search") o.search = true;
    else if (a == "--dump") o.dump = true;
    else if (a == "--folds") o.folds = std::stoi(next());
    else if (a == "--grid") o.grid.push_back(kq::parseDimension(next()));
    else {
      usage();
      std::exit(a == "--help" || a == "-h" ? 0 : 2);
    }
  }
  return o;
}

// The map names the channel order of the packed bytes, such as "BGRA" or "I" for one grey channel,
// and must match their layout. Setting the format explicitly keeps it independent of the file
// name.
void writePng(const std::string& path, int w, int h, const char* map, const void* bytes) {
  Magick::Image image(unsigned(w), unsigned(h), map, Magick::CharPixel, bytes);
  image.magick("PNG");
  image.write(path);
}

// Writes the photo (JPEG as keyed, and PNG), the true alpha and the true
// foreground colour. Returns the JPEG's path.
QString writeSceneFiles(const kq::Scene& scene, const std::string& folder, const std::vector<std::uint8_t>& jpeg) {
  const int w = scene.recipe.width, h = scene.recipe.height;
  char name[64];
  // Index 7 becomes "scene07", the same pattern as the dump files in main(), so a scene's files
  // sort together.
  std::snprintf(name, sizeof name, "scene%02d", scene.recipe.index);
  const std::string base = folder + "/" + name;
  {
    // The encoded bytes go to disk unchanged; encoding again would add losses that the round-trip
    // pixels given to the reference do not have.
    FILE* f = std::fopen((base + ".jpg").c_str(), "wb");
    if (!f || std::fwrite(jpeg.data(), 1, jpeg.size(), f) != jpeg.size()) {
      std::fprintf(stderr, "cannot write %s.jpg\n", base.c_str());
      std::exit(1);
    }
    std::fclose(f);
  }
  writePng(base + ".png", w, h, "BGRA", scene.photo.data());
  std::vector<std::uint8_t> alpha(std::size_t(w) * h), fg(std::size_t(w) * h * 3);
  for (std::size_t i = 0; i < alpha.size(); ++i) {
    // Rounds to the nearest level, so 0.5 becomes 128. There is no clamp here, so alpha has to lie
    // in 0..1, whereas the colours below are clamped before the narrowing cast.
    alpha[i] = std::uint8_t(std::lround(scene.alpha[i] * 255.0f));
    for (int k = 0; k < 3; ++k) {
      fg[3 * i + k] = std::uint8_t(std::lround(std::min(255.0f, std::max(0.0f, scene.foreground[3 * i + k]))));
    }
  }
  writePng(base + "_alpha.png", w, h, "I", alpha.data());
  writePng(base + "_fg.png", w, h, "RGB", fg.data());
  return QString::fromStdString(base + ".jpg");
}

// The name column is nine characters wide to fit "reference", which keeps the rows of a scene
// aligned.
void printScores(const char* what, const kq::Scores& s) {
  std::printf("   %-9s SAD %9.2f (backdrop %8.2f, subject %8.2f)  band %9.2f  MSE %7.3f  grad %9.1f  comp %6.2f  "
              "band comp %6.2f\n",
              what, s.sad, s.backdropSad, s.subjectSad, s.bandSad, s.mse, s.gradient, s.composite, s.bandComposite);
}

}  // namespace

int main(int argc, char** argv) {
  Options o = parse(argc, argv);
  // Has to be set before QGuiApplication is constructed, since that is when Qt chooses its
  // platform plugin; offscreen needs no display.
  qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
  // Qt gets an argument list of its own, so the tool's options never reach it. QGuiApplication
  // keeps references to these variables, so they must outlive it.
  int qtArgc = 1;
  char qtName[] = "mattora_keyquality";
  char* qtArgv[] = {qtName, nullptr};
  QGuiApplication app(qtArgc, qtArgv);
  mtr::app::initializeMagick();
  QDir().mkpath(QString::fromStdString(o.out));
  // Making a project moves the working folder: every path is absolute.
  o.out = QDir(QString::fromStdString(o.out)).absolutePath().toStdString();

  kq::KeyStack custom;
  // The "new" stack starts from the built-in project's defaults, which are not known until the
  // first AppKeyer exists.
  bool hasCustom = false;
  const auto recipes = kq::sceneList(o.seed, o.scenes, o.width, o.height, o.large);
  std::vector<kq::PreparedScene> prepared;
  std::printf("seed %llu: %d scenes (%d at 6000x4000), JPEG quality %d, 4:2:0\n", (unsigned long long)o.seed, o.scenes,
              o.large, o.jpegQuality);

  for (const auto& recipe : recipes) {
    const auto t0 = std::chrono::steady_clock::now();
    kq::Scene scene = kq::renderScene(recipe);
    std::vector<std::uint8_t> jpeg;
    // These pixels feed the reference key, while the application reads the JPEG file written next
    // from the same round trip.
    const std::vector<std::uint8_t> photo = kq::cameraRoundTrip(scene, o.jpegQuality, &jpeg);
    const QString path = writeSceneFiles(scene, o.out, jpeg);
    const auto band = kq::edgeBand(scene, kq::bandRadius(recipe.height));
    const kq::ReferenceKey reference = kq::tuneReferenceKey(scene, photo);
    const kq::Scores ref = kq::evaluate(scene, band, reference.keyed.data());
    kq::AppKeyer keyer(path);
    // Runs for the first scene alone; its defaults plus the --set changes then key all the scenes,
    // which keeps their scores comparable.
    if (!hasCustom) {
      custom = keyer.defaultStack();
      for (const auto& s : o.sets) kq::applySetting(custom, s);
      hasCustom = true;
    }
    const kq::KeyStack previous = kq::previousDefaultStack();
    // The two render times cover whole key() calls, including writing the stack and copying the
    // bytes, but not loading the photo, which the AppKeyer constructor has already done.
    const auto k0 = std::chrono::steady_clock::now();
    const std::vector<std::uint8_t> keyedPrevious = keyer.key(&previous);
    const auto k1 = std::chrono::steady_clock::now();
    const std::vector<std::uint8_t> keyedNew = keyer.key(&custom);
    const auto k2 = std::chrono::steady_clock::now();
    const kq::Scores old = kq::evaluate(scene, band, keyedPrevious.data());
    const kq::Scores now = kq::evaluate(scene, band, keyedNew.data());
    if (o.dump) {
      // The "new" key as keyed (colours with alpha) and the reference's.
      char name[96];
      std::snprintf(name, sizeof name, "%s/scene%02d_new.png", o.out.c_str(), recipe.index);
      writePng(name, recipe.width, recipe.height, "BGRA", keyedNew.data());
      std::snprintf(name, sizeof name, "%s/scene%02d_ref.png", o.out.c_str(), recipe.index);
      writePng(name, recipe.width, recipe.height, "BGRA", reference.keyed.data());
    }
    // Counts from the start of the scene, so it includes making the scene, tuning the reference,
    // scoring and any dump files.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%2d %dx%d %s  (ref thresholds %.0f..%.0f, %.1f s; output render previous %.2f s, new %.2f s)\n",
                recipe.index, recipe.width, recipe.height, recipe.label.c_str(), reference.low, reference.high, seconds,
                std::chrono::duration<double>(k1 - k0).count(), std::chrono::duration<double>(k2 - k1).count());
    printScores("reference", ref);
    printScores("previous", old);
    printScores("new", now);
    // Shows each scene's rows as soon as they are ready, even when the output goes to a pipe or a
    // file.
    std::fflush(stdout);
    kq::PreparedScene p;
    p.index = recipe.index;
    // Judged by width alone, so this number must agree with the width that sceneList() gives the
    // large scenes.
    p.large = recipe.width == 6000;
    p.label = recipe.label;
    p.reference = ref;
    p.previous = old;
    p.current = now;
    if (o.search && !p.large) {
      // Moving empties the local scene, so this must stay after its last use. Other scenes keep
      // just their scores: at 6000x4000, alpha and foreground floats alone take 24 million * 16
      // bytes = 384 MB.
      p.scene = std::make_shared<kq::Scene>(std::move(scene));
      p.band = band;
      p.path = path;
    }
    prepared.push_back(std::move(p));
  }
  std::printf("\nstack \"new\": %s\n", custom.describe().c_str());
  kq::printSummary(prepared);
  // Runs last because it needs the prepared scenes together, and it relies on the scene, band and
  // path stored above for those that are not large.
  if (o.search) kq::crossValidate(prepared, custom, o.folds, o.grid.empty() ? kq::defaultGrid() : o.grid);
  return 0;
}
