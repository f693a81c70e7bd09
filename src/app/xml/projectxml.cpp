#include "app/xml/projectxml.h"

#include <QDebug>
#include <QFile>
#include <QXmlStreamReader>

#include <QDomNodeList>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>
#include <limits>
#include <string_view>
#include <system_error>

namespace mtr::app {

namespace {

std::string narrow(const QString& name) { return name.toStdString(); }

[[noreturn]] void throwMissingElement(const QString& name) {
  throw XmlException(kMtInvalidData, narrow(name) + " Tag is missing");
}

[[noreturn]] void throwMissingAttribute(const QString& name) {
  throw XmlException(kMtInvalidData, narrow(name) + " Attribute is missing");
}

[[noreturn]] void throwCorrupted(const QString& name) {
  throw XmlException(kMtInvalidData, narrow(name) + " data is corrupted, lexical cast failure.");
}

// Writing converts no value that could fail, so only the writer itself (its
// device refusing bytes) can make a write fail.
void checkWriter(const QXmlStreamWriter& writer, const QString& name) {
  if (writer.hasError()) throw XmlException(kMtWriteFailed, narrow(name) + " tag cannot be written.");
}

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Optional sign and a run of ASCII digits, as a magnitude of at most `limit`.
bool parseSignedMagnitude(QStringView text, bool& negative, std::uint64_t limit, std::uint64_t& magnitude) {
  qsizetype i = 0;
  negative = false;
  if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
    negative = text[i] == QLatin1Char('-');
    ++i;
  }
  if (i == text.size()) return false;
  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    if (!isAsciiDigit(text[i])) return false;
    value = value * 10 + std::uint64_t(text[i].unicode() - '0');
    // Leading zeros are allowed, so the bound is checked digit by digit.
    if (value > limit) return false;
  }
  magnitude = value;
  return true;
}

// The text as 7-bit bytes; any other character makes it unreadable as a number.
bool toAscii(QStringView text, std::string& out) {
  out.clear();
  out.reserve(std::size_t(text.size()));
  for (QChar c : text) {
    if (c.unicode() >= 0x80 || c.unicode() == 0) return false;
    out.push_back(char(c.unicode()));
  }
  return true;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

template <class F>
bool parseFloating(QStringView text, F& value) {
  std::string bytes;
  if (!toAscii(text, bytes) || bytes.empty()) return false;
  std::string_view rest(bytes);
  bool negative = false;
  if (rest.front() == '+' || rest.front() == '-') {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }
  if (rest.empty()) return false;
  F result;
  if (equalsNoCase(rest, "inf") || equalsNoCase(rest, "infinity")) {
    result = std::numeric_limits<F>::infinity();
  } else if (equalsNoCase(rest, "nan")) {
    result = std::numeric_limits<F>::quiet_NaN();
  } else {
    // from_chars takes no sign of its own here (it was consumed above, and a
    // second one must fail), and it reads words and hex forms the C locale's
    // decimal reading does not take: only a digit or a point may start.
    const char c = rest.front();
    if (!((c >= '0' && c <= '9') || c == '.')) return false;
    const char* end = rest.data() + rest.size();
    const auto [ptr, ec] = std::from_chars(rest.data(), end, result, std::chars_format::general);
    if (ec != std::errc() || ptr != end) return false;
  }
  value = negative ? -result : result;
  return true;
}

template <class F>
QString floatingToText(F value, int precision) {
  // Enough for the sign, 17 digits, the point and a four-character exponent.
  char buffer[64];
  const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
  if (ec != std::errc()) return QString();  // cannot happen with this buffer
  return QString::fromLatin1(buffer, int(ptr - buffer));
}

QDomElement childElement(const QDomNode& parent, const QString& name) {
  QDomElement element = parent.firstChildElement(name);
  if (element.isNull()) throwMissingElement(name);
  return element;
}

QString elementText(const QDomNode& parent, const QString& name) {
  const QDomElement element = childElement(parent, name);
  QString text;
  for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
    if (child.isText() || child.isCDATASection()) text += child.nodeValue();
  }
  return text;
}

QString attributeText(const QDomElement& element, const QString& name) {
  // attributeNode is not const in Qt; the copy shares the same node.
  QDomElement node = element;
  const QDomAttr attribute = node.attributeNode(name);
  if (attribute.isNull()) throwMissingAttribute(name);
  return attribute.value();
}

// XML 1.0 cannot carry control characters (other than tab, line feed and
// carriage return), U+FFFE, U+FFFF or unpaired surrogates, not even in CDATA.
// Writing one would give a file that no longer opens, so the value counts as
// one that cannot be written.
void checkWritableText(const QString& text, const QString& name) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    bool valid = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD);
    if (!valid && QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
      valid = true;
      ++i;
    }
    if (!valid) throw XmlException(kMtWriteFailed, narrow(name) + " tag cannot be written.  Bad lexical cast.");
  }
}

std::wstring toWide(const QString& text) { return text.toStdWString(); }

// Every reader turns a raw carriage return, in CDATA too, into a line feed,
// so a text holding one is written as characters with each carriage return
// as a character reference: one text node that reads back unchanged.
void writeCharactersWithReturns(QXmlStreamWriter& writer, const QString& text) {
  const QStringList parts = text.split(QLatin1Char('\r'));
  for (qsizetype i = 0; i < parts.size(); ++i) {
    if (i > 0) writer.writeEntityReference(QStringLiteral("#13"));
    if (!parts[i].isEmpty()) writer.writeCharacters(parts[i]);
  }
}

void writeCharactersElement(QXmlStreamWriter& writer, const QString& text, const QString& name) {
  checkWritableText(text, name);
  writer.writeStartElement(name);
  writeCharactersWithReturns(writer, text);
  writer.writeEndElement();
  checkWriter(writer, name);
}

}  // namespace

QString intToText(int value) {
  char buffer[16];
  const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;
  return QString::fromLatin1(buffer, int(ptr - buffer));
}

bool textToInt(QStringView text, int& value) {
  bool negative = false;
  std::uint64_t magnitude = 0;
  const std::uint64_t limit = std::uint64_t(std::numeric_limits<int>::max()) + 1;
  if (!parseSignedMagnitude(text, negative, limit, magnitude)) return false;
  if (!negative && magnitude == limit) return false;
  value = negative ? int(-std::int64_t(magnitude)) : int(magnitude);
  return true;
}

QString boolToText(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }

bool textToBool(QStringView text, bool& value) {
  if (text == u"1" || text == u"+1") {
    value = true;
    return true;
  }
  if (text == u"0" || text == u"+0" || text == u"-0") {
    value = false;
    return true;
  }
  return false;
}

QString floatToText(float value) { return floatingToText(value, 9); }

QString doubleToText(double value) { return floatingToText(value, 17); }

bool textToFloat(QStringView text, float& value) { return parseFloating(text, value); }

bool textToDouble(QStringView text, double& value) { return parseFloating(text, value); }

bool textToUnsigned32(QStringView text, std::uint32_t& value) {
  bool negative = false;
  std::uint64_t magnitude = 0;
  if (!parseSignedMagnitude(text, negative, std::numeric_limits<std::uint32_t>::max(), magnitude)) return false;
  const auto unsignedValue = std::uint32_t(magnitude);
  value = negative ? std::uint32_t(0u - unsignedValue) : unsignedValue;
  return true;
}

std::wstring readTextElement(const QDomNode& parent, const QString& name) { return toWide(elementText(parent, name)); }

QByteArray readUtf8Element(const QDomNode& parent, const QString& name) { return elementText(parent, name).toUtf8(); }

int readIntElement(const QDomNode& parent, const QString& name) {
  int value = 0;
  if (!textToInt(elementText(parent, name), value)) throwCorrupted(name);
  return value;
}

float readFloatElement(const QDomNode& parent, const QString& name) {
  float value = 0;
  if (!textToFloat(elementText(parent, name), value)) throwCorrupted(name);
  return value;
}

double readDoubleElement(const QDomNode& parent, const QString& name) {
  double value = 0;
  if (!textToDouble(elementText(parent, name), value)) throwCorrupted(name);
  return value;
}

bool readBoolElement(const QDomNode& parent, const QString& name) {
  bool value = false;
  if (!textToBool(elementText(parent, name), value)) throwCorrupted(name);
  return value;
}

bool readBoolAttribute(const QDomElement& element, const QString& name) {
  bool value = false;
  if (!textToBool(attributeText(element, name), value)) throwCorrupted(name);
  return value;
}

int readIntAttribute(const QDomElement& element, const QString& name) {
  int value = 0;
  if (!textToInt(attributeText(element, name), value)) throwCorrupted(name);
  return value;
}

std::wstring readTextAttribute(const QDomElement& element, const QString& name) {
  return toWide(attributeText(element, name));
}

std::uint32_t readUnsigned32Attribute(const QDomElement& element, const QString& name) {
  std::uint32_t value = 0;
  if (!textToUnsigned32(attributeText(element, name), value)) throwCorrupted(name);
  return value;
}

void writeTextElement(QXmlStreamWriter& writer, const std::wstring& value, const QString& name, bool asCdata) {
  if (!asCdata) {
    writeCharactersElement(writer, fromWide(value), name);
    return;
  }
  const QString text = fromWide(value);
  checkWritableText(text, name);
  writer.writeStartElement(name);
  if (text.contains(QLatin1Char('\r'))) {
    writeCharactersWithReturns(writer, text);
  } else {
    // A text holding "]]>" is split by the writer into adjoining CDATA
    // sections, which readTextElement joins again.
    writer.writeCDATA(text);
  }
  writer.writeEndElement();
  checkWriter(writer, name);
}

void writeIntElement(QXmlStreamWriter& writer, int value, const QString& name) {
  writeCharactersElement(writer, intToText(value), name);
}

void writeFloatElement(QXmlStreamWriter& writer, float value, const QString& name) {
  writeCharactersElement(writer, floatToText(value), name);
}

void writeDoubleElement(QXmlStreamWriter& writer, double value, const QString& name) {
  writeCharactersElement(writer, doubleToText(value), name);
}

void writeBoolElement(QXmlStreamWriter& writer, bool value, const QString& name) {
  writeCharactersElement(writer, boolToText(value), name);
}

void writeBoolAttribute(QXmlStreamWriter& writer, const QString& name, bool value) {
  writer.writeAttribute(name, boolToText(value));
  checkWriter(writer, name);
}

void writeIntAttribute(QXmlStreamWriter& writer, const QString& name, int value) {
  writer.writeAttribute(name, intToText(value));
  checkWriter(writer, name);
}

void writeTextAttribute(QXmlStreamWriter& writer, const QString& name, const std::wstring& value) {
  const QString text = fromWide(value);
  checkWritableText(text, name);
  writer.writeAttribute(name, text);
  checkWriter(writer, name);
}

QDomElement requireChildElement(const QDomNode& parent, const QString& name, const std::string& missingMessage) {
  QDomElement element = parent.firstChildElement(name);
  if (element.isNull()) throw XmlException(kMtInvalidData, missingMessage);
  return element;
}

RgbTriple readRgbTriple(const QDomElement& colorElement) {
  // Only the low byte of each number is kept: a file written by the program
  // always holds 0..255, and a hand-edited value wraps instead of failing.
  RgbTriple color{};
  color.red = orv::image::uchar(readUnsigned32Attribute(colorElement, QStringLiteral("red")) & 0xFFu);
  color.green = orv::image::uchar(readUnsigned32Attribute(colorElement, QStringLiteral("green")) & 0xFFu);
  color.blue = orv::image::uchar(readUnsigned32Attribute(colorElement, QStringLiteral("blue")) & 0xFFu);
  return color;
}

void writeRgbTripleElement(QXmlStreamWriter& writer, const QString& name, const RgbTriple& color) {
  writer.writeStartElement(name);
  writeIntAttribute(writer, QStringLiteral("red"), color.red);
  writeIntAttribute(writer, QStringLiteral("green"), color.green);
  writeIntAttribute(writer, QStringLiteral("blue"), color.blue);
  writer.writeEndElement();
  checkWriter(writer, name);
}

QColor readColor(const QDomElement& colorElement, const std::string& invalidMessage) {
  const int red = readIntAttribute(colorElement, QStringLiteral("red"));
  const int green = readIntAttribute(colorElement, QStringLiteral("green"));
  const int blue = readIntAttribute(colorElement, QStringLiteral("blue"));
  const auto inByteRange = [](int v) { return v >= 0 && v <= 255; };
  if (!inByteRange(red) || !inByteRange(green) || !inByteRange(blue)) throw XmlException(kMtInvalidData, invalidMessage);
  return QColor(red, green, blue, 255);
}

void writeColorElement(QXmlStreamWriter& writer, const QString& name, const QColor& color) {
  writer.writeStartElement(name);
  writeIntAttribute(writer, QStringLiteral("red"), color.red());
  writeIntAttribute(writer, QStringLiteral("green"), color.green());
  writeIntAttribute(writer, QStringLiteral("blue"), color.blue());
  writer.writeEndElement();
  checkWriter(writer, name);
}

namespace {

// The result of the quick scan: the document's shape, or Unknown when it
// holds something the scan does not follow (a document type declaration,
// whose entities can expand into elements; a wide encoding).
enum class QuickShape { Fits, TooLarge, Unknown };

const char* findText(const char* from, const char* end, std::string_view text) {
  const auto found = std::search(from, end, text.begin(), text.end());
  return found == end ? nullptr : found + text.size();
}

QuickShape tooLarge() {
  qDebug() << "The document nests deeper than" << kMaxXmlDepth << "levels or holds more than" << kMaxXmlElements
           << "elements";
  return QuickShape::TooLarge;
}

// Counts start tags and nesting over the bytes at memory speed: the exact
// pass of a stream reader costs nearly as much as building the DOM itself.
// Comments, CDATA sections and processing instructions are skipped, quoted
// attribute values are honoured; whether the document is well-formed is left
// to the parser.
QuickShape quickShape(const char* p, const char* end) {
  if (end - p >= 2 && (p[0] == '\0' || p[1] == '\0' || std::uint8_t(p[0]) >= 0xFE)) return QuickShape::Unknown;
  int depth = 0;
  qint64 elements = 0;
  while ((p = static_cast<const char*>(std::memchr(p, '<', std::size_t(end - p))))) {
    if (++p == end) break;
    if (*p == '/') {
      --depth;
      continue;
    }
    if (*p == '?') {
      p = findText(p, end, "?>");
    } else if (*p == '!') {
      const std::string_view rest(p, std::size_t(end - p));
      if (rest.substr(0, 3) == "!--") {
        p = findText(p + 3, end, "-->");
      } else if (rest.substr(0, 8) == "![CDATA[") {
        p = findText(p + 8, end, "]]>");
      } else {
        return QuickShape::Unknown;
      }
    } else {
      if (++depth > kMaxXmlDepth || ++elements > kMaxXmlElements) return tooLarge();
      char quote = 0;
      for (; p != end; ++p) {
        if (quote) {
          if (*p == quote) quote = 0;
        } else if (*p == '"' || *p == '\'') {
          quote = *p;
        } else if (*p == '>') {
          if (p[-1] == '/') --depth;
          break;
        }
      }
    }
    if (!p || p == end) break;
  }
  return QuickShape::Fits;
}

}  // namespace

XmlShape checkXmlShape(QIODevice* device) {
  // A regular file of a size projects have is scanned in place; anything
  // else, and a document the scan does not follow, through a stream reader,
  // which also stops at the first byte no XML holds (a file of gigabytes of
  // zeros is not mapped and read through to its end).
  constexpr qint64 kMaxScannedBytes = qint64(256) << 20;
  if (auto* file = qobject_cast<QFile*>(device); file && file->size() > 0 && file->size() <= kMaxScannedBytes) {
    if (uchar* bytes = file->map(0, file->size())) {
      const char* begin = reinterpret_cast<const char*>(bytes);
      const QuickShape quick = quickShape(begin, begin + file->size());
      file->unmap(bytes);
      if (quick == QuickShape::Fits) return XmlShape::Fits;
      if (quick == QuickShape::TooLarge) return XmlShape::TooLarge;
    }
  }
  QXmlStreamReader reader(device);
  int depth = 0;
  qint64 elements = 0;
  while (!reader.atEnd()) {
    switch (reader.readNext()) {
      case QXmlStreamReader::StartElement:
        if (++depth > kMaxXmlDepth || ++elements > kMaxXmlElements) {
          tooLarge();
          return XmlShape::TooLarge;
        }
        break;
      case QXmlStreamReader::EndElement:
        --depth;
        break;
      default:
        break;
    }
  }
  if (reader.hasError()) {
    qDebug() << "The document is not well-formed:" << reader.errorString() << "at" << reader.lineNumber() << ":"
             << reader.columnNumber();
    return XmlShape::NotWellFormed;
  }
  return XmlShape::Fits;
}

void checkListSize(std::size_t count, int limit, const char* message) {
  if (count > std::size_t(limit)) {
    throw XmlException(kMtInvalidData, message);
  }
}

}  // namespace mtr::app
