/*
 * Searches keyer settings for the smallest alpha error relative to a reference key, and prints how
 * well the choice carries over to scenes it was not chosen on. Settings travel as name=value text:
 * parseDimension splits a grid line into values, and applySetting writes one into a KeyStack.
 * crossValidate first keys the scenes with every grid combination into tables of error ratios,
 * then does all its choosing from those tables. The prepared scenes must already hold their
 * reference scores and edge band, as the ratios divide by the one and select pixels by the other.
 */
#include "search.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <atomic>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>

namespace mtr::keyquality {
namespace {

double number(const std::string& name, const std::string& value) {
  char* end = nullptr;
  const double v = std::strtod(value.c_str(), &end);
  if (end == value.c_str() || *end != '\0') {
    std::fprintf(stderr, "not a number for %s: %s\n", name.c_str(), value.c_str());
    std::exit(2);
  }
  return v;
}

constexpr int kParallelScenes = 4;

// A reference error of zero has no ratio, so it counts as 1, a tie, whatever our error is.
double ratio(double ours, double reference) { return reference > 0 ? ours / reference : 1.0; }

}  // namespace

// Changes only the fields its name stands for, so settings add up and a later one overrides an
// earlier one. A missing equals sign, a bad number or an unknown name ends the process.
void applySetting(KeyStack& s, const std::string& setting) {
  const auto eq = setting.find('=');
  if (eq == std::string::npos) {
    std::fprintf(stderr, "expected name=value: %s\n", setting.c_str());
    std::exit(2);
  }
  const std::string name = setting.substr(0, eq), value = setting.substr(eq + 1);
  const bool off = value == "off";
  // For names without a switch of their own, off simply means 0.
  const double v = off ? 0.0 : number(name, value);
  if (name == "uvblur") {
    // Only off disables this blur; a value of 0 leaves it on with radius 0, unlike alphablur
    // below.
    s.uvBlur = !off;
    s.uvBlurRadius = v;
  } else if (name == "uvblurType") s.uvBlurType = int(v);
  else if (name == "cdiff") s.colorDifference = v != 0;
  else if (name == "keyDetail") s.keyDetail = v;
  else if (name == "greyDetail") s.greyDetail = v;
  else if (name == "greyThreshold") s.greyThreshold = v;
  else if (name == "adaptive") s.adaptive = v != 0;
  else if (name == "gain") s.gain = v;
  else if (name == "balance") s.balance = v;
  else if (name == "hueBalance") s.hueBalance = v;
  else if (name == "clipBackground") s.clipBackground = v;
  else if (name == "clipForeground") s.clipForeground = v;
  else if (name == "rollback") s.clipRollback = v;
  else if (name == "gamma") s.gamma = v;
  else if (name == "erodeExpand") s.erodeExpand = v;
  else if (name == "subtract") s.subtract = v;
  else if (name == "recover") s.recover = v;
  else if (name == "erode") {
    s.erode = !off && v > 0;
    // The distance is cut to a whole number, so 2.7 becomes 2.
    s.erodeDistance = int(v);
  } else if (name == "contrastBlack") {
    // Giving either level also turns the contrast step on, so contrast=off has an effect only if
    // it comes after the levels.
    s.superContrast = true;
    s.blackLevel = v;
  } else if (name == "contrastWhite") {
    s.superContrast = true;
    s.whiteLevel = v;
  } else if (name == "contrast") s.superContrast = !off && v != 0;
  else if (name == "alphablur") {
    s.alphaBlur = !off && v > 0;
    s.alphaBlurRadius = v;
  } else if (name == "spill") {
    s.spill = !off;
    s.spillType = int(v);
  } else if (name == "spillStrength") s.spillStrength = v;
  else {
    std::fprintf(stderr, "unknown setting: %s\n", name.c_str());
    std::exit(2);
  }
}

// Yields 1 * 2 * 5 * 4 * 1 * 3 = 120 candidates, each keyed on each scene, so every added value
// multiplies the run time. Dimensions with one value fix that setting and add no neighbours to the
// smoothing in crossValidate.
Grid defaultGrid() {
  // Narrowed from wider runs on smaller scenes (adaptive 0 and 1, hue
  // balance 0, 50 and 100, balance 0 to 50, clips 0 to 50 and 30 to 80,
  // gamma 0.7 to 2, rollback 0 to 4), where the adaptive mode, hue balance
  // 100 and balance 0 led throughout. Gamma 0.7 scored the same as 1 held
  // out (2.132 against 2.141) but makes the matte depend on the worker count.
  return {parseDimension("adaptive=1"),
          parseDimension("uvblur=off,2"),
          parseDimension("clipBackground=10,15,20,25,30"),
          parseDimension("clipForeground=30,35,40,50"),
          parseDimension("gamma=1"),
          parseDimension("rollback=1,2,3")};
}

// Values stay text and are checked only when applySetting reads them, which is how off can stand
// beside numbers: uvblur=off,2 gives the values off and 2.
GridDimension parseDimension(const std::string& text) {
  GridDimension d;
  const auto eq = text.find('=');
  if (eq == std::string::npos) {
    std::fprintf(stderr, "expected name=v1,v2,...: %s\n", text.c_str());
    std::exit(2);
  }
  d.name = text.substr(0, eq);
  std::string rest = text.substr(eq + 1);
  std::size_t start = 0;
  // The comparison includes the end, so a trailing comma or an empty list still yields an empty
  // value, and a dimension always has at least one.
  while (start <= rest.size()) {
    const auto comma = rest.find(',', start);
    d.values.push_back(rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return d;
}

void printSummary(const std::vector<PreparedScene>& scenes) {
  std::printf("\n%-3s %-44s %9s %9s | %9s %9s | %9s %9s | %6s %6s | %6s %6s %6s\n", "#", "scene", "ref SAD", "band",
              "prev SAD", "band", "new SAD", "band", "prev/r", "new/r", "compR", "compP", "compN");
  double prevRatio = 0, newRatio = 0;
  double comp[3] = {0, 0, 0}, bandComp[3] = {0, 0, 0};
  int newBandBetter = 0, count = 0;
  for (const auto& s : scenes) {
    const double pr = ratio(s.previous.sad, s.reference.sad), nr = ratio(s.current.sad, s.reference.sad);
    std::printf("%-3d %-44.44s %9.2f %9.2f | %9.2f %9.2f | %9.2f %9.2f | %6.2f %6.2f | %6.2f %6.2f %6.2f%s\n",
                s.index, s.label.c_str(), s.reference.sad, s.reference.bandSad, s.previous.sad, s.previous.bandSad,
                s.current.sad, s.current.bandSad, pr, nr, s.reference.composite, s.previous.composite,
                s.current.composite, s.large ? "  (6000x4000)" : "");
    // Averages the ratios instead of dividing total errors, so a large scene with a large SAD
    // weighs no more than a small one.
    prevRatio += pr;
    newRatio += nr;
    newBandBetter += s.current.bandSad < s.reference.bandSad ? 1 : 0;
    // The order here fixes the meaning of comp and bandComp in the printout: reference, previous,
    // new.
    const Scores* all[3] = {&s.reference, &s.previous, &s.current};
    for (int k = 0; k < 3; ++k) {
      comp[k] += all[k]->composite;
      bandComp[k] += all[k]->bandComposite;
    }
    ++count;
  }
  // Without scenes only the table's heading is printed, and the divisions by count are avoided.
  if (count == 0) return;
  std::printf("mean composite error (levels), whole / edge band: reference %.2f / %.2f, previous %.2f / %.2f, "
              "new %.2f / %.2f\n",
              comp[0] / count, bandComp[0] / count, comp[1] / count, bandComp[1] / count, comp[2] / count,
              bandComp[2] / count);
  std::printf("mean SAD ratio to the reference: previous %.3f, new %.3f; new band SAD below the reference's on %d of %d\n",
              prevRatio / count, newRatio / count, newBandBetter, count);
}

// Each scene is judged by settings chosen without it. Every candidate is keyed on every usable
// scene once; each fold then picks a winner from the other folds' columns and reads off its ratios
// on its own scenes. A last choice over all scenes gives the settings to use, with a mean that is
// not held out.
void crossValidate(const std::vector<PreparedScene>& all, const KeyStack& base, int folds, const Grid& grid) {
  std::vector<const PreparedScene*> scenes;
  for (const auto& s : all) {
    // Large scenes and those without a rendered scene are left out. The pointers refer into the
    // caller's vector.
    if (!s.large && s.scene) scenes.push_back(&s);
  }
  if (scenes.empty() || grid.empty()) return;
  // At least two folds and otherwise no more than there are scenes, so that with two or more
  // scenes none of the folds is empty.
  folds = std::max(2, std::min(folds, int(scenes.size())));

  // Every candidate of the grid, by its index in each dimension.
  std::vector<std::vector<int>> candidates(1);
  // Extends each partial candidate by every value of the next dimension, so the last one varies
  // fastest: sizes 2 and 3 give 00, 01, 02, 10, 11, 12. indexOf relies on this order.
  for (const auto& dim : grid) {
    std::vector<std::vector<int>> next;
    for (const auto& c : candidates) {
      for (int v = 0; v < int(dim.values.size()); ++v) {
        auto e = c;
        e.push_back(v);
        next.push_back(e);
      }
    }
    candidates.swap(next);
  }
  // Starts from a copy of base, so settings outside the grid keep the caller's values.
  auto stackOf = [&](const std::vector<int>& c) {
    KeyStack s = base;
    for (std::size_t k = 0; k < grid.size(); ++k) applySetting(s, grid[k].name + "=" + grid[k].values[c[k]]);
    return s;
  };
  std::printf("\nsearch: %zu candidates x %zu scenes, %d folds\n", candidates.size(), scenes.size(), folds);

  // SAD ratio of every candidate on every scene, keying through the
  // application one scene at a time.
  std::vector<std::vector<double>> ratios(candidates.size(), std::vector<double>(scenes.size()));
  // Rows are candidates and columns are scenes. A worker writes only the columns of scenes it has
  // claimed, so the tables need no lock.
  std::vector<std::vector<double>> bandRatios(candidates.size(), std::vector<double>(scenes.size()));
  // Scenes are keyed side by side: most of a small render's time is spent
  // starting threads and touching fresh buffers, not computing.
  std::atomic<std::size_t> nextScene{0};
  std::mutex making;
  auto work = [&] {
    // The atomic increment hands each scene to one worker; a worker stops at its first number past
    // the end.
    for (std::size_t j = nextScene++; j < scenes.size(); j = nextScene++) {
      std::unique_ptr<AppKeyer> keyer;
      {
        // Making a project moves the process's working folder.
        std::lock_guard<std::mutex> lock(making);
        // One keyer serves all candidates of its scene, so the project is made once per scene and
        // not once per key.
        keyer = std::make_unique<AppKeyer>(scenes[j]->path);
      }
      for (std::size_t c = 0; c < candidates.size(); ++c) {
        const KeyStack s = stackOf(candidates[c]);
        const auto keyed = keyer->key(&s);
        ratios[c][j] = ratio(alphaSad(*scenes[j]->scene, keyed.data()), scenes[j]->reference.sad);
        double band = 0;
        const auto& truth = scenes[j]->scene->alpha;
        for (std::size_t i = 0; i < truth.size(); ++i) {
          // Compares the keyed alpha byte, scaled to 0..1, with the truth on edge band pixels
          // only; the sum is brought to thousands before the ratio is taken.
          if (scenes[j]->band[i]) band += std::fabs(keyed[4 * i + 3] / 255.0 - truth[i]);
        }
        bandRatios[c][j] = ratio(band / 1000.0, scenes[j]->reference.bandSad);
      }
      std::fprintf(stderr, "  scene %d keyed with every candidate\n", scenes[j]->index);
    }
  };
  std::vector<std::thread> workers;
  for (int t = 0; t < kParallelScenes; ++t) workers.emplace_back(work);
  // choose reads the tables without locking, so every worker has to be finished first.
  for (auto& w : workers) w.join();

  auto indexOf = [&](const std::vector<int>& c) {
    std::size_t i = 0;
    // Reads the value indexes as digits of a number whose bases are the dimension sizes: with
    // sizes 2 and 3, (1, 2) gives 1 * 3 + 2 = 5, its place in candidates.
    for (std::size_t k = 0; k < grid.size(); ++k) i = i * grid[k].values.size() + std::size_t(c[k]);
    return i;
  };
  // Mean ratio over the chosen scenes, then averaged with the grid
  // neighbours (one step in one dimension): a sharp optimum scores worse
  // than a flat one of the same depth.
  auto choose = [&](const std::vector<bool>& use) {
    std::vector<double> mean(candidates.size(), 0.0);
    for (std::size_t c = 0; c < candidates.size(); ++c) {
      int n = 0;
      for (std::size_t j = 0; j < scenes.size(); ++j) {
        if (use[j]) {
          mean[c] += ratios[c][j];
          ++n;
        }
      }
      // With a single scene, fold 0 has nothing to train on: all means stay 0 and the first
      // candidate is taken.
      mean[c] /= std::max(1, n);
    }
    std::size_t best = 0;
    double bestScore = 1e300;
    for (std::size_t c = 0; c < candidates.size(); ++c) {
      // The candidate counts twice and each neighbour once. A mean of 0.8 beside 0.9 and 1.0
      // scores (1.6 + 1.9) / 4 = 0.875. Dividing by the weight actually used keeps candidates at
      // the grid's border, with fewer neighbours, comparable.
      double sum = 2.0 * mean[c];
      double weight = 2.0;
      for (std::size_t k = 0; k < grid.size(); ++k) {
        for (const int step : {-1, 1}) {
          auto e = candidates[c];
          e[k] += step;
          if (e[k] < 0 || e[k] >= int(grid[k].values.size())) continue;
          sum += mean[indexOf(e)];
          weight += 1.0;
        }
      }
      const double score = sum / weight;
      // The strict comparison keeps the earliest candidate on a tie.
      if (score < bestScore) {
        bestScore = score;
        best = c;
      }
    }
    // Returns the plain mean, not the smoothed score that decided the choice.
    return std::make_pair(best, mean[best]);
  };

  std::vector<double> heldOut(scenes.size()), heldOutBand(scenes.size());
  std::vector<std::size_t> chosenFor(scenes.size());
  for (int f = 0; f < folds; ++f) {
    std::vector<bool> train(scenes.size());
    // Scene j belongs to fold j modulo folds: with 3 folds, fold 0 holds out 0, 3, 6 and so on.
    // Each scene is therefore held out exactly once, and the arrays above are filled completely.
    for (std::size_t j = 0; j < scenes.size(); ++j) train[j] = int(j % std::size_t(folds)) != f;
    const auto [best, trainMean] = choose(train);
    std::printf("fold %d: chosen on the other folds (their mean ratio %.3f): %s\n", f, trainMean,
                stackOf(candidates[best]).describe().c_str());
    for (std::size_t j = 0; j < scenes.size(); ++j) {
      if (!train[j]) {
        heldOut[j] = ratios[best][j];
        heldOutBand[j] = bandRatios[best][j];
        chosenFor[j] = best;
      }
    }
  }
  std::printf("\nheld-out: %-3s %-44s %9s %9s | %9s %9s | %9s %9s\n", "#", "scene", "ref SAD", "band", "prev SAD",
              "band", "held SAD", "band");
  double mean = 0, prevMean = 0;
  int bandBetter = 0;
  for (std::size_t j = 0; j < scenes.size(); ++j) {
    const auto& s = *scenes[j];
    std::printf("held-out: %-3d %-44.44s %9.2f %9.2f | %9.2f %9.2f | %9.2f %9.2f  fold %zu\n", s.index,
                s.label.c_str(), s.reference.sad, s.reference.bandSad, s.previous.sad, s.previous.bandSad,
                heldOut[j] * s.reference.sad, heldOutBand[j] * s.reference.bandSad, j % std::size_t(folds));
    // The tables hold ratios, so the row above multiplies by the reference to print SADs again,
    // while the means are taken over the ratios themselves.
    mean += heldOut[j];
    prevMean += ratio(s.previous.sad, s.reference.sad);
    bandBetter += heldOutBand[j] < 1.0 ? 1 : 0;
  }
  std::printf("held-out mean SAD ratio to the reference: %.3f (previous default %.3f); band below the reference's on "
              "%d of %zu\n",
              mean / scenes.size(), prevMean / scenes.size(), bandBetter, scenes.size());
  const auto [best, allMean] = choose(std::vector<bool>(scenes.size(), true));
  std::printf("chosen on all %zu scenes (in-sample mean %.3f, not a held-out figure): %s\n", scenes.size(), allMean,
              stackOf(candidates[best]).describe().c_str());
  // The neighbourhood of the choice, to see how flat it is.
  for (std::size_t k = 0; k < grid.size(); ++k) {
    std::printf("  %s:", grid[k].name.c_str());
    for (int v = 0; v < int(grid[k].values.size()); ++v) {
      // Varies one dimension while the others stay at the chosen values. These are plain means
      // without smoothing, so a neighbour may show a lower figure than the choice.
      auto e = candidates[best];
      e[k] = v;
      double m = 0;
      for (std::size_t j = 0; j < scenes.size(); ++j) m += ratios[indexOf(e)][j];
      std::printf(" %s=%.3f", grid[k].values[std::size_t(v)].c_str(), m / scenes.size());
    }
    std::printf("\n");
  }
}

}  // namespace mtr::keyquality
