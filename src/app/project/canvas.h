#pragma once

#include <QColor>
#include <QDomElement>
#include <QPageSize>
#include <QRect>
#include <QTransform>
#include <QXmlStreamWriter>

#include "app/items/abstractprojectitem.h"

namespace mtr::app {

// The number with which project files store "no fixed page size": the old
// printer page-size numbering, in which custom came last.
constexpr int kCustomPrinterPageSize = 30;

// Project files keep the printer's page size in the old printer numbering
// (A4 0, B5 1, Letter 2, ... Tabloid 29, Custom 30). Qt 6 renumbered its page
// sizes, so the stored number is never handed to QPageSize as it is.
// A number outside 0..30 maps to Custom.
QPageSize::PageSizeId pageSizeIdFromPrinterPageSize(int printerPageSize);
// The stored number of a page size; sizes the old numbering lacks give 30.
int printerPageSizeFromPageSizeId(QPageSize::PageSizeId id);

// The picture being composed: its output size and how it was chosen, its
// print layout, an optional fill colour and where the editing view shows it.
// Canvas coordinates have their origin at the canvas centre. Setters take any
// value; only reading a file checks ranges.
class Canvas : public AbstractProjectItem {
public:
  Canvas() = default;

  int printerPageSize() const { return m_printerPageSize; }
  void setPrinterPageSize(int value) { m_printerPageSize = value; }
  // The stored page size as Qt 6 numbers it.
  QPageSize::PageSizeId pageSizeId() const { return pageSizeIdFromPrinterPageSize(m_printerPageSize); }
  void setPageSizeId(QPageSize::PageSizeId id) { m_printerPageSize = printerPageSizeFromPageSizeId(id); }

  // 0 paper preset, 1 as the background, 2 as the foreground, 3 custom.
  int canvasDimensionType() const { return m_canvasDimensionType; }
  void setCanvasDimensionType(int value) { m_canvasDimensionType = value; }
  // 0 none, 1..13 the paper presets.
  int canvasPresetType() const { return m_canvasPresetType; }
  void setCanvasPresetType(int value) { m_canvasPresetType = value; }

  // Size of the canvas rectangle in the editing view.
  int width() const { return m_width; }
  int height() const { return m_height; }
  void setSize(int width, int height) {
    m_width = width;
    m_height = height;
  }
  // Size in pixels of the exported and printed picture.
  int actualWidth() const { return m_actualWidth; }
  int actualHeight() const { return m_actualHeight; }
  void setActualSize(int width, int height) {
    m_actualWidth = width;
    m_actualHeight = height;
  }
  // Pan offset in the editing view.
  int positionX() const { return m_positionX; }
  int positionY() const { return m_positionY; }
  void setPosition(int x, int y) {
    m_positionX = x;
    m_positionY = y;
  }
  // Zoom of the editing view, 1.0 = 100 %.
  float scale() const { return m_scale; }
  void setScale(float value) { m_scale = value; }
  // Where the editing view puts the canvas origin; runtime state of the view.
  int viewOriginX() const { return m_viewOriginX; }
  int viewOriginY() const { return m_viewOriginY; }
  void setViewOrigin(int x, int y) {
    m_viewOriginX = x;
    m_viewOriginY = y;
  }
  // 1 a preset as listed (portrait), 0 swapped (landscape).
  int orientation() const { return m_orientation; }
  void setOrientation(int value) { m_orientation = value; }
  int dpi() const { return m_dpi; }
  void setDpi(int value) { m_dpi = value; }
  bool printAsCard() const { return m_printAsCard; }
  void setPrintAsCard(bool value) { m_printAsCard = value; }
  bool useCanvasColor() const { return m_useCanvasColor; }
  void setUseCanvasColor(bool value) { m_useCanvasColor = value; }
  QColor canvasColor() const { return m_canvasColor; }
  void setCanvasColor(const QColor& color) { m_canvasColor = color; }

  // Maps a canvas point p to viewOrigin + scale x (position + p).
  QTransform transform() const;
  // transform() for a preview level: both translations scaled by the level's
  // factor (1, 0.5, 0.33, 0.25) and truncated toward zero; scale unchanged.
  QTransform transformFor(int downsampleFactor) const;
  // The canvas rectangle in scene coordinates (width + 1 by height + 1
  // pixels, centred on the canvas origin), mapped by transform().
  QRect sceneRect() const;

  // The paper preset (1..13) whose size at the canvas's dpi and orientation
  // is exactly the actual size, for a canvas converted from an older project
  // that stored only the size. 0 when the dimension type is not 0 (preset);
  // a preset canvas that matches none becomes custom (3).
  int legacyPresetType();

  // Reads the "canvas" child of the project element; 0 or 5. A canvas whose
  // size is missing, unreadable, empty or too large becomes the built-in
  // blank project's canvas (the view origin stays).
  int load(const QDomElement& projectElement) override;
  int save(QXmlStreamWriter& writer) override;

  // The canvas of the built-in blank project.
  static const Canvas& defaultDocumentCanvas();

private:
  // Reads every field as stored; usableSize tells whether both sizes are
  // there and usable.
  int loadSaved(const QDomElement& projectElement, bool& usableSize);

  int m_printerPageSize = kCustomPrinterPageSize;
  int m_canvasDimensionType = 2;
  int m_canvasPresetType = 0;
  int m_width = 0;
  int m_height = 0;
  int m_actualWidth = 0;
  int m_actualHeight = 0;
  int m_positionX = 0;
  int m_positionY = 0;
  float m_scale = 1.0f;
  int m_viewOriginX = 0;
  int m_viewOriginY = 0;
  int m_orientation = 1;
  int m_dpi = 1;
  bool m_printAsCard = false;
  bool m_useCanvasColor = false;
  QColor m_canvasColor = QColor(255, 255, 255, 255);
};

}  // namespace mtr::app
