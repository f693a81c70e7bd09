/*
 * Decides which text and paths a project file can hold and turns stored paths back into usable
 * ones. One character test underlies the check, the repair and the message for a refused file
 * name. Paths written in Windows form are recognised by their shape alone, without touching the
 * disk, and a relative name that merely looks like one is marked so that reading leaves it alone.
 */
#include "app/files/storedpaths.h"

#include <QCoreApplication>
#include <QDir>

namespace mtr::app {

namespace {

bool isStorableCharacter(char32_t c) {
  if (c < 0x20 || c == 0x7F) return false;
  if (c >= 0xD800 && c <= 0xDFFF) return false;  // an unpaired surrogate
  return c != 0xFFFE && c != 0xFFFF;
}

}  // namespace

// Walks the UTF-16 text: a conversion to UCS-4 would turn an unpaired
// surrogate into U+FFFD and hide it. `onChar` gets each character, or 0xD800
// for an unpaired surrogate, with its first index and its length in code units.
template <class OnChar>
void forEachStorageCharacter(const QString& text, OnChar onChar) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      onChar(QChar::surrogateToUcs4(c, text.at(i + 1)), i, 2);
      ++i;
    } else {
      // An unpaired surrogate arrives as its own code unit, which isStorableCharacter refuses.
      onChar(char32_t(c.unicode()), i, 1);
    }
  }
}

bool isStorableText(const QString& text) {
  bool storable = true;
  forEachStorageCharacter(text, [&storable](char32_t c, qsizetype, int) {
    if (!isStorableCharacter(c)) storable = false;
  });
  return storable;
}

QString storableText(const QString& text) {
  if (isStorableText(text)) return text;
  QString out;
  forEachStorageCharacter(text, [&](char32_t c, qsizetype at, int length) {
    if (isStorableCharacter(c)) {
      out += text.mid(at, length);
    } else {
      // Refused characters are single code units, replaced one for one, so the text keeps its
      // length.
      out += c < 0x20 || c == 0x7F ? QChar(QLatin1Char(' ')) : QChar(QChar::ReplacementCharacter);
    }
  });
  return out;
}

bool isWindowsPath(const QString& stored) {
  if (stored.size() >= 2 && stored[1] == QLatin1Char(':') && stored[0].isLetter()) return true;
  if (stored.startsWith(QLatin1String("\\\\"))) return true;
  return stored.contains(QLatin1Char('\\')) && !stored.contains(QLatin1Char('/'));
}

QString pathFromFile(const QString& stored) {
  QString text = stored;
  if (isWindowsPath(text)) text.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return QDir::toNativeSeparators(text);
}

QString relativeStoredPath(const QString& relative) {
  // A relative name such as a\b.jpg would have its backslash turned into a slash by pathFromFile;
  // as ./a\b.jpg it holds a slash, so isWindowsPath no longer matches.
  return QDir::isRelativePath(relative) && isWindowsPath(relative) ? QStringLiteral("./") + relative : relative;
}

QString unstorableFileNameMessage(const QString& path) {
  QString shown;
  // toUcs4 has already made an unpaired surrogate U+FFFD, which passes the test and is shown as
  // that.
  for (const char32_t c : path.toUcs4()) {
    shown += isStorableCharacter(c) ? QString::fromUcs4(&c, 1) : QStringLiteral("?");
  }
  return QCoreApplication::translate("mtr::app",
                                     "This photo cannot be added because its file name holds a character that a "
                                     "project file cannot store:\n\n%1\n\nRename the file and add it again.")
      .arg(shown);
}

QString storedPathInside(const QString& folder, const QString& stored) {
  if (folder.isEmpty() || stored.isEmpty() || !isStorableText(folder) || !isStorableText(stored)) return {};
  const QString base = QDir::cleanPath(QDir(folder).absolutePath());
  const QString target = QDir::cleanPath(QDir(base).absoluteFilePath(stored));
  // The closing slash keeps /p/photos2/a.jpg from counting as inside /p/photos. The root already
  // ends in one.
  const QString inside = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
  if (!target.startsWith(inside) || target.size() == inside.size()) return {};
  return target;
}

}  // namespace mtr::app
