#pragma once

// The picture generator's shared vocabulary: the theme colours, the fonts and
// the registry of named draw functions that manifest rows "draw:<name>" use.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace pictures {

// The interface's theme colours, by the names manifest rows use.
namespace palette {
inline const QColor highlightBlue(46, 103, 183);
inline const QColor white(255, 255, 255);
inline const QColor lime(152, 201, 8);
inline const QColor lightGreen(192, 229, 89);
inline const QColor cyan(70, 180, 193);
inline const QColor lightGrey(203, 203, 203);
inline const QColor labelGrey(191, 191, 191);
inline const QColor disabledGrey(122, 122, 122);
inline const QColor darkGrey(77, 77, 77);
inline const QColor yellow(251, 243, 27);
inline const QColor black(0, 0, 0);
inline const QColor offWhite(248, 248, 248);
inline const QColor midGrey(151, 151, 151);
// The window and panel backgrounds the style sheets use.
inline const QColor window(26, 26, 26);
inline const QColor panel(44, 44, 44);
inline const QColor outline(77, 77, 77);
}  // namespace palette

// A theme colour by name ("lime"), or "#rrggbb" / "#aarrggbb"; nothing when
// the text is neither.
std::optional<QColor> colorByName(const QString& text);

// Fonts of drawn text: DejaVu Sans stands in for the interface's
// "Trebuchet MS"; pixel-sized and antialiased like the interface's.
QFont sansFont(int pixelSize, QFont::Weight weight = QFont::Normal);

// One manifest row as a draw function sees it.
struct PictureRequest {
  QString resourcePath;  // ":/Images/About_RIDed.png"
  QSize size;
  QStringList arguments;  // what follows the name in "draw:<name>:<arg>:<arg>"
  std::optional<QPoint> hotSpot;
  // Device pixels per picture pixel: 2 for the "@2x" file high-density
  // screens show. The picture blankPicture() makes carries it as its device
  // pixel ratio, so a draw function paints in the row's own units at either.
  int scale = 1;
};

// Returns the picture at request.size (transparent where nothing is drawn),
// or a null image with a message on standard error when the arguments make
// no sense.
using DrawFunction = std::function<QImage(const PictureRequest&)>;

// Registers a draw function; a second function under one name is a
// programming error and stops the generator when it is looked up.
bool registerDraw(const QString& name, DrawFunction function);
const DrawFunction* findDraw(const QString& name);
// Whether two draw files registered the same name.
QStringList duplicateDrawNames();

// A transparent ARGB picture of the requested size at the request's scale.
QImage blankPicture(const PictureRequest& request);

}  // namespace pictures

// Registers `function` under `name` when the generator starts:
//   PICTURE_DRAW(splash, drawSplash);
#define PICTURE_DRAW(name, function) \
  static const bool pictureDrawRegistered_##name = ::pictures::registerDraw(QStringLiteral(#name), function)
