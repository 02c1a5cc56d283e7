/*
 * Writes property lists in the XML and binary forms, reads them back and checks values, types, the
 * detected format and the error codes. The parameterised tests run once for each format through
 * roundTrip(), while tests for one format's limits call it or PropertyList directly. Fixtures,
 * built from the same set of values as referenceValues(), check files from another writer and pin
 * this writer's own bytes. Other tests assemble or damage binary files byte by byte, to show that
 * cycles, deep nesting, sharing that would expand enormously and false sizes end in an error or a
 * bounded result.
 */
#include "platform/core/PropertyList.h"

#include "tests/support/TestHelpers.h"

#include <QFile>
#include <QFileInfo>
#include <QSize>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using platform::Error;
using platform::PropertyList;
using platform::PropertyListFormat;
using platform::PropertyListUid;

namespace {

QVariant uid(quint64 value)
{
    return QVariant::fromValue(PropertyListUid{value});
}

// The text carries no zone and is parsed as local time. Setting the time spec afterwards keeps the
// clock reading and declares it to be UTC, so 12:30:15 stays 12:30:15 whatever zone the machine is
// in.
QDateTime utc(const char* iso)
{
    QDateTime date = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
    date.setTimeSpec(Qt::UTC);
    return date;
}

// The value every reference fixture holds (written by another implementation of the format).
QVariantMap referenceValues(bool withBinaryOnly)
{
    // The data literal is written in two pieces because the b of binary would otherwise be read as
    // another hex digit of \x02. Its length, 3 + 6 + 1 = 10, is given since it starts with a zero
    // byte. The emoji lies outside the basic plane and takes two UTF-16 units.
    QVariantMap map{
        {"string", "Hello, world"},
        {"unicode", QString::fromUtf8("Gr\u00fc\u00dfe \u65e5\u672c \xF0\x9F\x98\x80")},
        {"empty", ""},
        {"int", qint64(42)},
        {"negative", qint64(-7)},
        {"big", qint64(1) << 40},
        {"max", std::numeric_limits<qint64>::max()},
        {"min", std::numeric_limits<qint64>::min()},
        {"real", 3.25},
        {"bool_t", true},
        {"bool_f", false},
        {"date", utc("2007-10-26T12:30:15")},
        {"data", QByteArray("\x00\x01\x02" "binary\xff", 10)},
        {"array", QVariantList{qint64(1), "two", QVariantList{3.0}, QVariantMap{}}},
        {"dict", QVariantMap{{"nested", QVariantMap{{"deeper", QVariantList{}}}}}},
    };
    // The XML reference fixture does not hold these two entries, so the test that reads it passes
    // false. The second is 2^64 - 1, which does not fit a signed 64-bit integer and has to come
    // back unsigned.
    if (withBinaryOnly) {
        map.insert("uid", uid(7));
        map.insert("umax", std::numeric_limits<quint64>::max());
    }
    return map;
}

// Writes the value in one format and reads it back without telling the reader which one it was.
// Failures are recorded and the result is still returned, so callers can go on comparing.
QVariant roundTrip(const QVariant& value, PropertyListFormat format)
{
    Error error;
    const QByteArray data = PropertyList::toData(value, format, &error);
    EXPECT_FALSE(data.isEmpty()) << error.description().toStdString();
    // Starts as the opposite format, so the check below passes only if fromData() really set it.
    PropertyListFormat read = format == PropertyListFormat::Xml ? PropertyListFormat::Binary : PropertyListFormat::Xml;
    const QVariant back = PropertyList::fromData(data, &read, &error);
    EXPECT_TRUE(back.isValid()) << error.description().toStdString() << " " << error.localizedFailureReason().toStdString();
    EXPECT_EQ(read, format);
    return back;
}

// Carries no state; it only supplies the format as a parameter to the tests below.
class PropertyListRoundTrip : public testing::TestWithParam<PropertyListFormat> {};

TEST_P(PropertyListRoundTrip, EveryTypeComesBackAsWritten)
{
    QString longString;
    // 300 characters need a length of more than one byte in the binary form.
    for (int i = 0; i < 300; ++i)
        longString += QChar(u'a' + i % 26);
    QVariantList manyObjects;
    // The strings are all different, so the writer cannot merge them into fewer objects.
    for (int i = 0; i < 70000; ++i)
        manyObjects.append(QString::number(i)); // past 65536 objects: four-byte references
    // The integers stand on both sides of each width limit of the binary form: 255 and 256, 65535
    // and 65536, 2^32 - 1 and 2^32. Dates before 2001 are negative in the binary form, which
    // counts seconds from that year. The CRLF text matters for XML, where a parser turns a bare
    // carriage return and line feed into one line feed unless the writer escapes the return.
    const QList<QVariant> values{
        QString("plain"),
        QString(""),
        QString::fromUtf8("caf\u00e9 \u4e2d\u6587 \xF0\x9F\x8E\xB5"),
        QString("markup <a href=\"x\">&amp;</a> ]]> and\ttab\nnew line\r\nCRLF"),
        longString,
        qint64(0),
        qint64(255),
        qint64(256),
        qint64(65535),
        qint64(65536),
        qint64(4294967295LL),
        qint64(4294967296LL),
        qint64(-1),
        std::numeric_limits<qint64>::max(),
        std::numeric_limits<qint64>::min(),
        0.0,
        -1.5,
        1e300,
        0.1,
        true,
        false,
        utc("2001-01-01T00:00:00"),
        utc("1970-01-01T00:00:00"),
        utc("1901-12-13T20:45:52"),
        utc("2099-12-31T23:59:59"),
        QByteArray(),
        QByteArray("\x00\xff\x10", 3),
        QByteArray(1000, 'x'),
        QVariantList{},
        QVariantMap{},
        QVariantList{QVariantList{QVariantList{qint64(1)}}, QVariantMap{{"k", "v"}}},
        QVariantMap{{"", "empty key"}, {QString::fromUtf8("\u00e9"), qint64(1)}, {"list", QVariantList{true, 2.5}}},
        manyObjects,
        QVariant(referenceValues(false)),
    };
    for (const QVariant& value : values) {
        const QVariant back = roundTrip(value, GetParam());
        EXPECT_EQ(back, value) << value.typeName() << " " << value.toString().left(80).toStdString();
        // QVariant compares numbers by value across types, so an integer 1 that came back as the
        // real 1.0 would pass the check above. Comparing the type ids catches that.
        EXPECT_EQ(back.typeId(), value.typeId()) << value.typeName();
    }
}

TEST_P(PropertyListRoundTrip, UidsSurviveBothForms)
{
    // Covers references that fit one byte, need two, and need more than four. In XML a reference
    // is a dictionary with the key CF$UID, so this also shows that the reader turns it back into a
    // reference.
    const QVariant value = QVariantList{uid(0), uid(255), uid(256), uid(1ULL << 40),
                                        QVariantMap{{"$top", QVariantMap{{"root", uid(1)}}}}};
    EXPECT_EQ(roundTrip(value, GetParam()), value);
}

TEST_P(PropertyListRoundTrip, WritingAcceptsOtherQtTypes)
{
    const QVariantHash hash{{"b", 2}, {"a", QStringList{"x", "y"}}};
    const QVariant value = QVariantList{int(-3), uint(7), short(9), float(0.5), QVariant(hash), QStringList{"s"},
                                        quint64(12)};
    const QVariantList back = roundTrip(value, GetParam()).toList();
    // Integers come back signed and 64 bits wide whatever type went in, even the quint64 12,
    // because it fits. The float, the hash and the string list become a double, a map and a plain
    // list.
    const QVariantList expected{qint64(-3), qint64(7), qint64(9), 0.5,
                                QVariantMap{{"a", QVariantList{"x", "y"}}, {"b", qint64(2)}}, QVariantList{"s"},
                                qint64(12)};
    EXPECT_EQ(back, expected);
}

TEST_P(PropertyListRoundTrip, UnsupportedValuesAreRefused)
{
    // Two of the values hide the bad entry inside a list or a map, where it must fail the whole
    // write instead of being dropped. A null is refused as well, since a property list has no form
    // for it.
    for (const QVariant& value : {QVariant(), QVariant(QUrl("http://example.com")),
                                  QVariant(QVariantList{qint64(1), QVariant::fromValue(QSize(1, 2))}),
                                  QVariant(QVariantMap{{"bad", QVariant()}}), QVariant(QDateTime())}) {
        Error error;
        EXPECT_TRUE(PropertyList::toData(value, GetParam(), &error).isEmpty()) << value.typeName();
        // The code is checked too, so that callers can tell a value that cannot be written from a
        // failure of the file.
        EXPECT_EQ(error.code(), PropertyList::WriteInvalidError);
    }
}

// The last argument names each run Xml or Binary, so a failure report shows the format and not an
// index.
INSTANTIATE_TEST_SUITE_P(Formats, PropertyListRoundTrip,
                         testing::Values(PropertyListFormat::Xml, PropertyListFormat::Binary),
                         [](const auto& info) { return info.param == PropertyListFormat::Xml ? "Xml" : "Binary"; });

TEST(PropertyList, BinaryKeepsMillisecondsAndSpecialReals)
{
    // The binary form keeps a date as a real number of seconds. The fraction .123 has no exact
    // binary value, so the reader has to round to whole milliseconds for the dates to be equal.
    const QDateTime date = utc("2010-05-06T07:08:09.123");
    EXPECT_EQ(roundTrip(date, PropertyListFormat::Binary).toDateTime(), date);
    EXPECT_EQ(roundTrip(std::numeric_limits<quint64>::max(), PropertyListFormat::Binary),
              QVariant(std::numeric_limits<quint64>::max()));
    for (PropertyListFormat format : {PropertyListFormat::Xml, PropertyListFormat::Binary}) {
        // A NaN is not equal even to itself, so it needs isnan() where the infinity below can be
        // compared directly.
        EXPECT_TRUE(std::isnan(roundTrip(std::nan(""), format).toDouble()));
        EXPECT_EQ(roundTrip(-std::numeric_limits<double>::infinity(), format).toDouble(),
                  -std::numeric_limits<double>::infinity());
    }
}

TEST(PropertyList, XmlRefusesCharactersItCannotHold)
{
    // A control character, half of a surrogate pair and U+FFFF are all outside what XML 1.0
    // permits, even as numeric escapes. The writer has to refuse them, since a parser would reject
    // the finished file.
    for (const QString& text : QStringList{QString(QChar(0x01)), QString("a") + QChar(0xD800), QString(QChar(0xFFFF))}) {
        Error error;
        EXPECT_TRUE(PropertyList::toData(QVariantMap{{"k", text}}, PropertyListFormat::Xml, &error).isEmpty());
        EXPECT_EQ(error.code(), PropertyList::WriteInvalidError);
        // The binary form holds any UTF-16 string.
        EXPECT_EQ(roundTrip(text, PropertyListFormat::Binary).toString(), text);
    }
}

TEST(PropertyList, XmlRefusesDatesBeyondFourDigitYears)
{
    // The XML form writes the year with four digits and cannot hold 12000. The binary form stores
    // a number of seconds and has no such limit.
    const QDateTime far = QDateTime(QDate(12000, 1, 1), QTime(0, 0), Qt::UTC);
    Error error;
    EXPECT_TRUE(PropertyList::toData(far, PropertyListFormat::Xml, &error).isEmpty());
    EXPECT_EQ(error.code(), PropertyList::WriteInvalidError);
    EXPECT_EQ(roundTrip(far, PropertyListFormat::Binary).toDateTime(), far);
}

TEST(PropertyList, XmlOutputHasTheUsualShape)
{
    const QByteArray xml = PropertyList::toData(QVariantMap{{"Name", "A&B"}, {"On", true}}, PropertyListFormat::Xml);
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist"));
    // Pins the layout exactly: the entries of the root dictionary are indented by one tab, the
    // dictionary itself by none, and the text ends with a newline. Name comes before On because a
    // QVariantMap keeps its keys sorted.
    EXPECT_TRUE(xml.contains("<plist version=\"1.0\">\n<dict>\n\t<key>Name</key>\n\t<string>A&amp;B</string>\n"
                             "\t<key>On</key>\n\t<true/>\n</dict>\n</plist>\n"))
        << xml.toStdString();
}

TEST(PropertyList, ReadsFilesOfAnotherWriter)
{
    for (const char* name : {"reference-all-types.bplist", "reference-all-types.plist"}) {
        const bool binary = QString::fromLatin1(name).endsWith(".bplist");
        // Set to the wrong format on purpose, so the check after reading shows that the reader
        // detected the real one.
        PropertyListFormat format = binary ? PropertyListFormat::Xml : PropertyListFormat::Binary;
        Error error;
        const QVariant value = PropertyList::fromFile(test::dataPath(name), &format, &error);
        ASSERT_TRUE(value.isValid()) << name << error.localizedFailureReason().toStdString();
        EXPECT_EQ(format, binary ? PropertyListFormat::Binary : PropertyListFormat::Xml);
        const QVariantMap expected = referenceValues(binary);
        const QVariantMap map = value.toMap();
        // The loop below goes through the expected entries only, so an extra entry in the file
        // would be missed without this comparison of the keys.
        EXPECT_EQ(map.keys(), expected.keys()) << name;
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            EXPECT_EQ(map.value(it.key()), it.value()) << name << " " << it.key().toStdString();
    }
}

TEST(PropertyList, OurBinaryFixtureStillReads)
{
    // Written by this code when the format was first built; the bytes must stay readable.
    const QVariant value = PropertyList::fromFile(test::dataPath("ours-all-types.bplist"));
    EXPECT_EQ(value, QVariant(referenceValues(true)));
    // Reading and writing again must give the same bytes, so this also fails when the writer
    // changes its object order or number widths, even if old files can still be read.
    EXPECT_EQ(PropertyList::toData(value, PropertyListFormat::Binary), test::readFile(test::dataPath("ours-all-types.bplist")));
}

TEST(PropertyList, SharedObjectsDecodeOnceAndCyclesAreRefused)
{
    // Hand-made: an array whose two entries reference the same dictionary, and one that contains itself.
    Error error;
    const QVariant shared = PropertyList::fromFile(test::dataPath("shared-objects.bplist"), nullptr, &error);
    ASSERT_TRUE(shared.isValid()) << error.localizedFailureReason().toStdString();
    const QVariantList list = shared.toList();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(0), list.at(1));
    // The dictionary holds a real reference value with the number 3. It has to stay a reference
    // value and not be followed to an object.
    EXPECT_EQ(list.at(0).toMap().value("k"), QVariant(uid(3)));

    // An array that contains itself has no finite value, so the reader reports the file as corrupt
    // rather than following the reference forever.
    EXPECT_FALSE(PropertyList::fromFile(test::dataPath("cycle.bplist"), nullptr, &error).isValid());
    EXPECT_EQ(error.code(), PropertyList::ReadCorruptError);
    EXPECT_TRUE(error.localizedFailureReason().contains("cycle"));
}

TEST(PropertyList, SharedReferencesCannotExplode)
{
    // 60 levels of arrays, each holding its child twice: 2^60 leaves if references were copied out.
    QByteArray data("bplist00");
    // Collects where each object starts, for the offset table after the objects. Object 0 starts
    // at 8, right behind the header.
    QList<quint64> offsets;
    offsets.append(quint64(data.size()));
    data.append(char(0x10)).append(char(0x01)); // object 0: integer 1
    // 0xA2 marks an array of two, and both one-byte references name the level below. Level 1
    // starts at offset 10 and each level takes 3 bytes, so level 60 starts at 187 and the table at
    // 190. These fit the one-byte offsets used here; many more levels would not.
    for (int level = 1; level <= 60; ++level) {
        offsets.append(quint64(data.size()));
        data.append(char(0xA2)).append(char(level - 1)).append(char(level - 1));
    }
    const quint64 table = quint64(data.size());
    for (quint64 offset : offsets)
        data.append(char(offset));
    // Begins the 32-byte trailer: six bytes left at zero, then the size of an offset and the size
    // of a reference, both 1. Three big-endian 64-bit numbers follow: 61 objects, top object 60
    // and the table's position, 190.
    data.append(QByteArray(6, '\0')).append(char(1)).append(char(1));
    auto append64 = [&](quint64 v) {
        for (int i = 7; i >= 0; --i)
            data.append(char((v >> (8 * i)) & 0xFF));
    };
    append64(quint64(offsets.size()));
    append64(60);
    append64(table);
    Error error;
    const QVariant value = PropertyList::fromData(data, nullptr, &error);
    ASSERT_TRUE(value.isValid()) << error.localizedFailureReason().toStdString();
    EXPECT_EQ(value.toList().size(), 2);

    // Written back, what was shared is written once; XML, which cannot share, refuses at once.
    const QByteArray binary = PropertyList::toData(value, PropertyListFormat::Binary, &error);
    EXPECT_FALSE(binary.isEmpty()) << error.localizedFailureReason().toStdString();
    // The hand-made file is 190 + 61 + 32 = 283 bytes, and the written one may not be longer. That
    // is possible only if each shared array is stored once.
    EXPECT_LE(binary.size(), data.size());
    QVariant level = PropertyList::fromData(binary);
    // Goes down one branch, because comparing whole values would take 2^60 steps. A level of the
    // wrong size ends the loop early and makes the comparison below fail.
    for (int i = 0; i < 60 && level.toList().size() == 2; ++i)
        level = level.toList().at(1);
    EXPECT_EQ(level, QVariant(1));
    // XML has no references between objects, so each path would have to be written out. The writer
    // must notice this before it produces the output.
    EXPECT_TRUE(PropertyList::toData(value, PropertyListFormat::Xml, &error).isEmpty());
    EXPECT_EQ(error.code(), PropertyList::WriteInvalidError);
}

// Fewer elements than the limit, but each a shared string: written out in XML, a megabyte of distinct
// values would take a gigabyte.
TEST(PropertyList, XmlRefusesSharedValuesThatWouldExpandWithoutBound)
{
    QVariant level = QString(1024, u'x');
    // Twenty doublings give 2^20 places that hold the 1024-character string, or 2^30 characters in
    // XML. The binary form needs the string once and twenty small arrays.
    for (int i = 0; i < 20; ++i)
        level = QVariantList{level, level};
    Error error;
    EXPECT_TRUE(PropertyList::toData(level, PropertyListFormat::Xml, &error).isEmpty());
    EXPECT_EQ(error.code(), PropertyList::WriteInvalidError);
    EXPECT_FALSE(PropertyList::toData(level, PropertyListFormat::Binary, &error).isEmpty());

    // Sharing that expands a little is written out as usual.
    QVariantList few;
    // In XML this comes to 100 times 1024 characters of text and 684 of base64, about 171,000 in
    // all. Repetition on this scale must not set off the refusal tested above.
    for (int i = 0; i < 100; ++i)
        few << QVariantMap{{"text", QString(1024, u'y')}, {"data", QByteArray(512, 'z')}};
    const QByteArray xml = PropertyList::toData(few, PropertyListFormat::Xml, &error);
    ASSERT_FALSE(xml.isEmpty()) << error.localizedFailureReason().toStdString();
    EXPECT_EQ(PropertyList::fromData(xml), QVariant(few));
}

TEST(PropertyList, MalformedInputIsAnErrorNotACrash)
{
    // A small valid file that the copies below damage at one byte each. The positions are counted
    // from the end, where the last 32 bytes are the trailer.
    const QByteArray good = PropertyList::toData(QVariantMap{{"a", QVariantList{"x", qint64(300), 1.5}}, {"b", QByteArray("zz")}},
                                                 PropertyListFormat::Binary);
    QByteArray badOffset = good;
    badOffset[badOffset.size() - 32 - 1] = char(0xF0); // last offset-table entry points past the objects
    QByteArray badRefSize = good;
    // Byte 7 of the trailer is the size of a reference. A size of 3 no longer agrees with how the
    // arrays and dictionaries in the file were written.
    badRefSize[badRefSize.size() - 32 + 7] = char(3);
    QByteArray badTop = good;
    // The last byte of the top object's index, trailer byte 23. It now names object 127, far
    // beyond the few that exist.
    badTop[badTop.size() - 9] = char(0x7F);
    QByteArray hugeCount = good;
    // The last byte of the object count, trailer byte 15. The copies all have the same length, so
    // the size of badTop serves here as well. A count of at least 255 asks for an offset table
    // larger than the file holds.
    hugeCount[badTop.size() - 17] = char(0xFF);
    QByteArray badMarker = good;
    // Byte 8 follows the eight-byte header and is the marker of the first object, which tells its
    // type.
    badMarker[8] = char(0x70);
    QByteArray deepXml;
    for (int i = 0; i < 2000; ++i)
        deepXml += "<array>";
    QByteArray deepBinary("bplist00");
    // Each object is an array of one, with a two-byte reference to the next object. Object i
    // starts at 8 + 3 * i, so the final false value, object 600, is at 1808 and the offset table
    // at 1809. Offsets and references take two bytes because both go past 255. The file is well
    // formed, so only its depth can refuse it.
    for (int i = 0; i < 600; ++i)
        deepBinary.append(char(0xA1)).append(char((i + 1) >> 8)).append(char((i + 1) & 0xFF));
    deepBinary.append(char(0x08));
    const quint64 table = quint64(deepBinary.size());
    for (int i = 0; i <= 600; ++i)
        deepBinary.append(char((8 + 3 * i) >> 8)).append(char((8 + 3 * i) & 0xFF));
    deepBinary.append(QByteArray(6, '\0')).append(char(2)).append(char(2));
    // The count is 601, for 600 arrays and the value at the end; the top object is 0, the
    // outermost array.
    for (quint64 v : {quint64(601), quint64(0), table})
        for (int i = 7; i >= 0; --i)
            deepBinary.append(char((v >> (8 * i)) & 0xFF));

    const struct {
        const char* name;
        // The XML rows are mostly complete documents with a single mistake. In the entity row each
        // entity repeats the one before it many times, so a short text would grow enormously if a
        // parser expanded it without a limit.
        QByteArray data;
    } cases[] = {
        {"empty", QByteArray()},
        {"garbage", QByteArray("not a property list")},
        {"binary header only", QByteArray("bplist00")},
        {"unknown binary version", QByteArray("bplist15") + QByteArray(40, '\0')},
        {"binary truncated by one", good.left(good.size() - 1)},
        {"binary truncated to half", good.left(good.size() / 2)},
        {"offset past objects", badOffset},
        {"bad reference size", badRefSize},
        {"top object out of range", badTop},
        {"object count beyond table", hugeCount},
        {"unknown marker", badMarker},
        {"binary nested too deeply", deepBinary},
        {"xml truncated", PropertyList::toData(QVariantMap{{"a", "b"}}, PropertyListFormat::Xml).chopped(20)},
        {"xml unknown element", "<plist><dict><key>a</key><blob/></dict></plist>"},
        {"xml key without value", "<plist><dict><key>a</key></dict></plist>"},
        {"xml value without key", "<plist><dict><string>a</string></dict></plist>"},
        {"xml two roots", "<plist><true/><false/></plist>"},
        {"xml empty plist", "<plist></plist>"},
        {"xml bad integer", "<plist><integer>12x</integer></plist>"},
        {"xml integer overflow", "<plist><integer>99999999999999999999999</integer></plist>"},
        {"xml bad real", "<plist><real>one</real></plist>"},
        {"xml bad date", "<plist><date>yesterday</date></plist>"},
        {"xml bad base64", "<plist><data>!!!!</data></plist>"},
        {"xml nested element in string", "<plist><string>a<b/></string></plist>"},
        {"xml nested too deeply", deepXml},
        {"xml entity bomb",
         "<!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
         "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
         "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
         "<plist><string>&d;&d;&d;&d;&d;&d;</string></plist>"},
    };
    for (const auto& c : cases) {
        Error error;
        PropertyListFormat format = PropertyListFormat::Xml;
        EXPECT_FALSE(PropertyList::fromData(c.data, &format, &error).isValid()) << c.name;
        EXPECT_FALSE(error.isNull()) << c.name;
        // Errors found by the XML parser or the number conversions have to be reported under the
        // same domain as those of the binary reader.
        EXPECT_EQ(error.domain(), PropertyList::ErrorDomain) << c.name;
    }
    // Every truncation of a good file fails cleanly or reads; none crashes.
    for (qsizetype length = 0; length < good.size(); ++length)
        PropertyList::fromData(good.left(length));
}

TEST(PropertyList, ReadsXmlVariants)
{
    // Forms that other writers use and this one need not produce: hexadecimal integers, spaces
    // around a number, a byte order mark, a root without the plist element, and base64 broken over
    // lines, where AAEC and Aw== together give the bytes 0 to 3. A CF$UID dictionary becomes a
    // reference only when its value is an integer; with a string it stays a dictionary.
    const struct {
        QByteArray xml;
        QVariant expected;
    } cases[] = {
        {"<plist version=\"1.0\"><integer>0x1F</integer></plist>", qint64(31)},
        {"<plist><integer> -12 </integer></plist>", qint64(-12)},
        {"<plist><integer>18446744073709551615</integer></plist>", std::numeric_limits<quint64>::max()},
        {"<plist><real>2</real></plist>", 2.0},
        {"<plist><string/></plist>", QString("")},
        {"<string>bare root</string>", QString("bare root")},
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?><!-- c --><plist><data>\n\tAAEC\n\tAw==\n</data></plist>",
         QByteArray("\x00\x01\x02\x03", 4)},
        {"<plist><dict><key>CF$UID</key><integer>5</integer></dict></plist>", uid(5)},
        {"<plist><dict><key>CF$UID</key><string>5</string></dict></plist>", QVariantMap{{"CF$UID", "5"}}},
        {"<plist><date>2001-01-01T00:00:00Z</date></plist>", utc("2001-01-01T00:00:00")},
        {"<plist><string>&lt;&#x41;&#13;&amp;</string></plist>", QString("<A\r&")},
    };
    for (const auto& c : cases) {
        Error error;
        EXPECT_EQ(PropertyList::fromData(c.xml, nullptr, &error), c.expected)
            << c.xml.toStdString() << " " << error.localizedFailureReason().toStdString();
    }
}

TEST(PropertyList, FilesAreWrittenAndReadWithLimits)
{
    const QString folder = test::makeTemporaryFolder();
    const QString path = folder + "/Libraries.plist";
    const QVariantMap value{{"Libraries", QVariantList{QVariantMap{{"Path", "/home/me/Library.cvlibrary"}}}}};
    // The four writes go to the same path, so all but the first also replace an existing file, in
    // the other format.
    for (bool atomically : {true, false}) {
        for (PropertyListFormat format : {PropertyListFormat::Xml, PropertyListFormat::Binary}) {
            Error error;
            ASSERT_TRUE(PropertyList::writeToFile(value, path, format, atomically, &error))
                << error.description().toStdString();
            PropertyListFormat read = format == PropertyListFormat::Xml ? PropertyListFormat::Binary : PropertyListFormat::Xml;
            EXPECT_EQ(PropertyList::fromFile(path, &read), QVariant(value));
            EXPECT_EQ(read, format);
        }
    }
    Error error;
    // The size is that of the last file written. The limit is inclusive: a file of exactly that
    // many bytes is read, and one byte less refuses it with a code of its own and the path in the
    // error.
    const qint64 size = QFileInfo(path).size();
    EXPECT_TRUE(PropertyList::fromFile(path, nullptr, &error, size).isValid());
    EXPECT_FALSE(PropertyList::fromFile(path, nullptr, &error, size - 1).isValid());
    EXPECT_EQ(error.code(), PropertyList::FileReadTooLargeError);
    EXPECT_EQ(error.filePath(), path);

    EXPECT_FALSE(PropertyList::fromFile(folder + "/missing.plist", nullptr, &error).isValid());
    EXPECT_EQ(error.code(), PropertyList::FileReadNoSuchFileError);

    // A failed write leaves the old file whole.
    EXPECT_FALSE(PropertyList::writeToFile(QVariant::fromValue(QSize()), path, PropertyListFormat::Xml, true, &error));
    EXPECT_EQ(PropertyList::fromFile(path), QVariant(value));
    // Here the value is good but the folder does not exist. The failure of the file system still
    // has to arrive as an error in the property list domain.
    EXPECT_FALSE(PropertyList::writeToFile(value, folder + "/no/such/folder/x.plist", PropertyListFormat::Xml, true, &error));
    EXPECT_EQ(error.domain(), PropertyList::ErrorDomain);
}

} // namespace
