// The application's own pictures: the product mark and logos, the splash and
// about faces, the window icon, and the shell's skin parts (scroll-bar arrows
// and handles, the splitter groove, the size grip, the pipette cursor).

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>

#include "pictures.h"

namespace {

using namespace pictures;

const QString kProductName = QStringLiteral("Mattora");
const QString kProductVersion = QStringLiteral("6");
const QString kEdition = QStringLiteral("PRO");
const QString kMaker = QStringLiteral("Orvent");

QColor withAlpha(QColor color, int alpha) {
  color.setAlpha(alpha);
  return color;
}

bool badArguments(const PictureRequest& request, const QString& what) {
  std::fprintf(stderr, "%s: %s\n", qPrintable(request.resourcePath), qPrintable(what));
  return false;
}

// Head and shoulders of a portrait sitter inside `r` (the square the bust
// fills, shoulders on its bottom edge).
QPainterPath sitter(const QRectF& r) {
  const qreal w = r.width();
  QPainterPath path;
  path.addEllipse(QPointF(r.center().x(), r.top() + 0.36 * w), 0.17 * w, 0.2 * w);
  QPainterPath body;
  body.moveTo(r.left() + 0.1 * w, r.bottom());
  body.cubicTo(r.left() + 0.12 * w, r.top() + 0.72 * w, r.left() + 0.3 * w, r.top() + 0.64 * w,
               r.center().x(), r.top() + 0.64 * w);
  body.cubicTo(r.right() - 0.3 * w, r.top() + 0.64 * w, r.right() - 0.12 * w, r.top() + 0.72 * w,
               r.right() - 0.1 * w, r.bottom());
  body.closeSubpath();
  return path.united(body);
}

void fillCheckerboard(QPainter& p, const QRectF& r, qreal tile, const QColor& light, const QColor& dark) {
  p.fillRect(r, dark);
  for (int row = 0; row * tile < r.height(); ++row) {
    for (int col = 0; col * tile < r.width(); ++col) {
      if ((row + col) % 2 == 0) {
        p.fillRect(QRectF(r.left() + col * tile, r.top() + row * tile, tile, tile).intersected(r), light);
      }
    }
  }
}

QLinearGradient backdropGreen(const QPointF& from, const QPointF& to) {
  QLinearGradient g(from, to);
  g.setColorAt(0, palette::lightGreen);
  g.setColorAt(0.45, palette::lime);
  g.setColorAt(1, QColor(62, 118, 4));
  return g;
}

// The product mark: a rounded tile, its upper-left half the green backdrop,
// its lower-right half the transparency the keyer leaves, and the sitter in
// front of both.
void drawMark(QPainter& p, const QRectF& r) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const qreal w = r.width();
  const qreal radius = 0.22 * w;
  QPainterPath tile;
  tile.addRoundedRect(r, radius, radius);
  p.setClipPath(tile);
  fillCheckerboard(p, r, w / 6, QColor(104, 104, 104), QColor(66, 66, 66));
  QPainterPath green;
  green.moveTo(r.topLeft());
  green.lineTo(r.topRight() + QPointF(0, 0.12 * w));
  green.lineTo(r.bottomLeft() + QPointF(0.12 * w, 0));
  green.lineTo(r.bottomLeft());
  green.closeSubpath();
  p.fillPath(green, backdropGreen(r.topLeft(), r.bottomRight()));
  const QRectF bust(r.left() + 0.14 * w, r.top() + 0.16 * w, 0.72 * w, 0.84 * w);
  QLinearGradient skin(bust.topLeft(), bust.bottomLeft());
  skin.setColorAt(0, palette::offWhite);
  skin.setColorAt(1, QColor(196, 200, 206));
  p.fillPath(sitter(bust).translated(0.03 * w, 0.03 * w), withAlpha(palette::black, 90));
  p.fillPath(sitter(bust), skin);
  p.setClipping(false);
  p.setPen(QPen(withAlpha(palette::white, 60), qMax(1.0, w / 48)));
  p.setBrush(Qt::NoBrush);
  const qreal inset = qMax(0.5, w / 96);
  p.drawRoundedRect(r.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
  p.restore();
}

// "Mattora 6 PRO" with its baseline at `baseline`; returns its width. The
// edition sits in a highlight-blue badge.
qreal drawWordmark(QPainter& p, QPointF baseline, int pixelSize) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QFont name = sansFont(pixelSize, QFont::Bold);
  const QFont badge = sansFont(qMax(7, int(pixelSize * 0.36)), QFont::Bold);
  const QFontMetricsF nameMetrics(name);
  const QFontMetricsF badgeMetrics(badge);
  qreal x = baseline.x();
  p.setFont(name);
  p.setPen(palette::offWhite);
  p.drawText(QPointF(x, baseline.y()), kProductName);
  x += nameMetrics.horizontalAdvance(kProductName) + pixelSize * 0.22;
  p.setPen(palette::lime);
  p.drawText(QPointF(x, baseline.y()), kProductVersion);
  x += nameMetrics.horizontalAdvance(kProductVersion) + pixelSize * 0.2;
  const qreal badgeHeight = badgeMetrics.capHeight() + pixelSize * 0.22;
  const QRectF box(x, baseline.y() - nameMetrics.capHeight(), badgeMetrics.horizontalAdvance(kEdition) + pixelSize * 0.3,
                   badgeHeight);
  p.setPen(Qt::NoPen);
  p.setBrush(palette::highlightBlue);
  p.drawRoundedRect(box, badgeHeight * 0.2, badgeHeight * 0.2);
  p.setFont(badge);
  p.setPen(palette::white);
  p.drawText(box, Qt::AlignCenter, kEdition);
  p.restore();
  return box.right() - baseline.x();
}

qreal wordmarkWidth(int pixelSize) {
  QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&scratch);
  p.setOpacity(0);
  return drawWordmark(p, QPointF(0, 0), pixelSize);
}

// The largest wordmark size up to `pixelSize` that fits `width`.
int fittingWordmarkSize(int pixelSize, qreal width) {
  while (pixelSize > 8 && wordmarkWidth(pixelSize) > width) --pixelSize;
  return pixelSize;
}

void drawTagline(QPainter& p, QPointF baseline, int pixelSize, const QColor& color, const QString& text) {
  p.save();
  QFont font = sansFont(pixelSize);
  font.setLetterSpacing(QFont::PercentageSpacing, 108);
  p.setFont(font);
  p.setPen(color);
  p.drawText(baseline, text);
  p.restore();
}

// The dark face of the splash and about pictures: a graded charcoal ground,
// a faint blue glow, a highlight line along the top and a one-pixel frame.
void drawFace(QPainter& p, const QSize& size, const QPointF& glowAt) {
  const QRectF r(QPointF(0, 0), QSizeF(size));
  QLinearGradient ground(r.topLeft(), r.bottomLeft());
  ground.setColorAt(0, QColor(40, 40, 42));
  ground.setColorAt(1, QColor(20, 20, 21));
  p.fillRect(r, ground);
  QRadialGradient glow(glowAt, size.width() * 0.7);
  glow.setColorAt(0, withAlpha(palette::highlightBlue, 70));
  glow.setColorAt(1, withAlpha(palette::highlightBlue, 0));
  p.fillRect(r, glow);
  p.fillRect(QRectF(0, 0, size.width(), 2), palette::highlightBlue);
  p.setPen(QColor(64, 64, 64));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1));
}

// A photograph being keyed: the sitter before the green backdrop on the left
// of a wipe line and composited over an evening sky on its right.
void drawKeyingScene(QPainter& p, const QRectF& frame) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addRoundedRect(frame, 6, 6);
  p.setClipPath(clip);
  const qreal wipe = frame.left() + frame.width() * 0.46;
  QRectF left(frame.topLeft(), QPointF(wipe, frame.bottom()));
  QRectF right(QPointF(wipe, frame.top()), frame.bottomRight());
  p.fillRect(left, backdropGreen(frame.topLeft(), frame.bottomLeft()));
  QLinearGradient sky(frame.topLeft(), frame.bottomLeft());
  sky.setColorAt(0, QColor(18, 40, 82));
  sky.setColorAt(0.55, palette::highlightBlue);
  sky.setColorAt(0.8, palette::cyan);
  sky.setColorAt(1, QColor(236, 200, 120));
  p.fillRect(right, sky);
  QRadialGradient sun(QPointF(frame.right() - frame.width() * 0.16, frame.bottom() - frame.height() * 0.34),
                      frame.width() * 0.3);
  sun.setColorAt(0, withAlpha(palette::yellow, 200));
  sun.setColorAt(0.15, withAlpha(palette::yellow, 110));
  sun.setColorAt(1, withAlpha(palette::yellow, 0));
  p.fillRect(right, sun);
  // Hills of the background, far and near.
  QPainterPath hills;
  hills.moveTo(wipe, frame.bottom() - frame.height() * 0.16);
  hills.cubicTo(wipe + frame.width() * 0.15, frame.bottom() - frame.height() * 0.3, frame.right() - frame.width() * 0.2,
                frame.bottom() - frame.height() * 0.12, frame.right(), frame.bottom() - frame.height() * 0.2);
  hills.lineTo(frame.bottomRight());
  hills.lineTo(wipe, frame.bottom());
  hills.closeSubpath();
  p.fillPath(hills, QColor(22, 38, 58));

  const qreal bustWidth = frame.height() * 0.74;
  const QRectF bust(wipe - bustWidth * 0.5, frame.bottom() - bustWidth * 0.9, bustWidth, bustWidth * 0.9);
  QLinearGradient skin(bust.topLeft(), bust.topRight());
  skin.setColorAt(0, QColor(238, 232, 226));
  skin.setColorAt(1, QColor(150, 150, 160));
  p.fillPath(sitter(bust), skin);
  // Rim light from the new background's sun, only where it is composited.
  p.save();
  p.setClipRect(right);
  p.setPen(QPen(withAlpha(palette::yellow, 150), 2));
  p.setBrush(Qt::NoBrush);
  p.drawPath(sitter(bust));
  p.restore();

  p.setPen(QPen(palette::white, 2));
  p.drawLine(QPointF(wipe, frame.top()), QPointF(wipe, frame.bottom()));
  const QPointF knob(wipe, frame.top() + frame.height() * 0.22);
  p.setBrush(palette::white);
  p.setPen(QPen(withAlpha(palette::black, 90), 1));
  p.drawEllipse(knob, 7, 7);
  p.setPen(QPen(palette::darkGrey, 1.5));
  p.drawLine(knob + QPointF(-3, -2.5), knob + QPointF(-3, 2.5));
  p.drawLine(knob + QPointF(3, -2.5), knob + QPointF(3, 2.5));
  p.setClipping(false);
  p.setPen(QPen(withAlpha(palette::white, 40), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  p.restore();
}

QImage drawSplash(const PictureRequest& request) {
  QImage image = blankPicture(request);
  const qreal w = request.size.width();
  const qreal h = request.size.height();
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  drawFace(p, request.size, QPointF(w * 0.85, h * 0.1));
  const QRectF scene(w * 0.5, 36, w * 0.5 - 30, h - 36 - 70);
  drawKeyingScene(p, scene);
  drawMark(p, QRectF(30, 44, 64, 64));
  const int size = fittingWordmarkSize(40, scene.left() - 30 - 20);
  drawWordmark(p, QPointF(30, 168), size);
  drawTagline(p, QPointF(31, 194), 13, palette::labelGrey, QStringLiteral("Chroma keying and compositing"));
  drawTagline(p, QPointF(31, 212), 13, palette::labelGrey, QStringLiteral("for photographers"));
  // The start-up code writes the version at x 30, 45 pixels above the
  // bottom; the caption stands above it.
  drawTagline(p, QPointF(30, h - 60), 10, palette::midGrey, QStringLiteral("VERSION"));
  drawTagline(p, QPointF(30, h - 16), 10, palette::disabledGrey,
              QStringLiteral("Copyright \u00a9 2026 %1. Free software under the GNU GPL v3 or later.").arg(kMaker));
  return image;
}
PICTURE_DRAW(splash, drawSplash);

QImage drawAbout(const PictureRequest& request) {
  // The dialog lays its licence box at (20, 160) 600 x 260 and its version
  // label at (420, 60) 200 x 15 over this face.
  if (request.size.width() < 640 || request.size.height() < 440) {
    badArguments(request, QStringLiteral("the about face needs at least 640x440"));
    return {};
  }
  QImage image = blankPicture(request);
  const qreal w = request.size.width();
  const qreal h = request.size.height();
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  drawFace(p, request.size, QPointF(w * 0.15, 0));
  drawMark(p, QRectF(20, 22, 60, 60));
  drawWordmark(p, QPointF(96, 60), fittingWordmarkSize(32, 400 - 96));
  drawTagline(p, QPointF(97, 80), 12, palette::labelGrey, QStringLiteral("Chroma keying and compositing for photographers"));
  p.save();
  p.setFont(sansFont(10));
  p.setPen(palette::midGrey);
  p.drawText(QRectF(420, 40, 200, 16), Qt::AlignRight | Qt::AlignBottom, QStringLiteral("VERSION"));
  p.restore();
  drawTagline(p, QPointF(20, 114), 11, palette::midGrey,
              QStringLiteral("Copyright \u00a9 2026 %1. This program is free software: you may share and change it").arg(kMaker));
  drawTagline(p, QPointF(20, 130), 11, palette::midGrey,
              QStringLiteral("under the GNU General Public License, version 3 or later. It comes with NO WARRANTY."));
  p.save();
  p.setFont(sansFont(11, QFont::DemiBold));
  p.setPen(palette::labelGrey);
  p.drawText(QPointF(20, 152), QStringLiteral("Software included in this program and its licences"));
  p.restore();
  p.setPen(QColor(64, 64, 64));
  p.drawLine(QPointF(20, h - 10.5), QPointF(w - 20, h - 10.5));
  return image;
}
PICTURE_DRAW(about, drawAbout);

// The ribbon's product logo, on the transparent ribbon; "plugin" names the
// logo of the plug-in ribbon, which says where the picture goes back to.
QImage drawProductLogo(const PictureRequest& request) {
  const bool plugin = request.arguments.value(0) == QLatin1String("plugin");
  QImage image = blankPicture(request);
  const qreal h = request.size.height();
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal markSize = h - 12;
  drawMark(p, QRectF(4, 6, markSize, markSize));
  const qreal textLeft = 4 + markSize + 9;
  const int size = fittingWordmarkSize(int(h * 0.46), request.size.width() - textLeft - 2);
  drawWordmark(p, QPointF(textLeft, h * 0.56), size);
  drawTagline(p, QPointF(textLeft + 1, h - 9), qMax(8, int(h * 0.17)), plugin ? palette::lime : palette::midGrey,
              plugin ? QStringLiteral("PLUG-IN EDITION") : QStringLiteral("CHROMA KEY STUDIO"));
  return image;
}
PICTURE_DRAW(productlogo, drawProductLogo);

// The window icon: the mark alone, filling the picture.
QImage drawAppIcon(const PictureRequest& request) {
  QImage image = blankPicture(request);
  QPainter p(&image);
  const qreal side = qMin(request.size.width(), request.size.height());
  drawMark(p, QRectF((request.size.width() - side) / 2, (request.size.height() - side) / 2, side, side));
  return image;
}
PICTURE_DRAW(appicon, drawAppIcon);

// draw:arrow:<left|right|up|down>:<colour>: a small solid triangle, the
// arrow of scroll-bar buttons and sub-menus.
QImage drawArrow(const PictureRequest& request) {
  const QStringList& a = request.arguments;
  static const QStringList directions = {QStringLiteral("right"), QStringLiteral("down"), QStringLiteral("left"),
                                         QStringLiteral("up")};
  const int turn = a.isEmpty() ? -1 : int(directions.indexOf(a[0]));
  const std::optional<QColor> color = a.size() == 2 ? colorByName(a[1]) : std::nullopt;
  if (turn < 0 || !color) {
    badArguments(request, QStringLiteral("want draw:arrow:<left|right|up|down>:<colour>"));
    return {};
  }
  QImage image = blankPicture(request);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal unit = qMin(request.size.width(), request.size.height()) / 16.0;
  p.translate(request.size.width() / 2.0, request.size.height() / 2.0);
  p.rotate(90 * turn);
  p.scale(unit, unit);
  // Pointing right; 4 deep and 8 tall sits crisply on the 16-pixel grid.
  const QPointF tip[] = {QPointF(-2, -4), QPointF(2, 0), QPointF(-2, 4)};
  p.setPen(Qt::NoPen);
  p.setBrush(*color);
  p.drawPolygon(tip, 3);
  return image;
}
PICTURE_DRAW(arrow, drawArrow);

// draw:scrollhandle:<horizontal|vertical>:<normal|over>: a scroll-bar handle
// for a border image with 7-pixel end caps and 6-pixel sides, so only the
// ends are rounded and the middle stretches.
QImage drawScrollHandle(const PictureRequest& request) {
  const QStringList& a = request.arguments;
  const bool horizontal = !a.isEmpty() && a[0] == QLatin1String("horizontal");
  const bool vertical = !a.isEmpty() && a[0] == QLatin1String("vertical");
  const bool over = a.size() == 2 && a[1] == QLatin1String("over");
  if (!(horizontal || vertical) || a.size() != 2 || !(over || a[1] == QLatin1String("normal"))) {
    badArguments(request, QStringLiteral("want draw:scrollhandle:<horizontal|vertical>:<normal|over>"));
    return {};
  }
  QImage image = blankPicture(request);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(QPointF(0, 0), QSizeF(request.size)).adjusted(0.5, 0.5, -0.5, -0.5);
  const qreal radius = (horizontal ? r.height() : r.width()) / 2.0 - 1;
  QLinearGradient g(r.topLeft(), horizontal ? r.bottomLeft() : r.topRight());
  g.setColorAt(0, over ? QColor(120, 120, 122) : QColor(92, 92, 94));
  g.setColorAt(1, over ? QColor(96, 96, 98) : QColor(70, 70, 72));
  p.setBrush(g);
  p.setPen(QPen(over ? QColor(150, 150, 152) : QColor(110, 110, 112), 1));
  p.drawRoundedRect(r, radius, radius);
  return image;
}
PICTURE_DRAW(scrollhandle, drawScrollHandle);

// The groove of the toolbox splitter, repeated across its width: a lit top
// edge, a shaded bottom edge and a dotted grip between them.
QImage drawSplitterGroove(const PictureRequest& request) {
  QImage image = blankPicture(request);
  QPainter p(&image);
  const int w = request.size.width();
  const int h = request.size.height();
  p.fillRect(QRect(QPoint(0, 0), request.size), QColor(38, 38, 38));
  p.fillRect(QRect(0, 0, w, 1), QColor(58, 58, 58));
  p.fillRect(QRect(0, h - 1, w, 1), QColor(22, 22, 22));
  for (int x = 1; x < w; x += 4) p.fillRect(QRect(x, h / 2, 2, 1), QColor(96, 96, 96));
  return image;
}
PICTURE_DRAW(splittergroove, drawSplitterGroove);

// The window's size grip: six raised dots stepped into the lower-right corner.
QImage drawSizeGrip(const PictureRequest& request) {
  QImage image = blankPicture(request);
  QPainter p(&image);
  const int w = request.size.width();
  const int h = request.size.height();
  for (int row = 0; row < 3; ++row) {
    for (int col = 2 - row; col < 3; ++col) {
      const int x = w - 4 - 4 * (2 - col);
      const int y = h - 4 - 4 * (2 - row);
      p.fillRect(QRect(x + 1, y + 1, 2, 2), QColor(16, 16, 16));
      p.fillRect(QRect(x, y, 2, 2), palette::midGrey);
    }
  }
  return image;
}
PICTURE_DRAW(sizegrip, drawSizeGrip);

// The pipette cursor: a glass dropper whose tip lies exactly on the row's
// hot spot, its rubber bulb up and to the right; black-edged so it shows on
// light and dark pictures alike.
QImage drawPipetteCursor(const PictureRequest& request) {
  if (!request.hotSpot) {
    badArguments(request, QStringLiteral("the pipette needs its hot spot"));
    return {};
  }
  QImage image = blankPicture(request);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The tip's pixel centre, so that the click lands where the point shows.
  p.translate(QPointF(*request.hotSpot) + QPointF(0.5, 0.5));
  p.rotate(-45);
  const QPen edge(palette::black, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  QPainterPath glass;
  glass.moveTo(0, 0);
  glass.lineTo(4, -1.2);
  glass.lineTo(6, -2.6);
  glass.lineTo(17, -2.6);
  glass.lineTo(17, 2.6);
  glass.lineTo(6, 2.6);
  glass.lineTo(4, 1.2);
  glass.closeSubpath();
  p.setPen(edge);
  p.setBrush(palette::white);
  p.drawPath(glass);
  p.setPen(Qt::NoPen);
  p.setBrush(withAlpha(palette::highlightBlue, 200));
  p.drawRect(QRectF(9, -1.6, 7, 3.2));
  p.setPen(edge);
  p.setBrush(palette::lightGrey);
  p.drawRoundedRect(QRectF(17, -4.2, 3, 8.4), 1, 1);
  p.setBrush(palette::darkGrey);
  p.drawRoundedRect(QRectF(20, -3.4, 8, 6.8), 3.2, 3.2);
  return image;
}
PICTURE_DRAW(pipettecursor, drawPipetteCursor);

}  // namespace
