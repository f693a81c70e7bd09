#pragma once

namespace mtr::app {

// The application-wide numbering of results returned by the document model's
// load and save operations (0 is success). Codes of other areas live beside
// the code that raises them.
enum MTerr : int {
  kMtSuccess = 0,
  // A required element or attribute is missing, its text does not convert,
  // or its value is invalid.
  kMtInvalidData = 5,
  // Memory ran out while objects were made during a read.
  kMtOutOfMemory = 7,
  // An invalid id, or an option value out of its range.
  kMtInvalidOption = 14,
  kMtInvalidLayerType = 15,
  // A value or the file cannot be written; on reading, a stored list
  // selection outside its list.
  kMtWriteFailed = 18,
  kMtNoFilterItem = 19,
  kMtNoKeyItem = 20,
  kMtNoCompositeItem = 21,
  kMtNoTransformItem = 22,
};

}  // namespace mtr::app
