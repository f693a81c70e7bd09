#include "ui/output/exportnames.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <utility>

#include "app/files/binaryfilewriter.h"
#include "ui/base/theme.h"

namespace mtr::ui::common {

namespace {

// A record line: the file name and its owner, each percent-encoded (a path
// may hold tabs and line breaks), with a tab between.
QByteArray recordLine(const QString& fileName, const QString& owner) {
  return QUrl::toPercentEncoding(fileName) + '\t' + QUrl::toPercentEncoding(owner) + '\n';
}

// A record file larger than this many lines for each name it holds, past a
// few hundred, is written anew with one line a name.
constexpr int kLinesPerNameBeforeRewrite = 2;
constexpr int kLinesAlwaysKept = 256;

}  // namespace

ExportNames::ExportNames(QString recordFolder) : m_recordFolder(std::move(recordFolder)) {}

QString ExportNames::defaultRecordFolder() {
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (data.isEmpty()) return {};
  return data + QLatin1Char('/') + organizationName() + QLatin1Char('/') + settingsApplicationName() +
         QStringLiteral("/export-names");
}

QString ExportNames::numbered(const QString& path, int number) {
  if (number <= 1) return path;
  const QFileInfo info(path);
  const QString suffix = info.suffix();
  QString name = info.completeBaseName() + QStringLiteral(" (") + QString::number(number) + QLatin1Char(')');
  if (!suffix.isEmpty()) name += QLatin1Char('.') + suffix;
  return QDir::toNativeSeparators(info.path() + QLatin1Char('/') + name);
}

bool ExportNames::holdsFile(const QString& path) {
  const QFileInfo info(path);
  return info.exists() || info.isSymLink();
}

QString ExportNames::recordPath(const QString& folder) const {
  if (m_recordFolder.isEmpty()) return {};
  const QByteArray key = QCryptographicHash::hash(QFile::encodeName(folder), QCryptographicHash::Sha1).toHex();
  return m_recordFolder + QLatin1Char('/') + QString::fromLatin1(key) + QStringLiteral(".names");
}

ExportNames::Folder& ExportNames::folderOf(const QString& folder) {
  Folder& records = m_folders[folder];
  if (records.loaded) return records;
  records.loaded = true;
  QFile file(recordPath(folder));
  if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly)) return records;
  // The first line names the folder; a record of another folder whose name
  // hashed alike is not this one's.
  const QByteArray head = file.readLine().trimmed();
  if (QUrl::fromPercentEncoding(head) != folder) return records;
  while (!file.atEnd()) {
    const QByteArray line = file.readLine();
    const qsizetype tab = line.indexOf('\t');
    // A line cut short by a crash is left out.
    if (tab <= 0 || !line.endsWith('\n')) continue;
    const QString name = QUrl::fromPercentEncoding(line.left(tab));
    const QString owner = QUrl::fromPercentEncoding(line.mid(tab + 1).chopped(1));
    records.owners.insert(name, owner);
    ++records.lines;
  }
  return records;
}

QString ExportNames::ownerOf(const QString& path) {
  const QFileInfo info(path);
  return folderOf(QDir::cleanPath(info.absolutePath())).owners.value(info.fileName());
}

void ExportNames::written(const QString& path, const QString& owner) {
  const QFileInfo info(path);
  const QString folder = QDir::cleanPath(info.absolutePath());
  Folder& records = folderOf(folder);
  const QString name = info.fileName();
  if (records.owners.value(name) == owner && records.owners.contains(name)) return;
  records.owners.insert(name, owner);
  const QString file = recordPath(folder);
  if (file.isEmpty()) return;
  if (records.lines > kLinesAlwaysKept && records.lines > kLinesPerNameBeforeRewrite * records.owners.size()) {
    rewrite(folder, records);
    return;
  }
  QDir().mkpath(m_recordFolder);
  QFile out(file);
  const bool fresh = !out.exists();
  if (!out.open(QIODevice::WriteOnly | QIODevice::Append)) return;
  if (fresh) out.write(QUrl::toPercentEncoding(folder) + '\n');
  out.write(recordLine(name, owner));
  ++records.lines;
}

void ExportNames::rewrite(const QString& folder, Folder& records) {
  QDir().mkpath(m_recordFolder);
  QByteArray text = QUrl::toPercentEncoding(folder) + '\n';
  for (auto it = records.owners.cbegin(); it != records.owners.cend(); ++it) text += recordLine(it.key(), it.value());
  app::BinaryFileWriter writer(recordPath(folder), app::BinaryFileWriter::ReplaceLink);
  if (writer.write(text.constData(), std::size_t(text.size())) && writer.commit()) {
    records.lines = int(records.owners.size());
  }
}

}  // namespace mtr::ui::common
