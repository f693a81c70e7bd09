#include "app/project/canvas.h"

#include <QDebug>
#include <QDomDocument>
#include <QFile>

#include "app/files/imagefiles.h"
#include "app/legacy/legacyconversion.h"
#include "app/project/documentresources.h"
#include "app/project/readoptional.h"
#include "app/xml/projectxml.h"
#include "imaging/core/ovimage8.h"

#include <cstdint>
#include <iterator>

namespace mtr::app {

namespace {

// The old printer numbering, position by position (index = stored number).
// Qt 6 lists the same sizes in another order, so the table is the only bridge.
const QPageSize::PageSizeId kPrinterPageSizes[] = {
    QPageSize::A4,     QPageSize::B5,      QPageSize::Letter, QPageSize::Legal,  QPageSize::Executive,
    QPageSize::A0,     QPageSize::A1,      QPageSize::A2,     QPageSize::A3,     QPageSize::A5,
    QPageSize::A6,     QPageSize::A7,      QPageSize::A8,     QPageSize::A9,     QPageSize::B0,
    QPageSize::B1,     QPageSize::B10,     QPageSize::B2,     QPageSize::B3,     QPageSize::B4,
    QPageSize::B6,     QPageSize::B7,      QPageSize::B8,     QPageSize::B9,     QPageSize::C5E,
    QPageSize::Comm10E, QPageSize::DLE,    QPageSize::Folio,  QPageSize::Ledger, QPageSize::Tabloid,
    QPageSize::Custom,
};
static_assert(std::size(kPrinterPageSizes) == kCustomPrinterPageSize + 1, "one entry per stored number");

// Paper presets of the canvas panel: 0 none, 1..13.
constexpr int kLastCanvasPreset = 13;
constexpr int kLastDimensionType = 3;

const QString kCanvas = QStringLiteral("canvas");

// The longest side a canvas may have. The output render works on the canvas
// plus a margin on every side, so a side near INT_MAX would overflow.
constexpr int kMaxCanvasSide = 65535;

// A canvas is never larger than the largest photo: the canvas panel refuses
// more, and a file that asks for more would make every output render
// allocate gigabytes. One without area has nothing to show or print.
bool usableCanvasSize(int width, int height) {
  return width > 0 && height > 0 && width <= kMaxCanvasSide && height <= kMaxCanvasSide &&
         std::int64_t(width) * height <= kMaxImagePixels;
}

}  // namespace

const Canvas& Canvas::defaultDocumentCanvas() {
  static const Canvas canvas = [] {
    initDocumentResources();
    Canvas read;
    QFile file(kDefaultProjectResource);
    QDomDocument document;
    bool usable = false;
    if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file, true) ||
        read.loadSaved(document.firstChildElement(QStringLiteral("project")), usable) != kMtSuccess || !usable) {
      qDebug() << "The built-in project's canvas cannot be read";
    }
    return read;
  }();
  return canvas;
}

QPageSize::PageSizeId pageSizeIdFromPrinterPageSize(int printerPageSize) {
  if (printerPageSize < 0 || printerPageSize > kCustomPrinterPageSize) return QPageSize::Custom;
  return kPrinterPageSizes[printerPageSize];
}

int printerPageSizeFromPageSizeId(QPageSize::PageSizeId id) {
  for (int number = 0; number <= kCustomPrinterPageSize; ++number) {
    if (kPrinterPageSizes[number] == id) return number;
  }
  return kCustomPrinterPageSize;
}

QTransform Canvas::transform() const {
  QTransform t;
  t.translate(m_viewOriginX, m_viewOriginY);
  t.scale(m_scale, m_scale);
  t.translate(m_positionX, m_positionY);
  return t;
}

QTransform Canvas::transformFor(int downsampleFactor) const {
  const double s = orv::image::downsampleScale(orv::image::OvDownsampleFactor(downsampleFactor));
  // |s| <= 1, so every product fits an int and truncates toward zero.
  QTransform t;
  t.translate(int(m_viewOriginX * s), int(m_viewOriginY * s));
  t.scale(m_scale, m_scale);
  t.translate(int(m_positionX * s), int(m_positionY * s));
  return t;
}

QRect Canvas::sceneRect() const {
  // Corner form: the rectangle spans width + 1 by height + 1 pixels.
  QRect rect(QPoint(0, 0), QPoint(m_width, m_height));
  rect.translate(-int(m_width * 0.5), -int(m_height * 0.5));
  return transform().mapRect(rect);
}

int Canvas::load(const QDomElement& projectElement) {
  bool usableSize = false;
  const int result = loadSaved(projectElement, usableSize);
  if (result != kMtSuccess || usableSize) return result;
  // Older projects without a canvas, and files whose canvas lost its size,
  // would open on a canvas nothing can be composed on: they get a new
  // project's canvas, which the canvas panel then sizes from the photo.
  qDebug() << "The project's canvas has no usable size; it starts as a new project's canvas";
  const int viewOriginX = m_viewOriginX;
  const int viewOriginY = m_viewOriginY;
  *this = defaultDocumentCanvas();
  setViewOrigin(viewOriginX, viewOriginY);
  return kMtSuccess;
}

int Canvas::loadSaved(const QDomElement& projectElement, bool& usableSize) {
  usableSize = true;
  return xmlGuard([&] {
    const QDomElement canvas = requireChildElement(projectElement, kCanvas, "canvas Tag is missing");

    m_canvasDimensionType = readIntElement(canvas, QStringLiteral("canvasDimensionType"));
    if (m_canvasDimensionType < 0 || m_canvasDimensionType > kLastDimensionType) {
      throw XmlException(kMtInvalidData, "Canvas dimension type data is invalid");
    }

    readOptional(
        [&] {
          const int preset = readIntElement(canvas, QStringLiteral("canvasPresetType"));
          if (preset < 0 || preset > kLastCanvasPreset) throw XmlException(kMtInvalidData, "canvasPresetType");
          m_canvasPresetType = preset;
        },
        [&] { m_canvasPresetType = 0; });

    readOptional(
        [&] {
          m_width = readIntElement(canvas, QStringLiteral("width"));
          m_height = readIntElement(canvas, QStringLiteral("height"));
        },
        [&] { usableSize = false; });
    m_positionX = readIntElement(canvas, QStringLiteral("positionX"));
    m_positionY = readIntElement(canvas, QStringLiteral("positionY"));
    m_scale = readFloatElement(canvas, QStringLiteral("scale"));

    m_orientation = readIntElement(canvas, QStringLiteral("orientation"));
    if (m_orientation != 0 && m_orientation != 1) throw XmlException(kMtInvalidData, "Orientation data is invalid");

    m_dpi = readIntElement(canvas, QStringLiteral("dpi"));

    readOptional([&] { m_printAsCard = readBoolElement(canvas, QStringLiteral("printAsCard")); },
                 [&] { m_printAsCard = false; });
    readOptional([&] { m_printerPageSize = readIntElement(canvas, QStringLiteral("printerPageSize")); },
                 [&] { m_printerPageSize = kCustomPrinterPageSize; });
    // Files from before the actual size was stored print at the view size.
    readOptional([&] { m_actualWidth = readIntElement(canvas, QStringLiteral("actualWidth")); },
                 [&] { m_actualWidth = m_width; });
    readOptional([&] { m_actualHeight = readIntElement(canvas, QStringLiteral("actualHeight")); },
                 [&] { m_actualHeight = m_height; });
    if (!usableCanvasSize(m_width, m_height) || !usableCanvasSize(m_actualWidth, m_actualHeight)) usableSize = false;
    readOptional([&] { m_useCanvasColor = readBoolElement(canvas, QStringLiteral("useCanvasColor")); },
                 [&] { m_useCanvasColor = false; });

    // An absent or garbled colour falls back to white, but a readable one
    // outside 0..255 is refused: the range check stands outside the fallback.
    int red = 255;
    int green = 255;
    int blue = 255;
    readOptional(
        [&] {
          const QDomElement color = requireChildElement(canvas, QStringLiteral("canvasColor"), "canvasColor Tag is missing");
          const int r = readIntAttribute(color, QStringLiteral("red"));
          const int g = readIntAttribute(color, QStringLiteral("green"));
          const int b = readIntAttribute(color, QStringLiteral("blue"));
          red = r;
          green = g;
          blue = b;
        },
        [&] { red = green = blue = 255; });
    const auto inByteRange = [](int v) { return v >= 0 && v <= 255; };
    if (!inByteRange(red) || !inByteRange(green) || !inByteRange(blue)) {
      throw XmlException(kMtInvalidData, "Invalid canvas color");
    }
    m_canvasColor = QColor(red, green, blue, 255);
  });
}

int Canvas::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writer.writeStartElement(kCanvas);
    writeIntElement(writer, m_canvasDimensionType, QStringLiteral("canvasDimensionType"));
    writeIntElement(writer, m_canvasPresetType, QStringLiteral("canvasPresetType"));
    writeIntElement(writer, m_printerPageSize, QStringLiteral("printerPageSize"));
    writeIntElement(writer, m_width, QStringLiteral("width"));
    writeIntElement(writer, m_height, QStringLiteral("height"));
    writeIntElement(writer, m_actualWidth, QStringLiteral("actualWidth"));
    writeIntElement(writer, m_actualHeight, QStringLiteral("actualHeight"));
    writeIntElement(writer, m_positionX, QStringLiteral("positionX"));
    writeIntElement(writer, m_positionY, QStringLiteral("positionY"));
    writeFloatElement(writer, m_scale, QStringLiteral("scale"));
    writeIntElement(writer, m_orientation, QStringLiteral("orientation"));
    writeIntElement(writer, m_dpi, QStringLiteral("dpi"));
    writeBoolElement(writer, m_printAsCard, QStringLiteral("printAsCard"));
    writeBoolElement(writer, m_useCanvasColor, QStringLiteral("useCanvasColor"));
    writeColorElement(writer, QStringLiteral("canvasColor"), m_canvasColor);
    writer.writeEndElement();
    if (writer.hasError()) throw XmlException(kMtWriteFailed, "canvas tag cannot be written.");
  });
}

int Canvas::legacyPresetType() {
  if (m_canvasDimensionType != 0) return 0;
  // In 64 bits: a file may hold any dpi, and the product must not overflow.
  const auto pixels = [this](double inches) { return qRound64(double(m_dpi) * inches); };
  for (const PaperSizePreset& preset : paperSizePresets()) {
    const bool portrait = m_orientation == 1;
    const qint64 width = pixels(portrait ? preset.widthInches : preset.heightInches);
    const qint64 height = pixels(portrait ? preset.heightInches : preset.widthInches);
    if (width == m_actualWidth && height == m_actualHeight) return preset.type;
  }
  m_canvasDimensionType = 3;
  return 0;
}

}  // namespace mtr::app
