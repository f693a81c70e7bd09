/*
 * Turns colour text into colours, builds fonts and blank images, and keeps the name-to-function
 * table that drawing goes through. Registration fills one shared table and lookup reads it, so a
 * name is found only after its registration has run. A refused name is recorded for a later query.
 */
#include "pictures.h"

#include <QHash>
#include <QRegularExpression>

namespace pictures {
namespace {

struct Registry {
  QHash<QString, DrawFunction> functions;
  // Gains one entry per refused registration, so a name registered three times appears here twice.
  QStringList duplicates;
};

// Made on first use: draw files register from their static initialisers, in
// an order no one controls.
Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

std::optional<QColor> colorByName(const QString& text) {
  static const QHash<QString, QColor> names = {
      {"highlightBlue", palette::highlightBlue}, {"white", palette::white},
      {"lime", palette::lime},                   {"lightGreen", palette::lightGreen},
      {"cyan", palette::cyan},                   {"lightGrey", palette::lightGrey},
      {"labelGrey", palette::labelGrey},         {"disabledGrey", palette::disabledGrey},
      {"darkGrey", palette::darkGrey},           {"yellow", palette::yellow},
      {"black", palette::black},                 {"offWhite", palette::offWhite},
      {"midGrey", palette::midGrey},
  };
  const auto named = names.find(text);
  if (named != names.end()) return *named;
  // Checked first because fromString also accepts SVG colour names and short forms such as "#fff".
  // With eight digits alpha leads: "#80ff0000" is half-transparent red.
  static const QRegularExpression hex(QStringLiteral("^#([0-9a-fA-F]{6}|[0-9a-fA-F]{8})$"));
  if (hex.match(text).hasMatch()) return QColor::fromString(text);
  return std::nullopt;
}

QFont sansFont(int pixelSize, QFont::Weight weight) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(pixelSize);
  font.setWeight(weight);
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

bool registerDraw(const QString& name, DrawFunction function) {
  Registry& r = registry();
  if (r.functions.contains(name)) {
    r.duplicates << name;
    return false;
  }
  r.functions.insert(name, std::move(function));
  return true;
}

const DrawFunction* findDraw(const QString& name) {
  const Registry& r = registry();
  const auto found = r.functions.constFind(name);
  // Points into the hash, so a later registration may invalidate it.
  return found == r.functions.cend() ? nullptr : &*found;
}

QStringList duplicateDrawNames() { return registry().duplicates; }

QImage blankPicture(const PictureRequest& request) {
  QImage image(request.size * request.scale, QImage::Format_ARGB32_Premultiplied);
  // A 24x24 request at scale 2 allocates 48x48 pixels, yet painters still use 24x24 coordinates.
  image.setDevicePixelRatio(request.scale);
  // A new QImage holds uninitialised pixels.
  image.fill(Qt::transparent);
  return image;
}

}  // namespace pictures
