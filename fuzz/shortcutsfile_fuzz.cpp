// Arbitrary bytes as a user's shortcuts file: the reader must return and
// never crash. A file it accepts must give the same table when read again
// from its own output, as a user who copies the table back would expect.

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QXmlStreamWriter>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ui/base/shortcutscontroller.h"

namespace {

using mtr::ui::common::ShortcutsController;
using Table = QHash<int, QList<QKeySequence>>;

void check(bool condition) {
  if (!condition) std::abort();
}

QByteArray write(const Table& table) {
  QByteArray bytes;
  QXmlStreamWriter writer(&bytes);
  writer.writeStartDocument();
  writer.writeStartElement(QStringLiteral("shortcuts"));
  for (auto it = table.begin(); it != table.end(); ++it) {
    writer.writeStartElement(QStringLiteral("shortcut"));
    writer.writeAttribute(QStringLiteral("id"), QString::number(it.key()));
    for (const QKeySequence& sequence : it.value()) {
      writer.writeTextElement(QStringLiteral("sequence"), sequence.toString(QKeySequence::PortableText));
    }
    writer.writeEndElement();
  }
  writer.writeEndElement();
  writer.writeEndDocument();
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Key names are looked up through the GUI library's tables.
  static int argc = 1;
  static char name[] = "shortcutsfile_fuzz";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  (void)app;

  QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  Table table;
  if (!ShortcutsController::parse(buffer, table)) {
    check(table.isEmpty());
    return 0;
  }
  QByteArray again = write(table);
  QBuffer copy(&again);
  copy.open(QIODevice::ReadOnly);
  Table reread;
  check(ShortcutsController::parse(copy, reread));
  check(reread.size() == table.size());
  for (auto it = table.begin(); it != table.end(); ++it) {
    const QList<QKeySequence> other = reread.value(it.key());
    check(other.size() == it.value().size());
  }
  return 0;
}
