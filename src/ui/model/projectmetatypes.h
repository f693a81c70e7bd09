#pragma once

// Values of the document model that travel in notification records and are
// registered with Qt's meta-type system under these names.

#include <QMetaType>

#include <memory>

namespace mtr::app {

class ForegroundImageLayer;
class ImageLayer;

// The Edit screen's toolsets, as stored in the project ("currentToolset").
enum ToolsetSections : int {
  ToolsetCanvas = 0,
  ToolsetImport = 1,
  ToolsetKey = 2,
  ToolsetMasks = 3,
  ToolsetFilters = 4,
  ToolsetPosition = 5,
  ToolsetLayers = 6,
  ToolsetEffects = 7,
  ToolsetOverlay = 8,
  ToolsetText = 9,
  ToolsetBatchExport = 10,
};

// How the current project was made; the value of {1200, 1107}.
enum MtrProjectMode : int {
  ProjectModeFile = 0,    // a project file, or blank
  ProjectModeImage = 1,   // around an image file
  ProjectModePlugin = 2,  // the plug-in's hand-over file
};

// Formats the export writes, and TIFF compressions (the numbers of the
// project's export settings).
enum ExportFormat : int { ExportFormatTiff = 2, ExportFormatPng = 3, ExportFormatJpeg = 4 };
enum TiffCompressionType : int { TiffCompressionNone = 0, TiffCompressionLzw = 1 };

using ImageLayerPtr = std::shared_ptr<ImageLayer>;
using ForegroundImageLayerPtr = std::shared_ptr<ForegroundImageLayer>;

}  // namespace mtr::app

Q_DECLARE_METATYPE(mtr::app::ToolsetSections)
Q_DECLARE_METATYPE(mtr::app::ExportFormat)
Q_DECLARE_METATYPE(mtr::app::TiffCompressionType)
Q_DECLARE_METATYPE(mtr::app::MtrProjectMode)
Q_DECLARE_METATYPE(mtr::app::ImageLayerPtr)
Q_DECLARE_METATYPE(mtr::app::ForegroundImageLayerPtr)
