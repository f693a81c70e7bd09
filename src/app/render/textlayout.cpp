/*
 * Turns a text item into a font, string, box, placement, colour and opacity, and paints such text
 * with a QPainter. layoutTextItem gathers the whole layout in one pass; the box depends on the
 * font, text and alignment worked out before it. Measuring is tied to a fixed 96-dpi image, and
 * only drawing looks at the real device, through textFontFor.
 */
#include "app/render/textlayout.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include "app/items/textitem.h"
#include "app/project/imagelayer.h"

namespace mtr::app {

namespace {

// The device every text is measured on, whatever the screen.
const QImage& measuringDevice() {
  // Built once, on the first call, and shared by every later measurement. 3780 dots per metre x
  // 0.0254 is 96.01, which Qt rounds to 96 dpi.
  static const QImage device = [] {
    QImage image(1, 1, QImage::Format_ARGB32);
    image.setDotsPerMeterX(kTextDotsPerMetre);
    image.setDotsPerMeterY(kTextDotsPerMetre);
    return image;
  }();
  return device;
}

}  // namespace

QFont textItemFont(const QString& family, int pointSize, bool bold, bool italic, bool underlined) {
  QFont font(family, pointSize, -1, false);
  font.setStyleStrategy(QFont::PreferAntialias);
  font.setWeight(bold ? QFont::Bold : QFont::Normal);
  font.setItalic(italic);
  font.setUnderline(underlined);
  return font;
}

QFont textItemFont(const TextItem& item) {
  return textItemFont(item.fontName(), item.fontSize(), item.isBold(), item.isItalic(), item.isUnderlined());
}

QString textItemString(const TextItem& item, const ImageLayer* foreground) {
  if (item.useOption() == TextItem::kUseFileName) return foreground ? QFileInfo(foreground->path()).fileName() : QString();
  if (item.useOption() == TextItem::kUseFullPath) return foreground ? foreground->path() : QString();
  // The item's own text is held as Base64 of UTF-8 bytes, so it is decoded in two steps.
  return QString::fromUtf8(QByteArray::fromBase64(item.textString()));
}

Qt::Alignment textItemAlignment(int alignment) {
  if (alignment == TextItem::kAlignCenter) return Qt::AlignCenter;
  if (alignment == TextItem::kAlignRight) return Qt::AlignRight;
  return Qt::AlignLeft;
}

QRectF textBox(const QFont& font, const QString& text, Qt::Alignment alignment) {
  const QSizeF size = QFontMetricsF(font, &measuringDevice()).size(0, text);
  double left = 0.0;
  // AlignCenter includes the AlignHCenter bit, so this test catches it. A text 200 wide starts at
  // -100 when centred and at -200 when right-aligned.
  if (alignment & Qt::AlignHCenter)
    left = -size.width() * 0.5;
  else if (alignment & Qt::AlignRight)
    left = -size.width();
  return QRectF(left, 0.0, size.width(), size.height());
}

QTransform textPlacement(const TextItem& item, int canvasWidth, int canvasHeight) {
  QTransform t;
  // Translating before rotating makes the text turn about its own anchor, not the canvas centre. A
  // width of 1001 gives a half of 500, so position 0.5 lands at 250.
  t.translate(int(canvasWidth * 0.5) * item.position().x(), int(canvasHeight * 0.5) * item.position().y());
  t.rotate(item.angle());
  return t;
}

TextLayout layoutTextItem(const TextItem& item, int canvasWidth, int canvasHeight, const ImageLayer* foreground) {
  TextLayout layout;
  layout.text = textItemString(item, foreground);
  layout.font = textItemFont(item);
  layout.alignment = textItemAlignment(item.alignment());
  layout.box = textBox(layout.font, layout.text, layout.alignment);
  layout.placement = textPlacement(item, canvasWidth, canvasHeight);
  layout.color = item.color();
  layout.opacity = item.opacity();
  return layout;
}

QFont textFontFor(const QFont& font, const QPainter& painter) {
  const QPaintDevice* device = painter.device();
  const int dpi = device ? device->logicalDpiY() : kTextDotsPerInch;
  // A font sized in pixels reports a point size of -1 and needs no rescaling.
  if (dpi <= 0 || dpi == kTextDotsPerInch || font.pointSizeF() <= 0.0) return font;
  QFont scaled(font);
  // On a 192-dpi device 24 points become 12: both come to 32 pixels.
  scaled.setPointSizeF(font.pointSizeF() * kTextDotsPerInch / dpi);
  return scaled;
}

void drawTextBox(QPainter& painter, const QString& text, const QFont& font, Qt::Alignment alignment,
                 const QRectF& box, const QColor& color, double opacity) {
  // The painter keeps all the settings made here; a caller that needs its old ones must save and
  // restore them.
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(color, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  painter.setOpacity(opacity);
  painter.setFont(textFontFor(font, painter));
  painter.drawText(box, int(alignment), text);
}

}  // namespace mtr::app
