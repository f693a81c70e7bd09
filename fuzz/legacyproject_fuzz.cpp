// Arbitrary bytes as a project file of an older format or edition, through
// each converter. The first byte chooses the converter. A converter must
// return nothing or a file that exists; the project reader must read that
// file with one of its codes and never crash, and no temporary file may stay
// behind either way.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "app/legacy/legacyconversion.h"
#include "app/project/project.h"
#include "app/xml/mterr.h"

namespace {

using namespace mtr::app;

void check(bool condition) {
  if (!condition) std::abort();
}

using Converter = QString (*)(const QString&);
const Converter kConverters[] = {convertProject20,     convertProject40,  convertProject50Pro, convertProject50,
                                 convertProject50Lite, convertProject60, convertProject60Lite};

struct Fixture {
  QTemporaryDir dir;
  QString temp;
  std::unique_ptr<Project> project;

  Fixture() {
    check(dir.isValid());
    // Converted files go to a folder of their own, so that one left behind
    // is seen.
    temp = dir.filePath(QStringLiteral("tmp"));
    check(QDir().mkpath(temp));
    qputenv("TMPDIR", QFile::encodeName(temp));
    int result = -1;
    project = std::make_unique<Project>(&result);
    check(result == kMtSuccess);
  }
};

Fixture& fixture() {
  static Fixture instance;
  return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Fixture& f = fixture();
  const Converter convert = kConverters[data[0] % (sizeof kConverters / sizeof kConverters[0])];
  const QString input = f.dir.filePath(QStringLiteral("input.mtr5pro"));
  {
    QFile file(input);
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    check(file.write(reinterpret_cast<const char*>(data + 1), qint64(size - 1)) == qint64(size - 1));
  }

  const QString converted = convert(input);
  if (!converted.isEmpty()) {
    check(QFile::exists(converted));
    const int loaded = f.project->load(converted);
    check(loaded == 0 || loaded == 5 || loaded == 7 || loaded == 12 || loaded == 14 || loaded == 15 ||
          loaded == 18);
    check(QFile::remove(converted));
  }
  check(QDir(f.temp).isEmpty());
  return 0;
}
