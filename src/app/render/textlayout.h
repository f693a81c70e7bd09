#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QTransform>

class QPainter;

namespace mtr::app {

class ImageLayer;
class TextItem;

// Text is laid out for a screen of 96 dots per inch, so that a point size
// gives the same pixels in the output and on any screen's canvas.
constexpr int kTextDotsPerMetre = 3780;
constexpr int kTextDotsPerInch = 96;

// One text item as it is drawn: the canvas items and the output render both
// take it from here, so what the canvas shows is what the export paints.
struct TextLayout {
  QString text;
  // Sized in points at 96 dpi; textFontFor() adapts it to another device.
  QFont font;
  Qt::Alignment alignment = Qt::AlignLeft;
  // The text's box about its anchor: the anchor is its top-left, top-centre
  // or top-right corner.
  QRectF box;
  // Anchor translation and rotation in canvas coordinates (origin at the
  // canvas centre).
  QTransform placement;
  QColor color;
  double opacity = 1.0;
};

// The font of a text item at `pointSize` points.
QFont textItemFont(const QString& family, int pointSize, bool bold, bool italic, bool underlined);
QFont textItemFont(const TextItem& item);
// The string the use option picks: the item's own text, or the foreground
// photo's file name or path (empty without a foreground).
QString textItemString(const TextItem& item, const ImageLayer* foreground);
// 1 centre, 2 right, anything else left.
Qt::Alignment textItemAlignment(int alignment);
// Measured at 96 dpi: line breaks make one box of several lines.
QRectF textBox(const QFont& font, const QString& text, Qt::Alignment alignment);
// The anchor about the canvas centre: half sizes truncated, then scaled.
QTransform textPlacement(const TextItem& item, int canvasWidth, int canvasHeight);
TextLayout layoutTextItem(const TextItem& item, int canvasWidth, int canvasHeight, const ImageLayer* foreground);

// `font` with its point size rescaled so that the painter's device draws it
// with the pixels of a 96-dpi device.
QFont textFontFor(const QFont& font, const QPainter& painter);
// Draws the text into its box with the painter's transform as it is; pen,
// font and opacity are set here.
void drawTextBox(QPainter& painter, const QString& text, const QFont& font, Qt::Alignment alignment,
                 const QRectF& box, const QColor& color, double opacity);

}  // namespace mtr::app
