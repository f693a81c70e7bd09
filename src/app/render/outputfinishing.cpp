/*
 * Computes the steps that surround the layer compositing of a render: the cast shadow, the text,
 * flattening on white and the fitted placement of a layer. The shadow and the text go straight
 * into the caller's picture, so the caller's order of calls decides what covers what. Both fitting
 * entry points end in one helper, which picks a reference rectangle, fits a copy of the layer's
 * transformation item and hands the numbers back, leaving the document as it was. Layer sizes come
 * through a lookup, because a render may have learned a newer size from the file.
 */
#include "app/render/outputfinishing.h"

#include <QFont>
#include <QPainter>
#include <QTransform>

#include "app/items/cropkeyitem.h"
#include "app/items/fittransformitem.h"
#include "app/items/keylist.h"
#include "app/items/shadowcastfilteritem.h"
#include "app/items/textitem.h"
#include "app/items/textlist.h"
#include "app/items/transformationtransformitem.h"
#include "app/items/transformlist.h"
#include "app/project/imagelayerlist.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/layergeometry.h"
#include "app/render/renderprocessorimpl.h"
#include "app/render/textlayout.h"
#include "app/xml/mterr.h"
#include "imaging/compositors/ovimagecompositor.h"
#include "imaging/compositors/shadowcastcompositor.h"
#include "imaging/core/chaindata.h"
#include "imaging/core/thread.h"

namespace mtr::app {

using orv::image::clampToInt;
using orv::image::OvImage8;

namespace {

// Bound of 536870912 for integer coordinates: the difference of two clamped values is at most 2^30
// and still fits an int.
constexpr int kMaxCoordinate = 1 << 29;

bool backgroundShown(const LayerManager& layers) {
  const auto bg = layers.currentBackgroundLayer();
  return bg && layers.imageLayerList()->isGlobalBackgroundEnabled() && validateLayerImage(*bg) == 0;
}

// What a fit item fits to, for the output's layers.
bool outputFitReference(const LayerManager& layers, int fit, const std::shared_ptr<ImageLayer>& foreground,
                        const std::shared_ptr<ImageLayer>& background, int canvasWidth, int canvasHeight,
                        const LayerSizeLookup& sizeOf, FitReference& reference) {
  // Layer settings are looked up per foreground; without one the null id is the key.
  const QUuid fgId = foreground ? foreground->id() : QUuid();
  reference = FitReference();
  switch (fit) {
    case 0:
      reference.width = canvasWidth;
      reference.height = canvasHeight;
      return true;
    // A missing background or foreground leaves the default reference and still returns true, so
    // the fit goes ahead with it. Only an unknown fit value returns false.
    case 1:
      if (background) {
        const ImageLayerSettingsPtr settings = layers.layerSettingsFor(background->id(), fgId);
        const auto placement = settings ? transformationItemOf(settings->transformList()) : nullptr;
        // The background's validity is passed along, whereas the foreground below is always passed
        // as valid. The placement pointer may be null here when the layer has no settings or no
        // transformation item.
        reference = layerFitReference(placement.get(), sizeOf(*background), validateLayerImage(*background) == 0);
      }
      return true;
    case 2:
      if (foreground) {
        const ForegroundImageLayerSettingsPtr settings = layers.foregroundSettings(fgId);
        const auto placement = settings ? transformationItemOf(settings->transformList()) : nullptr;
        reference = layerFitReference(placement.get(), sizeOf(*foreground), true);
      }
      return true;
    default:
      return false;
  }
}

bool fitForOutput(const LayerManager& layers, const std::shared_ptr<ImageLayer>& target,
                  const std::shared_ptr<ImageLayer>& foreground, const std::shared_ptr<ImageLayer>& background,
                  int canvasWidth, int canvasHeight, const LayerSizeLookup& sizeOf,
                  OutputWriteBack::Placement& placement) {
  // Each early return comes before the first write to placement, so on false the caller's value is
  // unchanged.
  if (!target) return false;
  const QUuid fgId = foreground ? foreground->id() : QUuid();
  const ImageLayerSettingsPtr settings = layers.layerSettingsFor(target->id(), fgId);
  const auto fitItem = settings ? fitItemOf(settings->transformList()) : nullptr;
  if (!fitItem) return false;
  FitReference reference;
  if (!outputFitReference(layers, fitItem->fit(), foreground, background, canvasWidth, canvasHeight, sizeOf,
                          reference)) {
    return false;
  }
  // Settings cannot be null here, since a fit item was found in them.
  const auto current = transformationItemOf(settings->transformList());
  if (!current) return false;
  // Fitted on a copy: the document is the caller's to change.
  TransformationTransformItem fitted(*current);
  // The size is the one the caller's lookup gives, so a photo just decoded for the output is
  // fitted by its decoded size.
  fitTransformationItem(reference, sizeOf(*target), fitted);
  placement.layerId = target->id();
  placement.foregroundId = fgId;
  placement.translateX = fitted.translateX();
  placement.translateY = fitted.translateY();
  placement.scaleX = fitted.scaleX();
  placement.scaleY = fitted.scaleY();
  placement.rotation = fitted.rotation();
  return true;
}

QPoint truncatedPoint(const QPointF& p) {
  return QPoint(clampToInt(p.x(), -kMaxCoordinate, kMaxCoordinate), clampToInt(p.y(), -kMaxCoordinate, kMaxCoordinate));
}

}  // namespace

int runShadowCast(const std::shared_ptr<ShadowCastFilterItem>& item, const ForegroundImageLayerSettings& settings,
                  const orv::image::OvImage8Ptr& layerImage, OvImage8* target, const std::shared_ptr<Project>& project,
                  const orv::image::BlendTable* tables, orv::image::OvDownsampleFactor level, bool fullResolution) {
  if (!item || !layerImage || !target || !project) return kMtPreviewRenderFailed;
  const Canvas& canvas = project->canvas();
  QTransform t;
  if (fullResolution) {
    // The centre of the margin picture is also the centre of the canvas: a 1000 x 600 canvas with
    // 200 pixels around it gives a 1400 x 1000 target and the origin (700, 500).
    t.translate(target->width() * 0.5, target->height() * 0.5);
  } else {
    projectCanvasTransform(canvas, t, level);
  }
  const auto placement = transformationItemOf(settings.transformList());
  if (!placement) return kMtNoTransformItem;
  // The canvas origin must already be in t when the layer's placement is added. Negative canvas
  // sizes are raised to 0 first, because -1 as unsigned would become 4294967295.
  buildLayerTransform(placement.get(), unsigned(layerImage->width()), unsigned(layerImage->height()),
                      unsigned(std::max(0, canvas.width())), unsigned(std::max(0, canvas.height())), t, level);

  const double s = orv::image::downsampleScale(level);
  const ShadowCastFilterItem::Corners corners = item->shadowQuad();
  QPoint quad[4];
  // The level's scale is applied to the corner before the mapping; scaling the mapped point
  // instead would also shrink the translation held in t.
  for (int i = 0; i < 4; ++i) quad[i] = truncatedPoint(t.map(corners[std::size_t(i)] * s));

  const QColor colour = item->color();
  orv::image::ShadowColor shadowColour;
  shadowColour.red = uchar(colour.red());
  shadowColour.green = uchar(colour.green());
  shadowColour.blue = uchar(colour.blue());

  const KeyList& keys = settings.keyList();
  const auto found = findItemByType(keys.begin(), keys.end(), kCropKeyItem, false);
  // Only a missing crop item is an error. One that is disabled or not renderable leaves the crop
  // at the whole image.
  if (found == keys.end()) return kMtNoKeyItem;
  const double w = layerImage->width();
  const double h = layerImage->height();
  // The second point holds the end edges themselves. In Qt's terms a 400 pixel wide image then has
  // right() 400 but width() 401, so the edges are what to read.
  QRect crop(QPoint(0, 0), QPoint(layerImage->width(), layerImage->height()));
  const auto cropItem = std::dynamic_pointer_cast<CropKeyItem>(*found);
  if (cropItem && cropItem->isRenderable() && cropItem->isEnabled()) {
    // The crop values are fractions cut from each side: at width 400, left 0.25 and right 0.125
    // keep the columns from 100 to 350.
    crop = QRect(QPoint(clampToInt(w * cropItem->left(), -kMaxCoordinate, kMaxCoordinate),
                        clampToInt(h * cropItem->top(), -kMaxCoordinate, kMaxCoordinate)),
                 QPoint(clampToInt(w - w * cropItem->right(), -kMaxCoordinate, kMaxCoordinate),
                        clampToInt(h - h * cropItem->bottom(), -kMaxCoordinate, kMaxCoordinate)));
  }

  // The preview is shown at the canvas view's scale, so the blur shrinks with it: 20 at scale 0.25
  // becomes 5, while the full-resolution output keeps 20.
  const double blurLength = fullResolution ? double(item->blur()) : double(item->blur()) * canvas.scale();
  // A negative blur from a file must not wrap to a huge radius.
  const unsigned blur = unsigned(clampToInt(blurLength, 0, kMaxCoordinate));
  const bool keepTargetAlpha = backgroundShown(*project->layerManager());

  orv::image::OvImageCompositor compositor(target, 1.0, tables, level);
  compositor.addShadowCast(layerImage.get(), crop, quad[0], quad[1], quad[2], quad[3], blur, 1.0 - item->transparency(),
                           shadowColour, item->blendMode(), keepTargetAlpha, level);
  return compositor.process() != 0 ? kMtPreviewRenderFailed : kMtSuccess;
}

void renderTextItems(const std::shared_ptr<Project>& project, QImage& image, int margin, const QUuid& foregroundId) {
  if (!project || image.isNull()) return;
  const std::shared_ptr<LayerManager> layers = project->layerManager();
  const ForegroundImageLayerSettingsPtr settings = layers->foregroundSettings(foregroundId);
  if (!settings) return;
  const auto fg = foregroundId.isNull() ? nullptr : layers->foregroundLayer(foregroundId);

  // Set before the painter opens on the image, as Qt turns point sizes into pixels by the
  // resolution of the device.
  image.setDotsPerMeterX(kTextDotsPerMetre);
  image.setDotsPerMeterY(kTextDotsPerMetre);
  QPainter painter(&image);

  const int canvasWidth = image.width() - 2 * margin;
  const int canvasHeight = image.height() - 2 * margin;
  QTransform canvasOrigin;
  // The half is cut to a whole pixel: a canvas 1001 wide with margin 200 has its origin at 200 +
  // 500 = 700, not 700.5.
  canvasOrigin.translate(margin + int(canvasWidth * 0.5), margin + int(canvasHeight * 0.5));

  for (const auto& text : settings->textList()) {
    if (!text || !text->isEnabled()) continue;
    const TextLayout layout = layoutTextItem(*text, canvasWidth, canvasHeight, fg.get());
    // Qt applies the left factor first, so the item is placed relative to the canvas centre and
    // then moved there. The false replaces the previous item's transform instead of adding to it.
    painter.setTransform(layout.placement * canvasOrigin, false);
    drawTextBox(painter, layout.text, layout.font, layout.alignment, layout.box, layout.color, layout.opacity);
  }
}

bool flattenOnWhite(const orv::image::BlendTable* tables, QImage& image) {
  // A null picture counts as done, so true alone does not promise that there are pixels.
  if (image.isNull()) return true;
  // A conversion that runs out of memory also yields a null image, which the check after detach
  // catches.
  if (image.format() != QImage::Format_ARGB32) image = image.convertToFormat(QImage::Format_ARGB32);
  // A picture shared with another is copied before it is written to; Qt
  // leaves it null when that copy finds no memory.
  image.detach();
  if (image.isNull()) return false;
  // Over an opaque base each colour byte comes out as a function of the
  // layer's alpha and that byte alone. The compositor itself fills the table
  // from a picture of every pair, so the bytes are its own, and the picture
  // is flattened where it lies: no second full-size buffer.
  constexpr int kLevels = 256;
  QImage white(kLevels, kLevels, QImage::Format_ARGB32);
  QImage pairs(kLevels, kLevels, QImage::Format_ARGB32);
  if (white.isNull() || pairs.isNull()) return false;
  white.fill(0xffffffffu);
  for (int a = 0; a < kLevels; ++a) {
    auto* row = reinterpret_cast<quint32*>(pairs.scanLine(a));
    // Row a, column c holds the grey c at alpha a, for example 0x40808080 for a = 64 and c = 128.
    // With equal channels, one entry answers for blue, green and red alike.
    for (int c = 0; c < kLevels; ++c) row[c] = quint32(a) << 24 | quint32(c) << 16 | quint32(c) << 8 | quint32(c);
  }
  // Both wrappers work on the pixels of the Qt images, so the composited result ends up in white,
  // which must live as long as its table is read.
  OvImage8 base(white.bits(), kLevels, kLevels, orv::image::kFormatBGRA);
  OvImage8 layer(pairs.bits(), kLevels, kLevels, orv::image::kFormatBGRA);
  orv::image::OvImageCompositor compositor(&base, 1.0, tables, orv::image::OvDownsampleFull);
  compositor.addLayerImage(&layer, 1.0, 1);
  if (compositor.process() != 0) return false;
  const uchar* table = white.constBits();  // entry (a, c) at 4 x (256 a + c), blue byte
  // A photo laid over a background is opaque nearly everywhere: where the
  // table keeps an opaque pixel as it is, such pixels are only read, not
  // written back (a camera photo's 96 MB).
  bool opaqueKept = true;
  // Row 255 must return each of the 256 values unchanged. If a single one differs, opaque pixels
  // go through the table too.
  for (int c = 0; c < kLevels; ++c) opaqueKept = opaqueKept && table[4 * (kLevels * 255 + c)] == c;
  const int width = image.width();
  // Taken once before the workers start, since bits() may detach a shared image and must not be
  // called from several threads.
  uchar* const bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  orv::image::ThreadedForLoop_SE(image.height(), orv::image::workerCount(), [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      uchar* p = bits + stride * y;
      for (int x = 0; x < width; ++x, p += 4) {
        if (p[3] == 255 && opaqueKept) continue;
        // The row is chosen from the alpha before that byte is overwritten below. Alpha 128 starts
        // at byte 4 x 256 x 128 = 131072, and a colour byte of 10 lies 40 bytes further on.
        const uchar* entry = table + 4 * (kLevels * p[3]);
        p[0] = entry[4 * p[0]];
        p[1] = entry[4 * p[1]];
        p[2] = entry[4 * p[2]];
        // Over an opaque base the result is opaque, so a second pass would find only opaque
        // pixels.
        p[3] = 255;
      }
    }
  });
  return true;
}

bool fitOverlayForOutput(const std::shared_ptr<Project>& project, const std::shared_ptr<ImageLayer>& foreground,
                         const std::shared_ptr<ImageLayer>& background, int canvasWidth, int canvasHeight,
                         const LayerSizeLookup& sizeOf, OutputWriteBack::Placement& placement) {
  if (!project) return false;
  const std::shared_ptr<LayerManager> layers = project->layerManager();
  // A project without an overlay passes a null target, for which the helper returns false.
  return fitForOutput(*layers, layers->overlayLayer(), foreground, background, canvasWidth, canvasHeight, sizeOf,
                      placement);
}

bool fitLayerForOutput(const std::shared_ptr<Project>& project, const std::shared_ptr<ImageLayer>& layer,
                       const std::shared_ptr<ImageLayer>& foreground, const std::shared_ptr<ImageLayer>& background,
                       int canvasWidth, int canvasHeight, const LayerSizeLookup& sizeOf,
                       OutputWriteBack::Placement& placement) {
  // Foreground and background may be null, unlike the layer: they serve only as references and as
  // the key to the settings.
  if (!project || !layer) return false;
  return fitForOutput(*project->layerManager(), layer, foreground, background, canvasWidth, canvasHeight, sizeOf,
                      placement);
}

}  // namespace mtr::app
