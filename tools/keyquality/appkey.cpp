/*
 * Turns a photo file into keyed pixels by driving the application's own project, key list and
 * renderer, and copies key settings between that key list and a plain KeyStack. Constructing an
 * AppKeyer loads the photo once and records the key list's starting values through readStack().
 * Each call of key() then puts a stack into the same key list with writeStack(), renders the
 * foreground and packs the image into bytes. The key list is therefore state shared between calls:
 * what one call writes stays there until the next overwrites it. Failed steps surface as
 * std::runtime_error.
 */
#include "appkey.h"

#include <QImage>

#include <cstring>
#include <sstream>
#include <stdexcept>

#include "app/files/imagefiles.h"
#include "app/items/alphablurkeyitem.h"
#include "app/items/alphasupercontrastkeyitem.h"
#include "app/items/autochromakeyitem.h"
#include "app/items/autocolordifferencekeyitem.h"
#include "app/items/erodekeyitem.h"
#include "app/items/keylist.h"
#include "app/items/spillsuppressionkeyitem.h"
#include "app/items/yuvblurkeyitem.h"
#include "app/project/foregroundimagelayer.h"
#include "app/project/foregroundimagelayersettings.h"
#include "app/project/layermanager.h"
#include "app/project/project.h"
#include "app/render/renderprocessor.h"

namespace mtr::keyquality {

using namespace mtr::app;

namespace {

// Looks an item up by its type number and checks its class with a dynamic_cast, so a type paired
// with the wrong Item throws instead of being misread. The returned pointer owns nothing: the key
// list must keep the item alive while it is used.
template <class Item>
Item* find(const KeyList& keys, int type) {
  KeyItemPtr item;
  if (keys.item(type, item) != 0) throw std::runtime_error("the key list lacks an item");
  auto* typed = dynamic_cast<Item*>(item.get());
  if (!typed) throw std::runtime_error("a key item of the wrong class");
  return typed;
}

}  // namespace

// Optional steps that are off leave their values out, while the chroma values always appear
// because the stack has no switch for them. The radius of the first blur is cut to a whole number,
// so 2.7 prints as 2.
std::string KeyStack::describe() const {
  std::ostringstream s;
  s << "uvblur=" << (uvBlur ? std::to_string(int(uvBlurRadius)) : std::string("off"));
  if (colorDifference) s << " cdiff=" << keyDetail << "/" << greyDetail << "/" << greyThreshold;
  s << " adaptive=" << adaptive << " gain=" << gain << " balance=" << balance << " hueBalance=" << hueBalance
    << " clip=" << clipBackground << "/" << clipForeground << " rollback=" << clipRollback << " gamma=" << gamma
    << " erodeExpand=" << erodeExpand << " subtract=" << subtract << " recover=" << recover;
  if (erode) s << " erode=" << erodeDistance;
  if (superContrast) s << " contrast=" << blackLevel << "/" << whiteLevel;
  if (alphaBlur) s << " alphablur=" << alphaBlurRadius;
  s << " spill=" << (spill ? std::to_string(spillType) + "@" + std::to_string(spillStrength).substr(0, 4)
                           : std::string("off"));
  return s.str();
}

// The values are the member initialisers of KeyStack, so editing those in the header also moves
// this baseline.
KeyStack previousDefaultStack() { return KeyStack{}; }

// Needs all seven item types in the list and throws at the first one absent. Values are read even
// from disabled items, so a later writeStack() can restore them exactly.
KeyStack readStack(const KeyList& keys) {
  KeyStack s;
  const auto* blur = find<YuvBlurKeyItem>(keys, kYuvBlurKeyItem);
  s.uvBlur = blur->isEnabled();
  s.uvBlurRadius = blur->blur();
  s.uvBlurType = blur->blurType();
  const auto* cd = find<AutoColorDifferenceKeyItem>(keys, kAutoColorDifferenceKeyItem);
  s.colorDifference = cd->isEnabled();
  s.keyDetail = cd->keyDetail();
  s.greyDetail = cd->greyDetail();
  s.greyThreshold = cd->greyThreshold();
  const auto* chroma = find<AutoChromaKeyItem>(keys, kAutoChromaKeyItem);
  s.adaptive = chroma->isAdaptiveColor();
  s.gain = chroma->gain();
  s.balance = chroma->balance();
  s.hueBalance = chroma->hueBalance();
  s.clipBackground = chroma->clipBackground();
  s.clipForeground = chroma->clipForeground();
  s.clipRollback = chroma->clipRollback();
  s.gamma = chroma->gamma();
  s.erodeExpand = chroma->erodeExpand();
  s.subtract = chroma->subtract();
  s.recover = chroma->recover();
  const auto* erode = find<ErodeKeyItem>(keys, kErodeKeyItem);
  s.erode = erode->isEnabled();
  s.erodeDistance = erode->distance();
  const auto* contrast = find<AlphaSuperContrastKeyItem>(keys, kAlphaSuperContrastKeyItem);
  s.superContrast = contrast->isEnabled();
  s.blackLevel = contrast->blackLevel();
  s.whiteLevel = contrast->whiteLevel();
  const auto* alphaBlur = find<AlphaBlurKeyItem>(keys, kAlphaBlurKeyItem);
  s.alphaBlur = alphaBlur->isEnabled();
  s.alphaBlurRadius = alphaBlur->blur();
  const auto* spill = find<SpillSuppressionKeyItem>(keys, kSpillSuppressionKeyItem);
  s.spill = spill->isEnabled();
  s.spillType = spill->spillType();
  s.spillStrength = spill->transparency();
  return s;
}

// Mirror of readStack(): a field added to KeyStack has to be handled in both, or key() would
// render with whatever the previous call left in the item. If an item is absent, the throw comes
// after the earlier items have already been changed.
void writeStack(KeyList& keys, const KeyStack& s) {
  auto* blur = find<YuvBlurKeyItem>(keys, kYuvBlurKeyItem);
  blur->setEnabled(s.uvBlur);
  blur->setBlur(s.uvBlurRadius);
  blur->setBlurType(s.uvBlurType);
  auto* cd = find<AutoColorDifferenceKeyItem>(keys, kAutoColorDifferenceKeyItem);
  cd->setEnabled(s.colorDifference);
  cd->setKeyDetail(s.keyDetail);
  cd->setGreyDetail(s.greyDetail);
  cd->setGreyThreshold(s.greyThreshold);
  auto* chroma = find<AutoChromaKeyItem>(keys, kAutoChromaKeyItem);
  chroma->setAdaptiveColor(s.adaptive);
  chroma->setGain(s.gain);
  chroma->setBalance(s.balance);
  chroma->setHueBalance(s.hueBalance);
  chroma->setClipBackground(s.clipBackground);
  chroma->setClipForeground(s.clipForeground);
  chroma->setClipRollback(s.clipRollback);
  chroma->setGamma(s.gamma);
  chroma->setErodeExpand(s.erodeExpand);
  chroma->setSubtract(s.subtract);
  chroma->setRecover(s.recover);
  auto* erode = find<ErodeKeyItem>(keys, kErodeKeyItem);
  erode->setEnabled(s.erode);
  erode->setDistance(s.erodeDistance);
  auto* contrast = find<AlphaSuperContrastKeyItem>(keys, kAlphaSuperContrastKeyItem);
  contrast->setEnabled(s.superContrast);
  contrast->setBlackLevel(s.blackLevel);
  contrast->setWhiteLevel(s.whiteLevel);
  auto* alphaBlur = find<AlphaBlurKeyItem>(keys, kAlphaBlurKeyItem);
  alphaBlur->setEnabled(s.alphaBlur);
  alphaBlur->setBlur(s.alphaBlurRadius);
  auto* spill = find<SpillSuppressionKeyItem>(keys, kSpillSuppressionKeyItem);
  spill->setEnabled(s.spill);
  spill->setSpillType(s.spillType);
  spill->setTransparency(s.spillStrength);
}

// Members are destroyed in reverse order, so the processor goes before this object lets go of the
// layer and project it works on.
struct AppKeyer::Impl {
  std::shared_ptr<Project> project;
  std::shared_ptr<ForegroundImageLayer> layer;
  std::unique_ptr<RenderProcessor> processor;
  KeyStack defaults;
};

AppKeyer::AppKeyer(const QString& photoPath) : d(std::make_unique<Impl>()) {
  Magick::Image photo;
  if (loadPhoto(photoPath, photo) != kIoSuccess) throw std::runtime_error("cannot read the photo");
  // Starts as a failure code, so a constructor that never reports a result is not taken for
  // success.
  int result = -1;
  // A project around one image: the blank project with the photo as its
  // current foreground, as when a photographer opens a photo.
  d->project = std::make_shared<Project>(1, photoPath, &result);
  if (result != 0) throw std::runtime_error("cannot make the project");
  const auto layers = d->project->layerManager();
  d->layer = layers->foregroundLayer(layers->currentForegroundId());
  if (!d->layer) throw std::runtime_error("the project has no foreground");
  // The layer, the canvas and the render rectangle all take the photo's pixel size, because the
  // scores compare the output with the truth pixel by pixel.
  const QSize size(int(photo.columns()), int(photo.rows()));
  d->layer->setSize(size);
  d->project->canvas().setSize(size.width(), size.height());
  d->processor = std::make_unique<RenderProcessor>(d->project, 1, QRect(QPoint(0, 0), size), QString());
  if (d->processor->loadLayerImage(d->layer, photo) != 0) throw std::runtime_error("cannot load the photo");
  // Read after the photo is loaded, and before any key() call can overwrite the project's own
  // values.
  d->defaults = readStack(layers->foregroundSettings(d->layer->id())->keyList());
}

// Defined here because destroying the unique_ptr needs the complete Impl, which the header only
// declares.
AppKeyer::~AppKeyer() = default;

KeyStack AppKeyer::defaultStack() const { return d->defaults; }

std::vector<std::uint8_t> AppKeyer::key(const KeyStack* stack) {
  KeyList& keys = d->project->layerManager()->foregroundSettings(d->layer->id())->keyList();
  // The defaults are written back too when no stack is given; otherwise key() after key(&previous)
  // would still render with the previous stack.
  writeStack(keys, stack ? *stack : d->defaults);
  QImage out;
  if (d->processor->renderOutput(nullptr, d->layer->id(), QUuid(), out) != 0) {
    throw std::runtime_error("the render failed");
  }
  // ARGB32 holds colours that are not premultiplied, and on a little-endian machine its 32-bit
  // pixels lie in memory as B, G, R, A.
  const QImage argb = out.convertToFormat(QImage::Format_ARGB32);
  std::vector<std::uint8_t> bytes(std::size_t(argb.width()) * argb.height() * 4);
  for (int y = 0; y < argb.height(); ++y) {
    // Copying row by row packs the pixels without depending on the image's own line stride. At
    // width 900, pixel (10, 2) starts at byte (2 * 900 + 10) * 4 = 7240.
    std::memcpy(&bytes[std::size_t(y) * argb.width() * 4], argb.constScanLine(y), std::size_t(argb.width()) * 4);
  }
  return bytes;
}

}  // namespace mtr::keyquality
