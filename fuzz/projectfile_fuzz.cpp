// Arbitrary bytes as a project file, through every reading path of
// Project::load: the current format and each converter's (the converters
// here hand back the same bytes, as a converter that produced a broken or
// old-format file would). The first byte chooses the file's suffix, which
// decides the product code of a file without a "product" element. The reader
// must return one of its codes and never crash; a project that reads must
// save, and its saved file must read back and save to the very same bytes.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "app/project/project.h"
#include "app/project/projectconverters.h"
#include "app/xml/mterr.h"

namespace {

using namespace mtr::app;

void check(bool condition) {
  if (!condition) std::abort();
}

const char* const kSuffixes[] = {"mtr6pro", "mtr6", "mtr6lite", "mtr5pro", "mtr5",
                                 "mtr5lite", "mtr4pro", "mtr3pro", "xml"};

struct Fixture {
  QTemporaryDir dir;
  std::unique_ptr<Project> project;

  Fixture() {
    check(dir.isValid());
    const auto echo = [this](const QString& from) {
      const QString converted = dir.filePath(QStringLiteral("MT6_converted.mtr6pro"));
      QFile::remove(converted);
      return QFile::copy(from, converted) ? converted : QString();
    };
    ProjectConverters converters;
    converters.convertProject20 = echo;
    converters.convertProject40 = echo;
    converters.convertProject50Pro = echo;
    converters.convertProject50 = echo;
    converters.convertProject50Lite = echo;
    converters.convertProject60 = echo;
    converters.convertProject60Lite = echo;
    setProjectConverters(converters);
    int result = -1;
    project = std::make_unique<Project>(&result);
    check(result == kMtSuccess);
  }
};

Fixture& fixture() {
  static Fixture instance;
  return instance;
}

QByteArray bytesOf(const QString& path) {
  QFile file(path);
  check(file.open(QIODevice::ReadOnly));
  return file.readAll();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Fixture& f = fixture();
  const char* suffix = kSuffixes[data[0] % (sizeof kSuffixes / sizeof kSuffixes[0])];
  const QString input = f.dir.filePath(QStringLiteral("input.") + QLatin1String(suffix));
  {
    QFile file(input);
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    check(file.write(reinterpret_cast<const char*>(data + 1), qint64(size - 1)) == qint64(size - 1));
  }

  const int loaded = f.project->load(input);
  check(loaded == 0 || loaded == 1 || loaded == 4 || loaded == 5 || loaded == 6 || loaded == 7 || loaded == 12 ||
        loaded == 14 || loaded == 15 || loaded == 18);
  if (loaded != kMtSuccess) return 0;

  const QString first = f.dir.filePath(QStringLiteral("first.mtr6pro"));
  const QString second = f.dir.filePath(QStringLiteral("second.mtr6pro"));
  check(f.project->save(first, QStringLiteral("6.0.0024"), false, QStringLiteral("6.0")) == kMtSuccess);
  Project reread(nullptr);
  check(reread.load(first) == kMtSuccess);
  check(reread.save(second, QStringLiteral("6.0.0024"), false, QStringLiteral("6.0")) == kMtSuccess);
  check(bytesOf(first) == bytesOf(second));
  return 0;
}
