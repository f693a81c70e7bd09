#pragma once

#include <QString>

#include <functional>

namespace mtr::app {

// The converters that turn project files of earlier formats and of other
// editions into a temporary file of the current format. Each takes the old
// file's path and returns the path of a new temporary current-format file,
// which the project reader reads and deletes, or an empty text when the old
// file cannot be converted.
//
// The reader reaches them only through this table, so that tests can replace
// them. A converter that is not installed reports that the format is
// unsupported (an empty text), which the reader turns into its code 6.
struct ProjectConverters {
  using Converter = std::function<QString(const QString& path)>;

  Converter convertProject20;      // format "2.0", any edition
  Converter convertProject40;      // format "4.0", any edition
  Converter convertProject50Pro;   // format "5.0", product code 2000
  Converter convertProject50;      // format "5.0", product code 1000
  Converter convertProject50Lite;  // format "5.0", product code 3000
  Converter convertProject60;      // format "6.0", product code 1000
  Converter convertProject60Lite;  // format "6.0", product code 3000
};

// The table the project reader uses; it starts with the legacy converters.
const ProjectConverters& projectConverters();
// Replaces the table, returning the one in use before. GUI thread only.
ProjectConverters setProjectConverters(const ProjectConverters& converters);

// Runs `converter` on `path`; an empty converter, or one that throws, gives
// an empty text (no conversion).
QString runProjectConverter(const ProjectConverters::Converter& converter, const QString& path);

}  // namespace mtr::app
