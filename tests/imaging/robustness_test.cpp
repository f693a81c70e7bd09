// Every add operation of both chains, fed values a project file or a careless
// caller could hand over, on images of every awkward shape: the library must
// answer with a result code and never crash, hang or touch memory it does not
// own (the sanitizer runs make the last point visible).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "imaging/core/blendtable.h"
#include "imaging/core/chaindata.h"
#include "imaging/core/colorspace.h"
#include "imaging/core/ovimagekeyer.h"
#include "imaging/core/ovimageprocessor.h"
#include "imaging/compositors/ovimagecompositor.h"
#include "imaging/compositors/shadowcastcompositor.h"
#include "imaging/filters/halftone.h"
#include "imaging/filters/leavecolor.h"
#include "imaging/filters/vibrance.h"
#include "imaging/keyers/autochromakeycolorselector.h"
#include "imaging/keyers/autochromakeyer.h"
#include "imaging/keyers/manualeyerefinement.h"
#include "imaging/keyers/redeyecorrection.h"
#include "imaging/keyers/spillsuppressor.h"
#include "testsupport.h"

namespace orv::image {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One of these values at a time is fed to an operation. They cover NaN and both infinities,
// magnitudes no int can hold (3e9 is above INT_MAX, 2147483647), values just past the common
// limits 0 and 1, and a few ordinary numbers that let an operation really run.
const double kExtremes[] = {kNaN, -kInf, kInf, -1e300, -3e9, -1.0, -1e-9, 0.0, 0.5, 1.0, 1.0001, 7.0, 3e9, 1e300};

// Converting a NaN or out-of-range double straight to int is undefined in C++, so the value is
// clamped first; otherwise the test itself, not the library, could trip the sanitizers.
int asInt(double v) { return clampToInt(v, INT_MIN, INT_MAX); }
// Negative ints wrap to huge unsigned values, as a careless cast would.
unsigned asUnsigned(double v) { return static_cast<unsigned>(asInt(v)); }
// Keeps the low eight bits, so -1 becomes 255 and 7 stays 7.
uchar asByte(double v) { return static_cast<uchar>(asInt(v)); }
// The XOR masks keep the three channels different from one another: 0 gives 0, 85, 170 and 7 gives
// 7, 82, 173. A grey would leave colour-dependent code with little to do.
Rgb8 colour(double v) { return {asByte(v), static_cast<uchar>(asByte(v) ^ 0x55), static_cast<uchar>(asByte(v) ^ 0xAA)}; }
// Corners at (v, -v) and (3v, 2v) give very different rectangles. For 7 it runs from (7, -7) to
// (21, 14) and starts above the image; for -1 the second corner lies left of and above the first,
// so width and height are negative; for 3e9 the height is more than an int can hold.
QRect rect(double v) { return QRect(QPoint(asInt(v), asInt(-v)), QPoint(asInt(v * 3), asInt(v * 2))); }

using KeyerAdd = std::function<int(OvImageKeyer&, double)>;
using ProcessorAdd = std::function<int(OvImageProcessor&, double)>;

// The name ends up in the test's own name through caseName(), so it must be unique within its list
// and made of letters and digits. The function spreads one double over the operation's parameters,
// which keeps the sweep over kExtremes the same for every operation.
struct KeyerCase {
  std::string name;
  KeyerAdd add;
};
struct ProcessorCase {
  std::string name;
  ProcessorAdd add;
};

// Builds the list that KeyerRobustness is instantiated with. Because a single value drives nearly
// all parameters, they go bad together; a combination of one bad and several good values is not
// tried here. Loop variables are captured by value, since the lambdas run long after the loops
// have ended.
std::vector<KeyerCase> keyerCases() {
  std::vector<KeyerCase> cases;
  for (bool adaptive : {false, true}) {
    cases.push_back({adaptive ? "AutoChromaKeyerAdaptive" : "AutoChromaKeyer", [adaptive](OvImageKeyer& k, double v) {
                       AutoChromaKeySettings s;
                       s.keyView = asInt(v);
                       s.isAdaptiveColor = adaptive;
                       s.isAutoKey = false;
                       s.keyColor[0] = asByte(v);
                       s.gain = s.balance = s.hueBalance = s.clipBackground = s.clipForeground = v;
                       s.clipRollback = s.gamma = s.erodeExpand = s.subtract = s.recover = v;
                       return k.addAutoChromaKeyer(s);
                     }});
  }
  cases.push_back({"ColorDifferenceKeyer",
                   [](OvImageKeyer& k, double v) { return k.addColorDifferenceKeyer(asInt(v), v, v, v); }});
  // The type is fixed per case and not swept, so a failing type shows in the test name. A type the
  // library refuses still passes, as long as the answer is a known code and no renderer was kept.
  for (int type = 0; type < 5; ++type) {
    cases.push_back({"SpillSuppressor" + std::to_string(type), [type](OvImageKeyer& k, double v) {
                       SpillSuppressionSettings s;
                       s.spillType = type;
                       s.keyColor[1] = asByte(v);
                       s.transparency = s.redStrength = s.greenStrength = s.blueStrength = s.advancedBias = v;
                       s.simulateView = asInt(v);
                       s.simulateAmount = s.simulateHueRange = s.simulateBalance = v;
                       s.simulateHueBalance = s.simulateLuminance = v;
                       return k.addSpillSuppressor(s);
                     }});
  }
  cases.push_back({"WhiteErode", [](OvImageKeyer& k, double v) { return k.addWhiteErode(asInt(v), asInt(v)); }});
  cases.push_back({"RedEyeCorrection", [](OvImageKeyer& k, double v) {
                     RedEyeSettings s;
                     // The middle eye is always usable, so there is something to correct even when
                     // the others are not. The last one negates the radius, so negative values of
                     // v also produce an eye with a positive radius: -1 gives centre (-1, 2) and
                     // radius 1.
                     s.eyes = {{v, v, v}, {5.0, 5.0, 3.0}, {v, 2.0, -v}};
                     return k.addRedEyeCorrection(s);
                   }});
  for (int type : {0, 1, 2, 3, 9}) {
    cases.push_back({"YUVBlur" + std::to_string(type),
                     [type](OvImageKeyer& k, double v) { return k.addYUVBlur(asUnsigned(v), type); }});
  }
  cases.push_back({"AlphaCrop", [](OvImageKeyer& k, double v) { return k.addAlphaCrop(v, v, v, v); }});
  cases.push_back({"KeyerStackBlur", [](OvImageKeyer& k, double v) { return k.addStackBlur(asUnsigned(v)); }});
  cases.push_back({"KeyerSuperContrast", [](OvImageKeyer& k, double v) { return k.addSuperContrast(v, v); }});
  return cases;
}

// The processor's counterpart of keyerCases(), with the same rules for names and captures. An
// operation added to the processor is covered only once it has an entry here.
std::vector<ProcessorCase> processorCases() {
  std::vector<ProcessorCase> c;
  for (int channels : {3, 4, 5, 0}) {
    c.push_back({"StackBlur" + std::to_string(channels),
                 [channels](OvImageProcessor& p, double v) { return p.addStackBlur(asUnsigned(v), channels); }});
  }
  c.push_back({"BoundedStackBlur",
               [](OvImageProcessor& p, double v) { return p.addBoundedStackBlur(asUnsigned(v), rect(v), v); }});
  c.push_back({"Vibrance", [](OvImageProcessor& p, double v) {
                 return p.addVibrance(VibranceSettings{asInt(v), v, asInt(v)}, v);
               }});
  for (int direction : {0, 1, 2, 3, 7}) {
    c.push_back({"BilateralBlur" + std::to_string(direction), [direction](OvImageProcessor& p, double v) {
                   return p.addBilateralBlur(direction, asInt(v), v, v);
                 }});
  }
  c.push_back({"SuperContrast", [](OvImageProcessor& p, double v) { return p.addSuperContrast(v, v, asInt(v)); }});
  c.push_back({"Saturation", [](OvImageProcessor& p, double v) { return p.addSaturation(v); }});
  c.push_back({"Defocus", [](OvImageProcessor& p, double v) { return p.addDefocus(asInt(v), v, v); }});
  c.push_back({"Diffuse", [](OvImageProcessor& p, double v) { return p.addDiffuse(asInt(v), v, v); }});
  c.push_back({"Sharpen", [](OvImageProcessor& p, double v) { return p.addSharpen(asInt(v), v, v, v); }});
  for (int type : {0, 1, 2, 4}) {
    c.push_back({"DepthOfField" + std::to_string(type), [type](OvImageProcessor& p, double v) {
                   return p.addDepthOfField(type, QPointF(v, -v), v, asInt(v), v, v, v, v, rect(v), v);
                 }});
  }
  c.push_back({"SoftFocus", [](OvImageProcessor& p, double v) {
                 return p.addSoftFocus(asInt(v), asInt(v), v, rect(v), v);
               }});
  c.push_back({"WhiteBalance", [](OvImageProcessor& p, double v) { return p.addWhiteBalance(colour(v)); }});
  c.push_back({"LeaveColor", [](OvImageProcessor& p, double v) {
                 LeaveColorSettings s;
                 s.red = asByte(v);
                 s.blendWithOriginal = s.tolerance = s.edgeSoftness = v;
                 s.colorMatch = asInt(v);
                 s.composite = asInt(v);
                 // A comparison with NaN is false, so NaN leaves this flag off, as do the values
                 // up to 0.5.
                 s.invert = v > 0.5;
                 return p.addLeaveColor(s);
               }});
  c.push_back({"Vignette", [](OvImageProcessor& p, double v) {
                 return p.addVignette(colour(v), v, v, v, v, v, rect(v));
               }});
  c.push_back({"BleachBypass", [](OvImageProcessor& p, double v) { return p.addBleachBypass(v, v, v); }});
  c.push_back({"ThreeStripColor", [](OvImageProcessor& p, double v) { return p.addThreeStripColor(v, v, v); }});
  c.push_back({"HueColorize", [](OvImageProcessor& p, double v) { return p.addHueColorize(v, v); }});
  c.push_back({"Tint", [](OvImageProcessor& p, double v) { return p.addTint(asInt(v), v); }});
  c.push_back({"AutoColor", [](OvImageProcessor& p, double v) { return p.addAutoColor(v, v); }});
  c.push_back({"AutoContrast", [](OvImageProcessor& p, double v) { return p.addAutoContrast(v, v); }});
  c.push_back({"AutoLevels", [](OvImageProcessor& p, double v) { return p.addAutoLevels(v, v); }});
  c.push_back({"HalfTone", [](OvImageProcessor& p, double v) {
                 HalfToneSettings s;
                 s.resolution = asInt(v);
                 s.angle = s.shiftX = s.shiftY = s.offset = v;
                 s.smoothSource = asInt(v);
                 return p.addHalfTone(s, v, rect(v));
               }});
  c.push_back({"HalfToneColor", [](OvImageProcessor& p, double v) {
                 HalfToneColorSettings s;
                 s.colorType = asInt(v);
                 s.resolution = asInt(v);
                 s.angle = s.offset = v;
                 s.smoothSource = asInt(v);
                 s.redShiftX = s.redShiftY = s.greenShiftX = s.greenShiftY = s.blueShiftX = s.blueShiftY = v;
                 return p.addHalfToneColor(s, v, rect(v));
               }});
  c.push_back({"Opacity", [](OvImageProcessor& p, double v) { return p.addOpacity(v); }});
  for (int channels : {3, 4, 5, 1, 9}) {
    c.push_back({"Brightness" + std::to_string(channels),
                 [channels](OvImageProcessor& p, double v) { return p.addBrightness(v, channels); }});
  }
  c.push_back({"Contrast", [](OvImageProcessor& p, double v) { return p.addContrast(v); }});
  c.push_back({"ColorBalance", [](OvImageProcessor& p, double v) { return p.addColorBalance(v, v, v); }});
  // Scaled so that the ordinary values land among plausible temperatures: 0.5 becomes 2500 and 1.0
  // becomes 5000. Even 1e300 stays finite after the multiplication.
  c.push_back({"ColorTemperature", [](OvImageProcessor& p, double v) { return p.addColorTemperature(v * 5000.0); }});
  // The shift is scaled as well, so 0.5 asks for 50 and 7 for 700, while the second parameter gets
  // the plain value.
  c.push_back({"HueShift", [](OvImageProcessor& p, double v) { return p.addHueShift(v * 100.0, v); }});
  c.push_back({"Silhouette", [](OvImageProcessor& p, double v) { return p.addSilhouette(colour(v)); }});
  // Takes no parameter, so the value is ignored and the sweep varies just the image shape, the
  // level and working in place.
  c.push_back({"MatteView", [](OvImageProcessor& p, double) { return p.addMatteView(); }});
  // The two flags are never both set here: values above 0.5 set the first, values below it the
  // second, and 0.5 itself and NaN set neither.
  c.push_back({"Mirror", [](OvImageProcessor& p, double v) { return p.addMirror(v > 0.5, v < 0.5); }});
  return c;
}

// The answers that count as well behaved. An error code passes just like success, because these
// tests ask whether the library copes, not whether the pixels are right. A result code new to the
// library must be added here, or the operations returning it will fail.
const std::set<int> kKnownCodes = {kOvSuccess,     kOvRuntimeError,  kOvLogicError,      kOvInvalidArgument,
                                   kOvOutOfRange, kOvOutOfMemory,   kOvUnsupported,     kOvLayoutMismatch,
                                   kOvWorkerError};

struct Shape {
  int width, height;
};
// Ordinary, single pixel, empty, one row and one column: every loop bound.
const Shape kShapes[] = {{13, 11}, {1, 1}, {0, 0}, {1, 7}, {7, 1}, {0, 5}};

// Shared base of the tests below. The blend tables are built once per test suite instead of once
// per run, and the chains receive them as a raw pointer, so the tables must outlive every chain;
// they are released only after the suite's last test.
class Robustness : public ::testing::Test {
protected:
  static void SetUpTestSuite() { tables = std::make_unique<BlendTable>(true); }
  static void TearDownTestSuite() { tables.reset(); }
  static std::unique_ptr<BlendTable> tables;

  // Two workers keep the thousands of runs quick; the worker-count tests of
  // each renderer cover the slicing.
  test::WorkerCountGuard workers{2};

  // Runs one operation on each shape with each extreme value, every time on a fresh chain. The
  // 13x11 image also gets a second downsample level and an in-place run, which makes 14 values x 2
  // levels x 2 = 56 runs; the five other shapes add 14 each, 126 in total. Chain has to be named
  // by the caller, while Add is deduced.
  template <class Chain, class Add>
  void runEverywhere(const std::string& name, const Add& add) {
    for (const Shape& shape : kShapes) {
      for (double v : kExtremes) {
        // Picks out the 13x11 entry of kShapes by its width, so another shape of width 13 would
        // get the extra runs too.
        const bool ordinary = shape.width == 13;
        for (OvDownsampleFactor level : {OvDownsampleFull, OvDownsampleThird}) {
          if (level != OvDownsampleFull && !ordinary) continue;
          // Made anew for each run because the in-place chain below overwrites it. The order
          // matters: the run into a separate destination comes first and reads the untouched
          // noise.
          auto source = test::noiseImage(shape.width, shape.height, 7, false);
          auto destination = std::make_shared<OvImage8>(shape.width, shape.height, kFormatBGRA, true);
          Chain chain(source, destination, tables.get(), level);
          expectCodes(name, v, chain, add);
          if (ordinary) {
            Chain inPlace(source, source, tables.get(), level);
            expectCodes(name + "InPlace", v, inPlace, add);
          }
        }
      }
    }
    // A destination of another shape is refused before anything is written.
    auto source = test::noiseImage(6, 4, 3);
    // 4x6 against 6x4: both have 24 pixels, so comparing pixel counts or buffer sizes would not
    // notice the difference; width and height must be compared.
    auto other = test::solidImage(4, 6, {1, 2, 3, 4});
    Chain mismatched(source, other, tables.get(), OvDownsampleFull);
    // The mismatch is reported by process() and not by the add call. An operation that refuses the
    // value 1.0 leaves nothing to process and skips this check.
    if (add(mismatched, 1.0) == kOvSuccess) {
      EXPECT_EQ(mismatched.process(), kOvLayoutMismatch) << name;
      // The last pixel of the 4x6 image still has the alpha of 4 it was filled with, a sample
      // showing that the refused chain wrote nothing there.
      EXPECT_EQ(test::pixelAt(*other, 3, 5).a, 4) << name;
    }
  }

  // Adds one operation to an empty chain and, if it was accepted, runs it. Both answers must be
  // known codes.
  template <class Chain, class Add>
  static void expectCodes(const std::string& name, double v, Chain& chain, const Add& add) {
    const int added = add(chain, v);
    EXPECT_TRUE(kKnownCodes.count(added)) << name << " add(" << v << ") = " << added;
    if (added != kOvSuccess) {
      // The chain was empty before the add, so any renderer found now was left behind by the
      // refused call and would still run in a later process().
      EXPECT_EQ(chain.rendererCount(), 0) << name << " refused " << v << " but kept a renderer";
      return;
    }
    const int processed = chain.process();
    EXPECT_TRUE(kKnownCodes.count(processed)) << name << " process(" << v << ") = " << processed;
  }
};
std::unique_ptr<BlendTable> Robustness::tables;

// GoogleTest finds these overloads by argument-dependent lookup when it prints a parameter.
// Otherwise it would dump the raw bytes of the struct, which say nothing about the case.
void PrintTo(const KeyerCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(const ProcessorCase& c, std::ostream* os) { *os << c.name; }

// One test per add operation, so that a failure names it and the runs spread
// over the test runner's processes.
class KeyerRobustness : public Robustness, public ::testing::WithParamInterface<KeyerCase> {};
class ProcessorRobustness : public Robustness, public ::testing::WithParamInterface<ProcessorCase> {};

TEST_P(KeyerRobustness, AnswersWithACode) { runEverywhere<OvImageKeyer>(GetParam().name, GetParam().add); }
TEST_P(ProcessorRobustness, AnswersWithACode) { runEverywhere<OvImageProcessor>(GetParam().name, GetParam().add); }

// Turns the case name into the test name suffix in place of a running index. GoogleTest accepts
// only letters, digits and underscores there and rejects duplicates, hence the plain names in both
// lists.
template <class Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(AddOperations, KeyerRobustness, ::testing::ValuesIn(keyerCases()), caseName<KeyerCase>);
INSTANTIATE_TEST_SUITE_P(AddOperations, ProcessorRobustness, ::testing::ValuesIn(processorCases()),
                         caseName<ProcessorCase>);

// Project files can hold any count; the panels offer at most 5. A count in
// the billions used to keep a render busy for hours.
TEST_F(Robustness, IterationCountsAreBounded) {
  // Runs one operation on a small noise image and returns the resulting bytes. The seed is fixed,
  // so two calls start from the same pixels and differ only in the iteration count. The 0.0 just
  // fills the parameter, which the lambdas below ignore.
  const auto run = [&](const ProcessorAdd& add) {
    auto source = test::noiseImage(9, 7, 11);
    auto destination = std::make_shared<OvImage8>(9, 7, kFormatBGRA, true);
    OvImageProcessor chain(source, destination, tables.get(), OvDownsampleFull);
    EXPECT_EQ(add(chain, 0.0), kOvSuccess);
    EXPECT_EQ(chain.process(), kOvSuccess);
    return test::bytesOf(*destination);
  };
  const int most = ChainData::kMaxIterations;
  // Equal bytes show that INT_MAX iterations give the same picture as kMaxIterations. If the count
  // were not limited, the first run would in practice not come to an end.
  EXPECT_EQ(run([](OvImageProcessor& p, double) { return p.addVibrance(VibranceSettings{4, 0.5, INT_MAX}, 1.0); }),
            run([&](OvImageProcessor& p, double) { return p.addVibrance(VibranceSettings{4, 0.5, most}, 1.0); }));
  EXPECT_EQ(run([](OvImageProcessor& p, double) { return p.addBilateralBlur(2, INT_MAX, 50.0, 10.0); }),
            run([&](OvImageProcessor& p, double) { return p.addBilateralBlur(2, most, 50.0, 10.0); }));
}

// The compositor's add operations on targets and layers of every shape,
// matching or not: a layer of another size than the target is either refused
// or composited within bounds.
TEST_F(Robustness, CompositorAddOperations) {
  using CompositorAdd = std::function<int(OvImageCompositor&, OvImage8*, double)>;
  // Each entry adds one kind of layer. The raw layer pointer belongs to the loop below, which
  // keeps the image alive until the compositor is gone.
  const std::vector<std::pair<std::string, CompositorAdd>> cases = {
      {"layer", [](OvImageCompositor& c, OvImage8* layer, double v) { return c.addLayerImage(layer, v, asInt(v)); }},
      {"sharedLayer",
       [](OvImageCompositor& c, OvImage8* layer, double v) {
         // The deleter does nothing because the image is already owned by the loop's shared
         // pointer; a default deleter would free it a second time.
         return c.addLayer(OvImage8Ptr(layer, [](OvImage8*) {}), v, 2);
       }},
      {"shadow",
       [](OvImageCompositor& c, OvImage8* layer, double v) {
         const QPoint p(asInt(v), asInt(v * 2));
         return c.addShadowCast(layer, rect(v), p, QPoint(asInt(-v), 3), QPoint(9, asInt(v)), p, asUnsigned(v), v,
                                ShadowColor{asByte(v), 0, 0}, asInt(v), v > 0.5, static_cast<OvDownsampleFactor>(2));
       }},
      {"lightSpill",
       [](OvImageCompositor& c, OvImage8* layer, double v) {
         return c.addLightSpill(layer, asInt(v), v, asInt(v), asInt(v));
       }},
  };
  for (const auto& [name, add] : cases) {
    for (const Shape& targetShape : kShapes) {
      // The first layer matches the 13x11 target, the second matches none of the targets, and the
      // empty one meets both an empty target and targets with pixels.
      for (const Shape& layerShape : {Shape{13, 11}, Shape{4, 3}, Shape{0, 0}}) {
        for (double v : kExtremes) {
          auto target = test::noiseImage(targetShape.width, targetShape.height, 3, false);
          auto layer = test::noiseImage(layerShape.width, layerShape.height, 4, false);
          // The three opacities share one target, so the later runs composite onto whatever the
          // earlier ones left. That is fine here, as only the codes are checked.
          for (double opacity : {1.0, 0.5, kNaN}) {
            OvImageCompositor compositor(target.get(), opacity, tables.get(), OvDownsampleHalf);
            const int added = add(compositor, layer.get(), v);
            EXPECT_TRUE(kKnownCodes.count(added)) << name << " add(" << v << ") = " << added;
            if (added == kOvSuccess) {
              const int processed = compositor.process();
              EXPECT_TRUE(kKnownCodes.count(processed)) << name << " process(" << v << ") = " << processed;
            }
          }
        }
      }
    }
    // The compositor gets no blend tables here. Whether the add or process() objects is left open;
    // either must answer with a known code.
    OvImageCompositor noTables(test::noiseImage(3, 3, 1), 1.0, nullptr);
    auto layer = test::noiseImage(3, 3, 2);
    const int added = add(noTables, layer.get(), 1.0);
    if (added == kOvSuccess) {
      EXPECT_TRUE(kKnownCodes.count(noTables.process())) << name;
    }
    // Here process() is called even if the add was refused, so a compositor without a target has
    // to answer both calls.
    OvImageCompositor noTarget(OvImage8Ptr(), 1.0, tables.get());
    EXPECT_TRUE(kKnownCodes.count(add(noTarget, layer.get(), 1.0))) << name;
    EXPECT_TRUE(kKnownCodes.count(noTarget.process())) << name;
  }
  // There is no result to check for applyOpacity(); the test is that it returns for each value, on
  // an image with pixels and on an empty one.
  for (double v : kExtremes) {
    auto image = test::noiseImage(5, 4, 9, false);
    applyOpacity(*image, v);
    OvImage8 empty(0, 0, kFormatBGRA, true);
    applyOpacity(empty, v);
  }
}

TEST_F(Robustness, DetectionOnAwkwardImages) {
  for (const Shape& shape : kShapes) {
    auto image = test::noiseImage(shape.width, shape.height, 5, false);
    // Thread counts that are negative, zero, or far larger than the number of rows must be handled
    // by the detection itself.
    for (int threads : {-5, 0, 1, 3, 100000}) {
      // Starts at a value that is not a valid answer, so a call that returns without writing its
      // output fails below, also for images without pixels.
      int backdrop = -1;
      AutoChromaKeyColorSelector::detectBackdrop(*image, threads, &backdrop);
      EXPECT_TRUE(backdrop == 1 || backdrop == 2) << shape.width << "x" << shape.height;
      uchar rgb[3] = {0, 0, 0};
      // The chosen colour is not checked, since noise has no right answer; the call just has to
      // return.
      AutoChromaKeyColorSelector::selectKeyColor(*image, threads, rgb);
    }
    // A radius of -1 marks a seed that still has to be refined. The seeds cover NaN, coordinates
    // far outside any image, a point in the first pixel, and (3, 3), which is inside the 13x11
    // image but outside the others.
    std::vector<EyeRegion> eyes = {{kNaN, 1.0, -1.0}, {-1e300, 1e300, -1.0}, {0.5, 0.5, -1.0}, {3.0, 3.0, -1.0}};
    refineManualEyes(image, eyes);
    for (const EyeRegion& eye : eyes) {
      EXPECT_FALSE(eye.radius < 0.0) << "every seed is refined or marked failed";
    }
  }
}

}  // namespace
}  // namespace orv::image
