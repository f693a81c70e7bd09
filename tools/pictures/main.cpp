// mattora-pictures: renders every row of the given manifests into PNG files.
//
//   mattora-pictures [--icons <theme folder>] <output folder> <manifest>...
//
// A manifest row is "<resource path> <W>x<H> <source> <hot spot or ->", e.g.
//   :/Icons/Icon32_RIDed.png  32x32  draw:appicon  -
//   :/Icons/folder_open.png   16x16  breeze:document-open  -
//   :/Icons/Up.png            16x16  breeze:arrow-up@midGrey  -
// ":/<Folder>/<name>.png" is written to "<output folder>/<Folder>/<name>.png"
// and, drawn again at twice the size for high-density screens, to
// "<Folder>/<name>@2x.png", the file Qt's icons and pictures pick there.
// "breeze:<icon>" renders the icon theme's SVG (the dark variant, whose
// icons are light) at the row's size; "@<colour>" paints every visible pixel
// in one theme colour. "draw:<name>[:<argument>...]" calls a registered draw
// function. Blank lines and lines starting with "#" are ignored.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTextStream>

#include <cstdio>
#include <optional>

#include "pictures.h"

namespace {

using pictures::PictureRequest;

struct Row {
  QString manifest;
  int line = 0;
  QString resourcePath;
  QSize size;
  QString source;
  std::optional<QPoint> hotSpot;
};

void complain(const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); }

QString where(const Row& row) { return QStringLiteral("%1:%2: ").arg(row.manifest).arg(row.line); }

std::optional<QSize> parseSize(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^([1-9][0-9]{0,3})x([1-9][0-9]{0,3})$"));
  const QRegularExpressionMatch m = pattern.match(text);
  if (!m.hasMatch()) return std::nullopt;
  return QSize(m.captured(1).toInt(), m.captured(2).toInt());
}

bool parseManifest(const QString& path, QList<Row>& rows) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    complain(QStringLiteral("%1: cannot be read").arg(path));
    return false;
  }
  static const QRegularExpression resource(QStringLiteral("^:/[A-Za-z0-9_]+/[A-Za-z0-9_.-]+\\.png$"));
  static const QRegularExpression hotSpot(QStringLiteral("^([0-9]+),([0-9]+)$"));
  QTextStream in(&file);
  bool good = true;
  for (int line = 1; !in.atEnd(); ++line) {
    const QString text = in.readLine().trimmed();
    if (text.isEmpty() || text.startsWith(QLatin1Char('#'))) continue;
    const QStringList fields = text.split(QRegularExpression(QStringLiteral("\\s+")));
    Row row;
    row.manifest = path;
    row.line = line;
    if (fields.size() != 4) {
      complain(where(row) + QStringLiteral("want four fields: path, size, source, hot spot"));
      good = false;
      continue;
    }
    row.resourcePath = fields[0];
    row.source = fields[2];
    const std::optional<QSize> size = parseSize(fields[1]);
    if (!resource.match(row.resourcePath).hasMatch()) {
      complain(where(row) + QStringLiteral("not a \":/<Folder>/<name>.png\" path: ") + row.resourcePath);
      good = false;
    } else if (!size) {
      complain(where(row) + QStringLiteral("size is not <W>x<H>: ") + fields[1]);
      good = false;
    } else if (fields[3] != QLatin1String("-")) {
      const QRegularExpressionMatch m = hotSpot.match(fields[3]);
      const QPoint spot = m.hasMatch() ? QPoint(m.captured(1).toInt(), m.captured(2).toInt()) : QPoint(-1, -1);
      if (!QRect(QPoint(0, 0), *size).contains(spot)) {
        complain(where(row) + QStringLiteral("hot spot is not \"-\" or x,y inside the picture: ") + fields[3]);
        good = false;
      }
      row.hotSpot = spot;
    }
    if (size) row.size = *size;
    rows << row;
  }
  return good;
}

// The SVG of a theme icon at the size folder nearest above `size` (else the
// largest), whatever its context folder.
QString findThemeIcon(const QString& theme, const QString& name, int size) {
  QString best;
  int bestSize = 0;
  QDirIterator it(theme, {name + QStringLiteral(".svg")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    bool numeric = false;
    const int folderSize = QFileInfo(path).dir().dirName().toInt(&numeric);
    if (!numeric) continue;  // "16@2x" and "symbolic" draw the same icon at other scales
    const bool better = best.isEmpty() || (bestSize < size ? folderSize > bestSize
                                                           : folderSize >= size && folderSize < bestSize);
    if (better) {
      best = path;
      bestSize = folderSize;
    }
  }
  return best;
}

// Average lightness of the visible pixels, 0..255.
int visibleLightness(const QImage& image) {
  qint64 sum = 0;
  qint64 weight = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      sum += qint64(c.lightness()) * c.alpha();
      weight += c.alpha();
    }
  }
  return weight == 0 ? 0 : int(sum / weight);
}

void paintOver(QImage& image, const QColor& color) {
  QPainter p(&image);
  p.setCompositionMode(QPainter::CompositionMode_SourceIn);
  p.fillRect(image.rect(), color);
}

QImage renderThemeIcon(const Row& row, const QString& theme, const QString& source, int scale) {
  const QString name = source.section(QLatin1Char('@'), 0, 0);
  const QString colorName = source.section(QLatin1Char('@'), 1);
  std::optional<QColor> color;
  if (!colorName.isEmpty()) {
    color = pictures::colorByName(colorName);
    if (!color) {
      complain(where(row) + QStringLiteral("unknown colour ") + colorName);
      return {};
    }
  }
  const QString svg = findThemeIcon(theme, name, qMax(row.size.width(), row.size.height()));
  if (svg.isEmpty()) {
    complain(where(row) + QStringLiteral("no icon \"%1\" in %2").arg(name, theme));
    return {};
  }
  QSvgRenderer renderer(svg);
  if (!renderer.isValid()) {
    complain(where(row) + QStringLiteral("unreadable SVG ") + svg);
    return {};
  }
  renderer.setAspectRatioMode(Qt::KeepAspectRatio);
  // The icon drawn for the row's size, also at twice that size: the theme's
  // "@2x" folders hold the same drawings.
  QImage image = pictures::blankPicture(PictureRequest{row.resourcePath, row.size, {}, std::nullopt, scale});
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(row.size)));
  }
  if (color) {
    paintOver(image, *color);
  } else if (visibleLightness(image) < 128) {
    // The dark theme's icons take their light colour from a CSS class; an
    // icon that comes out dark lost it and would vanish on the dark panels.
    complain(where(row) + QStringLiteral("icon renders dark (%1): ").arg(visibleLightness(image)) + svg);
    return {};
  }
  return image;
}

QImage renderRow(const Row& row, const QString& theme, int scale) {
  const QString kind = row.source.section(QLatin1Char(':'), 0, 0);
  const QString rest = row.source.section(QLatin1Char(':'), 1);
  if (kind == QLatin1String("breeze")) return renderThemeIcon(row, theme, rest, scale);
  if (kind != QLatin1String("draw")) {
    complain(where(row) + QStringLiteral("source is neither breeze:<icon> nor draw:<name>: ") + row.source);
    return {};
  }
  const QStringList parts = rest.split(QLatin1Char(':'));
  const pictures::DrawFunction* draw = pictures::findDraw(parts.first());
  if (!draw) {
    complain(where(row) + QStringLiteral("no draw function \"%1\"").arg(parts.first()));
    return {};
  }
  const PictureRequest request{row.resourcePath, row.size, parts.mid(1), row.hotSpot, scale};
  const QImage image = (*draw)(request);
  if (image.isNull()) {
    complain(where(row) + QStringLiteral("draw:%1 failed").arg(rest));
  } else if (image.size() != row.size * scale) {
    complain(where(row) + QStringLiteral("draw:%1 made %2x%3 at scale %4")
                              .arg(rest)
                              .arg(image.width())
                              .arg(image.height())
                              .arg(scale));
    return {};
  }
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  QString theme = QStringLiteral("/usr/share/icons/breeze-dark");
  if (args.size() >= 2 && args[0] == QLatin1String("--icons")) {
    theme = args[1];
    args = args.mid(2);
  }
  if (args.size() < 2) {
    complain(QStringLiteral("usage: mattora-pictures [--icons <theme folder>] <output folder> <manifest>..."));
    return 2;
  }
  if (!pictures::duplicateDrawNames().isEmpty()) {
    complain(QStringLiteral("draw functions registered twice: ") + pictures::duplicateDrawNames().join(", "));
    return 1;
  }
  const QDir output(args.takeFirst());
  QList<Row> rows;
  bool good = true;
  for (const QString& manifest : args) good = parseManifest(manifest, rows) && good;
  QHash<QString, Row> seen;
  for (const Row& row : rows) {
    if (seen.contains(row.resourcePath)) {
      const Row& first = seen[row.resourcePath];
      complain(where(row) + QStringLiteral("%1 already made by %2:%3").arg(row.resourcePath, first.manifest).arg(first.line));
      good = false;
    }
    seen.insert(row.resourcePath, row);
  }
  if (!good) return 1;

  int written = 0;
  for (const Row& row : rows) {
    for (const int scale : {1, 2}) {
      const QImage image = renderRow(row, theme, scale);
      if (image.isNull()) {
        good = false;
        continue;
      }
      QString target = output.filePath(row.resourcePath.mid(2));
      if (scale != 1) target.insert(target.size() - 4, QStringLiteral("@%1x").arg(scale));
      QDir().mkpath(QFileInfo(target).path());
      if (!image.convertToFormat(QImage::Format_ARGB32).save(target, "PNG")) {
        complain(where(row) + QStringLiteral("cannot write ") + target);
        good = false;
        continue;
      }
      ++written;
    }
  }
  std::printf("%d of %lld pictures (each at 1x and 2x) written to %s\n", written, static_cast<long long>(rows.size()) * 2,
              qPrintable(output.path()));
  return good ? 0 : 1;
}
