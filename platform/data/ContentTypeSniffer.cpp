#include "platform/data/ContentTypeSniffer.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Where the compiled database keeps the offset of its list of magic rules.
constexpr qint64 MagicListOffsetPosition = 24;
// The database looks at its files again after this long; so do we.
constexpr auto RecheckInterval = std::chrono::seconds(5);
// The type database's text test looks no further than this into the data.
constexpr qsizetype TextTestBytes = 128;

// The compiled type database (mime.cache) of the one type folder, mapped read-only.
class MagicTable {
public:
    static std::shared_ptr<const MagicTable> open(const QString& path)
    {
        auto table = std::shared_ptr<MagicTable>(new MagicTable(path));
        if (!table->m_file.open(QIODevice::ReadOnly) || table->m_file.size() < MagicListOffsetPosition + 4)
            return nullptr;
        table->m_size = table->m_file.size();
        table->m_data = table->m_file.map(0, table->m_size);
        if (!table->m_data)
            return nullptr;
        // The versions the database itself reads.
        const quint32 major = (quint32(table->m_data[0]) << 8) | table->m_data[1];
        const quint32 minor = (quint32(table->m_data[2]) << 8) | table->m_data[3];
        if (major != 1 || minor < 1 || minor > 2)
            return nullptr;
        table->m_modified = QFileInfo(path).lastModified();
        return table;
    }

    QDateTime modified() const { return m_modified; }

    // The MIME type of the first rule, in the table's order, that the data matches; an empty name
    // where none does; nullopt where the table is damaged.
    std::optional<QByteArray> firstMatch(const char* data, qsizetype size) const
    {
        bool sound = true;
        const quint32 list = word(MagicListOffsetPosition, sound);
        const quint32 count = word(list, sound);
        const quint32 first = word(list + 8, sound);
        for (quint32 i = 0; sound && i < count; ++i) {
            const qint64 entry = qint64(first) + qint64(i) * 16;
            const quint32 matchlets = word(entry + 8, sound);
            const quint32 firstMatchlet = word(entry + 12, sound);
            if (sound && matches(matchlets, firstMatchlet, data, size, sound, 0) && sound) {
                const char* name = string(word(entry + 4, sound), sound);
                if (!sound)
                    return std::nullopt;
                return QByteArray(name);
            }
        }
        if (!sound)
            return std::nullopt;
        return QByteArray();
    }

private:
    explicit MagicTable(const QString& path)
        : m_file(path)
    {
    }

    quint32 word(qint64 offset, bool& sound) const
    {
        if (offset < 0 || offset + 4 > m_size) {
            sound = false;
            return 0;
        }
        const uchar* p = m_data + offset;
        return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
    }

    const char* string(quint32 offset, bool& sound) const
    {
        if (qint64(offset) >= m_size || !std::memchr(m_data + offset, 0, size_t(m_size - offset))) {
            sound = false;
            return "";
        }
        return reinterpret_cast<const char*>(m_data + offset);
    }

    const char* bytes(quint32 offset, quint32 length, bool& sound) const
    {
        if (qint64(offset) + qint64(length) > m_size) {
            sound = false;
            return nullptr;
        }
        return reinterpret_cast<const char*>(m_data + offset);
    }

    // Whether one of the matchlets matches, together with one of its children where it has any.
    bool matches(quint32 count, quint32 first, const char* data, qsizetype size, bool& sound, int depth) const
    {
        if (depth > 64) { // a table that leads round in a loop
            sound = false;
            return false;
        }
        for (quint32 i = 0; sound && i < count; ++i) {
            const qint64 matchlet = qint64(first) + qint64(i) * 32;
            const quint32 rangeStart = word(matchlet, sound);
            const quint32 rangeLength = word(matchlet + 4, sound);
            const quint32 valueLength = word(matchlet + 12, sound);
            const char* value = bytes(word(matchlet + 16, sound), valueLength, sound);
            const quint32 maskOffset = word(matchlet + 20, sound);
            const char* mask = maskOffset ? bytes(maskOffset, valueLength, sound) : nullptr;
            const quint32 children = word(matchlet + 24, sound);
            const quint32 firstChild = word(matchlet + 28, sound);
            // An empty value, or numbers the database would read as negative, are left to the database.
            if (!sound || valueLength == 0 || rangeStart > quint32(INT_MAX) || rangeLength > quint32(INT_MAX)
                || valueLength > quint32(INT_MAX)) {
                sound = false;
                return false;
            }
            if (!found(data, size, rangeStart, rangeLength, valueLength, value, mask))
                continue;
            if (children == 0 || matches(children, firstChild, data, size, sound, depth + 1))
                return sound;
        }
        return false;
    }

    // Whether the value (under its mask) stands at one of the rangeLength offsets from rangeStart on,
    // wholly inside the data: the offsets the database compares one by one, searched at once.
    static bool found(const char* data, qsizetype size, qint64 rangeStart, qint64 rangeLength, qint64 valueLength,
                      const char* value, const char* mask)
    {
        if (rangeLength <= 0 || rangeStart > size)
            return false;
        // The bytes a match may cover: from rangeStart to the value's end at the range's last offset.
        const qint64 window = qMin(rangeLength + valueLength - 1, qint64(size) - rangeStart);
        if (window < valueLength)
            return false;
        const char* base = data + rangeStart;
        if (!mask) {
            // Most rules look at one offset; the others are searched for the value's first byte first.
            if (rangeLength == 1)
                return std::memcmp(base, value, size_t(valueLength)) == 0;
            const char* last = base + (window - valueLength);
            for (const char* at = base; at <= last; ++at) {
                at = static_cast<const char*>(std::memchr(at, uchar(value[0]), size_t(last - at + 1)));
                if (!at)
                    return false;
                if (std::memcmp(at + 1, value + 1, size_t(valueLength - 1)) == 0)
                    return true;
            }
            return false;
        }
        for (qint64 i = 0; i + valueLength <= window; ++i) {
            qint64 k = 0;
            while (k < valueLength && (base[i + k] & mask[k]) == (value[k] & mask[k]))
                ++k;
            if (k == valueLength)
                return true;
        }
        return false;
    }

    QFile m_file;
    const uchar* m_data = nullptr;
    qint64 m_size = 0;
    QDateTime m_modified;
};

// The table, where the type database reads exactly one compiled file (one type folder, holding the
// standard types, so no built-in types join it) and nothing turns the compiled files off.
std::shared_ptr<const MagicTable> loadTable()
{
    if (!qEnvironmentVariableIsEmpty("QT_NO_MIME_CACHE"))
        return nullptr;
    const QStringList folders = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("mime"),
                                                          QStandardPaths::LocateDirectory);
    if (folders.size() != 1 || !QFileInfo::exists(folders.first() + QStringLiteral("/packages/freedesktop.org.xml")))
        return nullptr;
    return MagicTable::open(folders.first() + QStringLiteral("/mime.cache"));
}

std::shared_ptr<const MagicTable> currentTable()
{
    static std::mutex mutex;
    static std::shared_ptr<const MagicTable> table;
    static std::chrono::steady_clock::time_point checked;
    static bool loaded = false;
    std::lock_guard lock(mutex);
    const auto now = std::chrono::steady_clock::now();
    if (!loaded || now - checked >= RecheckInterval) {
        // Reloaded when the folders or the file changed, as the database reloads.
        std::shared_ptr<const MagicTable> fresh = loadTable();
        if (!loaded || !fresh || !table || fresh->modified() != table->modified())
            table = std::move(fresh);
        loaded = true;
        checked = now;
    }
    return table;
}

// The type database's text test: a UTF-16 byte order mark, or no control character other than tab,
// line feed and carriage return among the first bytes.
bool looksLikeText(const QByteArray& data)
{
    if (data.startsWith("\xFE\xFF") || data.startsWith("\xFF\xFE"))
        return true;
    const qsizetype length = qMin(data.size(), TextTestBytes);
    for (qsizetype i = 0; i < length; ++i) {
        const uchar c = uchar(data.at(i));
        if (c < 32 && c != '\t' && c != '\n' && c != '\r')
            return false;
    }
    return true;
}

} // namespace

std::optional<QString> ContentTypeSniffer::mimeTypeNameForData(const QByteArray& bytes)
{
    const QByteArray data = bytes.size() > SniffedBytes ? bytes.left(SniffedBytes) : bytes;
    if (data.isEmpty())
        return std::nullopt;
    const std::shared_ptr<const MagicTable> table = currentTable();
    if (!table)
        return std::nullopt;
    const std::optional<QByteArray> match = table->firstMatch(data.constData(), data.size());
    if (!match)
        return std::nullopt;
    if (!match->isEmpty())
        return QString::fromLatin1(*match);
    // No rule matches: the database's answer is its text test's.
    return looksLikeText(data) ? QStringLiteral("text/plain") : QStringLiteral("application/octet-stream");
}

std::optional<QString> ContentTypeSniffer::mimeTypeNameForFile(const QString& path)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0)
        return std::nullopt;
    struct stat info;
    QByteArray data;
    if (::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode)) {
        data.resize(SniffedBytes);
        qsizetype filled = 0;
        while (filled < SniffedBytes) {
            const ssize_t got = ::read(descriptor, data.data() + filled, size_t(SniffedBytes - filled));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                if (got < 0)
                    filled = -1;
                break;
            }
            filled += got;
        }
        data.resize(qMax<qsizetype>(filled, 0));
        if (filled < 0)
            data.clear();
    }
    ::close(descriptor);
    return mimeTypeNameForData(data);
}

} // namespace platform
