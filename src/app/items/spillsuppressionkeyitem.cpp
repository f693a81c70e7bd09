/*
 * Reads, writes and applies the settings of a spill suppressor, accepting files that lack newer
 * elements. load takes the flags, the apply method and the spill type, then leaves the strengths
 * and the simulation to two helpers that each replace their whole group. save writes the full
 * current set, so a file without the newer elements gains them when it is saved again. apply
 * copies the members into a settings struct and gives that to the keyer.
 */
#include "app/items/spillsuppressionkeyitem.h"

#include "imaging/core/ovimagekeyer.h"
#include "imaging/keyers/spillsuppressor.h"

namespace mtr::app {

namespace {
const QString kSpillSuppressionKeyItemTag = QStringLiteral("spillSuppressionKeyItem");
// The largest values that load accepts; each range starts at 0. A new spill type or view must
// raise its limit here, or load will discard it.
constexpr int kLastApplyMethod = 1;
constexpr int kLastSpillType = 3;
constexpr int kLastSimulateView = 2;
constexpr int kExtendedSpillType = 1;
constexpr RgbTriple kNeutralGrey{128, 128, 128};

// The advanced controls and the simulation came in later versions; a file
// that lacks any member of a group gets the whole group's neutral values,
// so a half-read group never mixes file values with defaults.
constexpr double kNeutralAdvancedBias = 1.0;
constexpr double kNeutralSimulateAmount = 100.0;

// The key colour the spill suppressor removes when the item itself is
// applied; the render pipeline's spill stage passes the keyers' colour instead.
constexpr orv::image::uchar kGreenKey[3] = {0, 255, 0};
}  // namespace

// Reads into locals first and assigns the members once all four reads have succeeded. With
// redStrength 20 but no advancedBias, the last read throws and the 20 is dropped: the strengths
// become 0 and the bias 1.
void SpillSuppressionKeyItem::readStrengths(const QDomElement& element) {
  try {
    const double red = readDoubleElement(element, QStringLiteral("redStrength"));
    const double green = readDoubleElement(element, QStringLiteral("greenStrength"));
    const double blue = readDoubleElement(element, QStringLiteral("blueStrength"));
    const double bias = readDoubleElement(element, QStringLiteral("advancedBias"));
    m_redStrength = red;
    m_greenStrength = green;
    m_blueStrength = blue;
    m_advancedBias = bias;
  } catch (const XmlException&) {
    // Assigned rather than left alone, since the item may hold values from an earlier load or a
    // setter.
    m_redStrength = 0.0;
    m_greenStrength = 0.0;
    m_blueStrength = 0.0;
    m_advancedBias = kNeutralAdvancedBias;
  }
}

// Works like readStrengths, with a range check added before the first member is assigned.
void SpillSuppressionKeyItem::readSimulation(const QDomElement& element) {
  try {
    const int view = readIntElement(element, QStringLiteral("simulateView"));
    const double amount = readDoubleElement(element, QStringLiteral("simulateAmount"));
    const double hueRange = readDoubleElement(element, QStringLiteral("simulateHueRange"));
    const double balance = readDoubleElement(element, QStringLiteral("simulateBalance"));
    const double hueBalance = readDoubleElement(element, QStringLiteral("simulateHueBalance"));
    const double luminance = readDoubleElement(element, QStringLiteral("simulateLuminance"));
    const RgbTriple color = readRgbTriple(requireChildElement(element, QStringLiteral("simulateColor"),
                                                              "simulateColor element is missing"));
    // Caught just below, so a view of 3 does not fail the load; it resets the amount, the colour
    // and the rest of the group as well.
    if (view < 0 || view > kLastSimulateView) throw XmlException(kMtInvalidData, "simulateView is invalid");
    m_simulateView = view;
    m_simulateAmount = amount;
    m_simulateHueRange = hueRange;
    m_simulateBalance = balance;
    m_simulateHueBalance = hueBalance;
    m_simulateLuminance = luminance;
    m_simulateColor = color;
  } catch (const XmlException&) {
    m_simulateView = 0;
    m_simulateAmount = kNeutralSimulateAmount;
    m_simulateHueRange = 0.0;
    m_simulateBalance = 0.0;
    m_simulateHueBalance = 0.0;
    m_simulateLuminance = 0.0;
    m_simulateColor = kNeutralGrey;
  }
}

int SpillSuppressionKeyItem::load(const QDomElement& element) {
  return xmlGuard([&] {
    readFlags(element);

    int applyMethod = 0;
    try {
      applyMethod = readIntElement(element, QStringLiteral("applyMethod"));
    } catch (const XmlException&) {
      applyMethod = 0;
    }
    // An unknown method falls back to 0 instead of failing the load: 1 stays 1, while 2 and -1
    // become 0.
    m_applyMethod = (applyMethod >= 0 && applyMethod <= kLastApplyMethod) ? applyMethod : 0;

    // Older files only had the switch "extended"; it is required when the
    // spill type cannot be taken.
    bool spillTypeTaken = false;
    // A missing spillType and one out of range, such as 4, end the same way: the flag stays false
    // and the older switch decides. The empty catch is therefore enough.
    try {
      const int spillType = readIntElement(element, QStringLiteral("spillType"));
      if (spillType >= 0 && spillType <= kLastSpillType) {
        m_spillType = spillType;
        spillTypeTaken = true;
      }
    } catch (const XmlException&) {
    }
    if (!spillTypeTaken) {
      // Any nonzero switch gives type 1 and zero gives type 0. This read is not caught here, so a
      // file with neither a usable spillType nor "extended" fails to load.
      m_spillType = readIntElement(element, QStringLiteral("extended")) != 0 ? kExtendedSpillType : 0;
    }

    m_transparency = readDoubleElement(element, QStringLiteral("transparency"));
    // Both helpers catch XmlException themselves, so missing elements in their groups do not fail
    // the load, unlike the transparency above.
    readStrengths(element);
    readSimulation(element);
  });
}

int SpillSuppressionKeyItem::save(QXmlStreamWriter& writer) {
  return xmlGuard([&] {
    writeStartAndFlags(writer, kSpillSuppressionKeyItemTag);
    writeIntElement(writer, m_applyMethod, QStringLiteral("applyMethod"));
    // Written as the type itself and never as "extended", so a file converted from the old switch
    // is read by its spillType from then on.
    writeIntElement(writer, m_spillType, QStringLiteral("spillType"));
    writeDoubleElement(writer, m_transparency, QStringLiteral("transparency"));
    writeDoubleElement(writer, m_redStrength, QStringLiteral("redStrength"));
    writeDoubleElement(writer, m_greenStrength, QStringLiteral("greenStrength"));
    writeDoubleElement(writer, m_blueStrength, QStringLiteral("blueStrength"));
    writeDoubleElement(writer, m_advancedBias, QStringLiteral("advancedBias"));
    writeIntElement(writer, m_simulateView, QStringLiteral("simulateView"));
    writeDoubleElement(writer, m_simulateAmount, QStringLiteral("simulateAmount"));
    writeDoubleElement(writer, m_simulateHueRange, QStringLiteral("simulateHueRange"));
    writeDoubleElement(writer, m_simulateBalance, QStringLiteral("simulateBalance"));
    writeDoubleElement(writer, m_simulateHueBalance, QStringLiteral("simulateHueBalance"));
    writeDoubleElement(writer, m_simulateLuminance, QStringLiteral("simulateLuminance"));
    writeRgbTripleElement(writer, QStringLiteral("simulateColor"), m_simulateColor);
    writeEnd(writer, kSpillSuppressionKeyItemTag);
  });
}

// Fills the settings from the members as they stand. The apply method is not among them, and
// sizeScale is not used.
int SpillSuppressionKeyItem::apply(orv::image::OvImageKeyer& keyer, double /*sizeScale*/) const {
  orv::image::SpillSuppressionSettings settings;
  for (int c = 0; c < 3; ++c) settings.keyColor[c] = kGreenKey[c];
  settings.spillType = m_spillType;
  settings.transparency = m_transparency;
  settings.redStrength = m_redStrength;
  settings.greenStrength = m_greenStrength;
  settings.blueStrength = m_blueStrength;
  settings.advancedBias = m_advancedBias;
  settings.simulateView = m_simulateView;
  settings.simulateAmount = m_simulateAmount;
  settings.simulateHueRange = m_simulateHueRange;
  settings.simulateBalance = m_simulateBalance;
  settings.simulateHueBalance = m_simulateHueBalance;
  settings.simulateLuminance = m_simulateLuminance;
  // The triple is spread over an array in the order red, green, blue, the same order as the key
  // colour.
  settings.simulateColor[0] = m_simulateColor.red;
  settings.simulateColor[1] = m_simulateColor.green;
  settings.simulateColor[2] = m_simulateColor.blue;
  return keyer.addSpillSuppressor(settings);
}

void SpillSuppressionKeyItem::cloneInto(std::vector<KeyItemPtr>& items) const { appendCopy(*this, items); }

}  // namespace mtr::app
