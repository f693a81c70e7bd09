// The resource bundles against the code that uses them: every picture and
// built-in file the sources name by a literal resource path is in the
// bundles, and every picture is the one its generator manifest describes.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QRegularExpression>
#include <QSize>
#include <QTextStream>

#include <gtest/gtest.h>

#include <utility>

#include "ui/base/resourcebundles.h"

namespace {

const QString kSourceRoot = QStringLiteral(MATTORA_SOURCE_DIR);

struct ManifestRow {
  QString file;
  QSize size;
};

// Every row of the picture generator's manifests, by resource path.
QHash<QString, ManifestRow> manifestRows() {
  QHash<QString, ManifestRow> rows;
  const QDir folder(kSourceRoot + QStringLiteral("/tools/pictures"));
  static const QRegularExpression size(QStringLiteral("^([0-9]+)x([0-9]+)$"));
  for (const QString& name : folder.entryList({QStringLiteral("*.manifest")}, QDir::Files)) {
    QFile file(folder.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << name.toStdString();
    QTextStream in(&file);
    while (!in.atEnd()) {
      const QString line = in.readLine().trimmed();
      if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
      const QStringList fields = line.split(QRegularExpression(QStringLiteral("\\s+")));
      const QRegularExpressionMatch m = size.match(fields.value(1));
      EXPECT_TRUE(fields.size() == 4 && m.hasMatch()) << name.toStdString() << ": " << line.toStdString();
      rows.insert(fields[0], {name, QSize(m.captured(1).toInt(), m.captured(2).toInt())});
    }
  }
  return rows;
}

// Resource paths written as whole string literals in the sources under src/,
// with one file where each was seen. Paths put together at run time are not
// found, and need not be.
QHash<QString, QString> literalResourcePaths() {
  static const QRegularExpression literal(
      QStringLiteral("\":/((?:Icons|Images|Cursors|Files)/[^\"\\\\%]+)\""));
  QHash<QString, QString> paths;
  QDirIterator it(kSourceRoot + QStringLiteral("/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile file(it.next());
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QString text = QString::fromUtf8(file.readAll());
    for (auto m = literal.globalMatch(text); m.hasNext();) {
      paths.insert(QStringLiteral(":/") + m.next().captured(1), file.fileName().mid(kSourceRoot.size() + 1));
    }
  }
  return paths;
}

TEST(ResourceBundles, ReadableWithoutAnExplicitCallBecauseTheyAreRegisteredBeforeMain) {
  // Nothing in this test registers them; the bundles' own static initialiser
  // did, before the test program's main() ran.
  EXPECT_TRUE(QFile::exists(QStringLiteral(":/Icons/Icon32_RIDed.png")));
  EXPECT_TRUE(QFile::exists(QStringLiteral(":/Files/DefaultXml_RIDed.xml")));
}

TEST(ResourceBundles, RegisteringAgainChangesNothing) {
  mtr::ui::common::registerResourceBundles();
  mtr::ui::common::registerResourceBundles();
  QFile about(QStringLiteral(":/Images/About_RIDed.png"));
  ASSERT_TRUE(about.open(QIODevice::ReadOnly));
  EXPECT_GT(about.size(), 0);
}

TEST(ResourceBundles, EveryManifestPictureIsInTheBundleAtItsSizeAndAtTwiceItsSize) {
  mtr::ui::common::registerResourceBundles();
  const auto rows = manifestRows();
  ASSERT_FALSE(rows.isEmpty());
  for (auto row = rows.cbegin(); row != rows.cend(); ++row) {
    // "x@2x.png", the picture high-density screens show, beside "x.png".
    QString denser = row.key();
    denser.insert(denser.size() - 4, QStringLiteral("@2x"));
    for (const auto& [path, size] : {std::pair(row.key(), row->size), std::pair(denser, row->size * 2)}) {
      const QImage picture(path);
      EXPECT_FALSE(picture.isNull()) << path.toStdString() << " (" << row->file.toStdString()
                                     << "): not generated, run tools/pictures/generate";
      if (!picture.isNull()) {
        EXPECT_EQ(picture.size(), size) << path.toStdString() << ": stale, run tools/pictures/generate";
      }
    }
  }
}

// Pictures the style sheets in the bundle name through url(...), with the
// style sheet each was seen in.
QHash<QString, QString> styleSheetPicturePaths() {
  static const QRegularExpression url(QStringLiteral("url\\(\\s*[\"']?(:/[^\"')\\s]+)"));
  QHash<QString, QString> paths;
  const QDir files(QStringLiteral(":/Files"));
  for (const QString& name : files.entryList({QStringLiteral("*.css")}, QDir::Files)) {
    QFile file(files.filePath(name));
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QString text = QString::fromUtf8(file.readAll());
    for (auto m = url.globalMatch(text); m.hasNext();) paths.insert(m.next().captured(1), file.fileName());
  }
  return paths;
}

TEST(ResourceBundles, EveryResourcePathInTheSourcesAndStyleSheetsExists) {
  mtr::ui::common::registerResourceBundles();
  const auto rows = manifestRows();
  auto paths = literalResourcePaths();
  // The document model's built-in project names one at least.
  ASSERT_TRUE(paths.contains(QStringLiteral(":/Files/DefaultXml_RIDed.xml")));
  paths.insert(styleSheetPicturePaths());
  for (auto path = paths.cbegin(); path != paths.cend(); ++path) {
    const std::string where = path.key().toStdString() + " in " + path.value().toStdString();
    if (path.key().startsWith(QLatin1String(":/Files/"))) {
      EXPECT_TRUE(QFile::exists(path.key())) << where;
      continue;
    }
    if (!rows.contains(path.key())) {
      ADD_FAILURE() << where << ": no row in tools/pictures/*.manifest";
      continue;
    }
    const QImage picture(path.key());
    EXPECT_FALSE(picture.isNull()) << where;
    EXPECT_EQ(picture.size(), rows[path.key()].size) << where;
  }
}

TEST(ResourceBundles, LicenceNoticesAreLatin1TextWithCrLfLines) {
  mtr::ui::common::registerResourceBundles();
  QFile file(QStringLiteral(":/Files/AboutLicense_RIDed.txt"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  ASSERT_FALSE(bytes.isEmpty());
  EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n")) << "a line ends without CR";
  // Latin-1 text, not UTF-8: the copyright sign is one byte.
  EXPECT_TRUE(bytes.contains('\xa9'));
  EXPECT_FALSE(bytes.contains("\xc2\xa9"));
  const QString text = QString::fromLatin1(bytes);
  EXPECT_TRUE(text.contains(QStringLiteral("version 3 of the License, or (at your option) any later version")));
  for (const char* library : {"Qt 6", "GraphicsMagick", "Little CMS", "Exiv2", "OpenCV", "LibTomCrypt", "libpng",
                              "zlib", "libjpeg", "LibTIFF", "Breeze"}) {
    EXPECT_TRUE(text.contains(QLatin1String(library))) << library;
  }
}

}  // namespace
