#pragma once

#include <QColor>
#include <QDomElement>
#include <QDomNode>
#include <QIODevice>
#include <QString>
#include <QStringView>
#include <QXmlStreamWriter>

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>

#include "app/xml/mterr.h"
#include "app/xml/xmlexception.h"
#include "imaging/core/colorspace.h"

// The routines with which every document object reads its part of a project
// file from a DOM tree and writes it through a QXmlStreamWriter, and the text
// forms of the values. Readers find items by name, so the order of elements in
// a file does not matter; writers put attributes first. Project files are
// user-editable: every reader either returns a value or throws XmlException.
namespace mtr::app {

// A colour as the image library takes it: red, green, blue bytes, no alpha.
using RgbTriple = orv::image::Rgb8;

// ---- Text forms (locale-independent; reading and writing agree) ----

// Decimal, "-" for negative values, no "+", no leading zeros.
QString intToText(int value);
// Optional "+" or "-", then one or more ASCII digits and nothing else, within
// the signed 32-bit range.
bool textToInt(QStringView text, int& value);

// "1" or "0".
QString boolToText(bool value);
// "1" and "+1" are true; "0", "+0" and "-0" are false; nothing else is read.
bool textToBool(QStringView text, bool& value);

// Nine (float) or seventeen (double) significant digits in the shorter of the
// fixed and exponent forms, like "%.9g" / "%.17g" in the C locale, so that
// every value reads back bit for bit; "inf", "-inf", "nan", "-nan" for the
// non-finite values.
QString floatToText(float value);
QString doubleToText(double value);
// A decimal number as the C locale reads it (optional sign, point, exponent)
// or the words inf, infinity, nan in any case with an optional sign. The whole
// text must be consumed; a value beyond the type's range is refused.
bool textToFloat(QStringView text, float& value);
bool textToDouble(QStringView text, double& value);

// Optional "+" or "-" and decimal digits of a number below 2^32; "-" negates
// it in unsigned 32-bit arithmetic (so "-1" gives 4294967295).
bool textToUnsigned32(QStringView text, std::uint32_t& value);

// ---- Element and attribute routines (they throw XmlException) ----

// The routines' texts are wide strings, as the document model keeps them.
inline std::wstring wide(const QString& text) { return text.toStdWString(); }
inline QString fromWide(const std::wstring& text) { return QString::fromStdWString(text); }

// The concatenated text and CDATA children of the first child element
// `name`; empty for an empty element. Only a missing element fails.
std::wstring readTextElement(const QDomNode& parent, const QString& name);
QByteArray readUtf8Element(const QDomNode& parent, const QString& name);
int readIntElement(const QDomNode& parent, const QString& name);
float readFloatElement(const QDomNode& parent, const QString& name);
double readDoubleElement(const QDomNode& parent, const QString& name);
bool readBoolElement(const QDomNode& parent, const QString& name);

bool readBoolAttribute(const QDomElement& element, const QString& name);
int readIntAttribute(const QDomElement& element, const QString& name);
std::wstring readTextAttribute(const QDomElement& element, const QString& name);
// The unsigned form of textToUnsigned32.
std::uint32_t readUnsigned32Attribute(const QDomElement& element, const QString& name);

void writeTextElement(QXmlStreamWriter& writer, const std::wstring& value, const QString& name, bool asCdata);
void writeIntElement(QXmlStreamWriter& writer, int value, const QString& name);
void writeFloatElement(QXmlStreamWriter& writer, float value, const QString& name);
void writeDoubleElement(QXmlStreamWriter& writer, double value, const QString& name);
void writeBoolElement(QXmlStreamWriter& writer, bool value, const QString& name);

void writeBoolAttribute(QXmlStreamWriter& writer, const QString& name, bool value);
void writeIntAttribute(QXmlStreamWriter& writer, const QString& name, int value);
void writeTextAttribute(QXmlStreamWriter& writer, const QString& name, const std::wstring& value);

// ---- Colour elements: the attributes "red", "green", "blue", no content ----

// The first child element `name` of `parent`, or XmlException(5, missingMessage).
QDomElement requireChildElement(const QDomNode& parent, const QString& name, const std::string& missingMessage);

// The triple form: each attribute read by readUnsigned32Attribute, keeping its
// low 8 bits (300 gives 44, -1 gives 255), so no value is refused for size.
RgbTriple readRgbTriple(const QDomElement& colorElement);
void writeRgbTripleElement(QXmlStreamWriter& writer, const QString& name, const RgbTriple& color);

// The QColor form: each attribute read by readIntAttribute; a channel outside
// 0..255 throws XmlException(5, invalidMessage). Alpha is always 255.
QColor readColor(const QDomElement& colorElement, const std::string& invalidMessage);
void writeColorElement(QXmlStreamWriter& writer, const QString& name, const QColor& color);

// ---- Document limits ----

// What a project file may hold, far above what the program writes: its
// deepest element sits at about ten levels, and a project of thousands of
// photos with settings of their own holds well under a million elements.
// The DOM builder slows down more than linearly with depth, so a small file
// nested a hundred thousand levels deep would take minutes to open.
constexpr int kMaxXmlDepth = 64;
constexpr qint64 kMaxXmlElements = 2000000;
// Members of one list: render items of a list (about 30 kinds exist), masks
// of a layer (the panel makes 10), handles of one mask, text items of a
// layer (the panel makes 5). Each costs render time and memory per picture.
constexpr int kMaxListItems = 64;
constexpr int kMaxMasks = 100;
constexpr int kMaxMaskHandles = 2000;
constexpr int kMaxTextItems = 50;

enum class XmlShape { Fits, NotWellFormed, TooLarge };

// A streaming pass over the document before it is built as a DOM tree:
// TooLarge when it nests deeper than kMaxXmlDepth or holds more than
// kMaxXmlElements elements, NotWellFormed when the reader stops on an error.
// The device is read to its end (or the first finding); seek back to read
// it again.
XmlShape checkXmlShape(QIODevice* device);

// Throws XmlException(5, message) when a list holding `count` members would
// hold more than `limit`.
void checkListSize(std::size_t count, int limit, const char* message);

// Runs the body of a load or save under the handler that every one of them
// has: an XmlException becomes its code, running out of memory becomes 7.
template <class Body>
int xmlGuard(Body&& body) noexcept {
  try {
    body();
    return kMtSuccess;
  } catch (const XmlException& e) {
    return e.code();
  } catch (const std::bad_alloc&) {
    return kMtOutOfMemory;
  } catch (const std::length_error&) {
    return kMtOutOfMemory;
  } catch (const std::exception&) {
    // Nothing else is expected from a read or write; report it as bad data
    // rather than let it out of a noexcept boundary.
    return kMtInvalidData;
  }
}

}  // namespace mtr::app
