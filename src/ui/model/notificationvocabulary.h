#pragma once

#include <QHashFunctions>

namespace mtr::ui::common {

// What kind of object a notification concerns; the observers' filters select
// on it. The numbers travel between every view and the document, so they are
// fixed.
enum DataType : int {
  DataTypeNone = 1000,  // the framework's default
  DataTypeApplication = 1100,
  DataTypeCanvas = 1101,
  DataTypeForegroundLayer = 1102,
  DataTypeBackgroundLayer = 1103,
  DataTypeOverlayLayer = 1104,
  DataTypeImageLayer = 1105,
  DataTypeMask = 1106,
  // Accepted in the panels' filters; nothing posts records of this kind.
  DataTypeUnposted = 1107,
  DataTypeTextItem = 1108,
  DataTypeDocument = 1109,
  DataTypeWindowSystem = 1200,
};

// What changed. Values the views post among themselves without a fixed
// meaning (1102, 1106, 1202, 1314, 1320, 1326, 1403, 1519, 1520, 1522, 1527,
// 1529, 1530) have no name here; the type holds any int.
enum DataField : int {
  DataFieldObject = 1000,  // the whole object: insertions, removals, selection

  // Window system (1200).
  DataFieldScreen = 1101,
  DataFieldToolset = 1103,
  DataFieldToolsetPosition = 1104,
  DataFieldViewerControlsPosition = 1105,
  DataFieldProjectMode = 1107,

  // Application (1100).
  DataFieldCurrentLayerType = 1201,
  DataFieldApplicationActivated = 1203,
  DataFieldProjectOpened = 1204,
  DataFieldClearViews = 1205,
  DataFieldMonitorProfile = 1206,
  DataFieldHotFolderSettings = 1207,
  DataFieldForegroundColorManagement = 1208,
  DataFieldBackgroundColorManagement = 1209,

  // Document (1109).
  DataFieldCanvasLayout = 1300,
  DataFieldLayerImage = 1301,
  DataFieldLayerTransform = 1302,
  DataFieldTextTransform = 1303,
  DataFieldLayerImageCacheInvalid = 1304,
  DataFieldLayerRenderChanged = 1305,
  DataFieldForegroundRenderChanged = 1306,
  DataFieldLayerRebuild = 1307,
  DataFieldLayerRenderUpdated = 1308,
  DataFieldCompositeRenderChanged = 1309,
  DataFieldCompositeInvalid = 1310,
  DataFieldAlphaMasksInvalid = 1311,
  DataFieldCanvasColorView = 1312,
  DataFieldDownsampleLevel = 1313,
  DataFieldLoadLayerImage = 1315,
  DataFieldCanvasZoom = 1316,
  DataFieldCropSide = 1317,
  DataFieldShadowCastShape = 1318,
  DataFieldFilterSwitched = 1319,
  DataFieldLayerFit = 1321,
  DataFieldImageLayersRemoved = 1322,
  DataFieldZoomToFit = 1323,
  DataFieldColorPickMode = 1324,
  DataFieldRedEyeMarkers = 1325,
  DataFieldRedEyeMarkersCleared = 1327,
  DataFieldWheelZoomFinished = 1328,

  // Canvas (1101).
  DataFieldCanvasOrientation = 1400,
  DataFieldCanvasSize = 1401,
  DataFieldCanvasDimensionType = 1402,
  DataFieldPrintAsCard = 1404,
  DataFieldCanvasColor = 1405,
  DataFieldUseCanvasColor = 1406,

  // Layers and photo lists (1102 to 1105).
  DataFieldListViewType = 1500,
  DataFieldListArrangedBy = 1501,
  DataFieldListSortOrder = 1502,
  DataFieldListSearchText = 1503,
  DataFieldLayerRenamed = 1504,
  DataFieldUniqueSettings = 1505,
  DataFieldBatched = 1506,
  DataFieldExported = 1507,
  DataFieldImageEditedOutside = 1508,
  DataFieldImageCheckCleared = 1509,
  DataFieldImageRelinked = 1510,
  DataFieldHotFolderEnabled = 1511,
  DataFieldHotFolderDirectory = 1512,
  DataFieldThumbnailLoaded = 1513,
  DataFieldExportFormat = 1514,
  DataFieldExportJpegQuality = 1515,
  DataFieldExportPrefix = 1516,
  DataFieldExportSuffix = 1517,
  DataFieldJobRunning = 1518,
  DataFieldLayerEnabled = 1521,
  DataFieldCurrentLayer = 1523,
  DataFieldForegroundBackground = 1524,
  DataFieldMediaTreeThumbnailLoaded = 1525,
  DataFieldMediaTreeSelection = 1526,
  DataFieldPreviousNextLayer = 1528,
  DataFieldExportPngCompression = 1531,
  DataFieldExportTiffCompression = 1532,
  DataFieldExportEmbedProfile = 1533,
  DataFieldExportPreserveExif = 1534,
  DataFieldExportBatchedBackgrounds = 1535,
  DataFieldBackgroundBatched = 1536,

  // Masks (1106).
  DataFieldMasksCleared = 1600,
  DataFieldHandlesStraight = 1601,
  DataFieldHandlesCurved = 1602,
  DataFieldHandlesDeleted = 1603,
  DataFieldMaskMode = 1604,
  DataFieldMaskEnabled = 1605,
  DataFieldMaskFeather = 1606,
  DataFieldMaskInverted = 1607,
  DataFieldMaskOpen = 1608,
  DataFieldMaskRemoveAlpha = 1609,
  DataFieldMaskOutlineEdited = 1610,
  DataFieldMaskRemoved = 1611,

  // Text items (1108).
  DataFieldTextItemsCleared = 1700,
  DataFieldTextSelection = 1701,
  DataFieldTextEnabled = 1702,
  DataFieldTextOrder = 1703,
  DataFieldTextAlignment = 1704,
  DataFieldTextColor = 1705,
  DataFieldTextFont = 1706,
  DataFieldTextOpacity = 1707,
  DataFieldTextAngle = 1708,
  DataFieldTextString = 1709,
};

// The keys of a NotificationGroup's ids: what became of the objects listed
// under them, all of the group's data type. A group stands for one record
// per object, in the order of its list; it reaches every observer once,
// whatever its filter, so an observer looks at the group's type first.
enum GroupChange : int {
  // Layers added to the document, as insertions of the whole object
  // (DataFieldObject) would announce them one by one. Posted once all of
  // them are in the document: a list lays their rows in at once.
  GroupInserted = 1,
};

// The data type of records about a layer of the given kind (a LayerType):
// background 1103, foreground 1102, overlay 1104, image layer 1105, anything
// else 1000.
int dataTypeForLayerType(int layerType);

// Observer filters hold these in hash sets. Without an overload of their own,
// each file hashes them through whichever qHash the int converts to there
// (one with the seed, or a one-argument one such as QChar's), so a filter
// built in one file may not find its kind in another.
inline size_t qHash(DataType key, size_t seed = 0) noexcept { return ::qHash(int(key), seed); }
inline size_t qHash(DataField key, size_t seed = 0) noexcept { return ::qHash(int(key), seed); }

}  // namespace mtr::ui::common
