// The widget kit's skin: slider handles and grooves, the dark tick boxes,
// the drop-down slices, the tick mark, the light check boxes of the file
// menu and the project file icon.

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

#include "pictures.h"

namespace {

using namespace pictures;

// The null image is the failure signal: renderRow sees isNull(), adds a complaint with the
// manifest and line, and main writes no file for that scale and exits with 1. The usage text
// printed here tells which words the row could have used.
QImage refuse(const PictureRequest& request, const char* usage) {
  std::fprintf(stderr, "%s: want %s\n", qPrintable(request.resourcePath), usage);
  return {};
}

// The state word of a row: its index in `states`, or -1.
int stateIndex(const PictureRequest& request, int argument, const QStringList& states) {
  // A missing argument and an unknown word both give -1, so callers need one test for either.
  // Matching is case-sensitive, and surplus arguments go unnoticed.
  return argument < request.arguments.size() ? int(states.indexOf(request.arguments[argument])) : -1;
}

// The gradient is fixed in picture coordinates, not relative to whatever gets painted, so pass the
// same rectangle that is drawn next. Beyond its ends the colours stay flat.
QLinearGradient vertical(const QRectF& r, const QColor& top, const QColor& bottom) {
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  return g;
}

// The check mark, in a 16-pixel box.
QPainterPath tickPath(qreal unit) {
  // `unit` is the length of one sixteenth of the box. The path is open and meant to be stroked;
  // with a brush set, QPainter would also fill the triangle between its ends.
  QPainterPath path;
  path.moveTo(3.5 * unit, 8.5 * unit);
  path.lineTo(6.5 * unit, 11.5 * unit);
  path.lineTo(12.5 * unit, 4.5 * unit);
  return path;
}

// draw:sliderhandle:<normal|over|disabled>: a round knob lit from above.
QImage drawSliderHandle(const PictureRequest& request) {
  // The order of these words is the order of the colour tables below, so a new state needs an
  // entry at the same position in each.
  const int state = stateIndex(request, 0, {"normal", "over", "disabled"});
  if (state < 0) return refuse(request, "draw:sliderhandle:<normal|over|disabled>");
  QImage image = blankPicture(request);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The inset leaves room for the outline, which straddles the edge by half a pixel. In a 16-pixel
  // picture the knob runs from 1.5 to 14.5 and the outline from 1 to 15.
  const QRectF r = QRectF(QPointF(0, 0), QSizeF(request.size)).adjusted(1.5, 1.5, -1.5, -1.5);
  static const QColor tops[] = {QColor(190, 190, 190), QColor(235, 235, 235), QColor(96, 96, 96)};
  static const QColor bottoms[] = {QColor(120, 120, 120), QColor(160, 160, 160), QColor(72, 72, 72)};
  p.setPen(QPen(QColor(20, 20, 20), 1));
  p.setBrush(vertical(r, tops[state], bottoms[state]));
  p.drawEllipse(r);
  // A disabled knob gets no centre dot. The dot's radius is fixed, so it does not grow with the
  // row's size.
  if (state != 2) {
    p.setPen(Qt::NoPen);
    p.setBrush(state == 1 ? QColor(64, 128, 255) : QColor(90, 90, 90));
    p.drawEllipse(r.center(), 2.2, 2.2);
  }
  return image;
}
// The first argument is the name a manifest row gives after "draw:". It must be unique, as main
// stops before drawing when a name is registered twice.
PICTURE_DRAW(sliderhandle, drawSliderHandle);

// draw:slidergroove:<left|right|centre>:<normal|disabled>: the 8-pixel
// groove, cut into rounded caps and a tiling middle.
QImage drawSliderGroove(const PictureRequest& request) {
  const int part = stateIndex(request, 0, {"left", "right", "centre"});
  const int state = stateIndex(request, 1, {"normal", "disabled"});
  if (part < 0 || state < 0) return refuse(request, "draw:slidergroove:<left|right|centre>:<normal|disabled>");
  QImage image = blankPicture(request);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal w = request.size.width(), h = request.size.height();
  // The whole groove is a rounded bar; each part shows its slice of it.
  const qreal full = 40;
  // The left slice keeps the bar at 0.5, so the picture's right edge cuts it off. With a width of
  // 8 only the left cap shows; beyond 36 the far corner would begin to appear.
  QRectF bar(0.5, 0.5, full - 1, h - 1);
  // The right cap slides the bar until it ends at w - 0.5: at width 8 it starts at -31.5. The
  // centre runs from -10 to w + 10, which puts both rounded ends outside and leaves flat edges
  // that tile.
  if (part == 1) bar.moveRight(w - 0.5);
  else if (part == 2) bar = QRectF(-10, 0.5, w + 20, h - 1);
  const QColor fillTop = state == 0 ? QColor(14, 14, 14) : QColor(44, 44, 44);
  const QColor fillBottom = state == 0 ? QColor(34, 34, 34) : QColor(50, 50, 50);
  p.setPen(QPen(state == 0 ? QColor(70, 70, 70) : QColor(60, 60, 60), 1));
  p.setBrush(vertical(bar, fillTop, fillBottom));
  p.drawRoundedRect(bar, 3.5, 3.5);
  return image;
}
PICTURE_DRAW(slidergroove, drawSliderGroove);

// draw:tickbox:<ticked|unticked>:<default|over|down|disabled>: the dark
// check box, drawn one pixel in from the left so the widget's -1 offset
// lands it on its edge.
QImage drawTickbox(const PictureRequest& request) {
  // "unticked" comes first so that the index also serves as a truth value, 0 or 1; the usage text
  // lists the words the other way round.
  const int ticked = stateIndex(request, 0, {"unticked", "ticked"});
  const int state = stateIndex(request, 1, {"default", "over", "down", "disabled"});
  if (ticked < 0 || state < 0) return refuse(request, "draw:tickbox:<ticked|unticked>:<default|over|down|disabled>");
  QImage image = blankPicture(request);
  QPainter p(&image);
  const QRect box(1, 1, 14, 14);
  static const QColor fills[] = {QColor(40, 40, 40), QColor(66, 66, 66), QColor(64, 128, 255), QColor(50, 50, 50)};
  p.setPen(QColor(20, 20, 20));
  p.setBrush(fills[state]);
  // Without antialiasing a one-pixel pen makes drawRect cover one pixel more than the rectangle's
  // width and height. Taking one off fills exactly pixels 1 to 14 at 1x.
  p.drawRect(box.adjusted(0, 0, -1, -1));
  p.setPen(state == 3 ? QColor(255, 255, 255, 16) : QColor(255, 255, 255, 38));
  // The fill colour is still set; without this the highlight ring would paint over the face with
  // it, and the tick would be filled as a triangle.
  p.setBrush(Qt::NoBrush);
  p.drawRect(box.adjusted(1, 1, -2, -2));
  if (ticked) {
    // Smoothing starts here so that the straight box edges above stay sharp.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(state == 3 ? palette::disabledGrey : palette::white, 2, Qt::SolidLine, Qt::RoundCap,
                  Qt::RoundJoin));
    p.translate(0.5, 0.5);
    // The 16-unit tick shrinks to the 14-pixel box, a unit of 0.875. With both shifts its first
    // point, 3.5 and 8.5, lands at about 4.56 and 8.94.
    p.drawPath(tickPath(14.0 / 16.0).translated(1, 1));
  }
  return image;
}
PICTURE_DRAW(tickbox, drawTickbox);

// draw:combobox:<default|over|down|disabled>: the closed drop-down, with its
// arrow inside the 35-pixel right cap.
QImage drawCombobox(const PictureRequest& request) {
  const int state = stateIndex(request, 0, {"default", "over", "down", "disabled"});
  if (state < 0) return refuse(request, "draw:combobox:<default|over|down|disabled>");
  QImage image = blankPicture(request);
  QPainter p(&image);
  const int w = request.size.width(), h = request.size.height();
  const QRectF r(0, 0, w, h);
  static const QColor tops[] = {QColor(79, 79, 79), QColor(105, 105, 105), QColor(26, 26, 26), QColor(58, 58, 58)};
  static const QColor bottoms[] = {QColor(38, 38, 38), QColor(64, 64, 64), QColor(33, 33, 33), QColor(50, 50, 50)};
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, tops[state]);
  // The stops at 0.55 and 0.56 make a hard step across the middle. In the default state the grey
  // falls from 79 to about 63, then drops to 38; when down it goes from 26 to about 21 and then
  // rises to 33.
  g.setColorAt(0.55, tops[state].darker(125));
  g.setColorAt(0.56, bottoms[state]);
  g.setColorAt(1, bottoms[state]);
  p.fillRect(r, g);
  p.setPen(QColor(26, 26, 26));
  p.drawRect(QRect(0, 0, w - 1, h - 1));
  // The inner highlight is left out while pressed, and fainter when disabled.
  if (state != 2) {
    p.setPen(QColor(255, 255, 255, state == 3 ? 12 : 29));
    p.drawRect(QRect(1, 1, w - 3, h - 3));
  }
  // The arrow's separator and the arrow, centred in the right cap's
  // visible 34 pixels.
  const int capLeft = w - 34;
  p.setPen(QColor(26, 26, 26));
  p.drawLine(capLeft + 6, 5, capLeft + 6, h - 6);
  p.setPen(QColor(255, 255, 255, 20));
  p.drawLine(capLeft + 7, 5, capLeft + 7, h - 6);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(state == 3 ? QColor(102, 102, 102) : (state == 1 ? palette::offWhite : palette::lightGrey));
  const qreal cx = capLeft + 20, cy = h / 2.0 + 0.5;
  const QPointF arrow[] = {QPointF(cx - 4, cy - 2), QPointF(cx + 4, cy - 2), QPointF(cx, cy + 2.5)};
  p.drawPolygon(arrow, 3);
  return image;
}
PICTURE_DRAW(combobox, drawCombobox);

// draw:tick:<colour>: the bare check mark of the banner's tick box.
QImage drawTick(const PictureRequest& request) {
  // The emptiness test must come before the index. No colour and an unknown colour both end in the
  // refusal below.
  const std::optional<QColor> colour = request.arguments.isEmpty() ? std::nullopt : colorByName(request.arguments[0]);
  if (!colour) return refuse(request, "draw:tick:<colour>");
  QImage image = blankPicture(request);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(*colour, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // The scale comes from the width alone, so the row should be about square. The 2.4 pen does not
  // follow it: a 32-pixel row doubles the tick but not its stroke.
  p.drawPath(tickPath(request.size.width() / 16.0));
  return image;
}
PICTURE_DRAW(tick, drawTick);

// draw:lightcheck:<checked|unchecked>:<normal|disabled|over|pressed>: the
// check box of the light file menu.
QImage drawLightCheck(const PictureRequest& request) {
  const int checked = stateIndex(request, 0, {"unchecked", "checked"});
  // Disabled is 1 here, but 3 in the tick box and drop-down and 2 in the slider handle, so state
  // numbers cannot be carried between these functions.
  const int state = stateIndex(request, 1, {"normal", "disabled", "over", "pressed"});
  if (checked < 0 || state < 0) return refuse(request, "draw:lightcheck:<checked|unchecked>:<normal|disabled|over|pressed>");
  QImage image = blankPicture(request);
  QPainter p(&image);
  const QRect box(1, 1, 13, 13);
  static const QColor tops[] = {QColor(255, 255, 255), QColor(240, 240, 240), QColor(232, 240, 255),
                                QColor(200, 214, 240)};
  static const QColor bottoms[] = {QColor(222, 222, 222), QColor(230, 230, 230), QColor(206, 222, 250),
                                   QColor(176, 199, 245)};
  static const QColor edges[] = {QColor(151, 151, 151), QColor(200, 200, 200), QColor(100, 140, 220),
                                 QColor(80, 120, 200)};
  p.setPen(edges[state]);
  p.setBrush(vertical(box, tops[state], bottoms[state]));
  // Here the rectangle is not reduced, so the 13-pixel box with its outline covers pixels 1 to 14
  // at 1x.
  p.drawRect(box);
  if (checked) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(state == 1 ? QColor(170, 170, 170) : QColor(58, 58, 58), 2, Qt::SolidLine, Qt::RoundCap,
                  Qt::RoundJoin));
    p.drawPath(tickPath(13.0 / 16.0).translated(1.5, 1.5));
  }
  return image;
}
PICTURE_DRAW(lightcheck, drawLightCheck);

// draw:projectfile: a page with a folded corner and a green backdrop band,
// the icon of a project file in the recent list.
QImage drawProjectFile(const PictureRequest& request) {
  QImage image = blankPicture(request);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The shapes sit on a 16-unit grid scaled by width alone; the page reaches down to 15 units, so
  // a row much lower than wide would cut it off.
  const qreal u = request.size.width() / 16.0;
  QPainterPath page;
  page.moveTo(3 * u, 1 * u);
  page.lineTo(10 * u, 1 * u);
  page.lineTo(13.5 * u, 4.5 * u);
  page.lineTo(13.5 * u, 15 * u);
  page.lineTo(3 * u, 15 * u);
  page.closeSubpath();
  p.setPen(QPen(QColor(90, 90, 90), 1));
  p.setBrush(palette::offWhite);
  p.drawPath(page.translated(0.5, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(palette::lime);
  p.drawRect(QRectF(4.5 * u, 7 * u, 8 * u, 6 * u));
  p.setBrush(QColor(58, 58, 58));
  p.drawEllipse(QPointF(8.5 * u, 9.2 * u), 1.4 * u, 1.6 * u);
  // The bar ends at 13 units, flush with the band's bottom, and shares the ellipse's centre line
  // at 8.5.
  p.drawRoundedRect(QRectF(6.2 * u, 11 * u, 4.6 * u, 2 * u), 1 * u, 1 * u);
  p.setPen(QPen(QColor(90, 90, 90), 1));
  p.setBrush(QColor(220, 220, 220));
  // The fold repeats the page's half-pixel shift, so its slanted side lies on the page's cut
  // corner. It comes last to cover the page outline there.
  const QPointF fold[] = {QPointF(10 * u + 0.5, 1 * u), QPointF(10 * u + 0.5, 4.5 * u), QPointF(13.5 * u + 0.5, 4.5 * u)};
  p.drawPolygon(fold, 3);
  return image;
}
PICTURE_DRAW(projectfile, drawProjectFile);

}  // namespace
