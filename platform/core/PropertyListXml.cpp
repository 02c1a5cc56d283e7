/*
 * Converts between the XML text of a property list and a tree of QVariants. Reading pulls elements
 * from a QXmlStreamReader: readDocument() finds the top-level value and readValue() recurses
 * through arrays and dictionaries. Writing takes two passes over the tree: measured() first
 * estimates how large the text becomes once shared parts are repeated, then writeValue() appends
 * it to a single buffer. Either way a failure ends the run with the error set and an empty result.
 * A Reader or Writer keeps state from its run, so each serves one call.
 */
#include "platform/core/PropertyListXml.h"

#include "platform/core/PropertyList.h"
#include "platform/core/PropertyListValues.h"

#include <QHash>
#include <QLocale>
#include <QSet>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace platform {

namespace {

using Kind = PropertyListValues::Kind;

// The key that marks a dictionary as a uid for the reader; writeValue() spells it out literally,
// so the two must stay equal.
const QString UidKey = QStringLiteral("CF$UID");

class Reader {
public:
    explicit Reader(const QByteArray& data)
        : m_xml(data)
    {
        // Entities declared in a document's own DTD expand; this bounds what they may expand to.
        m_xml.setEntityExpansionLimit(4096);
    }

    QVariant read(Error* error)
    {
        QVariant result;
        if (!readDocument(&result)) {
            // A stream error wins over m_reason because it carries the position, and because a
            // test such as the missing-element one in readDocument() also fails when the XML
            // itself is broken; its message would then hide the real cause.
            QString reason = m_reason;
            if (m_xml.hasError())
                reason = QStringLiteral("%1 (line %2, column %3)")
                             .arg(m_xml.errorString())
                             .arg(m_xml.lineNumber())
                             .arg(m_xml.columnNumber());
            setError(error, PropertyListValues::corrupt(reason));
            return {};
        }
        return result;
    }

private:
    bool fail(const QString& reason)
    {
        if (m_reason.isEmpty())
            m_reason = reason;
        return false;
    }

    bool readDocument(QVariant* out)
    {
        if (!m_xml.readNextStartElement())
            return fail(QStringLiteral("The document has no property list element."));
        bool haveValue = false;
        if (m_xml.name() == QLatin1String("plist")) {
            while (m_xml.readNextStartElement()) {
                if (haveValue)
                    return fail(QStringLiteral("A property list holds exactly one top-level value."));
                if (!readValue(0, out))
                    return false;
                haveValue = true;
            }
            // readNextStartElement() returns false both at the closing tag and on malformed input,
            // so only this test tells a finished list from a broken one.
            if (m_xml.hasError())
                return false;
        } else {
            if (!readValue(0, out))
                return false;
            haveValue = true;
        }
        if (!haveValue)
            return fail(QStringLiteral("The property list element is empty."));
        // Anything after the root element besides comments and whitespace is malformed.
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isStartElement())
                return fail(QStringLiteral("Content after the end of the property list."));
        }
        return !m_xml.hasError();
    }

    bool readText(QString* text)
    {
        *text = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        return !m_xml.hasError();
    }

    // Tries the signed type first and falls back to unsigned: 42 gives a qint64,
    // 9223372036854775808 is one past its maximum and gives a quint64, and 18446744073709551616
    // fits neither and fails. A 0x prefix selects base 16 and is cut off before parsing, so 0x1F
    // gives 31. readValue() relies on these two result types to recognise a uid.
    static bool parseInteger(const QString& text, QVariant* out)
    {
        const QString trimmed = text.trimmed();
        bool ok = false;
        const bool hex = trimmed.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
            || trimmed.startsWith(QLatin1String("-0x"), Qt::CaseInsensitive);
        const int base = hex ? 16 : 10;
        QString digits = trimmed;
        if (hex)
            digits.remove(digits.startsWith(QLatin1Char('-')) ? 1 : 0, 2);
        const qint64 value = digits.toLongLong(&ok, base);
        if (ok) {
            *out = hex && trimmed.startsWith(QLatin1Char('-')) ? -value : value;
            return true;
        }
        if (!trimmed.startsWith(QLatin1Char('-'))) {
            const quint64 unsignedValue = digits.toULongLong(&ok, base);
            if (ok) {
                *out = unsignedValue;
                return true;
            }
        }
        return false;
    }

    // Takes the spellings realText() writes, and a few more, in any letter case; everything else
    // is parsed with the C locale, so the decimal separator is a point whatever the user's locale
    // is.
    static bool parseReal(const QString& text, double* out)
    {
        const QString trimmed = text.trimmed().toLower();
        if (trimmed == QLatin1String("nan")) {
            *out = std::numeric_limits<double>::quiet_NaN();
            return true;
        }
        for (const char* name : {"inf", "+inf", "infinity", "+infinity"}) {
            if (trimmed == QLatin1String(name)) {
                *out = std::numeric_limits<double>::infinity();
                return true;
            }
        }
        if (trimmed == QLatin1String("-inf") || trimmed == QLatin1String("-infinity")) {
            *out = -std::numeric_limits<double>::infinity();
            return true;
        }
        bool ok = false;
        *out = QLocale::c().toDouble(trimmed, &ok);
        return ok;
    }

    // Entered with the reader on the value's start tag and, on success, leaves it on the matching
    // end tag, so the array and dictionary loops can go on to the next sibling. The top-level
    // value has depth 0 and each container adds one, which bounds the recursion, and with it the
    // stack, by MaximumDepth.
    bool readValue(int depth, QVariant* out)
    {
        if (depth > PropertyList::MaximumDepth)
            return fail(QStringLiteral("The property list is nested too deeply."));
        const QStringView name = m_xml.name();
        QString text;
        if (name == QLatin1String("string")) {
            if (!readText(&text))
                return false;
            *out = text;
        } else if (name == QLatin1String("integer")) {
            if (!readText(&text))
                return false;
            if (!parseInteger(text, out))
                return fail(QStringLiteral("\"%1\" is not an integer.").arg(text.left(64)));
        } else if (name == QLatin1String("real")) {
            double value = 0;
            if (!readText(&text))
                return false;
            if (!parseReal(text, &value))
                return fail(QStringLiteral("\"%1\" is not a real number.").arg(text.left(64)));
            *out = value;
        } else if (name == QLatin1String("true") || name == QLatin1String("false")) {
            // Decided before the text is read: name is a view of the reader's current token, and
            // reading on moves past that token. Text inside the element is ignored.
            const bool value = name == QLatin1String("true");
            if (!readText(&text))
                return false;
            *out = value;
        } else if (name == QLatin1String("date")) {
            if (!readText(&text))
                return false;
            QDateTime date = QDateTime::fromString(text.trimmed(), Qt::ISODate);
            if (!date.isValid())
                return fail(QStringLiteral("\"%1\" is not a date.").arg(text.left(64)));
            *out = date.toUTC();
        } else if (name == QLatin1String("data")) {
            if (!readText(&text))
                return false;
            QByteArray base64 = text.toLatin1();
            // The data may be wrapped and indented, and the strict decoding below treats
            // whitespace as an error, so it has to go first.
            base64.replace(' ', "").replace('\t', "").replace('\n', "").replace('\r', "");
            const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                return fail(QStringLiteral("Data element is not valid base64."));
            *out = decoded.decoded;
        } else if (name == QLatin1String("array")) {
            QVariantList list;
            while (m_xml.readNextStartElement()) {
                QVariant item;
                if (!readValue(depth + 1, &item))
                    return false;
                list.append(item);
            }
            if (m_xml.hasError())
                return false;
            *out = list;
        } else if (name == QLatin1String("dict")) {
            QVariantMap map;
            // Keys and values alternate as siblings: each round takes a key element, then the one
            // value after it. A repeated key replaces the earlier value, as the map holds one
            // value per key.
            while (m_xml.readNextStartElement()) {
                if (m_xml.name() != QLatin1String("key"))
                    return fail(QStringLiteral("Expected a key in a dictionary, found <%1>.").arg(m_xml.name()));
                QString key;
                if (!readText(&key))
                    return false;
                if (!m_xml.readNextStartElement())
                    return fail(QStringLiteral("Dictionary key \"%1\" has no value.").arg(key.left(64)));
                QVariant value;
                if (!readValue(depth + 1, &value))
                    return false;
                map.insert(key, value);
            }
            if (m_xml.hasError())
                return false;
            // XML has no uid element, so a one-key dictionary stands for it: CF$UID with 5 gives
            // the uid 5, while CF$UID with -1, or beside a second key, stays a dictionary. A
            // missing key yields an invalid QVariant, which matches neither integer type.
            const QVariant uid = map.value(UidKey);
            if (map.size() == 1 && (uid.typeId() == QMetaType::LongLong || uid.typeId() == QMetaType::ULongLong)
                && !(uid.typeId() == QMetaType::LongLong && uid.toLongLong() < 0))
                *out = QVariant::fromValue(PropertyListUid{uid.toULongLong()});
            else
                *out = map;
        } else {
            return fail(QStringLiteral("Unknown property list element <%1>.").arg(name));
        }
        return true;
    }

    QXmlStreamReader m_xml;
    QString m_reason;
};

class Writer {
public:
    QByteArray write(const QVariant& plist, Error* error)
    {
        m_out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                "<plist version=\"1.0\">\n";
        // Measured before anything is written, since the expansion could exhaust memory long
        // before writeValue() came to an end. At 100 MiB in total, a list with 10 MiB of distinct
        // content passes, as 100 / 16 = 6.25 does not exceed 10; with 4 MiB of distinct content it
        // is refused. Up to 64 MiB only the element count matters.
        const Measure measure = measured(plist, 0);
        if (measure.elements > MaximumElements
            || (measure.bytes > MaximumSharedExpansionBytes && measure.bytes / ExpansionFactor > m_distinctBytes)) {
            setError(error, PropertyListValues::invalidForWriting(
                                QStringLiteral("The property list shares too much to be written out in XML.")));
            return {};
        }
        if (!writeValue(plist, 0)) {
            setError(error, PropertyListValues::invalidForWriting(m_reason));
            return {};
        }
        m_out += "</plist>\n";
        return m_out;
    }

private:
    // XML has no references: a container or a string met several times is written out each time. A small
    // shared structure (as a binary list can hold) may stand for more elements, or more bytes, than any
    // file should: past MaximumSharedExpansionBytes, the XML may be no more than ExpansionFactor times what
    // it would be with each shared part written once.
    static constexpr quint64 MaximumElements = quint64(1) << 24;
    static constexpr quint64 MaximumSharedExpansionBytes = quint64(64) << 20;
    static constexpr quint64 ExpansionFactor = 16;
    // Two values capped at 2^62 add up to at most 2^63, which a quint64 still holds, so
    // saturatedSum() can add first and clamp afterwards.
    static constexpr quint64 Saturated = quint64(1) << 62;

    struct Measure {
        quint64 elements = 0;
        quint64 bytes = 0; // about what the XML takes: tags, indentation and contents
    };

    static quint64 saturatedSum(quint64 a, quint64 b) { return std::min(Saturated, a + b); }

    void addDistinct(quint64 bytes) { m_distinctBytes = saturatedSum(m_distinctBytes, bytes); }

    // The bytes a leaf writes; its contents count towards the distinct bytes once however often shared.
    quint64 leafBytes(const QVariant& value, int depth)
    {
        quint64 bytes = 40 + quint64(depth);
        const void* shared = nullptr;
        // The address of the characters serves as identity: implicitly shared copies have the same
        // one, equal strings built separately do not.
        if (value.typeId() == QMetaType::QString) {
            const QString& string = *static_cast<const QString*>(value.constData());
            bytes += quint64(string.size());
            shared = string.isEmpty() ? nullptr : string.constData();
        } else if (value.typeId() == QMetaType::QByteArray) {
            const QByteArray& data = *static_cast<const QByteArray*>(value.constData());
            // Base64 turns three bytes into four characters; the extra 4 covers a last partial
            // group, so 10 bytes count as 3 * 4 + 4 = 16, and 9 bytes also as 16 though they take
            // 12.
            bytes += quint64(data.size()) / 3 * 4 + 4;
            shared = data.isEmpty() ? nullptr : data.constData();
        }
        if (!shared || !m_seenLeaves.contains(shared)) {
            if (shared)
                m_seenLeaves.insert(shared);
            addDistinct(bytes);
        }
        return bytes;
    }

    // The elements and bytes the value writes out, counted once per shared container; saturates.
    Measure measured(const QVariant& value, int depth)
    {
        const PropertyListValues::Kind kind = PropertyListValues::kindOf(value);
        // Past the depth limit a container is counted as a leaf, which ends the recursion;
        // writeValue() is what refuses it.
        if ((kind != Kind::Array && kind != Kind::Dictionary) || depth > PropertyList::MaximumDepth)
            return {1, leafBytes(value, depth)};
        const void* contents = PropertyListValues::sharedContents(value);
        if (contents) {
            // A container met before returns its stored measure without being walked again or
            // adding to the distinct bytes. With ten arrays, each holding the next one twice and
            // the last holding a number, 1535 elements would be written but only ten arrays are
            // walked. The stored bytes include the indentation of the depth where the container
            // was first met, so elsewhere they are an estimate.
            auto it = m_counts.constFind(contents);
            if (it != m_counts.constEnd())
                return it.value();
        }
        // For a dictionary at depth 0 with the key a and an integer, 20 for the container, 16 + 0
        // + 1 = 17 for the key and 40 + 1 = 41 for the value make 78 bytes and 3 elements, since a
        // key counts as an element too.
        Measure measure{1, 20 + 2 * quint64(depth)};
        addDistinct(measure.bytes);
        const auto add = [&measure](const Measure& part) {
            // Held one above the limit: still enough for write() to refuse the list, and small
            // enough that the next addition cannot overflow.
            measure.elements = std::min(MaximumElements + 1, measure.elements + part.elements);
            measure.bytes = saturatedSum(measure.bytes, part.bytes);
        };
        if (kind == Kind::Array) {
            for (const QVariant& item : PropertyListValues::arrayOf(value))
                add(measured(item, depth + 1));
        } else {
            const QVariantMap map = PropertyListValues::dictionaryOf(value);
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                const quint64 keyBytes = 16 + quint64(depth) + quint64(it.key().size());
                addDistinct(keyBytes);
                add({1, keyBytes});
                add(measured(it.value(), depth + 1));
            }
        }
        if (contents) {
            // m_counts is keyed by address, so the copy kept here holds the storage alive; if it
            // were freed, another container could get the same address and be given this measure.
            m_kept.push_back(value);
            m_counts.insert(contents, measure);
        }
        return measure;
    }

    bool fail(const QString& reason)
    {
        if (m_reason.isEmpty())
            m_reason = reason;
        return false;
    }

    void indent(int depth) { m_out.append(QByteArray(depth, '\t')); }

    // XML 1.0 cannot carry most control characters, unpaired surrogates or U+FFFE/U+FFFF; writing them
    // would give a file no reader accepts, so such strings are refused. A carriage return is escaped,
    // because readers fold a raw one into a line feed.
    bool appendEscaped(const QString& string)
    {
        QString escaped;
        escaped.reserve(string.size());
        for (qsizetype i = 0; i < string.size(); ++i) {
            const char16_t c = string.at(i).unicode();
            // A valid pair is copied as two units and i skips the second, so the low surrogate
            // test below is reached only by one with no high surrogate directly before it.
            // U+1F600, stored as D83D DE00, passes; DE00 alone is refused.
            if (QChar::isHighSurrogate(c)) {
                if (i + 1 >= string.size() || !QChar::isLowSurrogate(string.at(i + 1).unicode()))
                    return fail(QStringLiteral("String contains an unpaired surrogate."));
                escaped.append(string.at(i)).append(string.at(i + 1));
                ++i;
                continue;
            }
            if (QChar::isLowSurrogate(c))
                return fail(QStringLiteral("String contains an unpaired surrogate."));
            if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF)
                return fail(QStringLiteral("String contains the character U+%1, which XML cannot hold.")
                                .arg(uint(c), 4, 16, QLatin1Char('0')));
            switch (c) {
            case '<':
                escaped.append(QLatin1String("&lt;"));
                break;
            case '>':
                escaped.append(QLatin1String("&gt;"));
                break;
            case '&':
                escaped.append(QLatin1String("&amp;"));
                break;
            case '\r':
                escaped.append(QLatin1String("&#13;"));
                break;
            default:
                escaped.append(QChar(c));
            }
        }
        m_out.append(escaped.toUtf8());
        return true;
    }

    // The text goes in unescaped, so it must hold no markup characters; the callers pass only
    // numbers, dates and base64.
    bool writeElement(const char* name, const QByteArray& text, int depth)
    {
        indent(depth);
        m_out.append('<').append(name).append('>').append(text).append("</").append(name).append(">\n");
        return true;
    }

    // The special values use words parseReal() accepts; other values get the fewest digits that
    // read back as the same double, so 0.1 is written as 0.1 and not with 17 digits.
    static QByteArray realText(double value)
    {
        if (std::isnan(value))
            return "nan";
        if (std::isinf(value))
            return value > 0 ? "+infinity" : "-infinity";
        return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
    }

    bool writeValue(const QVariant& value, int depth)
    {
        if (depth > PropertyList::MaximumDepth)
            return fail(QStringLiteral("Property list is nested too deeply."));
        switch (PropertyListValues::kindOf(value)) {
        case Kind::String:
            indent(depth);
            m_out.append("<string>");
            if (!appendEscaped(value.toString()))
                return false;
            m_out.append("</string>\n");
            return true;
        case Kind::SignedInteger:
            return writeElement("integer", QByteArray::number(value.toLongLong()), depth);
        case Kind::UnsignedInteger:
            return writeElement("integer", QByteArray::number(value.toULongLong()), depth);
        case Kind::Real:
            return writeElement("real", realText(value.toDouble()), depth);
        case Kind::Boolean:
            indent(depth);
            m_out.append(value.toBool() ? "<true/>\n" : "<false/>\n");
            return true;
        case Kind::Date: {
            // The XML form has four-digit years only.
            const QDateTime date = value.toDateTime().toUTC();
            // Checked after the conversion to UTC, since that can change the year: 23:30 on the
            // last day of 9999 at UTC-1 is already in year 10000.
            if (date.date().year() < 1 || date.date().year() > 9999)
                return fail(QStringLiteral("The date %1 is outside the years XML property lists can hold.")
                                .arg(date.toString(Qt::ISODate)));
            return writeElement("date", date.toString(Qt::ISODate).toLatin1(), depth);
        }
        case Kind::Data:
            return writeElement("data", value.toByteArray().toBase64(), depth);
        case Kind::Uid: {
            indent(depth);
            m_out.append("<dict>\n");
            indent(depth + 1);
            m_out.append("<key>CF$UID</key>\n");
            writeElement("integer", QByteArray::number(value.value<PropertyListUid>().value), depth + 1);
            indent(depth);
            m_out.append("</dict>\n");
            return true;
        }
        case Kind::Array: {
            const QVariantList list = PropertyListValues::arrayOf(value);
            indent(depth);
            if (list.isEmpty()) {
                m_out.append("<array/>\n");
                return true;
            }
            m_out.append("<array>\n");
            for (const QVariant& item : list) {
                if (!writeValue(item, depth + 1))
                    return false;
            }
            indent(depth);
            m_out.append("</array>\n");
            return true;
        }
        case Kind::Dictionary: {
            const QVariantMap map = PropertyListValues::dictionaryOf(value);
            indent(depth);
            if (map.isEmpty()) {
                m_out.append("<dict/>\n");
                return true;
            }
            m_out.append("<dict>\n");
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                indent(depth + 1);
                m_out.append("<key>");
                if (!appendEscaped(it.key()))
                    return false;
                m_out.append("</key>\n");
                if (!writeValue(it.value(), depth + 1))
                    return false;
            }
            indent(depth);
            m_out.append("</dict>\n");
            return true;
        }
        case Kind::Invalid:
            break;
        }
        return fail(QStringLiteral("Values of type %1 cannot be stored in a property list.")
                        .arg(QString::fromLatin1(value.isValid() ? value.typeName() : "(invalid)")));
    }

    QByteArray m_out;
    QHash<const void*, Measure> m_counts;
    QSet<const void*> m_seenLeaves;
    // What the list would take with each shared container and leaf written once; write() compares
    // the total against it.
    quint64 m_distinctBytes = 0;
    std::vector<QVariant> m_kept;
    QString m_reason;
};

} // namespace

QVariant PropertyListXml::read(const QByteArray& data, Error* error)
{
    return Reader(data).read(error);
}

QByteArray PropertyListXml::write(const QVariant& plist, Error* error)
{
    // A fresh Writer per call, because the counts, addresses and distinct bytes of one tree must
    // not leak into the next measurement.
    return Writer().write(plist, error);
}

} // namespace platform
