// Runs the benchmarks and then sets the times against the speed goals of the
// image library and the document layer, as ratios that can be read from one
// run on one machine. A goal whose benchmarks were filtered out is not shown.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "benchsupport.h"
#include "imaging/core/thread.h"

namespace {

// Console output as usual, and each run's real time kept for the goals.
class GoalReporter : public benchmark::ConsoleReporter {
public:
  using ConsoleReporter::ConsoleReporter;

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const bool minimum = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
      if (run.error_occurred || (run.run_type != Run::RT_Iteration && !minimum)) {
        continue;
      }
      const double ms = run.GetAdjustedRealTime() * 1e3 / benchmark::GetTimeUnitMultiplier(run.time_unit);
      const std::string key = run.run_name.function_name + "/" + run.run_name.args;
      // With repetitions the fastest one counts (it may come only as the
      // "min" aggregate): noise only ever adds time.
      auto [entry, inserted] = milliseconds.emplace(key, ms);
      if (!inserted) {
        entry->second = std::min(entry->second, ms);
      }
      // Counters by "function/args:counter"; with repetitions the highest
      // counts, as the ones read here (memory) are upper bounds.
      for (const auto& [name, counter] : run.counters) {
        auto [slot, added] = counters.emplace(key + ":" + name, counter.value);
        if (!added) {
          slot->second = std::max(slot->second, double(counter.value));
        }
      }
    }
  }

  bool empty() const { return milliseconds.empty(); }

  // Milliseconds per run by "function/args"; a filtered-out benchmark is absent.
  const double* find(const std::string& key) const {
    const auto entry = milliseconds.find(key);
    return entry == milliseconds.end() ? nullptr : &entry->second;
  }

  // A counter by "function/args:counter"; absent like the times.
  const double* findCounter(const std::string& key) const {
    const auto entry = counters.find(key);
    return entry == counters.end() ? nullptr : &entry->second;
  }

private:
  std::map<std::string, double> milliseconds;
  std::map<std::string, double> counters;
};

struct Measured {
  const char* label;
  const char* function;
  const char* suffix;  // arguments after width and height
};

// Every library operation measured at both photo sizes.
const std::vector<Measured>& libraryOperations() {
  static const std::vector<Measured> operations{
      {"auto chroma keyer", "BM_AutoChromaKeyer", ""},
      {"auto chroma keyer, adaptive", "BM_AutoChromaKeyerAdaptive", ""},
      {"colour difference keyer", "BM_ColorDifferenceKeyer", ""},
      {"spill suppressor (in place)", "BM_SpillSuppressor", ""},
      {"white erode, distance 5", "BM_WhiteErode", "/5"},
      {"white erode, distance 50", "BM_WhiteErode", "/50"},
      {"backdrop detection", "BM_DetectBackdrop", ""},
      {"key-colour selection", "BM_SelectKeyColor", ""},
  };
  return operations;
}

std::string key(const char* function, int width, int height, const char* suffix = "") {
  return std::string(function) + "/" + std::to_string(width) + "/" + std::to_string(height) + suffix;
}

// A benchmark registered without arguments.
std::string key(const char* function) { return std::string(function) + "/"; }

const char* verdict(bool met) { return met ? "met" : "MISSED"; }

// A group of goal lines whose heading appears only above its first line, so
// that a filtered run shows no empty groups.
class Section {
public:
  explicit Section(std::string heading) : heading(std::move(heading)) {}

  // numerator / denominator, at most `goal` (0: no goal).
  void ratio(const GoalReporter& times, const std::string& label, const std::string& numerator,
             const std::string& denominator, double goal) {
    compare(times, label, numerator, denominator, goal, false);
  }

  // How many times faster `faster` ran than `slower`, at least `goal`.
  void speedup(const GoalReporter& times, const std::string& label, const std::string& faster,
               const std::string& slower, double goal) {
    compare(times, label, slower, faster, goal, true);
  }

  // A goal of 0 prints the time alone.
  void milliseconds(const GoalReporter& times, const std::string& label, const std::string& name, double goal) {
    if (const double* ms = times.find(name)) {
      line(label, *ms, " ms", goal > 0.0 ? verdict(*ms <= goal) : "");
    }
  }

  // A counter of a run, below `goal` (0: no goal).
  void counter(const GoalReporter& times, const std::string& label, const std::string& name, const char* unit,
               double goal) {
    if (const double* value = times.findCounter(name)) {
      line(label, *value, unit, goal > 0.0 ? verdict(*value < goal) : "");
    }
  }

  // A counter of a run, at least `goal`.
  void counterAtLeast(const GoalReporter& times, const std::string& label, const std::string& name, const char* unit,
                      double goal) {
    if (const double* value = times.findCounter(name)) {
      line(label, *value, unit, verdict(*value >= goal));
    }
  }

  // The cost per pixel of `name` against that of `reference`, at most `goal`.
  void perPixel(const GoalReporter& times, const std::string& label, const std::string& name, double pixels,
                const std::string& reference, double referencePixels, double goal) {
    const double* a = times.find(name);
    const double* b = times.find(reference);
    if (a != nullptr && b != nullptr && *b > 0.0 && pixels > 0.0) {
      const double value = (*a / pixels) / (*b / referencePixels);
      line(label, value, "", verdict(value <= goal));
    }
  }

  // One counter over another, at most `goal`.
  void counterRatio(const GoalReporter& times, const std::string& label, const std::string& numerator,
                    const std::string& denominator, double goal) {
    const double* a = times.findCounter(numerator);
    const double* b = times.findCounter(denominator);
    if (a != nullptr && b != nullptr && *b > 0.0) {
      line(label, *a / *b, "", verdict(*a / *b <= goal));
    }
  }

private:
  void compare(const GoalReporter& times, const std::string& label, const std::string& numerator,
               const std::string& denominator, double goal, bool atLeast) {
    const double* a = times.find(numerator);
    const double* b = times.find(denominator);
    if (a == nullptr || b == nullptr) {
      return;
    }
    const double value = *a / *b;
    const char* outcome = atLeast ? verdict(value >= goal) : goal > 0.0 ? verdict(value <= goal) : "";
    line(label, value, "", outcome);
  }

  void line(const std::string& label, double value, const char* unit, const char* outcome) {
    if (!heading.empty()) {
      std::printf("%s\n", heading.c_str());
      heading.clear();
    }
    std::printf("  %-44s %9.2f%-3s  %s\n", label.c_str(), value, unit, outcome);
  }

  std::string heading;
};

void printGoals(const GoalReporter& times) {
  if (times.empty()) {
    return;
  }
  constexpr int kFullWidth = 6000, kFullHeight = 4000;
  constexpr int kPreviewWidth = 1500, kPreviewHeight = 1000;
  // "Time independent of distance" allows for the longer border handling of a
  // wider window, but not for a cost that grows with the window.
  constexpr double kDistanceIndependence = 1.5;
  std::printf("\nGoals (real time per run)\n");

  Section naiveKey("Auto chroma keyer / OpenCV naive key (cvtColor YCrCb + inRange), 24 MP, goal <= 2");
  const std::string naive = key("BM_OpenCvNaiveKey", kFullWidth, kFullHeight);
  naiveKey.ratio(times, "auto chroma keyer", key("BM_AutoChromaKeyer", kFullWidth, kFullHeight), naive, 2.0);
  naiveKey.ratio(times, "auto chroma keyer, adaptive", key("BM_AutoChromaKeyerAdaptive", kFullWidth, kFullHeight),
                 naive, 2.0);

  Section preview("Preview 1500 x 1000, goal <= 5 ms each");
  for (const Measured& m : libraryOperations()) {
    preview.milliseconds(times, m.label, key(m.function, kPreviewWidth, kPreviewHeight, m.suffix), 5.0);
  }

  Section adaptive("Auto chroma keyer adaptive / plain, goal <= 3");
  for (const auto& [width, height, name] : {std::make_tuple(kFullWidth, kFullHeight, "24 MP"),
                                            std::make_tuple(kPreviewWidth, kPreviewHeight, "preview")}) {
    adaptive.ratio(times, name, key("BM_AutoChromaKeyerAdaptive", width, height),
                   key("BM_AutoChromaKeyer", width, height), 3.0);
  }
  // Its two stages beyond the plain matte pass, for where the time goes.
  for (const auto& [width, height, name] : {std::make_tuple(kFullWidth, kFullHeight, "24 MP"),
                                            std::make_tuple(kPreviewWidth, kPreviewHeight, "preview")}) {
    const std::string size = std::string(", ") + name;
    adaptive.milliseconds(times, "  backdrop plate (no goal)" + size, key("BM_BackdropPlate", width, height), 0.0);
    adaptive.milliseconds(times, "  adaptive matte pass (no goal)" + size, key("BM_AdaptiveMattePass", width, height),
                          0.0);
  }

  char heading[160];
  std::snprintf(heading, sizeof heading,
                "White erode distance 50 / distance 5, goal about 1 (<= %.1f); against cv::erode, no goal",
                kDistanceIndependence);
  Section erode(heading);
  for (const auto& [width, height, name] : {std::make_tuple(kFullWidth, kFullHeight, "24 MP"),
                                            std::make_tuple(kPreviewWidth, kPreviewHeight, "preview")}) {
    const std::string size = std::string(", ") + name;
    erode.ratio(times, "distance 50 / distance 5" + size, key("BM_WhiteErode", width, height, "/50"),
                key("BM_WhiteErode", width, height, "/5"), kDistanceIndependence);
    erode.ratio(times, "distance 5 / cv::erode 11 x 11" + size, key("BM_WhiteErode", width, height, "/5"),
                key("BM_OpenCvErode", width, height, "/5"), 0.0);
    erode.ratio(times, "distance 50 / cv::erode 101 x 101" + size, key("BM_WhiteErode", width, height, "/50"),
                key("BM_OpenCvErode", width, height, "/50"), 0.0);
  }

  Section chain("8-step keyer chain, 960 x 640, goal <= 10 ms");
  chain.milliseconds(times, "chain", key("BM_KeyerChain8", 960, 640), 10.0);

  // Two sizes, as most operations are measured at.
  const auto photoSizes = {std::make_tuple(kFullWidth, kFullHeight, "24 MP"),
                           std::make_tuple(kPreviewWidth, kPreviewHeight, "preview")};

  std::snprintf(heading, sizeof heading,
                "Stack blur radius 100 / radius 3, goal about 1 (<= %.1f); radius 20 / cv::blur 41 x 41, goal <= 1",
                kDistanceIndependence);
  Section blur(heading);
  for (const auto& [width, height, name] : photoSizes) {
    const std::string size = std::string(", ") + name;
    blur.ratio(times, "radius 100 / radius 3" + size, key("BM_StackBlur", width, height, "/100"),
               key("BM_StackBlur", width, height, "/3"), kDistanceIndependence);
    blur.ratio(times, "radius 20 / cv::blur 41 x 41" + size, key("BM_StackBlur", width, height, "/20"),
               key("BM_OpenCvBlur41", width, height), 1.0);
  }

  // The adjustments read and write each byte once through tables: a small
  // multiple of a plain copy. On one worker the copy is on one worker too.
  Section adjustments("Per-pixel adjustment / memcpy of the same buffer on as many workers, goal <= 3");
  const std::pair<const char*, const char*> tableAdjustments[] = {
      {"brightness", "BM_PixelBrightness"},
      {"contrast", "BM_PixelContrast"},
      {"colour temperature", "BM_PixelColorTemperature"},
  };
  for (const auto& [label, function] : tableAdjustments) {
    for (const auto& [width, height, name] : photoSizes) {
      for (const char* workers : {"/0", "/1"}) {
        const std::string where = std::string(", ") + name + (workers[1] == '0' ? ", all workers" : ", one worker");
        adjustments.ratio(times, label + where, key(function, width, height, workers),
                          key("BM_Memcpy", width, height, workers), 3.0);
      }
    }
  }

  Section compositing("Three-layer composite / memcpy of the three layers, goal <= 3; light spill, no goal");
  for (const auto& [width, height, name] : {std::make_tuple(1920, 1080, "1920 x 1080"),
                                            std::make_tuple(kFullWidth, kFullHeight, "24 MP")}) {
    const std::string size = std::string(", ") + name;
    const std::string floor = key("BM_CompositeMemcpyThreeLayers", width, height);
    compositing.ratio(times, "three layers" + size, key("BM_CompositeThreeLayers", width, height), floor, 3.0);
    compositing.ratio(times, "three layers, light spill" + size,
                      key("BM_CompositeThreeLayersLightSpill", width, height), floor, 0.0);
  }

  Section transforms("Transform / nearest OpenCV operation on the same 24 MP photo, goal <= 1.5 (downsample), <= 1");
  transforms.ratio(times, "to level 3 / cv::resize INTER_AREA", key("BM_TransformDownsampleToLevel3"),
                   key("BM_OpenCvResizeAreaToLevel3"), 1.5);
  transforms.ratio(times, "5-degree bicubic / cv::warpAffine INTER_CUBIC", key("BM_TransformRotateBicubic"),
                   key("BM_OpenCvWarpAffineCubic"), 1.0);

  // The processors the run may use (taskset pins it to fewer than online).
  const int cores = orv::image::usableProcessors();
  const double colourGoal = 0.8 * cores;
  std::snprintf(heading, sizeof heading,
                "Threaded colour transform speed-up over cmsDoTransform on one thread, goal >= 0.8 x cores = %.1f "
                "(%d cores)",
                colourGoal, cores);
  Section colour(heading);
  for (const auto& [width, height, name] : {std::make_tuple(kFullWidth, kFullHeight, "24 MP"),
                                            std::make_tuple(1920, 1080, "1920 x 1080")}) {
    colour.speedup(times, name, key("BM_ColorTransformThreaded", width, height),
                   key("BM_CmsDoTransformOneThread", width, height), colourGoal);
  }

  Section project("Project with 500 photos, goal <= 100 ms each");
  project.milliseconds(times, "save, absolute paths", "BM_ProjectSave/relativePaths:0", 100.0);
  project.milliseconds(times, "save, relative paths", "BM_ProjectSave/relativePaths:1", 100.0);
  project.milliseconds(times, "load", key("BM_ProjectLoad"), 100.0);
  project.milliseconds(times, "matchesSavedFile", key("BM_ProjectMatchesSavedFile"), 100.0);

  // The preview while a slider is dragged must keep up with 30 frames a
  // second, and a key change may cost little more than the composite; the
  // output's peak is measured in a process of its own (see render_bench.cpp).
  Section render("Render, 24 MP photo over 24 MP background: preview 1920 x 1080 at level 3, output full size");
  const std::string keyChanged = "BM_RenderCanvasKeyChanged/adaptive:0/loaded:0";
  const std::string compositeOnly = key("BM_RenderCanvasCompositeOnly");
  render.milliseconds(times, "preview, every layer stale (no goal)", key("BM_RenderCanvasInterim"), 0.0);
  render.milliseconds(times, "preview after one key value, goal <= 10 ms", keyChanged, 10.0);
  render.milliseconds(times, "  the same, adaptive key, goal <= 33 ms", "BM_RenderCanvasKeyChanged/adaptive:1/loaded:0",
                      33.0);
  render.ratio(times, "  the same / composite only, goal <= 1.5", keyChanged, compositeOnly, 1.5);
  render.milliseconds(times, "  the same, every core busy (no goal)", "BM_RenderCanvasKeyChanged/adaptive:0/loaded:1",
                      0.0);
  render.milliseconds(times, "preview, composite only (no goal)", compositeOnly, 0.0);
  render.milliseconds(times, "  clip rollback of the key stage (no goal)", key("BM_ClipRollback", kPreviewWidth,
                      kPreviewHeight), 0.0);
  const std::string output = "BM_RenderOutput/oneWorker:0/width:6000/height:4000";
  render.milliseconds(times, "renderOutput, all workers, goal <= 300 ms", output, 300.0);
  render.speedup(times, "renderOutput speed-up 1 -> all workers, goal >= 4", output,
                 "BM_RenderOutput/oneWorker:1/width:6000/height:4000", 4.0);
  render.counter(times, "renderOutput minor page faults per run (no goal)", output + ":minor_faults",
                 "", 0.0);
  render.counter(times, "renderOutput peak, own process, goal < 1024 MB", "BM_RenderOutputPeak/blurs:1:peak_MB", " MB",
                 1024.0);
  render.counter(times, "  resident before the render (no goal)", "BM_RenderOutputPeak/blurs:1:resident_before_MB",
                 " MB", 0.0);
  render.counterRatio(times, "  peak, 20 blur filters / 1, goal <= 1.2", "BM_RenderOutputPeak/blurs:20:peak_MB",
                      "BM_RenderOutputPeak/blurs:1:peak_MB", 1.2);

  // The export job on top of renderOutput: the copy the window waits for, and
  // each format's write; its peak sits beside the render's above.
  Section exporting("Export of one picture, same project, full size");
  exporting.milliseconds(times, "detachedCopy (on the GUI thread, no goal)", key("BM_DetachedCopy"), 0.0);
  const std::pair<const char*, const char*> exports[] = {
      {"exportImage JPEG q100, flattened", "BM_ExportImage/format:4/level:0/exif:0/width:6000/height:4000"},
      {"exportImage PNG level 0", "BM_ExportImage/format:3/level:0/exif:0/width:6000/height:4000"},
      {"exportImage PNG level 9", "BM_ExportImage/format:3/level:9/exif:0/width:6000/height:4000"},
      {"exportImage TIFF LZW", "BM_ExportImage/format:2/level:1/exif:0/width:6000/height:4000"},
  };
  const std::string jpegExport = "BM_ExportImage/format:4/level:0/exif:1/width:6000/height:4000";
  exporting.milliseconds(times, "exportImage JPEG q100 + metadata, <= 1500 ms", jpegExport, 1500.0);
  exporting.ratio(times, "  the same / renderOutput, goal <= 3", jpegExport,
                  "BM_RenderOutput/oneWorker:0/width:6000/height:4000", 3.0);
  for (const auto& [label, name] : exports) exporting.milliseconds(times, label, name, 0.0);
  // The write alone against OpenCV's writer of the same pixels and level.
  struct WriteGoal {
    const char* label;
    const char* args;
    double goal;
  };
  const WriteGoal writes[] = {
      {"write PNG level 0 / imwrite, goal <= 1.3", "/format:3/level:0", 1.3},
      {"write PNG level 6 / imwrite, goal <= 1.05", "/format:3/level:6", 1.05},
      {"write PNG level 9 / imwrite, goal <= 1.05", "/format:3/level:9", 1.05},
      {"write TIFF / imwrite, goal <= 1.3", "/format:2/level:0", 1.3},
      {"write TIFF LZW / imwrite, goal <= 1.3", "/format:2/level:1", 1.3},
  };
  for (const WriteGoal& w : writes) {
    exporting.ratio(times, w.label, std::string("BM_WriteRendered") + w.args, std::string("BM_CvImwrite") + w.args,
                    w.goal);
  }
  exporting.ratio(times, "write JPEG q100 / imwrite q100 (4:2:0, no goal)", "BM_WriteRendered/format:4/level:0",
                  "BM_CvImwrite/format:4/level:0", 0.0);
  exporting.counter(times, "export peak, JPEG + metadata, own process", "BM_ExportPeak/format:4:peak_MB", " MB", 0.0);
  exporting.counter(times, "export peak, PNG level 9, own process", "BM_ExportPeak/format:3:peak_MB", " MB", 0.0);
  exporting.counter(times, "export peak, TIFF + metadata, own process", "BM_ExportPeak/format:2:peak_MB", " MB", 0.0);
  exporting.counter(times, "  resident before the job", "BM_ExportPeak/format:4:resident_before_MB", " MB", 0.0);

  Section sizes("Other photo sizes: cost per pixel against 24 MP, goal <= 1.3");
  struct Size {
    const char* label;
    int width;
    int height;
  };
  const Size otherSizes[] = {{"1.5 MP", 1500, 1000}, {"6 MP", 3000, 2000}, {"48 MP", 8000, 6000}};
  const auto sized = [](const std::string& prefix, int width, int height) {
    return prefix + "/width:" + std::to_string(width) + "/height:" + std::to_string(height);
  };
  for (const Size& size : otherSizes) {
    sizes.perPixel(times, std::string("renderOutput ") + size.label,
                   sized("BM_RenderOutput/oneWorker:0", size.width, size.height), double(size.width) * size.height,
                   output, 6000.0 * 4000.0, 1.3);
    sizes.perPixel(times, std::string("exportImage JPEG q100 ") + size.label,
                   sized("BM_ExportImage/format:4/level:0/exif:0", size.width, size.height),
                   double(size.width) * size.height, "BM_ExportImage/format:4/level:0/exif:0/width:6000/height:4000",
                   6000.0 * 4000.0, 1.3);
  }

  Section batch("Batch of grainy 24 MP photos over the page's background, JPEG q100 + metadata, export thread");
  batch.counterAtLeast(times, "20 photos, photos a minute, goal >= 95",
                       "BM_BatchExport/photos:20/format:4/script:0:photos_per_min", "", 95.0);
  // Beside the plain script's batch in the same run (decode, HSV key,
  // blurred matte, blend, OpenCV's imwrite at the same setting).
  const auto batchCase = [](int format, bool script, const char* counter) {
    return std::string("BM_BatchExport/photos:20/format:") + std::to_string(format) + "/script:" +
           (script ? "1:" : "0:") + counter;
  };
  for (const int format : {4, 3}) {
    const std::string name = format == 4 ? "JPEG q100" : "PNG level 0";
    batch.counterRatio(times, "  " + name + ": the script's photos a minute / the program's, goal <= 1",
                       batchCase(format, true, "photos_per_min"), batchCase(format, false, "photos_per_min"), 1.0);
    batch.counterRatio(times, "  " + name + ": processor time a photo / the script's, goal <= 1.5",
                       batchCase(format, false, "cpu_s_per_photo"), batchCase(format, true, "cpu_s_per_photo"), 1.5);
  }
  batch.counter(times, "  peak over the batch, own process, < 1024 MB", "BM_BatchExportPeak/photos:20:peak_MB", " MB",
                1024.0);
  batch.counter(times, "  resident before it (no goal)", "BM_BatchExportPeak/photos:20:resident_before_MB", " MB",
                0.0);
  batch.counter(times, "  resident after it (no goal)", "BM_BatchExportPeak/photos:20:resident_after_MB", " MB", 0.0);
  batch.counterRatio(times, "  peak, 20 photos / 5, goal <= 1.1", "BM_BatchExportPeak/photos:20:peak_MB",
                     "BM_BatchExportPeak/photos:5:peak_MB", 1.1);
  batch.counter(times, "  the program: importing and showing each photo, peak < 900 MB",
                "BM_BatchExportWindowPeak/photos:20:shown_peak_MB", " MB", 900.0);
  batch.counter(times, "  the program: resident after the showing (no goal)",
                "BM_BatchExportWindowPeak/photos:20:resident_before_MB", " MB", 0.0);
  batch.counter(times, "  the program: peak over the batch, < 900 MB", "BM_BatchExportWindowPeak/photos:20:peak_MB",
                " MB", 900.0);

  // The lists' rows at scale: the import and batch export lists each hold a
  // row per photo, and what a row keeps must not grow with the list.
  Section arrival("Hot folder, small photos arriving at once: peak < 600 MB at 1,000, memory flat per photo");
  arrival.counter(times, "peak, 1,000 photos", "BM_HotFolderArrival/photos:1000:peak_MB", " MB", 600.0);
  arrival.counter(times, "  resident added per photo (no goal)", "BM_HotFolderArrival/photos:1000:per_photo_KB",
                  " KB", 0.0);
  arrival.counterRatio(times, "  per photo, 1,000 photos / 500, goal <= 1.2",
                       "BM_HotFolderArrival/photos:1000:per_photo_KB", "BM_HotFolderArrival/photos:500:per_photo_KB",
                       1.2);

  // The same in the main window, where both lists show every photo: a
  // photo's arrival and its row must not cost more as the event grows, and
  // taking a folder's photos away at once must not hold the window.
  Section inWindow("Hot folder in the main window: 10,000 arrivals <= 1.15x the time of 1,000 each, "
                   "<= 100 KB per row, stalls <= 250 ms");
  const std::string thousand = "BM_HotFolderArrivalInWindow/photos:1000";
  const std::string tenThousand = "BM_HotFolderArrivalInWindow/photos:10000";
  inWindow.counter(times, "ms per photo at 1,000 (no goal)", thousand + ":ms_per_photo_at_1000", " ms", 0.0);
  inWindow.counter(times, "ms per photo at 10,000 (no goal)", tenThousand + ":ms_per_photo_at_10000", " ms", 0.0);
  inWindow.counterRatio(times, "  at 10,000 / at 1,000, goal <= 1.15", tenThousand + ":ms_per_photo_at_10000",
                        thousand + ":ms_per_photo_at_1000", 1.15);
  inWindow.counter(times, "resident per row, 10,000 photos", tenThousand + ":KB_per_row", " KB", 100.0);
  inWindow.counter(times, "longest stall, 10,000 arrivals", tenThousand + ":longest_stall_ms", " ms", 250.0);
  inWindow.counter(times, "longest stall, 2,000 rows gone with their folder",
                   "BM_HotFolderRemovalInWindow/photos:2000/way:0:longest_stall_ms", " ms", 250.0);
  inWindow.counter(times, "longest stall, 2,000 rows gone with the hot folder off",
                   "BM_HotFolderRemovalInWindow/photos:2000/way:1:longest_stall_ms", " ms", 250.0);

  // The same events as the user sees the window: pinged from outside its GUI
  // thread every 10 ms, from the event until the screen has settled; with
  // repetitions, the worst run.
  Section stalls("Window stalls while photos arrive or leave, 1920 x 1080: longest < 100 ms, "
                 "time in stalls over 100 ms < 250 ms");
  const std::pair<const char*, const char*> stallScenarios[] = {
      {"100 camera photos at once", "BM_WindowStallCameraPhotosAtOnce/photos:100"},
      {"camera photo each 0.5 s, 2,000 rows, auto", "BM_WindowStallCameraTrickle/photos:16/rows:2000"},
      {"2,000 small photos at once", "BM_WindowStallSmallPhotosAtOnce/photos:2000/autoExport:0"},
      {"2,000 small photos at once, auto export", "BM_WindowStallSmallPhotosAtOnce/photos:2000/autoExport:1"},
      {"2,000 rows, hot folder to the trash", "BM_WindowStallHotFolderDeleted/rows:2000/fileByFile:0"},
      {"2,000 rows, hot folder removed file by file", "BM_WindowStallHotFolderDeleted/rows:2000/fileByFile:1"},
      {"2,000 rows, auto export stopped", "BM_WindowStallAutoExportOff/rows:2000"},
      {"hot folder of 2,000 photos chosen", "BM_WindowStallHotFolderChosen/photos:2000/camera:0"},
      {"the same, the first 16 camera photos", "BM_WindowStallHotFolderChosen/photos:2000/camera:16"},
  };
  for (const auto& [label, name] : stallScenarios) {
    stalls.counter(times, label, std::string(name) + ":longest_stall_ms", " ms", 100.0);
    stalls.counter(times, "  time in stalls over 100 ms", std::string(name) + ":stalled_over_100ms_ms", " ms", 250.0);
  }

  // A photo renamed whole into the folder is finished: no quiet time.
  Section latency("Hot folder in the window, a photo renamed in, median from the rename to its row <= 400 ms");
  latency.counter(times, "camera photo (6000 x 4000)", "BM_HotFolderRenameToRow/camera:1:median_ms", " ms", 400.0);
  latency.counter(times, "  slowest of the rounds (no goal)", "BM_HotFolderRenameToRow/camera:1:max_ms", " ms", 0.0);
  latency.counter(times, "small photo (64 x 48)", "BM_HotFolderRenameToRow/camera:0:median_ms", " ms", 400.0);

  Section importing("Import panel activation check, 500 photos, stat only (no goal)");
  importing.milliseconds(times, "every file there", "BM_ImportRecheck/deleted:0", 0.0);
  importing.milliseconds(times, "every file gone (500 records)", "BM_ImportRecheck/deleted:1", 0.0);

  // Files that never read stay in the hot folder for as long as the user
  // leaves them there: the worker's looks at them must cost next to nothing.
  Section held("Hot folder worker beside 10,000 empty files it holds, share of one core: goal < 5 % once spread out");
  held.counter(times, "first 8 s (no goal)", "BM_HotFolderHeldFiles/files:10000:cpu_first_percent", " %", 0.0);
  held.counter(times, "next 8 s", "BM_HotFolderHeldFiles/files:10000:cpu_steady_percent", " %", 5.0);

  // What the canvas adds on top: posting, the background pass, drawing the
  // picture into the view.
  Section canvas("Canvas, 24 MP photo over 24 MP background, 1920 x 1080 view: drag step <= 33 ms, repaint <= 16 ms");
  canvas.milliseconds(times, "drag step (1305 + 1308 at level 3, render, draw)", key("BM_CanvasDragStep"), 33.0);
  canvas.milliseconds(times, "release render at level 0 (no goal)", key("BM_CanvasReleaseRender"), 0.0);
  canvas.milliseconds(times, "repaint without a render", key("BM_CanvasRepaint"), 16.0);

  // A photo made current from the Import list: back to the one shown just
  // before takes the source kept from its showing instead of a decode, and
  // the key made then. On screen the canvas renders the photo at full
  // resolution. The window's own goal for another photo is 600 ms; the
  // benchmark, without the window's painting, is held to 400.
  Section switching("Photo switch, 24 MP photos: back to the one shown before <= 150 ms, another <= 400 ms");
  switching.milliseconds(times, "back, on screen (list, canvas, full-size picture)",
                         "BM_PhotoSwitchOnScreen/back:2/scale:1", 150.0);
  switching.counter(times, "  back, its source and key made again too (no goal)",
                    "BM_PhotoSwitchOnScreen/back:2/scale:1:settled_ms", " ms", 0.0);
  switching.milliseconds(times, "back, key made again (no goal)", "BM_PhotoSwitchOnScreen/back:1/scale:1", 0.0);
  switching.milliseconds(times, "another, on screen", "BM_PhotoSwitchOnScreen/back:0/scale:1", 400.0);
  switching.counter(times, "  another, its full-resolution work settled (no goal)",
                    "BM_PhotoSwitchOnScreen/back:0/scale:1:settled_ms", " ms", 0.0);
  switching.milliseconds(times, "another, the photos before it kept", "BM_PhotoSwitchOnScreen/back:3/scale:1", 400.0);
  switching.counter(times, "  another, the photos before it kept, settled (no goal)",
                    "BM_PhotoSwitchOnScreen/back:3/scale:1:settled_ms", " ms", 0.0);
  switching.milliseconds(times, "back, on a 3840 x 2160 screen at scale 2", "BM_PhotoSwitchOnScreen/back:2/scale:2",
                         150.0);
  switching.milliseconds(times, "another, on a 3840 x 2160 screen at scale 2",
                         "BM_PhotoSwitchOnScreen/back:0/scale:2", 400.0);
  switching.counter(times, "  another at scale 2, its full-resolution work settled (no goal)",
                    "BM_PhotoSwitchOnScreen/back:0/scale:2:settled_ms", " ms", 0.0);
  switching.milliseconds(times, "another at scale 2, the photos before it kept",
                         "BM_PhotoSwitchOnScreen/back:3/scale:2", 400.0);
  switching.counter(times, "  another at scale 2, the photos before it kept, settled (no goal)",
                    "BM_PhotoSwitchOnScreen/back:3/scale:2:settled_ms", " ms", 0.0);
  switching.milliseconds(times, "another, colour managed as the program starts (no goal)",
                         "BM_PhotoSwitchOnScreenColourManaged/", 0.0);
  switching.milliseconds(times, "back, source to preview at level 3 (no goal)", "BM_SwitchForegroundPhoto/1", 0.0);
  switching.milliseconds(times, "another, decode to preview at level 3 (no goal)", "BM_SwitchForegroundPhoto/0", 0.0);

  // An effect panel's slider over the real canvas scene: each interim value
  // must reach the painted preview within the 33 ms throttle interval.
  Section panels("Effect panel to painted canvas, 6000 x 4000 photo: Gain drag <= 33 ms; release, no goal");
  panels.milliseconds(times, "Gain drag step to painted preview", key("BM_GainDragToRepaint", 6000, 4000), 33.0);
  panels.milliseconds(times, "Gain release to full-resolution picture", key("BM_GainReleaseToRepaint", 6000, 4000), 0.0);

  Section redEye("Red-eye, no goal");
  redEye.milliseconds(times, "correction, four eyes, 24 MP", key("BM_RedEyeCorrection"), 0.0);
  redEye.milliseconds(times, "detectEyes, 6 MP, cascades loaded", key("BM_DetectEyes"), 0.0);

  Section bandwidth("24 MP operation / memcpy of the same buffer, no goal");
  const std::string copy = key("BM_Memcpy", kFullWidth, kFullHeight, "/0");
  for (const Measured& m : libraryOperations()) {
    bandwidth.ratio(times, m.label, key(m.function, kFullWidth, kFullHeight, m.suffix), copy, 0.0);
  }
  bandwidth.ratio(times, "OpenCV naive key", naive, copy, 0.0);
  bandwidth.ratio(times, "hue shift", key("BM_PixelHueShift", kFullWidth, kFullHeight, "/0"), copy, 0.0);
  bandwidth.ratio(times, "auto levels", key("BM_AutoLevels", kFullWidth, kFullHeight), copy, 0.0);
  bandwidth.ratio(times, "defocus, radius 5", key("BM_Defocus", kFullWidth, kFullHeight, "/5"), copy, 0.0);
  bandwidth.ratio(times, "defocus, radius 50", key("BM_Defocus", kFullWidth, kFullHeight, "/50"), copy, 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--output-peak-child") {
    return orv::bench::outputPeakChild(std::atoi(argv[2]));
  }
  if (argc == 3 && std::string(argv[1]) == "--export-peak-child") {
    return orv::bench::exportPeakChild(std::atoi(argv[2]));
  }
  if (argc == 3 && std::string(argv[1]) == "--batch-peak-child") {
    return orv::bench::batchPeakChild(std::atoi(argv[2]));
  }
  if (argc == 4 && std::string(argv[1]) == "--write-batch-photos") {
    return orv::bench::writeBatchPhotosChild(argv[2], std::atoi(argv[3]));
  }
  if (argc == 3 && std::string(argv[1]) == "--batch-window-peak-child") {
    return orv::bench::batchWindowPeakChild(std::atoi(argv[2]));
  }
  if (argc == 6 && std::string(argv[1]) == "--window-stall-child") {
    return orv::bench::windowStallChild(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), argv[5]);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::AddCustomContext("mattora workers", std::to_string(orv::image::workerCount()));
  benchmark::AddCustomContext("OpenCV threads", std::to_string(cv::getNumThreads()));
  GoalReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Defaults
                                              : benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::fflush(stdout);
  printGoals(reporter);
  // Written out before the program's teardown: a run of every benchmark can
  // still fail there (the canvas and effect-panel benchmarks together), and a
  // summary piped to a file would be lost with it.
  std::fflush(stdout);
  return 0;
}
