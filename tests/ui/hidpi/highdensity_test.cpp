// A screen with two device pixels to the pixel, as a 4K laptop at 200 %: the
// interface's pictures are drawn for it rather than enlarged, and the
// canvas's handles and outlines look as large and as heavy as on a screen of
// one. The pictures: each widget grabbed at the screen's density is compared
// with the same widget painted at one device pixel to the pixel. The canvas:
// its handles and lines measured in device pixels against their sizes in
// pixels. The density is Qt's scale factor (2 unless the environment sets
// one), which must be set before the application object exists: this
// program has its own main, and runs once at each density.

#include <QAbstractButton>
#include <QFontComboBox>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "app/project/canvas.h"
#include "app/project/project.h"
#include "ui/base/theme.h"
#include "ui/base/settings.h"
#include "ui/canvas/canvascolorwidget.h"
#include "ui/canvas/canvascontrolrow.h"
#include "ui/canvas/canvasdownsamplewidget.h"
#include "ui/canvas/canvasnavigation.h"
#include "ui/canvas/canvasview.h"
#include "ui/canvas/canvaszoomwidget.h"
#include "ui/canvas/graphicsitemtype.h"
#include "ui/canvas/layergraphicsitems.h"
#include "ui/canvas/layeritemshandler.h"
#include "ui/model/mtrdocument.h"
#include "ui/panels/mtrdashboard.h"
#include "ui/shell/mainappwindow.h"
#include "ui/shell/ribbonbar.h"
#include "ui/shell/screens.h"
#include "ui/shell/viewer.h"
#include "ui/shell/startup.h"
#include "ui/widgets/button.h"
#include "ui/widgets/choicecontrols.h"
#include "ui/widgets/ribbonwidgets.h"
#include "ui/widgets/spinbox.h"
#include "ui/widgets/toolbutton.h"
#include "../canvas/canvastestsupport.h"
#include "../scriptedprompter.h"
#include "../shell/shelltestsupport.h"
#include "../testprocess.h"

using namespace mtr;
using namespace mtr::ui::common;

namespace {

constexpr qreal kDensity = 2.0;

// The widget as this screen shows it, at the screen's density.
QImage dense(QWidget* widget) {
  QCoreApplication::processEvents();
  return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The widget painted at one device pixel to the pixel, as a screen of one
// shows it.
QImage plain(QWidget* widget) {
  QImage image(widget->size(), QImage::Format_RGB32);
  image.setDevicePixelRatio(1.0);
  image.fill(Qt::black);
  QPainter painter(&image);
  widget->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  painter.end();
  return image;
}

int lightness(QRgb c) { return (qRed(c) * 11 + qGreen(c) * 16 + qBlue(c) * 5) / 32; }

// The mean step in lightness between neighbours where there is an edge (a
// step of a tenth of the range or more): a picture drawn at its own density
// has edges one device pixel wide, a smoothly enlarged one edges twice as
// wide with half the step.
double edgeSteepness(const QImage& image) {
  double sum = 0;
  long edges = 0;
  for (int y = 0; y + 1 < image.height(); ++y) {
    for (int x = 0; x + 1 < image.width(); ++x) {
      const int here = lightness(image.pixel(x, y));
      for (const int step :
           {std::abs(lightness(image.pixel(x + 1, y)) - here), std::abs(lightness(image.pixel(x, y + 1)) - here)}) {
        if (step >= 26) {
          sum += step;
          ++edges;
        }
      }
    }
  }
  return edges == 0 ? 0.0 : sum / edges;
}

// How much of a dense picture's contrast lies finer than the plain pixel
// grid: each 2x2 block against its own mean, over the steps between the
// blocks' means. A plain picture enlarged by repeating its pixels has none,
// one enlarged smoothly little; one drawn at the density a good share.
double finerThanPlainPixels(const QImage& image) {
  const int w = image.width() / 2;
  const int h = image.height() / 2;
  std::vector<double> mean(size_t(w) * size_t(h));
  double within = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int v[4] = {lightness(image.pixel(2 * x, 2 * y)), lightness(image.pixel(2 * x + 1, 2 * y)),
                        lightness(image.pixel(2 * x, 2 * y + 1)), lightness(image.pixel(2 * x + 1, 2 * y + 1))};
      const double m = (v[0] + v[1] + v[2] + v[3]) / 4.0;
      mean[size_t(y) * size_t(w) + size_t(x)] = m;
      for (const int value : v) within += std::abs(value - m);
    }
  }
  double between = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double m = mean[size_t(y) * size_t(w) + size_t(x)];
      if (x + 1 < w) between += std::abs(mean[size_t(y) * size_t(w) + size_t(x + 1)] - m);
      if (y + 1 < h) between += std::abs(mean[size_t(y + 1) * size_t(w) + size_t(x)] - m);
    }
  }
  return between == 0 ? 0.0 : within / between;
}

// The main window's Edit screen, made once: its ribbon, toolset buttons,
// canvas bar and the first toolset's panel.
class HighDensityWindow : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // At one device pixel to the pixel its only test has nothing to compare.
    if (qApp->devicePixelRatio() < kDensity) return;
    document = new std::shared_ptr<MtrDocument>(std::make_shared<MtrDocument>());
    dashboard = new std::shared_ptr<MtrDashboard>(std::make_shared<MtrDashboard>(*document));
    qApp->setStyleSheet(styleSheetFromFile(QStringLiteral(":/Files/MainWindow.css")));
    ASSERT_EQ(createStartupProject(**document, app::kOpenProjectFile, QString()), 0);
    window = new ui::MainAppWindow(*document, *dashboard, QString());
    window->resize(1280, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QTest::mouseClick(window->ribbon()->screenButton(ScreenEdit), Qt::LeftButton);
    QCoreApplication::processEvents();
  }
  static void TearDownTestSuite() {
    delete window;
    window = nullptr;
    delete dashboard;
    delete document;
    qApp->setStyleSheet(QString());
  }

  static inline std::shared_ptr<MtrDocument>* document = nullptr;
  static inline std::shared_ptr<MtrDashboard>* dashboard = nullptr;
  static inline ui::MainAppWindow* window = nullptr;
  test::ScopedPrompter prompts;
};

template <typename T>
QWidget* firstVisible(QWidget* root) {
  for (T* w : root->findChildren<T*>()) {
    if (w->isVisible() && !w->size().isEmpty()) return w;
  }
  return nullptr;
}

// The first button of that kind showing a picture and no text, so that the
// picture is what is measured.
template <typename T>
QWidget* firstPictureButton(QWidget* root) {
  for (T* w : root->findChildren<T*>()) {
    if (w->isVisible() && !w->size().isEmpty() && !w->icon().isNull() && w->text().isEmpty()) return w;
  }
  return nullptr;
}

TEST_F(HighDensityWindow, PicturesAreDrawnForTheScreenNotEnlarged) {
  if (qApp->devicePixelRatio() < kDensity) GTEST_SKIP() << "one device pixel to the pixel: nothing to compare";
  // The product logo, a tool button's icon and a check box's tick-box
  // pictures: each widget paints its pictures its own way. (Icons drawn on
  // the pixel grid, as most of the file buttons' are, look alike enlarged or
  // drawn twice as large, and cannot tell the two apart.)
  const std::pair<const char*, QWidget*> shown[] = {
      {"product logo", firstVisible<ProductLogo>(window)},
      {"tool button", firstPictureButton<ToolButton>(window)},
      {"check box", firstVisible<CheckBox>(window)},
  };
  for (const auto& [name, widget] : shown) {
    SCOPED_TRACE(name);
    ASSERT_NE(widget, nullptr);
    QImage twice = dense(widget);
    QImage once = plain(widget);
    ASSERT_EQ(twice.size(), widget->size() * 2);
    // A button's icon, centred on it, without the button's frame around it.
    if (const auto* button = qobject_cast<QAbstractButton*>(widget);
        button && !button->icon().isNull() && button->text().isEmpty()) {
      QRect icon(QPoint(0, 0), button->iconSize());

      icon.moveCenter(widget->rect().center());
      icon &= widget->rect();
      once = once.copy(icon);
      twice = twice.copy(QRect(icon.topLeft() * 2, icon.size() * 2));
    }
    const double steep2 = edgeSteepness(twice);
    const double steep1 = edgeSteepness(once);
    const double finer = finerThanPlainPixels(twice);
    std::printf("%-15s edge steepness %.1f at 2x, %.1f at 1x; finer than 1x pixels %.3f\n", name, steep2, steep1,
                finer);
    // Smoothly enlarged, the edges are half as steep.
    EXPECT_GT(steep2, 0.75 * steep1);
    // Enlarged by repeating pixels, nothing is finer than the plain pixels.
    EXPECT_GT(finer, 0.15);
  }
}

// The skinned drop-downs of the kit, empty so that no text lies over their
// bodies, in each look of the skin.
TEST(HighDensityComboBox, NoColumnOfTheBodyIsDarkerThanTheRest) {
  struct Case {
    const char* name;
    std::function<QComboBox*()> make;
  };
  const Case cases[] = {
      {"combo box", [] { return new ComboBox; }},
      {"combo box with pictures", [] { return new ComboBoxCustomPopup; }},
      {"font combo box",
       [] {
         auto* fonts = new QFontComboBox;
         fonts->setObjectName(QStringLiteral("FontCombo"));
         fonts->setStyleSheet(styleSheetFromFile(QStringLiteral(":/Files/ComboBoxStyle.css")));
         fonts->setFixedHeight(25);
         return fonts;
       }},
  };
  const qreal density = qApp->devicePixelRatio();
  // The skin's caps: 10 pixels on the left, the arrow's 34 on the right.
  constexpr int kLeftCap = 10;
  constexpr int kRightCap = 34;
  for (const Case& c : cases) {
    for (const bool enabled : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (enabled ? "" : ", disabled"));
      std::unique_ptr<QComboBox> combo(c.make());
      combo->clear();
      combo->setEditable(false);
      combo->setEnabled(enabled);
      combo->resize(220, 25);
      combo->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(combo.get()));
      const QImage shot = dense(combo.get());
      ASSERT_EQ(shot.width(), qRound(combo->width() * density));
      // The body between the caps, a few pixels in from every edge, as the
      // mean lightness of each column of device pixels.
      const int left = int(std::ceil((kLeftCap + 2) * density));
      const int right = int(std::floor((combo->width() - kRightCap - 2) * density));
      const int top = int(std::ceil(3 * density));
      const int bottom = int(std::floor((combo->height() - 3) * density));
      std::vector<double> columns;
      for (int x = left; x < right; ++x) {
        double sum = 0;
        for (int y = top; y < bottom; ++y) sum += lightness(shot.pixel(x, y));
        columns.push_back(sum / (bottom - top));
      }
      ASSERT_GT(columns.size(), 100u);
      std::vector<double> sorted = columns;
      std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
      const double median = sorted[sorted.size() / 2];
      for (size_t i = 0; i < columns.size(); ++i) {
        EXPECT_GT(columns[i], median - 6) << "device column " << left + int(i) << " of " << shot.width();
      }
    }
  }
}

// A spin box's frame, one pixel along each edge: at any density as thick all
// along each edge, under the arrows as under the number, and on every side.
TEST(HighDensitySpinBox, TheFrameIsEvenAllAround) {
  SpinBox box(40, 0, 100);
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  const QImage shot = dense(&box);
  const auto isFrame = [&](int x, int y) { return std::abs(lightness(shot.pixel(x, y)) - 77) <= 8; };
  // Device pixels of frame from the edge inwards at each point of every
  // edge, a few pixels clear of the corners.
  const int w = shot.width(), h = shot.height();
  std::vector<int> thickness[4];
  for (int x = 4; x < w - 4; ++x) {
    int top = 0, bottom = 0;
    while (top < h / 2 && isFrame(x, top)) ++top;
    while (bottom < h / 2 && isFrame(x, h - 1 - bottom)) ++bottom;
    thickness[0].push_back(top);
    thickness[1].push_back(bottom);
  }
  for (int y = 4; y < h - 4; ++y) {
    int left = 0, right = 0;
    while (left < w / 2 && isFrame(left, y)) ++left;
    while (right < w / 2 && isFrame(w - 1 - right, y)) ++right;
    thickness[2].push_back(left);
    thickness[3].push_back(right);
  }
  const char* const sides[] = {"top", "bottom", "left", "right"};
  const int most = int(std::ceil(qApp->devicePixelRatio()));
  for (int side = 0; side < 4; ++side) {
    SCOPED_TRACE(sides[side]);
    const auto [thinnest, thickest] = std::minmax_element(thickness[side].begin(), thickness[side].end());
    EXPECT_EQ(*thinnest, *thickest) << "a step along the edge";
    EXPECT_GE(*thinnest, std::max(1, int(qApp->devicePixelRatio())));
    EXPECT_LE(*thickest, most);
  }
}

// The canvas with the background's frame shown, as the Position toolset
// shows it.
class HighDensityCanvas : public test::CanvasHarness {};

// A line of the frame's colour crossed by a row of device pixels, from
// `from` (off the line, on the dark ground) `span` pixels on by `step`: how
// many pixels wide it is, counting a pixel the line covers partly as that
// part, and the last pixel it covers at least half.
struct Crossing {
  double width = 0;
  int outer = -1;
};
Crossing crossLine(const QImage& image, QPoint from, int step, int span) {
  // Green over blue: the frame's lime has much, the photos' blues and the
  // dark ground none.
  const auto lime = [](QRgb c) { return qGreen(c) - qBlue(c); };
  const int ground = lime(image.pixel(from));
  const int line = lime(Theme::lime().rgb());
  Crossing crossing;
  for (int i = 0; i < span; ++i) {
    const QPoint at = from + QPoint(step * i, 0);
    if (!image.rect().contains(at)) break;
    const double cover = std::clamp(double(lime(image.pixel(at)) - ground) / (line - ground), 0.0, 1.0);
    crossing.width += cover;
    if (cover >= 0.5) crossing.outer = at.x();
  }
  return crossing;
}

TEST_F(HighDensityCanvas, HandlesAndOutlinesGrowWithTheScreenAndAreHitWhereTheyShow) {
  // The frame's line is one pixel wide, the scale handle an 18-pixel square
  // drawn with a 2-pixel line: as many device pixels times the density.
  const qreal density = qApp->devicePixelRatio();
  project->canvas().setScale(0.5f);
  LayerItemsHandler* handler = view->layerItemsHandler();
  handler->addLayerItems(bg->id());
  handler->updateLayerItems();
  LayerQuadGraphicsItem* quad = handler->quadItem();
  ASSERT_TRUE(quad);
  QCoreApplication::processEvents();

  QWidget* viewport = view->viewport();
  const QImage shot = dense(viewport);
  ASSERT_EQ(shot.size(), viewport->size() * density);
  const QRect frame = view->mapFromScene(quad->sceneBoundingRect()).boundingRect();
  const QPoint centre = view->mapFromScene(quad->sceneCentre());
  ASSERT_TRUE(viewport->rect().contains(frame.adjusted(-4, -4, 4, 4)));
  const auto device = [&](QPoint p) { return (QPointF(p) * density).toPoint(); };

  // The frame's left side, crossed below the handles.
  const Crossing side = crossLine(shot, device(QPoint(frame.left() - 4, centre.y() + 30)), 1, int(8 * density));
  EXPECT_NEAR(side.width, 1 * density, 0.3) << "the frame's line, in device pixels";

  // The scale handle's square: from its middle out across its left side.
  const Crossing handle = crossLine(shot, device(centre), -1, int(20 * density));
  EXPECT_NEAR(handle.width, 2 * density, 0.3) << "the handle's line, in device pixels";
  EXPECT_NEAR(device(centre).x() - handle.outer, 10 * density, 1.0) << "the handle's reach, in device pixels";

  // Where the handle shows, it is hit, and a little way out from it not:
  // the pointer's pixel over the side's inner device pixel is on it, the
  // pixel two device pixels out from its outer one is not.
  const auto hit = [&](int deviceX) {
    const QPoint at(int(std::floor(deviceX / density)), centre.y());
    for (QGraphicsItem* item : view->items(at)) {
      if (item->type() == LayerScaleItemType) return true;
    }
    return false;
  };
  const int inner = handle.outer + int(std::lround(handle.width)) - 1;
  EXPECT_TRUE(hit(inner)) << "device pixel " << inner;
  EXPECT_FALSE(hit(handle.outer - 2)) << "device pixel " << handle.outer - 2;
}

// The viewer's control row (colour, preview level, zoom) with its widest
// labels, and its navigation bar, at the smallest window the program allows,
// at this screen's density, with the row at each of its three places: every control lies whole inside
// the view and over no other. The Edit screen at each place is left beside
// the test for a look by eye. In a window of common size the row keeps the
// kit's margins.
TEST(MinimumWindowViewer, EveryControlOfTheStripIsWhole) {
  test::ScopedPrompter prompts;
  auto document = std::make_shared<MtrDocument>();
  auto dashboard = std::make_shared<MtrDashboard>(document);
  qApp->setStyleSheet(styleSheetFromFile(QStringLiteral(":/Files/MainWindow.css")));
  ASSERT_EQ(createStartupProject(*document, app::kOpenProjectFile, QString()), 0);
  ui::MainAppWindow window(document, dashboard, QString());
  window.setWindowState(Qt::WindowNoState);
  window.resize(window.minimumSize());
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTest::mouseClick(window.ribbon()->screenButton(ScreenEdit), Qt::LeftButton);
  QCoreApplication::processEvents();
  ASSERT_EQ(window.size(), window.minimumSize());
  CanvasView* view = window.editScreen()->viewer()->view();
  // The widest labels the row shows.
  document->project()->setCanvasColorType(0);
  document->project()->canvas().setScale(4.0f);
  view->colorWidget()->refresh();
  view->zoomWidget()->refresh();
  const std::pair<const char*, CanvasToolbarWidget*> controls[] = {{"colour", view->colorWidget()},
                                                                   {"preview level", view->downsampleWidget()},
                                                                   {"zoom", view->zoomWidget()},
                                                                   {"navigation", view->navigation()}};
  const int kept = Settings::viewerControlsPosition();
  for (const int position : {0, 1, 2}) {
    SCOPED_TRACE("row position " + std::to_string(position));
    Settings::setViewerControlsPosition(position);
    view->layoutControls();
    QCoreApplication::processEvents();
    for (size_t i = 0; i < std::size(controls); ++i) {
      const auto& [name, control] = controls[i];
      SCOPED_TRACE(name);
      const QRect area = control->geometry();
      EXPECT_TRUE(view->rect().contains(area)) << area.x() << "," << area.y() << " " << area.width() << "x"
                                               << area.height() << " in a view " << view->width() << " wide";
      // At the size its button asks for, so that no label is cut short.
      EXPECT_EQ(area.size(), control->sizeHint());
      for (size_t j = 0; j < i; ++j) EXPECT_FALSE(area.intersects(controls[j].second->geometry())) << controls[j].first;
    }
    const QString shot = QStringLiteral("viewer-%1x-position%2.png").arg(qApp->devicePixelRatio()).arg(position);
    EXPECT_TRUE(window.editScreen()->grab().save(shot));
  }
  // The row as a view of a common window's width lays it.
  layoutCanvasControls(QSize(1000, view->height()), 1, controls[0].second, controls[1].second, controls[2].second,
                       controls[3].second);
  const int kitMargin = Button(QString(), QPixmap(), Button::Flat).textMargin();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(controls[i].second->buttonMargin(), kitMargin) << controls[i].first;
  Settings::setViewerControlsPosition(kept);
  view->layoutControls();
  qApp->setStyleSheet(QString());
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) qputenv("QT_SCALE_FACTOR", "2");
  mtr::ui::test::prepareTestProcess(argc, argv);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
