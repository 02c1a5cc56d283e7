/*
 * Decodes and encodes bplist00 data, in which numbered objects refer to each other by index and a
 * table gives the offset of each. Reader checks the trailer first, since it locates everything
 * else, then decodes recursively from the top object and caches each result. Writer works the
 * other way: it flattens the value into a list of objects, and only then emits bytes, because the
 * width of a reference depends on the final object count. In both, a failing step records a reason
 * and returns false up the recursion, and the outermost call turns that reason into an Error. One
 * Reader or Writer serves one call, as its tables belong to a single document.
 */
#include "platform/core/PropertyListBinary.h"

#include "platform/core/PropertyList.h"
#include "platform/core/PropertyListValues.h"

#include <QHash>
#include <QtEndian>

#include <cstring>
#include <limits>
#include <vector>

namespace platform {

namespace {

// Six bytes that the reader skips, two one-byte sizes and three eight-byte numbers: 6 + 2 + 24 =
// 32.
constexpr int TrailerSize = 32;
// The length of the "bplist00" signature, and so the lowest offset an object can have.
constexpr int HeaderSize = 8;

using Kind = PropertyListValues::Kind;

// Reads a bplist00 document. Every read is checked against the bytes before the offset table, where the
// objects live; objects are decoded once each and shared, and an object met again while it is still
// being decoded is a cycle.
class Reader {
public:
    // Only a pointer into data is kept, so the byte array must outlive the reader and stay
    // unmodified.
    explicit Reader(const QByteArray& data)
        : m_data(reinterpret_cast<const uchar*>(data.constData()))
        , m_size(quint64(data.size()))
    {
    }

    // The trailer must be read first: it sizes m_states and m_values and proves m_topObject is a
    // valid index into them.
    QVariant read(Error* error)
    {
        QVariant result;
        if (!readTrailer() || !readObject(m_topObject, 0, &result)) {
            setError(error, PropertyListValues::corrupt(m_reason));
            return {};
        }
        return result;
    }

private:
    // Reading marks the objects on the current recursion path, which is what tells a cycle from
    // harmless sharing.
    enum class State : uchar { Unread, Reading, Read };

    // Keeps the first reason, which is the most specific one. For a truncated date, fits() reports
    // first and the later "Malformed date." is dropped.
    bool fail(const QString& reason)
    {
        if (m_reason.isEmpty())
            m_reason = reason;
        return false;
    }

    // Big-endian, whatever the host order: the bytes 01 2C give 1 * 256 + 44 = 300. Size must be
    // at most 8, or high bytes are shifted out.
    static quint64 readUnsigned(const uchar* p, int size)
    {
        quint64 value = 0;
        for (int i = 0; i < size; ++i)
            value = (value << 8) | p[i];
        return value;
    }

    bool readTrailer()
    {
        // The smallest document is 42 bytes: the header, a one-byte object, its one-byte table
        // entry and the trailer. The check also keeps the trailer pointer and the subtraction for
        // tableLimit from going below zero.
        if (m_size < quint64(HeaderSize + 2 + TrailerSize))
            return fail(QStringLiteral("Binary property list is too short."));
        const uchar* trailer = m_data + m_size - TrailerSize;
        m_offsetSize = trailer[6];
        m_refSize = trailer[7];
        m_objectCount = readUnsigned(trailer + 8, 8);
        m_topObject = readUnsigned(trailer + 16, 8);
        m_tableOffset = readUnsigned(trailer + 24, 8);
        auto validSize = [](int size) { return size == 1 || size == 2 || size == 4 || size == 8; };
        if (!validSize(m_offsetSize) || !validSize(m_refSize))
            return fail(QStringLiteral("Binary property list trailer has invalid integer sizes."));
        if (m_objectCount == 0 || m_topObject >= m_objectCount)
            return fail(QStringLiteral("Binary property list trailer has an invalid object count or top object."));
        const quint64 tableLimit = m_size - TrailerSize;
        // The table must leave room for at least one object byte after the header and may not
        // start inside the trailer.
        if (m_tableOffset < quint64(HeaderSize + 1) || m_tableOffset > tableLimit)
            return fail(QStringLiteral("Binary property list offset table lies outside the data."));
        // Dividing avoids the overflow that multiplying a huge count could cause. With 10 table
        // bytes and two-byte offsets, 5 objects fit and 6 are refused. It must come before the
        // resize below, as it limits that allocation by the size of the data.
        if (m_objectCount > (tableLimit - m_tableOffset) / quint64(m_offsetSize))
            return fail(QStringLiteral("Binary property list offset table is truncated."));
        m_values.resize(m_objectCount);
        m_states.assign(m_objectCount, State::Unread);
        return true;
    }

    // Index must be below m_objectCount; readTrailer checks this for the top object and readRefs
    // for every other one.
    bool offsetOf(quint64 index, quint64* offset)
    {
        *offset = readUnsigned(m_data + m_tableOffset + index * quint64(m_offsetSize), m_offsetSize);
        // An accepted offset points at a byte before the table, so decode can read the marker
        // without a check of its own.
        if (*offset < quint64(HeaderSize) || *offset >= m_tableOffset)
            return fail(QStringLiteral("Object offset %1 lies outside the object area.").arg(*offset));
        return true;
    }

    // The count of a container or string: the marker's low nibble, or 0xF followed by an integer object.
    bool readCount(quint64* pos, uchar marker, quint64* count)
    {
        // For example, 5F 11 01 2C is a string whose count does not fit the nibble: 0x11 announces
        // a two-byte integer and 01 2C gives 300. On return pos stands on the first content byte.
        const uchar low = marker & 0x0F;
        if (low != 0x0F) {
            *count = low;
            return true;
        }
        if (*pos >= m_tableOffset)
            return fail(QStringLiteral("Object count is truncated."));
        const uchar intMarker = m_data[*pos];
        // The low nibble is the exponent of the size, so 0 to 3 stand for 1, 2, 4 and 8 bytes; a
        // sixteen-byte count is refused.
        if ((intMarker & 0xF0) != 0x10 || (intMarker & 0x0F) > 3)
            return fail(QStringLiteral("Object count is not an integer."));
        const int size = 1 << (intMarker & 0x0F);
        if (*pos + 1 + size > m_tableOffset)
            return fail(QStringLiteral("Object count is truncated."));
        *count = readUnsigned(m_data + *pos + 1, size);
        *pos += 1 + size;
        return true;
    }

    // Whether count items of itemSize bytes fit between pos and the offset table.
    bool fits(quint64 pos, quint64 count, quint64 itemSize)
    {
        // The first test keeps the subtraction from wrapping, and the division avoids overflow in
        // count * itemSize. With 10 bytes left and two-byte items, a count of 5 fits and 6 fails.
        // The itemSize must not be zero.
        if (pos > m_tableOffset || count > (m_tableOffset - pos) / itemSize)
            return fail(QStringLiteral("Object at %1 runs past the object area.").arg(pos));
        return true;
    }

    bool readRefs(quint64 pos, quint64 count, std::vector<quint64>* refs)
    {
        // Checked before the resize, so a forged count cannot request more entries than the object
        // area has room for.
        if (!fits(pos, count, quint64(m_refSize)))
            return false;
        refs->resize(count);
        for (quint64 i = 0; i < count; ++i) {
            const quint64 ref = readUnsigned(m_data + pos + i * quint64(m_refSize), m_refSize);
            // Callers index m_states with these values directly, so a reference outside the table
            // has to be stopped here.
            if (ref >= m_objectCount)
                return fail(QStringLiteral("Object reference %1 is out of range.").arg(ref));
            (*refs)[i] = ref;
        }
        return true;
    }

    // Returns the object at index through out, decoding it on first use. The index must already be
    // range-checked. After a failure the object stays in the Reading state, which does no harm
    // because the whole read is abandoned.
    bool readObject(quint64 index, int depth, QVariant* out)
    {
        if (m_states[index] == State::Read) {
            *out = m_values[index];
            return true;
        }
        // An array at index 0 that lists reference 0 arrives here while its own decode is still
        // running; without the check it would recurse until the depth limit.
        if (m_states[index] == State::Reading)
            return fail(QStringLiteral("Binary property list contains a reference cycle."));
        // The top object has depth 0, so depth 512 is still accepted and 513 refused. The limit
        // bounds the use of the call stack.
        if (depth > PropertyList::MaximumDepth)
            return fail(QStringLiteral("Binary property list is nested too deeply."));
        m_states[index] = State::Reading;
        quint64 pos = 0;
        if (!offsetOf(index, &pos) || !decode(pos, depth, out))
            return false;
        // Qt containers share their contents between copies, so later references to this object
        // cost a handle and not a duplicate.
        m_values[index] = *out;
        m_states[index] = State::Read;
        return true;
    }

    // Decodes the object whose marker is at pos. The high nibble selects the type; the low nibble
    // holds a size, a count or, for booleans, the value. Containers call back into readObject with
    // depth + 1.
    bool decode(quint64 pos, int depth, QVariant* out)
    {
        const uchar marker = m_data[pos++];
        const uchar low = marker & 0x0F;
        switch (marker >> 4) {
        case 0x0:
            if (marker == 0x08 || marker == 0x09) {
                *out = marker == 0x09;
                return true;
            }
            return fail(QStringLiteral("Unsupported object marker 0x%1.").arg(marker, 2, 16, QLatin1Char('0')));
        case 0x1: {
            if (low > 4)
                return fail(QStringLiteral("Integer of unsupported size."));
            const int size = 1 << low;
            if (!fits(pos, size, 1))
                return false;
            // Sixteen-byte integers are accepted only if they fit 64 bits. A zero high half gives
            // qint64, or quint64 from 2^63 upwards; a high half of all ones is the sign extension
            // of a negative number, so the low half must have its top bit set.
            if (size == 16) {
                const quint64 high = readUnsigned(m_data + pos, 8);
                const quint64 value = readUnsigned(m_data + pos + 8, 8);
                if (high == 0)
                    *out = value <= quint64(std::numeric_limits<qint64>::max()) ? QVariant(qint64(value))
                                                                               : QVariant(value);
                else if (high == ~quint64(0) && qint64(value) < 0)
                    *out = qint64(value);
                else
                    return fail(QStringLiteral("Integer out of the 64-bit range."));
                return true;
            }
            // A one-byte FF therefore reads as 255, while eight FF bytes become -1 through the
            // cast.
            const quint64 value = readUnsigned(m_data + pos, size);
            // One, two and four byte integers are unsigned, eight byte ones signed.
            *out = qint64(value);
            return true;
        }
        case 0x2: {
            if (low != 2 && low != 3)
                return fail(QStringLiteral("Real of unsupported size."));
            const int size = 1 << low;
            if (!fits(pos, size, 1))
                return false;
            const quint64 bits = readUnsigned(m_data + pos, size);
            // The bits are narrowed to 32 before copying, so memcpy takes the right four bytes on
            // hosts of either byte order.
            if (size == 4) {
                const quint32 bits32 = quint32(bits);
                float value;
                std::memcpy(&value, &bits32, 4);
                *out = double(value);
            } else {
                double value;
                std::memcpy(&value, &bits, 8);
                *out = value;
            }
            return true;
        }
        case 0x3: {
            // Dates have a single form, marker 0x33 followed by an eight-byte double.
            if (marker != 0x33 || !fits(pos, 8, 1))
                return fail(QStringLiteral("Malformed date."));
            const quint64 bits = readUnsigned(m_data + pos, 8);
            double seconds;
            std::memcpy(&seconds, &bits, 8);
            bool ok = false;
            const QDateTime date = PropertyListValues::dateFromReferenceSeconds(seconds, &ok);
            if (!ok)
                return fail(QStringLiteral("Date out of range."));
            *out = date;
            return true;
        }
        case 0x4: {
            quint64 count = 0;
            // The fit check comes before the cast to qsizetype, so the count is known to be no
            // larger than the data.
            if (!readCount(&pos, marker, &count) || !fits(pos, count, 1))
                return false;
            *out = QByteArray(reinterpret_cast<const char*>(m_data + pos), qsizetype(count));
            return true;
        }
        // Latin-1 maps each byte to one character, so bytes above 0x7F are kept and do not fail
        // the read.
        case 0x5: {
            quint64 count = 0;
            if (!readCount(&pos, marker, &count) || !fits(pos, count, 1))
                return false;
            *out = QString::fromLatin1(reinterpret_cast<const char*>(m_data + pos), qsizetype(count));
            return true;
        }
        case 0x6: {
            quint64 count = 0;
            // The count is in UTF-16 units, not bytes or characters: a character outside the basic
            // plane counts as 2 and takes 4 bytes.
            if (!readCount(&pos, marker, &count) || !fits(pos, count, 2))
                return false;
            // The buffer starts uninitialised; the loop below has to fill all count units.
            QString string(qsizetype(count), Qt::Uninitialized);
            char16_t* chars = reinterpret_cast<char16_t*>(string.data());
            for (quint64 i = 0; i < count; ++i)
                chars[i] = char16_t(readUnsigned(m_data + pos + 2 * i, 2));
            *out = string;
            return true;
        }
        case 0x8: {
            // The nibble stores the size minus one: 0x80 is followed by one byte, 0x83 by four.
            const int size = low + 1;
            if (size > 8)
                return fail(QStringLiteral("UID of unsupported size."));
            if (!fits(pos, size, 1))
                return false;
            *out = QVariant::fromValue(PropertyListUid{readUnsigned(m_data + pos, size)});
            return true;
        }
        case 0xA:
        case 0xC: {
            // Sets (0xC) read as arrays: callers of property lists have no set type.
            quint64 count = 0;
            std::vector<quint64> refs;
            if (!readCount(&pos, marker, &count) || !readRefs(pos, count, &refs))
                return false;
            QVariantList list;
            // Reserving by count is bounded, because readRefs has already shown that many
            // references exist in the data.
            list.reserve(qsizetype(count));
            for (quint64 ref : refs) {
                QVariant item;
                if (!readObject(ref, depth + 1, &item))
                    return false;
                list.append(item);
            }
            *out = list;
            return true;
        }
        case 0xD: {
            quint64 count = 0;
            if (!readCount(&pos, marker, &count))
                return false;
            // Doubling 2^63 would wrap to 0 and pass the check in readRefs, after which refs[i]
            // would index an empty vector.
            if (count > std::numeric_limits<quint64>::max() / 2)
                return fail(QStringLiteral("Dictionary count out of range."));
            std::vector<quint64> refs;
            if (!readRefs(pos, count * 2, &refs))
                return false;
            QVariantMap map;
            for (quint64 i = 0; i < count; ++i) {
                QVariant key;
                QVariant value;
                // All key references come first, then all values in the same order. With a count
                // of 3, the pair at i = 1 uses refs[1] and refs[4].
                if (!readObject(refs[i], depth + 1, &key))
                    return false;
                if (key.typeId() != QMetaType::QString)
                    return fail(QStringLiteral("Dictionary key is not a string."));
                if (!readObject(refs[count + i], depth + 1, &value))
                    return false;
                // If a key occurs twice, the later pair replaces the earlier one.
                map.insert(key.toString(), value);
            }
            *out = map;
            return true;
        }
        default:
            return fail(QStringLiteral("Unsupported object marker 0x%1.").arg(marker, 2, 16, QLatin1Char('0')));
        }
    }

    const uchar* m_data;
    quint64 m_size;
    int m_offsetSize = 0;
    int m_refSize = 0;
    quint64 m_objectCount = 0;
    quint64 m_topObject = 0;
    // Also the end of the object area, the limit that fits, readCount and offsetOf check against.
    quint64 m_tableOffset = 0;
    // Parallel to m_states; an entry holds a result only once its state is Read.
    std::vector<QVariant> m_values;
    std::vector<State> m_states;
    QString m_reason;
};

// Writes bplist00. Scalars with equal encodings are written once and shared, as other writers do; a
// container met again (a copy of one already written, as reading a list that shares it gives) is a
// reference to the first, so a shared structure costs its own size, not its expansion. The top object is
// object 0.
class Writer {
public:
    QByteArray write(const QVariant& plist, Error* error)
    {
        quint64 top = 0;
        // The flatten step completes before any output is built, so an unsupported value deep
        // inside yields an empty array and no partial document.
        if (!flatten(plist, 0, &top)) {
            setError(error, PropertyListValues::invalidForWriting(m_reason));
            return {};
        }
        const quint64 count = m_objects.size();
        // Sized for the highest index, not the count: 256 objects have 255 as the last index and
        // need one byte, 257 need two. A successful flatten adds at least one object, so count - 1
        // cannot wrap.
        m_refSize = sizeFor(count - 1);

        QByteArray out("bplist00");
        std::vector<quint64> offsets;
        offsets.reserve(count);
        for (const Object& object : m_objects) {
            offsets.push_back(quint64(out.size()));
            // The marker decides: an empty container has no references either, but its marker is
            // nonzero, so it goes on to get its marker byte below.
            if (object.refs.empty() && object.marker == 0) {
                out.append(object.bytes);
                continue;
            }
            // A dictionary's refs hold keys and values together, while its marker counts pairs.
            const quint64 entries = object.marker == 0xD0 ? object.refs.size() / 2 : object.refs.size();
            appendMarker(&out, object.marker, entries);
            for (quint64 ref : object.refs)
                appendUnsigned(&out, ref, m_refSize);
        }
        const quint64 tableOffset = quint64(out.size());
        // Each object starts before the table, so a width that holds tableOffset holds all the
        // offsets.
        const int offsetSize = sizeFor(tableOffset);
        for (quint64 offset : offsets)
            appendUnsigned(&out, offset, offsetSize);
        // The trailer must match the positions readTrailer uses: sizes at bytes 6 and 7, then the
        // object count at 8, the top object at 16 and the table offset at 24.
        out.append(QByteArray(6, '\0'));
        out.append(char(offsetSize));
        out.append(char(m_refSize));
        appendUnsigned(&out, count, 8);
        appendUnsigned(&out, top, 8);
        appendUnsigned(&out, tableOffset, 8);
        return out;
    }

private:
    // A scalar keeps its whole encoding in bytes (marker 0); a container its marker and references.
    struct Object {
        uchar marker = 0;
        QByteArray bytes;
        std::vector<quint64> refs;
    };

    // Returns 1, 2, 4 or 8, the widths readTrailer accepts; three bytes, for instance, are rounded
    // up to four.
    static int sizeFor(quint64 value)
    {
        if (value <= 0xFF)
            return 1;
        if (value <= 0xFFFF)
            return 2;
        if (value <= 0xFFFFFFFFULL)
            return 4;
        return 8;
    }

    static void appendUnsigned(QByteArray* out, quint64 value, int size)
    {
        for (int i = size - 1; i >= 0; --i)
            out->append(char((value >> (8 * i)) & 0xFF));
    }

    static void appendInteger(QByteArray* out, qint64 value)
    {
        // Shorter integers are read back as unsigned, so -1 in one byte would return as 255;
        // negative numbers take all eight bytes.
        if (value < 0) {
            out->append(char(0x13));
            appendUnsigned(out, quint64(value), 8);
            return;
        }
        // The smallest width that holds the value: 200 becomes 10 C8 and 300 becomes 11 01 2C.
        const int size = value <= 0xFF ? 1 : value <= 0xFFFF ? 2 : value <= 0xFFFFFFFFLL ? 4 : 8;
        const int exponent = size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3;
        out->append(char(0x10 | exponent));
        appendUnsigned(out, quint64(value), size);
    }

    static void appendMarker(QByteArray* out, uchar marker, quint64 count)
    {
        // A nibble of 0xF announces a separate integer, so 15 itself needs the long form: a
        // 14-character ASCII string starts with 5E, a 15-character one with 5F 10 0F.
        if (count < 15) {
            out->append(char(marker | uchar(count)));
            return;
        }
        out->append(char(marker | 0x0F));
        appendInteger(out, qint64(count));
    }

    static void appendDouble(QByteArray* out, uchar marker, double value)
    {
        quint64 bits;
        std::memcpy(&bits, &value, 8);
        out->append(char(marker));
        appendUnsigned(out, bits, 8);
    }

    bool fail(const QString& reason)
    {
        if (m_reason.isEmpty())
            m_reason = reason;
        return false;
    }

    // The key is the whole encoding with its marker, so integer 1 (10 01) and true (09) stay
    // separate objects, while a string used as both key and value becomes one.
    quint64 addScalar(const QByteArray& bytes)
    {
        auto it = m_scalars.constFind(bytes);
        if (it != m_scalars.constEnd())
            return it.value();
        const quint64 index = m_objects.size();
        m_objects.push_back(Object{0, bytes, {}});
        m_scalars.insert(bytes, index);
        return index;
    }

    bool encodeString(const QString& string, QByteArray* bytes)
    {
        bool ascii = true;
        for (QChar c : string) {
            // The single-byte form is used for ASCII only. One character above 0x7F switches the
            // whole string to UTF-16, even if Latin-1 could hold it.
            if (c.unicode() > 0x7F) {
                ascii = false;
                break;
            }
        }
        if (ascii) {
            appendMarker(bytes, 0x50, quint64(string.size()));
            bytes->append(string.toLatin1());
        } else {
            appendMarker(bytes, 0x60, quint64(string.size()));
            for (QChar c : string)
                appendUnsigned(bytes, c.unicode(), 2);
        }
        return true;
    }

    // Appends value and everything below it to m_objects and returns its index. Containers take
    // their index before their children, scalars through addScalar, so the first call yields 0.
    bool flatten(const QVariant& value, int depth, quint64* index)
    {
        if (depth > PropertyList::MaximumDepth)
            return fail(QStringLiteral("Property list is nested too deeply."));
        switch (PropertyListValues::kindOf(value)) {
        case Kind::Array:
        case Kind::Dictionary:
            // Empty containers have no contents address and come back as null, so each one is
            // written as its own object.
            if (const void* contents = PropertyListValues::sharedContents(value)) {
                auto it = m_containers.constFind(contents);
                if (it != m_containers.constEnd()) {
                    *index = it.value();
                    return true;
                }
                // The copy keeps the contents alive, so their address is not reused while writing.
                m_kept.push_back(value);
                // Nothing is appended between here and the push_back in the Array or Dictionary
                // case, so this is the index the container will get.
                m_containers.insert(contents, quint64(m_objects.size()));
            }
            break;
        default:
            break;
        }
        QByteArray bytes;
        switch (PropertyListValues::kindOf(value)) {
        case Kind::String:
            encodeString(value.toString(), &bytes);
            break;
        case Kind::SignedInteger:
            appendInteger(&bytes, value.toLongLong());
            break;
        case Kind::UnsignedInteger: {
            const quint64 number = value.toULongLong();
            if (number <= quint64(std::numeric_limits<qint64>::max())) {
                appendInteger(&bytes, qint64(number));
            } else {
                // From 2^63 upwards an eight-byte integer would read back as negative, so the
                // sixteen-byte form with a zero high half is used.
                bytes.append(char(0x14));
                appendUnsigned(&bytes, 0, 8);
                appendUnsigned(&bytes, number, 8);
            }
            break;
        }
        case Kind::Real:
            // A float is widened to double, so reals take the eight-byte form whatever their
            // source type.
            appendDouble(&bytes, 0x23, value.toDouble());
            break;
        case Kind::Boolean:
            bytes.append(char(value.toBool() ? 0x09 : 0x08));
            break;
        case Kind::Date:
            appendDouble(&bytes, 0x33, PropertyListValues::secondsSinceReferenceDate(value.toDateTime()));
            break;
        case Kind::Data: {
            const QByteArray data = value.toByteArray();
            appendMarker(&bytes, 0x40, quint64(data.size()));
            bytes.append(data);
            break;
        }
        case Kind::Uid: {
            const quint64 uid = value.value<PropertyListUid>().value;
            const int size = sizeFor(uid);
            bytes.append(char(0x80 | (size - 1)));
            appendUnsigned(&bytes, uid, size);
            break;
        }
        case Kind::Array: {
            *index = m_objects.size();
            // A placeholder reserves the index; the references are filled in once the children
            // have indices of their own.
            m_objects.push_back(Object{0xA0, {}, {}});
            std::vector<quint64> refs;
            for (const QVariant& item : PropertyListValues::arrayOf(value)) {
                quint64 ref = 0;
                if (!flatten(item, depth + 1, &ref))
                    return false;
                refs.push_back(ref);
            }
            // The object is looked up again by index because flattening children grows m_objects,
            // which may move its elements and would invalidate a reference held across the loop.
            m_objects[*index].refs = std::move(refs);
            return true;
        }
        case Kind::Dictionary: {
            *index = m_objects.size();
            m_objects.push_back(Object{0xD0, {}, {}});
            // A QVariantMap iterates in key order, so a QVariantHash with the same entries
            // produces its pairs in the same order.
            const QVariantMap map = PropertyListValues::dictionaryOf(value);
            std::vector<quint64> keys;
            std::vector<quint64> values;
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                quint64 ref = 0;
                if (!flatten(it.key(), depth + 1, &ref))
                    return false;
                keys.push_back(ref);
                if (!flatten(it.value(), depth + 1, &ref))
                    return false;
                values.push_back(ref);
            }
            // Keys first, then values, as decode expects. Pairs a=1 and b=2 give the references a,
            // b, 1, 2.
            keys.insert(keys.end(), values.begin(), values.end());
            m_objects[*index].refs = std::move(keys);
            return true;
        }
        // One unsupported value, including an invalid QVariant in a list, fails the whole write
        // instead of being left out.
        case Kind::Invalid:
            return fail(QStringLiteral("Values of type %1 cannot be stored in a property list.")
                            .arg(QString::fromLatin1(value.isValid() ? value.typeName() : "(invalid)")));
        }
        *index = addScalar(bytes);
        return true;
    }

    // The position in this list is the number by which other objects refer to an entry, so entries
    // must not be removed or reordered.
    std::vector<Object> m_objects;
    QHash<QByteArray, quint64> m_scalars;
    // Maps a contents address from sharedContents to the object index; m_kept holds the values
    // that keep these addresses valid.
    QHash<const void*, quint64> m_containers;
    std::vector<QVariant> m_kept;
    int m_refSize = 1;
    QString m_reason;
};

} // namespace

// The version digits are left out on purpose of the test, so another version reaches the version
// error in read instead of the XML parser.
bool PropertyListBinary::isBinary(const QByteArray& data)
{
    return data.startsWith("bplist");
}

QVariant PropertyListBinary::read(const QByteArray& data, Error* error)
{
    if (!data.startsWith("bplist00")) {
        setError(error, Error::make(PropertyList::ErrorDomain, PropertyList::ReadUnknownVersionError,
                                    QStringLiteral("The data couldn\u2019t be read because it has an unknown format version."),
                                    QStringLiteral("Only binary property lists of version 00 can be read.")));
        return {};
    }
    return Reader(data).read(error);
}

QByteArray PropertyListBinary::write(const QVariant& plist, Error* error)
{
    return Writer().write(plist, error);
}

} // namespace platform
