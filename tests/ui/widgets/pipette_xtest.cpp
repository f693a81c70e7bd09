// The eyedropper on a real X screen: it reads the colour of a window it is
// dragged over, a click without a drag gives a real colour too, and over the
// main window the monitor's profile is taken out of the picked colour.

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <lcms2.h>

#include "../../app/colortestsupport.h"
#include "app/color/colorprofilemanager.h"
#include "kittestsupport.h"
#include "ui/base/theme.h"
#include "ui/model/mtrdocument.h"
#include "ui/widgets/colorpicker.h"

using namespace mtr::ui::common;
using namespace mtr::ui::common::test;

namespace {

class PipetteOnScreen : public ::testing::Test {
protected:
  void SetUp() override {
    m_target.setAutoFillBackground(true);
    m_target.setPalette(QPalette(kTargetColour));
    m_target.setWindowFlag(Qt::FramelessWindowHint);
    m_target.setGeometry(300, 200, 160, 120);
    m_target.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_target));
    m_picker = std::make_unique<ColorPickerWidget>(std::make_shared<MtrDocument>(), Qt::white);
    m_picker->setWindowFlag(Qt::FramelessWindowHint);
    m_picker->setGeometry(20, 20, 260, 30);
    m_picker->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_picker.get()));
    // Let the X server finish painting both windows.
    QTest::qWait(200);
  }

  const QColor kTargetColour{200, 40, 120};
  QWidget m_target;
  std::unique_ptr<ColorPickerWidget> m_picker;
};

TEST_F(PipetteOnScreen, DraggedOverAWindowPicksItsColour) {
  PipetteButton* pipette = m_picker->pipette();
  QSignalSpy chosen(m_picker.get(), &ColorPickerWidget::SignalColorChosen);
  const QPoint overTarget = pipette->mapFromGlobal(m_target.mapToGlobal(QPoint(80, 60)));
  // Other test programs may share this X server and briefly cover the
  // target; a gesture that saw something else is tried again.
  QColor preview, committed;
  for (int attempt = 0; attempt < 5 && committed != kTargetColour; ++attempt) {
    m_target.raise();
    QTest::qWait(100);
    press(pipette, QPoint(8, 8));
    move(pipette, pipette->mapFromGlobal(m_target.mapToGlobal(QPoint(20, 20))));
    move(pipette, overTarget);
    preview = m_picker->color();
    release(pipette, overTarget);
    ASSERT_EQ(chosen.count(), attempt + 1);
    committed = chosen.last().at(0).value<QColor>();
  }
  EXPECT_EQ(preview, kTargetColour) << "live preview while dragging";
  EXPECT_EQ(committed, kTargetColour);
  EXPECT_EQ(m_picker->valueLabel()->text(), "200, 40, 120");
}

TEST_F(PipetteOnScreen, ClickWithoutDragPicksAValidColour) {
  PipetteButton* pipette = m_picker->pipette();
  QSignalSpy chosen(m_picker.get(), &ColorPickerWidget::SignalColorChosen);
  press(pipette, QPoint(2, 2));
  release(pipette, QPoint(2, 2));
  ASSERT_EQ(chosen.count(), 1);
  const QColor picked = chosen.at(0).at(0).value<QColor>();
  EXPECT_TRUE(picked.isValid());
  EXPECT_EQ(picked.alpha(), 255);
  EXPECT_NE(picked, kTargetColour);
}

// Xlib last: its macros (KeyPress, None, Status) would rename what the Qt and
// test headers above declare.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

// The monitor's profile as a colour manager publishes it: a property of the
// X server's root window, removed again at the end.
class RootMonitorProfile {
public:
  explicit RootMonitorProfile(const QByteArray& bytes) : m_display(XOpenDisplay(nullptr)) {
    if (!m_display) return;
    m_atom = XInternAtom(m_display, "_ICC_PROFILE", False);
    XChangeProperty(m_display, DefaultRootWindow(m_display), m_atom, XA_CARDINAL, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
    XSync(m_display, False);
  }
  ~RootMonitorProfile() {
    if (!m_display) return;
    XDeleteProperty(m_display, DefaultRootWindow(m_display), m_atom);
    XSync(m_display, False);
    XCloseDisplay(m_display);
  }
  bool isSet() const { return m_display != nullptr; }

private:
  Display* m_display;
  Atom m_atom = None;
};

// The colour as Little CMS converts it from one profile to the other.
QColor convertedByLittleCms(const Magick::Blob& from, const Magick::Blob& to, int intent, const QColor& colour) {
  cmsHPROFILE source = cmsOpenProfileFromMem(from.data(), cmsUInt32Number(from.length()));
  cmsHPROFILE target = cmsOpenProfileFromMem(to.data(), cmsUInt32Number(to.length()));
  cmsHTRANSFORM transform = cmsCreateTransform(source, TYPE_RGB_8, target, TYPE_RGB_8, cmsUInt32Number(intent), 0);
  const unsigned char in[3] = {uchar(colour.red()), uchar(colour.green()), uchar(colour.blue())};
  unsigned char out[3] = {};
  if (transform) cmsDoTransform(transform, in, out, 1);
  if (transform) cmsDeleteTransform(transform);
  cmsCloseProfile(source);
  cmsCloseProfile(target);
  return QColor(out[0], out[1], out[2]);
}

bool within(const QColor& a, const QColor& b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// Over the main window the screen shows pictures through the monitor's
// profile; a colour picked there is turned back into the working space. A
// wide-gamut monitor makes that conversion far from the identity.
TEST_F(PipetteOnScreen, OverTheMainWindowAColourComesBackFromTheMonitorsProfile) {
  const Magick::Blob wide = mtr::app::test::rgbDisplayBlob(L"Wide test monitor");
  RootMonitorProfile published(mtr::app::test::blobBytes(wide));
  ASSERT_TRUE(published.isSet());
  auto document = std::make_shared<MtrDocument>();
  document->setMainWindow(&m_target);
  mtr::app::ColorProfileManager& manager = *document->colorProfileManager();
  manager.setEnabled(true);
  ASSERT_TRUE(manager.updateMonitorProfile(m_target.geometry().center()));
  const QColor expected =
      convertedByLittleCms(manager.monitorProfile(), manager.workspaceProfile(), manager.renderIntent(), kTargetColour);
  ASSERT_FALSE(within(expected, kTargetColour, 5)) << "the monitor's profile changes the colour";

  ColorPickerWidget picker(document, Qt::white);
  picker.setWindowFlag(Qt::FramelessWindowHint);
  picker.setGeometry(20, 400, 260, 30);
  picker.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
  PipetteButton* pipette = picker.pipette();
  QSignalSpy chosen(&picker, &ColorPickerWidget::SignalColorChosen);
  const QPoint overTarget = pipette->mapFromGlobal(m_target.mapToGlobal(QPoint(80, 60)));
  QColor committed;
  for (int attempt = 0; attempt < 5 && !within(committed, expected, 1); ++attempt) {
    m_target.raise();
    QTest::qWait(100);
    press(pipette, QPoint(8, 8));
    move(pipette, overTarget);
    release(pipette, overTarget);
    ASSERT_EQ(chosen.count(), attempt + 1);
    committed = chosen.last().at(0).value<QColor>();
  }
  EXPECT_TRUE(within(committed, expected, 1))
      << committed.name().toStdString() << " instead of " << expected.name().toStdString();
}

}  // namespace
