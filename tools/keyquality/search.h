#pragma once

// The table of a run and the cross-validated choice of a key stack.

#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "appkey.h"
#include "evaluate.h"
#include "scene.h"

namespace mtr::keyquality {

struct PreparedScene {
  int index = 0;
  bool large = false;
  std::string label;
  Scores reference, previous, current;
  // Kept for the search only.
  std::shared_ptr<Scene> scene;
  std::vector<std::uint8_t> band;
  QString path;
};

// "name=value" as named by KeyStack::describe (uvblur, adaptive, gain,
// balance, hueBalance, clipBackground, clipForeground, rollback, gamma,
// erodeExpand, subtract, recover, erode, contrastBlack, contrastWhite,
// alphablur, spill, spillStrength, cdiff, keyDetail, greyDetail,
// greyThreshold). Exits with a message for an unknown name.
void applySetting(KeyStack& stack, const std::string& setting);

// Per-scene table of reference, previous and new SAD and band SAD, and the
// mean ratios to the reference.
void printSummary(const std::vector<PreparedScene>& scenes);

// Splits the scenes that are not large into folds, chooses a stack from the
// grid on the other folds (the flattest good optimum: a candidate's score
// is averaged with its grid neighbours') and scores it on the held-out fold.
// Prints the held-out table and the stack chosen on all of them.
struct GridDimension {
  std::string name;
  std::vector<std::string> values;
};
using Grid = std::vector<GridDimension>;

// The grid the defaults were chosen from.
Grid defaultGrid();

// "name=v1,v2,..."
GridDimension parseDimension(const std::string& text);

void crossValidate(const std::vector<PreparedScene>& scenes, const KeyStack& base, int folds, const Grid& grid);

}  // namespace mtr::keyquality
