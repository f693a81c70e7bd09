/*
 * Holds the process-wide table of project converters, filled from the legacy set on first use, and
 * runs a single converter so that a missing one or a thrown std::exception ends as an empty path.
 */
#include "app/project/projectconverters.h"

#include <QDebug>

#include <exception>
#include <utility>

#include "app/legacy/legacyconversion.h"

namespace mtr::app {

namespace {

ProjectConverters& table() {
  static ProjectConverters converters = legacyProjectConverters();
  return converters;
}

}  // namespace

const ProjectConverters& projectConverters() { return table(); }

ProjectConverters setProjectConverters(const ProjectConverters& converters) {
  // The old table is moved out before the assignment, so a caller can keep it and install it
  // again.
  ProjectConverters previous = std::move(table());
  table() = converters;
  return previous;
}

QString runProjectConverter(const ProjectConverters::Converter& converter, const QString& path) {
  if (!converter) {
    qDebug() << "No converter for the project format of" << path;
    return QString();
  }
  try {
    return converter(path);
  } catch (const std::exception& e) {
    qDebug() << "Converting" << path << "failed:" << e.what();
    return QString();
  }
}

}  // namespace mtr::app
