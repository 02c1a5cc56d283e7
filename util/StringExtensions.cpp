#include "util/StringExtensions.h"

#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/Uuid.h"
#include "platform/data/FileManager.h"
#include "platform/store/SortDescriptor.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <cmath>
#include <optional>
#include <sys/stat.h>

namespace HSExtensions {

namespace {

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x000A && u <= 0x000D) || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

// Tabs and the space separators: what is trimmed once the line breaks are gone.
bool isBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString trimmedOfBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// Bytes the code point starting at text[i] takes in UTF-8, and how many UTF-16 units it spans. A lone
// surrogate is written as U+FFFD, three bytes.
int utf8Length(const QString& text, qsizetype i, int* units)
{
    const char16_t u = text.at(i).unicode();
    *units = 1;
    if (u < 0x80)
        return 1;
    if (u < 0x800)
        return 2;
    if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
        *units = 2;
        return 4;
    }
    return 3;
}

qsizetype utf8Size(const QString& text)
{
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size();) {
        int units = 1;
        bytes += utf8Length(text, i, &units);
        i += units;
    }
    return bytes;
}

bool fits(const QString& text, qsizetype maxUnits, qsizetype maxBytes)
{
    return text.size() <= maxUnits && utf8Size(text) <= maxBytes;
}

// The longest start of text that fits both limits, ending at a boundary between user-perceived
// characters (so an accent is never parted from its letter), or between code points when even the
// first such character is too long.
QString cutToFit(const QString& text, qsizetype maxUnits, qsizetype maxBytes)
{
    if (maxUnits <= 0 || maxBytes <= 0)
        return {};
    if (fits(text, maxUnits, maxBytes))
        return text;

    // Byte offsets of every code-point boundary, so each candidate cut is checked in constant time.
    std::vector<qsizetype> bytesAt(size_t(text.size()) + 1, 0);
    qsizetype lastCodePointCut = 0;
    for (qsizetype i = 0; i < text.size();) {
        int units = 1;
        const qsizetype next = bytesAt[size_t(i)] + utf8Length(text, i, &units);
        for (int k = 1; k <= units; ++k)
            bytesAt[size_t(i + k)] = next;
        i += units;
        if (i <= maxUnits && next <= maxBytes)
            lastCodePointCut = i;
    }

    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype lastGraphemeCut = 0;
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) {
        if (at > maxUnits || bytesAt[size_t(at)] > maxBytes)
            break;
        lastGraphemeCut = at;
    }
    return text.left(lastGraphemeCut > 0 ? lastGraphemeCut : lastCodePointCut);
}

// stem + suffix, the stem shortened so the whole fits a file name; empty when not even one character
// of a non-empty stem would fit.
QString fitWithSuffix(const QString& stem, const QString& suffix)
{
    const QString whole = stem + suffix;
    if (fits(whole, MaximumFileNameLength, MaximumFileNameBytes))
        return whole;
    const QString cut = cutToFit(stem, MaximumFileNameLength - suffix.size(), MaximumFileNameBytes - utf8Size(suffix));
    if (cut.isEmpty())
        return {};
    return cut + suffix;
}

bool isAscii(const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

QString composed(const QString& name)
{
    return name.normalized(QString::NormalizationForm_C);
}

bool existsWithoutFollowing(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// The names of one folder, for asking whether a name is taken there; the listing is read once, and only
// when a name could match an entry in another normal form.
class FolderNames {
public:
    explicit FolderNames(const QString& folder)
        : m_folder(folder)
    {
    }

    bool isTaken(const QString& name)
    {
        if (existsWithoutFollowing(m_folder + QLatin1Char('/') + name))
            return true;
        if (isAscii(name))
            return false;
        if (!m_composedNames) {
            m_composedNames.emplace();
            const QStringList entries = QDir(m_folder).entryList(
                QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            for (const QString& entry : entries)
                m_composedNames->insert(composed(entry));
        }
        return m_composedNames->contains(composed(name));
    }

private:
    QString m_folder;
    std::optional<QSet<QString>> m_composedNames;
};

struct Collators {
    QLocale locale;
    QCollator primary;
    QCollator byCase;
};

Collators& collatorsForCurrentLocale()
{
    // QCollator is not safe to share between threads; each thread keeps its own pair, made again when
    // the user's locale changes. The collators never see a digit: digit runs are compared by value
    // before them (the collator's own numeric mode is not a consistent order in every locale once
    // names mix ASCII digits with those of other scripts).
    thread_local std::optional<Collators> collators;
    const QLocale locale;
    if (!collators || collators->locale != locale) {
        collators.emplace();
        collators->locale = locale;
        // The C locale would make a collator compare code units, without case; its order is that of
        // the root collation, which English uses unchanged.
        const QLocale collation = locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates)
                                                                   : locale;
        collators->primary = QCollator(collation);
        collators->primary.setCaseSensitivity(Qt::CaseInsensitive);
        collators->byCase = QCollator(collation);
        collators->byCase.setCaseSensitivity(Qt::CaseSensitive);
    }
    return *collators;
}

int sign(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

// The path with every link in its existing part resolved, ".." applied to what was resolved so far.
QString resolvedPath(const QString& path, int depth = 0)
{
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current = QStringLiteral("/");
    bool onDisk = true;
    for (const QString& part : parts) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            current = QFileInfo(current).path();
            continue;
        }
        const QString next = current == QLatin1String("/") ? QString(current + part) : QString(current + QLatin1Char('/') + part);
        if (!onDisk) {
            current = next;
            continue;
        }
        const QFileInfo info(next);
        if (info.isSymLink()) {
            const QString canonical = info.canonicalFilePath();
            if (!canonical.isEmpty())
                current = canonical;
            else if (depth < 40)
                current = resolvedPath(info.symLinkTarget(), depth + 1); // a dangling link: where it points
            else
                return {};
        } else if (info.exists()) {
            current = info.canonicalFilePath();
        } else {
            onDisk = false;
            current = next;
        }
    }
    return current;
}

} // namespace

QString pathExtension(const QString& name)
{
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    const qsizetype start = slash + 1;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= start)
        return {};
    return name.mid(dot + 1);
}

QString stringByDeletingPathExtension(const QString& name)
{
    const QString extension = pathExtension(name);
    if (extension.isEmpty())
        return name;
    return name.left(name.size() - extension.size() - 1);
}

QString stringSanitizedForFileName(const QString& name)
{
    // Control characters other than the tab and the line breaks (which the steps below deal with) go
    // first, so that a NUL or an escape can neither end nor hide the name, nor uncover a leading ".".
    QString s;
    s.reserve(name.size());
    for (QChar c : name) {
        if (c.category() == QChar::Other_Control && c != QLatin1Char('\t') && !isLineBreak(c))
            continue;
        s.append(c);
    }

    s = s.trimmed();
    if (s.startsWith(QLatin1Char('.')))
        s[0] = QLatin1Char('-');
    s.replace(QLatin1Char('/'), QLatin1Char('-'));
    s.replace(QLatin1Char(':'), QLatin1Char('-'));
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (isLineBreak(s.at(i))) {
            s.truncate(i);
            break;
        }
    }
    s = trimmedOfBlanks(s);

    if (fits(s, MaximumFileNameLength, MaximumFileNameBytes))
        return s;
    const QString extension = pathExtension(s);
    if (!extension.isEmpty()) {
        // A base of at least one character, or the name would start with "." and be hidden.
        const QString kept = fitWithSuffix(stringByDeletingPathExtension(s), QLatin1Char('.') + extension);
        if (!kept.isEmpty())
            return kept;
    }
    return cutToFit(s, MaximumFileNameLength, MaximumFileNameBytes);
}

QString makeFilenameUniqueInDirectory(const QString& name, const QString& folder)
{
    FolderNames names(folder);
    if (!names.isTaken(name))
        return name;

    // Numbers are put into the sanitised name, and each candidate is tested as it will be returned: a
    // name the cut or the sanitising would change back into a taken one is never handed out.
    const QString sanitized = stringSanitizedForFileName(name);
    const QString extension = pathExtension(sanitized);
    const QString base = stringByDeletingPathExtension(sanitized);
    const QString dottedExtension = extension.isEmpty() ? QString() : QLatin1Char('.') + extension;
    for (qint64 n = 1;; ++n) {
        const QString number = QLatin1Char(' ') + QString::number(n);
        QString candidate = fitWithSuffix(base, number + dottedExtension);
        if (candidate.isEmpty())
            candidate = fitWithSuffix(sanitized, number);
        candidate = stringSanitizedForFileName(candidate);
        if (!names.isTaken(candidate))
            return candidate;
    }
}

namespace {

// A name read as runs of decimal digits (of any script: ASCII, Arabic-Indic, full-width, ...) and runs
// of everything else, one run at a time.
struct NameRun {
    QStringView text;
    bool digits = false;
};

char32_t codePointAt(QStringView text, qsizetype i, qsizetype* units)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(c, text.at(i + 1));
    }
    *units = 1;
    return c.unicode();
}

bool isDigitAt(QStringView text, qsizetype i, qsizetype* units)
{
    const char16_t u = text.at(i).unicode();
    if (u < 0x80) {
        *units = 1;
        return u >= '0' && u <= '9';
    }
    return QChar::isDigit(codePointAt(text, i, units));
}

class NameRuns {
public:
    explicit NameRuns(QStringView name)
        : m_name(name)
    {
    }

    bool next(NameRun* run)
    {
        if (m_position >= m_name.size())
            return false;
        const qsizetype start = m_position;
        qsizetype units = 1;
        const bool digits = isDigitAt(m_name, m_position, &units);
        m_position += units;
        while (m_position < m_name.size() && isDigitAt(m_name, m_position, &units) == digits)
            m_position += units;
        *run = { m_name.mid(start, m_position - start), digits };
        return true;
    }

private:
    QStringView m_name;
    qsizetype m_position = 0;
};

// Two digit runs by their values, of any length.
int compareDigitRuns(QStringView a, QStringView b)
{
    auto significant = [](QStringView run, qsizetype* start) {
        qsizetype count = 0;
        *start = -1;
        for (qsizetype i = 0; i < run.size();) {
            qsizetype units = 1;
            const int value = QChar::digitValue(codePointAt(run, i, &units));
            if (*start < 0 && value != 0)
                *start = i;
            if (*start >= 0)
                ++count;
            i += units;
        }
        return count;
    };
    qsizetype i = 0;
    qsizetype j = 0;
    const qsizetype x = significant(a, &i);
    const qsizetype y = significant(b, &j);
    if (x != y)
        return x < y ? -1 : 1;
    if (x == 0)
        return 0;
    while (i < a.size() && j < b.size()) {
        qsizetype u = 1;
        qsizetype v = 1;
        const int p = QChar::digitValue(codePointAt(a, i, &u));
        const int q = QChar::digitValue(codePointAt(b, j, &v));
        if (p != q)
            return p < q ? -1 : 1;
        i += u;
        j += v;
    }
    return 0;
}

// Runs in order: text by the collator; a digit run where a "0" would sort among text, before text
// that collates equal to it; digit runs by value. Each run has a key (collation of its text or of "0",
// then kind, then value), so the order is a consistent one in every locale.
int compareRuns(QStringView a, QStringView b, const QCollator& collator)
{
    static const QString zero = QStringLiteral("0");
    NameRuns left(a);
    NameRuns right(b);
    NameRun x;
    NameRun y;
    for (;;) {
        const bool more = left.next(&x);
        const bool moreOther = right.next(&y);
        if (!more || !moreOther)
            return more == moreOther ? 0 : (more ? 1 : -1);
        int order = 0;
        if (x.digits && y.digits)
            order = compareDigitRuns(x.text, y.text);
        else if (x.digits)
            order = collator.compare(QStringView(zero), y.text) > 0 ? 1 : -1;
        else if (y.digits)
            order = collator.compare(x.text, QStringView(zero)) < 0 ? -1 : 1;
        else if (x.text != y.text)
            order = sign(collator.compare(x.text, y.text));
        if (order)
            return order;
    }
}

} // namespace

int filenameCompare(const QString& string, const QString& other)
{
    if (string == other)
        return 0;
    Collators& collators = collatorsForCurrentLocale();
    if (const int order = compareRuns(string, other, collators.primary))
        return order;
    if (const int order = compareRuns(string, other, collators.byCase))
        return order;
    if (const int order = sign(composed(string).compare(composed(other))))
        return order;
    return sign(string.compare(other));
}

void registerFilenameCompare()
{
    platform::SortDescriptor::registerComparator(QStringLiteral("filenameCompare:"),
                                                 [](const QVariant& a, const QVariant& b) {
                                                     return filenameCompare(a.toString(), b.toString());
                                                 });
}

namespace {
// Sort descriptors read from archives and models name the comparator before any code asks for it.
[[maybe_unused]] const bool filenameCompareRegistered = (registerFilenameCompare(), true);
} // namespace

QString fileSystemRepresentationString(const QString& string)
{
    const platform::FileManager& manager = platform::FileManager::defaultManager();
    return manager.stringWithFileSystemRepresentation(manager.fileSystemRepresentation(string));
}

QString fileDisplayName(const QString& path)
{
    return platform::FileManager::defaultManager().displayName(path);
}

bool fileNamesEqual(const QString& name, const QString& other)
{
    return name == other || composed(name) == composed(other);
}

QString storedFileNameInDirectory(const QString& name, const QString& folder)
{
    if (name.isEmpty())
        return {};
    if (existsWithoutFollowing(folder + QLatin1Char('/') + name))
        return name;
    const QString wanted = composed(name);
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (composed(entry) == wanted)
            return entry;
    }
    return {};
}

bool pathHasPrefix(const QString& path, const QString& prefix)
{
    if (path.isEmpty() || prefix.isEmpty())
        return false;
    const QString p = QDir::cleanPath(path);
    const QString f = QDir::cleanPath(prefix);
    if (p == f)
        return true;
    if (f == QLatin1String("/"))
        return p.startsWith(QLatin1Char('/'));
    return p.size() > f.size() && p.startsWith(f) && p.at(f.size()) == QLatin1Char('/');
}

bool isPathInsideFolder(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    const QString resolvedFolder = resolvedPath(folder);
    const QString resolved = resolvedPath(path);
    return !resolvedFolder.isEmpty() && !resolved.isEmpty() && pathHasPrefix(resolved, resolvedFolder);
}

QString stringByTrimmingWhitespace(const QString& string)
{
    return string.trimmed();
}

QString stringByRemovingNewlines(const QString& string)
{
    QString s = string;
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return trimmedOfBlanks(s);
}

QString stringByRemovingNewlinesAndTabs(const QString& string)
{
    QString s = string;
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return trimmedOfBlanks(s);
}

bool containsString(const QString& string, const QString& other)
{
    return !other.isEmpty() && string.contains(other, Qt::CaseInsensitive);
}

bool isCaseInsensitiveEqualToString(const QString& string, const QString& other)
{
    return string.compare(other, Qt::CaseInsensitive) == 0;
}

bool startsWith(const QString& string, const QString& prefix)
{
    return string.size() >= prefix.size() && string.startsWith(prefix, Qt::CaseInsensitive);
}

bool endsWith(const QString& string, const QString& suffix)
{
    return string.size() >= suffix.size() && string.endsWith(suffix, Qt::CaseInsensitive);
}

bool containsTextAttachmentCharacter(const QString& string)
{
    return string.contains(QChar(0xFFFC));
}

QString stringWithQuantity(qint64 count, const QString& singularDescription, const QString& pluralDescription)
{
    return platform::formatString(QStringLiteral("%ld %@"), count,
                                  count == 1 ? singularDescription : pluralDescription);
}

QString stringWithCString(const char* bytes, QStringConverter::Encoding encoding, qsizetype length)
{
    if (length <= 0 || !bytes)
        return QStringLiteral("");
    const QByteArrayView view(bytes, length);
    const qsizetype nul = view.indexOf('\0');
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    const QString result = decoder.decode(nul >= 0 ? view.first(nul) : view);
    if (decoder.hasError())
        return {};
    return result.isNull() ? QStringLiteral("") : result;
}

QString stringForTimeInterval(double seconds)
{
    if (!(seconds > 0)) // negative and NaN count as none left
        seconds = 0;
    struct Step {
        double unit;
        const char* one;
        const char* many;
    };
    static const Step steps[] = {
        { 86400, "%ld day remaining", "%ld days remaining" },
        { 3600, "%ld hour remaining", "%ld hours remaining" },
        { 60, "%ld minute remaining", "%ld minutes remaining" },
    };
    for (const Step& step : steps) {
        const qint64 count = qint64(std::floor(seconds / step.unit));
        if (count >= 1) {
            const QString templ = platform::localizedString(QString::fromLatin1(count == 1 ? step.one : step.many));
            return platform::formatString(templ, count);
        }
    }
    const qint64 count = qint64(std::ceil(seconds));
    const char* templ = count == 1 ? "%ld second remaining" : "%ld seconds remaining";
    return platform::formatString(platform::localizedString(QString::fromLatin1(templ)), count);
}

QString UUIDString()
{
    return platform::Uuid::createString();
}

} // namespace HSExtensions
