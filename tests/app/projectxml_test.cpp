/*
 * Pins down the text forms that the project XML helpers accept and produce: numbers, flags, texts,
 * colours, the mapping of exceptions to codes and the limit on nesting depth. Reader cases sit in
 * one table; each row is parsed into a DOM and sent through runReader, then either sameValue
 * compares the result or the caught XmlException is checked for code and message. Writer tests run
 * the other way and compare the text collected from a stream writer. The round-trip tests join
 * both directions by reading back what was just written. The tests share only constants, so they
 * can run in any order.
 */
#include "app/xml/projectxml.h"

#include <QBuffer>
#include <QDomDocument>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "xmltestsupport.h"

namespace mtr::app {
namespace {

using test::parseRoot;
using test::writtenBy;

// Selects the reader under test. A new value also needs a case in runReader, which would otherwise
// return 0 for it.
enum class Reader { IntElement, BoolElement, FloatElement, DoubleElement, IntAttribute, BoolAttribute, Unsigned32Attribute };

// One value column serves all readers because a double holds every int, float and 32-bit unsigned
// number exactly, 4294967295 included.
struct ReaderCase {
  Reader reader;
  const char* xml;       // the parent element
  const char* name;      // element or attribute asked for
  bool ok;
  double value;          // expected value when ok (int, bool 0/1, float or double)
  // Holds only the part after the name, hence the leading space in the texts: the test puts name
  // in front, so " Tag is missing" for quality is compared as "quality Tag is missing".
  const char* message;   // expected message when not ok
};

constexpr double kInf = std::numeric_limits<double>::infinity();
// The sign matters here: sameValue compares the sign bit of a NaN, so the "-nan" row expects
// -kNan.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr const char* kCorrupt = " data is corrupted, lexical cast failure.";

// Integers take one optional sign and decimal digits, without blanks, and must fit 32 bits:
// 2147483647 passes, 2147483648 fails. Flags are stricter: +1 and -0 pass, 01 and -1 do not.
// Floating text may lack digits on one side of the point, but not on both, and a finite number too
// large for the type, such as 1e39 for float, fails instead of becoming infinity. Of two equal
// tags the first wins, and a tag deeper down is not found. The unsigned reader wraps negatives, so
// -1 gives 4294967295, yet it refuses 4294967296.
const ReaderCase kReaderCases[] = {
    // int elements
    {Reader::IntElement, "<r><quality>+7</quality></r>", "quality", true, 7, ""},
    {Reader::IntElement, "<r><quality>-2147483648</quality></r>", "quality", true, -2147483648.0, ""},
    {Reader::IntElement, "<r><quality>2147483647</quality></r>", "quality", true, 2147483647, ""},
    {Reader::IntElement, "<r><quality>0007</quality></r>", "quality", true, 7, ""},
    {Reader::IntElement, "<r><quality>-0</quality></r>", "quality", true, 0, ""},
    {Reader::IntElement, "<r><quality> 7</quality></r>", "quality", false, 0, kCorrupt},
    {Reader::IntElement, "<r><quality>7 </quality></r>", "quality", false, 0, kCorrupt},
    {Reader::IntElement, "<r><quality></quality></r>", "quality", false, 0, kCorrupt},
    {Reader::IntElement, "<r><quality>7.0</quality></r>", "quality", false, 0, kCorrupt},
    {Reader::IntElement, "<r><quality>2147483648</quality></r>", "quality", false, 0, kCorrupt},
    {Reader::IntElement, "<r><quality>-2147483649</quality></r>", "quality", false, 0, kCorrupt},
    {Reader::IntElement, "<r><quality>99999999999999999999999</quality></r>", "quality", false, 0, kCorrupt},
    {Reader::IntElement, "<r><quality>+-7</quality></r>", "quality", false, 0, kCorrupt},
    {Reader::IntElement, "<r><quality>+</quality></r>", "quality", false, 0, kCorrupt},
    {Reader::IntElement, "<r><quality>0x10</quality></r>", "quality", false, 0, kCorrupt},
    {Reader::IntElement, "<r><quality>\xd9\xa3</quality></r>", "quality", false, 0, kCorrupt},  // Arabic-Indic 3
    {Reader::IntElement, "<r><scale>1</scale></r>", "quality", false, 0, " Tag is missing"},
    {Reader::IntElement, "<r><q>1</q><quality>5</quality><quality>6</quality></r>", "quality", true, 5, ""},
    {Reader::IntElement, "<r><quality>1<b>2</b></quality></r>", "quality", true, 1, ""},  // only direct text
    {Reader::IntElement, "<r><quality><![CDATA[4]]>2</quality></r>", "quality", true, 42, ""},
    {Reader::IntElement, "<r><x><quality>3</quality></x></r>", "quality", false, 0, " Tag is missing"},
    // bool elements
    {Reader::BoolElement, "<r><b>1</b></r>", "b", true, 1, ""},
    {Reader::BoolElement, "<r><b>+1</b></r>", "b", true, 1, ""},
    {Reader::BoolElement, "<r><b>0</b></r>", "b", true, 0, ""},
    {Reader::BoolElement, "<r><b>+0</b></r>", "b", true, 0, ""},
    {Reader::BoolElement, "<r><b>-0</b></r>", "b", true, 0, ""},
    {Reader::BoolElement, "<r><b>true</b></r>", "b", false, 0, kCorrupt},
    {Reader::BoolElement, "<r><b>-1</b></r>", "b", false, 0, kCorrupt},
    {Reader::BoolElement, "<r><b>2</b></r>", "b", false, 0, kCorrupt},
    {Reader::BoolElement, "<r><b>01</b></r>", "b", false, 0, kCorrupt},
    {Reader::BoolElement, "<r><b> 1</b></r>", "b", false, 0, kCorrupt},
    {Reader::BoolElement, "<r><b></b></r>", "b", false, 0, kCorrupt},
    // float elements
    {Reader::FloatElement, "<r><f>1</f></r>", "f", true, 1.0, ""},
    {Reader::FloatElement, "<r><f>0.330000013</f></r>", "f", true, double(0.33f), ""},
    {Reader::FloatElement, "<r><f>+.5e1</f></r>", "f", true, 5.0, ""},
    {Reader::FloatElement, "<r><f>-1E-2</f></r>", "f", true, double(-0.01f), ""},
    {Reader::FloatElement, "<r><f>1.40129846e-45</f></r>", "f", true, double(std::numeric_limits<float>::denorm_min()), ""},
    {Reader::FloatElement, "<r><f>INF</f></r>", "f", true, kInf, ""},
    {Reader::FloatElement, "<r><f>-Infinity</f></r>", "f", true, -kInf, ""},
    {Reader::FloatElement, "<r><f>NaN</f></r>", "f", true, kNan, ""},
    {Reader::FloatElement, "<r><f>1e39</f></r>", "f", false, 0, kCorrupt},
    {Reader::FloatElement, "<r><f>1e</f></r>", "f", false, 0, kCorrupt},
    {Reader::FloatElement, "<r><f>1e+</f></r>", "f", false, 0, kCorrupt},
    {Reader::FloatElement, "<r><f>1,5</f></r>", "f", false, 0, kCorrupt},
    {Reader::FloatElement, "<r><f>nan(1)</f></r>", "f", false, 0, kCorrupt},
    {Reader::FloatElement, "<r><f>0x1p3</f></r>", "f", false, 0, kCorrupt},
    // double elements
    {Reader::DoubleElement, "<r><d>0.10000000000000001</d></r>", "d", true, 0.1, ""},
    {Reader::DoubleElement, "<r><d>-2.5</d></r>", "d", true, -2.5, ""},
    {Reader::DoubleElement, "<r><d>4.9406564584124654e-324</d></r>", "d", true, std::numeric_limits<double>::denorm_min(), ""},
    {Reader::DoubleElement, "<r><d>-nan</d></r>", "d", true, -kNan, ""},
    {Reader::DoubleElement, "<r><d>inf</d></r>", "d", true, kInf, ""},
    {Reader::DoubleElement, "<r><d>1.</d></r>", "d", true, 1.0, ""},
    {Reader::DoubleElement, "<r><d>.</d></r>", "d", false, 0, kCorrupt},
    {Reader::DoubleElement, "<r><d>-</d></r>", "d", false, 0, kCorrupt},
    {Reader::DoubleElement, "<r><d>--1</d></r>", "d", false, 0, kCorrupt},
    {Reader::DoubleElement, "<r><d>1e999</d></r>", "d", false, 0, kCorrupt},
    {Reader::DoubleElement, "<r><d>1.5 </d></r>", "d", false, 0, kCorrupt},
    {Reader::DoubleElement, "<r><d>infinit</d></r>", "d", false, 0, kCorrupt},
    {Reader::DoubleElement, "<r><d></d></r>", "d", false, 0, kCorrupt},
    {Reader::DoubleElement, "<r/>", "scale", false, 0, " Tag is missing"},
    // attributes
    {Reader::BoolAttribute, "<r enabled='+1'/>", "enabled", true, 1, ""},
    {Reader::BoolAttribute, "<r enabled='yes'/>", "enabled", false, 0, kCorrupt},
    {Reader::BoolAttribute, "<r collapsed='1'/>", "enabled", false, 0, " Attribute is missing"},
    {Reader::BoolAttribute, "<r><enabled>1</enabled></r>", "enabled", false, 0, " Attribute is missing"},
    {Reader::IntAttribute, "<r red='-300'/>", "red", true, -300, ""},
    {Reader::IntAttribute, "<r red='1e2'/>", "red", false, 0, kCorrupt},
    {Reader::IntAttribute, "<r red=''/>", "red", false, 0, kCorrupt},
    {Reader::Unsigned32Attribute, "<r red='300'/>", "red", true, 300, ""},
    {Reader::Unsigned32Attribute, "<r red='-1'/>", "red", true, 4294967295.0, ""},
    {Reader::Unsigned32Attribute, "<r red='+4294967295'/>", "red", true, 4294967295.0, ""},
    {Reader::Unsigned32Attribute, "<r red='4294967296'/>", "red", false, 0, kCorrupt},
    {Reader::Unsigned32Attribute, "<r red='12a'/>", "red", false, 0, kCorrupt},
    {Reader::Unsigned32Attribute, "<r/>", "red", false, 0, " Attribute is missing"},
};

// Widens every result to double without loss, so that one comparison can serve all readers.
// Exceptions are not caught here; the table test relies on seeing them.
double runReader(const ReaderCase& c, const QDomElement& root) {
  const QString name = QString::fromLatin1(c.name);
  switch (c.reader) {
    case Reader::IntElement: return readIntElement(root, name);
    case Reader::BoolElement: return readBoolElement(root, name) ? 1 : 0;
    case Reader::FloatElement: return readFloatElement(root, name);
    case Reader::DoubleElement: return readDoubleElement(root, name);
    case Reader::IntAttribute: return readIntAttribute(root, name);
    case Reader::BoolAttribute: return readBoolAttribute(root, name) ? 1 : 0;
    case Reader::Unsigned32Attribute: return readUnsigned32Attribute(root, name);
  }
  // Reached only when reader matches no case above; it gives every path a return value.
  return 0;
}

// NaN must be handled first, since it is unequal even to itself and the comparisons below would
// reject a correct result.
bool sameValue(const ReaderCase& c, double actual) {
  if (std::isnan(c.value)) return std::isnan(actual) && std::signbit(actual) == std::signbit(c.value);
  // Both sides are narrowed to float, so a row stays valid even if its expected value is written
  // with more precision than a float keeps.
  if (c.reader == Reader::FloatElement) return float(actual) == float(c.value);
  // This comparison treats 0 and -0 as equal, so the table cannot tell the sign of a zero; the
  // bit-for-bit round-trip test does that.
  return actual == c.value;
}

TEST(ProjectXmlTest, ReadersFollowTheTextFormsOfTheTable) {
  for (const ReaderCase& c : kReaderCases) {
    // All rows share one test, so the XML text is attached to each failure to show which row it
    // belongs to.
    SCOPED_TRACE(c.xml);
    // Declared here and not inside the helper, so the DOM tree stays alive while root is being
    // read.
    QDomDocument document;
    const QDomElement root = parseRoot(QString::fromUtf8(c.xml), document);
    ASSERT_FALSE(root.isNull());
    if (c.ok) {
      double actual = 0;
      // An unexpected exception ends the whole test at this row; a wrong value on the next line is
      // only recorded and the loop goes on.
      ASSERT_NO_THROW(actual = runReader(c, root));
      EXPECT_TRUE(sameValue(c, actual)) << actual;
    } else {
      try {
        runReader(c, root);
        // Reached only if the reader returned normally. The failure is not fatal, so the remaining
        // rows still run.
        ADD_FAILURE() << "no exception";
      } catch (const XmlException& e) {
        EXPECT_EQ(e.code(), kMtInvalidData);
        EXPECT_EQ(e.message(), std::string(c.name) + c.message);
      }
    }
  }
}

// The pieces of an element are joined in document order: in mixed, the text "x&", the CDATA "<y>"
// and the text "z" give "x&<y>z". Markup characters inside CDATA are plain content.
TEST(ProjectXmlTest, TextElementsJoinTextAndCdataAndNeverFailOnContent) {
  QDomDocument document;
  const QDomElement root = parseRoot(
      QStringLiteral("<r><name></name><path><![CDATA[C:\\a&b]]></path><mixed>x&amp;<![CDATA[<y>]]>z</mixed>"
                     "<u>\u00e9\u4e2d</u></r>"),
      document);
  EXPECT_EQ(readTextElement(root, QStringLiteral("name")), L"");
  EXPECT_EQ(readTextElement(root, QStringLiteral("path")), L"C:\\a&b");
  EXPECT_EQ(readTextElement(root, QStringLiteral("mixed")), L"x&<y>z");
  // The two characters U+00E9 and U+4E2D become two and three bytes in UTF-8, so five bytes are
  // expected.
  EXPECT_EQ(readUtf8Element(root, QStringLiteral("u")), QByteArray("\xc3\xa9\xe4\xb8\xad"));
  // An absent element throws, whereas the empty name element above reads as an empty string;
  // callers can tell the two apart.
  try {
    readTextElement(root, QStringLiteral("missing"));
    ADD_FAILURE();
  } catch (const XmlException& e) {
    EXPECT_EQ(e.code(), kMtInvalidData);
    EXPECT_EQ(e.message(), "missing Tag is missing");
  }
}

// Floats are written with up to 9 significant digits and doubles with up to 17, the numbers needed
// to restore each value exactly. That is why 0.1 comes out as 0.10000000000000001, while trailing
// zeros are dropped and 1 stays "1".
TEST(ProjectXmlTest, WritersUseTheDesignedTextForms) {
  EXPECT_EQ(floatToText(1.0f), "1");
  EXPECT_EQ(floatToText(0.1f), "0.100000001");
  EXPECT_EQ(floatToText(0.33f), "0.330000013");
  EXPECT_EQ(doubleToText(0.1), "0.10000000000000001");
  EXPECT_EQ(doubleToText(1e300), "1.0000000000000001e+300");
  // The sign of zero must appear in the text, or the bit-for-bit round trip would lose it.
  EXPECT_EQ(doubleToText(-0.0), "-0");
  EXPECT_EQ(doubleToText(std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(floatToText(-std::numeric_limits<float>::infinity()), "-inf");
  EXPECT_EQ(doubleToText(std::numeric_limits<double>::quiet_NaN()), "nan");
  EXPECT_EQ(doubleToText(-std::numeric_limits<double>::quiet_NaN()), "-nan");
  // Written as a subtraction because 2147483648 does not fit an int, so negating that literal
  // would not be an int expression.
  EXPECT_EQ(intToText(-2147483647 - 1), "-2147483648");
  EXPECT_EQ(intToText(0), "0");

  const QString xml = writtenBy([](QXmlStreamWriter& w) {
    w.writeStartElement(QStringLiteral("r"));
    // Attributes must come straight after the start of the element: QXmlStreamWriter takes them
    // only until content or a child element is written.
    writeBoolAttribute(w, QStringLiteral("collapsed"), false);
    writeIntAttribute(w, QStringLiteral("n"), -3);
    writeTextAttribute(w, QStringLiteral("t"), L"a\"<b");
    writeIntElement(w, 42, QStringLiteral("i"));
    writeFloatElement(w, 0.33f, QStringLiteral("f"));
    writeDoubleElement(w, 0.1, QStringLiteral("d"));
    writeBoolElement(w, true, QStringLiteral("b"));
    // The last argument picks the form: true keeps the characters raw inside a CDATA section,
    // false escapes them, as in "a&lt;b&amp;c". Both read back as the same text.
    writeTextElement(w, L"a<b&c", QStringLiteral("cdata"), true);
    writeTextElement(w, L"a<b&c", QStringLiteral("plain"), false);
    // Empty text still produces an empty CDATA section, not a self-closing tag.
    writeTextElement(w, L"", QStringLiteral("empty"), true);
    w.writeEndElement();
  });
  EXPECT_EQ(xml,
            "<r collapsed=\"0\" n=\"-3\" t=\"a&quot;&lt;b\"><i>42</i><f>0.330000013</f><d>0.10000000000000001</d>"
            "<b>1</b><cdata><![CDATA[a<b&c]]></cdata><plain>a&lt;b&amp;c</plain><empty><![CDATA[]]></empty></r>");
}

TEST(ProjectXmlTest, FloatsAndDoublesRoundTripBitForBit) {
  // The fixed seed gives the same sequence on each run, so a failing value can be reproduced.
  std::mt19937_64 random(12345);
  // A failed ASSERT leaves only this lambda, not the test, so later values are still checked.
  auto checkDouble = [](double v) {
    double back = 0;
    ASSERT_TRUE(textToDouble(doubleToText(v), back)) << doubleToText(v).toStdString();
    // The text of a NaN carries its sign but not its payload bits, so comparing all bits would
    // fail for most random NaNs.
    if (std::isnan(v)) {
      EXPECT_TRUE(std::isnan(back));
      EXPECT_EQ(std::signbit(v), std::signbit(back));
    } else {
      // Comparing bytes instead of values also catches a lost minus sign, since 0.0 == -0.0 is
      // true.
      EXPECT_EQ(std::memcmp(&v, &back, sizeof v), 0) << doubleToText(v).toStdString();
    }
  };
  auto checkFloat = [](float v) {
    float back = 0;
    ASSERT_TRUE(textToFloat(floatToText(v), back)) << floatToText(v).toStdString();
    if (std::isnan(v)) {
      EXPECT_TRUE(std::isnan(back));
    } else {
      EXPECT_EQ(std::memcmp(&v, &back, sizeof v), 0) << floatToText(v).toStdString();
    }
  };
  for (double v : {0.0, -0.0, 0.1, 1.0 / 3.0, std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
                   std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::quiet_NaN()}) {
    checkDouble(v);
  }
  for (float v : {0.33f, -0.0f, std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min(),
                  std::numeric_limits<float>::infinity()}) {
    checkFloat(v);
  }
  // Random bit patterns spread over all exponents and also reach denormals, infinities and NaNs,
  // which evenly distributed numbers would hardly ever hit.
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t bits = random();
    double d;
    // Copying the bytes reinterprets the pattern as a double without breaking the aliasing rules.
    std::memcpy(&d, &bits, sizeof d);
    checkDouble(d);
    // Takes bits 16 to 47 of the same draw as the float pattern.
    const auto bits32 = std::uint32_t(bits >> 16);
    float f;
    std::memcpy(&f, &bits32, sizeof f);
    checkFloat(f);
  }
}

// XML readers turn raw carriage returns into line feeds, in CDATA too; a
// name holding one used to change on every save and load.
TEST(ProjectXmlTest, AwkwardTextsRoundTrip) {
  // "]]>" would end a CDATA section early, so the writer has to break it up. The carriage returns
  // must not turn into line feeds, "\r\n" must not shrink to one character, and blanks at either
  // end must not be trimmed.
  for (const std::wstring text : {L"a]]>b]]]]>c]]", L"a\rb", L"x\r\n\r", L" \r]]>\r ", L"\r\ny"}) {
    for (bool asCdata : {true, false}) {
      const QString xml = writtenBy([&](QXmlStreamWriter& w) {
        w.writeStartElement(QStringLiteral("r"));
        writeTextElement(w, text, QStringLiteral("name"), asCdata);
        w.writeEndElement();
      });
      QDomDocument document;
      const QDomElement root = parseRoot(xml, document);
      // A null root means the written text did not parse at all; the output is printed to show
      // why.
      ASSERT_FALSE(root.isNull()) << xml.toStdString();
      EXPECT_EQ(readTextElement(root, QStringLiteral("name")), text) << xml.toStdString();
    }
  }
}

TEST(ProjectXmlTest, AFailingDeviceMakesEveryWriterThrow18) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);  // refuses every write
  QXmlStreamWriter writer(&buffer);
  try {
    // The error must surface from this very call: the test neither ends the document nor closes
    // the device afterwards.
    writeIntElement(writer, 1, QStringLiteral("quality"));
    ADD_FAILURE() << "no exception";
  } catch (const XmlException& e) {
    EXPECT_EQ(e.code(), kMtWriteFailed);
  }
}

TEST(ProjectXmlTest, ACharacterXmlCannotHoldIsAWriteFailureNotAnUnreadableFile) {
  QByteArray bytes;
  // Writing goes to a byte array in memory, so a failure below comes from the text and not from a
  // refusing device.
  QXmlStreamWriter writer(&bytes);
  writer.writeStartElement(QStringLiteral("r"));
  try {
    // The hex escape stops at z, which is not a hex digit, so the string is a, U+0001, z. XML 1.0
    // does not allow U+0001 even as a character reference, so writing it would give a file that no
    // conforming parser reads.
    writeTextElement(writer, L"a\x01z", QStringLiteral("name"), true);
    ADD_FAILURE() << "no exception";
  } catch (const XmlException& e) {
    EXPECT_EQ(e.code(), kMtWriteFailed);
    EXPECT_EQ(e.message(), "name tag cannot be written.  Bad lexical cast.");
  }
  // U+FFFF is not an XML character either. Escaping cannot help, so the plain form must refuse it
  // just as CDATA does.
  EXPECT_THROW(writeTextElement(writer, L"\xFFFF", QStringLiteral("name"), false), XmlException);
  EXPECT_THROW(writeTextAttribute(writer, QStringLiteral("a"), L"\x1b"), XmlException);
  // Tabs, line breaks and characters beyond the basic plane are fine.
  EXPECT_NO_THROW(writeTextElement(writer, L"a\tb\n\U0001F600", QStringLiteral("name"), true));
}

TEST(ProjectXmlTest, ColourElementsInBothForms) {
  QDomDocument document;
  const QDomElement root = parseRoot(
      QStringLiteral("<r><c red='300' green='-1' blue='+7'/><q red='0' green='255' blue='256'/>"
                     "<ok red='1' green='2' blue='3'/><half red='1' green='2'/></r>"),
      document);
  // The triple keeps only the low eight bits of each channel: 300 - 256 = 44, and -1 becomes 255.
  const RgbTriple triple = readRgbTriple(root.firstChildElement(QStringLiteral("c")));
  EXPECT_EQ(triple.red, 44);
  EXPECT_EQ(triple.green, 255);
  EXPECT_EQ(triple.blue, 7);
  // readColor is the strict form: channels from 0 to 255 pass, and the 256 in q below makes it
  // throw with the message its caller supplied.
  EXPECT_EQ(readColor(root.firstChildElement(QStringLiteral("ok")), "bad"), QColor(1, 2, 3));

  // Returns 0 and an empty text if nothing was thrown, so a missing exception shows up as a
  // mismatch in the comparisons below.
  const auto codeAndMessage = [](const std::function<void()>& f) -> std::pair<int, std::string> {
    try {
      f();
    } catch (const XmlException& e) {
      return {e.code(), e.message()};
    }
    return {0, ""};
  };
  EXPECT_EQ(codeAndMessage([&] { readColor(root.firstChildElement(QStringLiteral("q")), "Invalid colour"); }),
            std::make_pair(5, std::string("Invalid colour")));
  // Here the message is not chosen by the caller; it names the attribute that half lacks.
  EXPECT_EQ(codeAndMessage([&] { readRgbTriple(root.firstChildElement(QStringLiteral("half"))); }),
            std::make_pair(5, std::string("blue Attribute is missing")));
  EXPECT_EQ(codeAndMessage([&] { requireChildElement(root, QStringLiteral("none"), "colour element is missing"); }),
            std::make_pair(5, std::string("colour element is missing")));

  // Two elements side by side are not a complete XML document, which does no harm because the
  // result is only compared as text and never parsed.
  const QString xml = writtenBy([](QXmlStreamWriter& w) {
    writeRgbTripleElement(w, QStringLiteral("keyColor"), RgbTriple{0, 255, 16});
    writeColorElement(w, QStringLiteral("color"), QColor(1, 2, 3));
  });
  EXPECT_EQ(xml, "<keyColor red=\"0\" green=\"255\" blue=\"16\"/><color red=\"1\" green=\"2\" blue=\"3\"/>");
}

TEST(ProjectXmlTest, GuardTurnsFailuresIntoCodes) {
  // 0 stands for success. An XmlException passes on its own code, 14 here, while std::bad_alloc
  // carries none and is mapped to a fixed one.
  EXPECT_EQ(xmlGuard([] {}), 0);
  EXPECT_EQ(xmlGuard([] { throw XmlException(14, "x"); }), 14);
  EXPECT_EQ(xmlGuard([] { throw std::bad_alloc(); }), kMtOutOfMemory);
}

// The quick scan a project file gets before its DOM is built must agree with
// a stream reader's count wherever markup hides in comments, CDATA,
// processing instructions and attribute values.
TEST(ProjectXmlTest, TheQuickShapeScanAgreesWithTheStreamReader) {
  // Wraps inner in the given number of p elements, so the total depth is levels plus the depth of
  // inner itself.
  const auto nested = [](int levels, const QByteArray& inner) {
    return QByteArray("<p>").repeated(levels) + inner + QByteArray("</p>").repeated(levels);
  };
  const int deepest = kMaxXmlDepth;
  // The limit is inclusive: deepest levels fit, one more does not. With deepest - 1 wrappers, the
  // childless e elements land exactly on the limit, and the slashes and angle brackets in their
  // quoted values must not count as markup. In the fourth case e has a child f one level too deep;
  // a scan that took the quoted "/>" for the end of the tag would miss it. Tags inside comments,
  // CDATA and processing instructions add no depth, and neither do a thousand siblings.
  const struct {
    QByteArray document;
    XmlShape expected;
  } cases[] = {
      {nested(deepest, ""), XmlShape::Fits},
      {nested(deepest + 1, ""), XmlShape::TooLarge},
      {nested(deepest - 1, "<e a='/'/><e b=\"x>\" c='>'/><e/>"), XmlShape::Fits},
      {nested(deepest - 1, "<e a='/>'><f/></e>"), XmlShape::TooLarge},
      {nested(deepest, "<!-- <a><a> --><![CDATA[<a><b>]]><?pi <a>?>"), XmlShape::Fits},
      {"<?xml version=\"1.0\"?>\n<r>" + QByteArray("<a/>").repeated(1000) + "</r>", XmlShape::Fits},
  };
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const auto& c : cases) {
    // Cut to 80 bytes because the deeply nested documents are long runs of the same tag.
    SCOPED_TRACE(c.document.left(80).toStdString());
    // QBuffer needs a pointer to a modifiable byte array, and the table is const.
    QByteArray copy = c.document;
    QBuffer buffer(&copy);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    // The same function is called for a buffer here and for a file below; the messages tell which
    // of the two scans disagreed.
    EXPECT_EQ(checkXmlShape(&buffer), c.expected) << "stream reader";
    QFile file(dir.filePath(QStringLiteral("doc.xml")));
    // Each case reuses the one file name, so old content must be dropped or the tail of a longer
    // document would remain.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(c.document);
    // Closing flushes the data to disk and lets the file be opened again for reading from its
    // start.
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(checkXmlShape(&file), c.expected) << "quick scan";
  }
}

}  // namespace
}  // namespace mtr::app
