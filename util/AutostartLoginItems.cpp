/*
 * Keeps login items as .desktop files in an autostart folder, one file per item. Both list and
 * removeAt go through read, which scans the folder anew and sorts by file name, so an index from
 * list fits removeAt as long as the folder has not changed in between. A new item is written with
 * its Exec value quoted and then escaped, and reading undoes these in the reverse order. Status
 * values are 0 for success or an errno code.
 */
#include "util/AutostartLoginItems.h"

#include "util/ApplicationExtensions.h"
#include "util/StringExtensions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>

namespace util {

namespace {

const QString DesktopSuffix = QStringLiteral(".desktop");
// Kept apart from the standard Hidden key, which makes read drop the entry altogether; this one
// only fills the entry's hidden flag.
const QString HiddenKey = QStringLiteral("X-Corvale-Hidden");

// A string value with its escapes (\s \n \t \r \\) undone.
QString unescapedValue(const QString& value)
{
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            result.append(c);
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's': result.append(QLatin1Char(' ')); break;
        case 'n': result.append(QLatin1Char('\n')); break;
        case 't': result.append(QLatin1Char('\t')); break;
        case 'r': result.append(QLatin1Char('\r')); break;
        default: result.append(next); break; // "\\" and anything else stand for themselves
        }
    }
    return result;
}

// The keys of the [Desktop Entry] group, without localized variants.
QHash<QString, QString> desktopEntryKeys(const QByteArray& contents)
{
    QHash<QString, QString> keys;
    bool inEntry = false;
    for (const QByteArray& rawLine : contents.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        // Splitting at the first "=" lets values contain more of them: "Exec=/opt/app --n=1" gives
        // the key Exec and the value "/opt/app --n=1". A line with no "=" or nothing before it is
        // dropped.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inEntry || equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        // The first occurrence of a key wins; a later duplicate is ignored.
        if (key.contains(QLatin1Char('[')) || keys.contains(key))
            continue;
        keys.insert(key, unescapedValue(line.mid(equals + 1).trimmed()));
    }
    return keys;
}

bool isTrue(const QString& value)
{
    return value == QLatin1String("true") || value == QLatin1String("1");
}

// The program an Exec value runs: its first argument, with the quoting of desktop entries undone.
QString programOfExec(const QString& exec)
{
    // The value "/opt/My App/app" --x gives /opt/My App/app, while the same text without quotes
    // would end at /opt/My. Arguments after the program are ignored, so they do not affect whether
    // an entry matches.
    QString program;
    qsizetype i = 0;
    while (i < exec.size() && exec.at(i).isSpace())
        ++i;
    if (i < exec.size() && exec.at(i) == QLatin1Char('"')) {
        for (++i; i < exec.size() && exec.at(i) != QLatin1Char('"'); ++i) {
            if (exec.at(i) == QLatin1Char('\\') && i + 1 < exec.size())
                ++i;
            program.append(exec.at(i));
        }
    } else {
        for (; i < exec.size() && !exec.at(i).isSpace(); ++i)
            program.append(exec.at(i));
    }
    program.replace(QLatin1String("%%"), QLatin1String("%"));
    return program;
}

// For /opt/a$b this gives "/opt/a\$b", and escapedValue then doubles the backslash for the file.
// On reading, unescapedValue makes it single again and programOfExec drops it. A percent sign is
// doubled because Exec uses it to start field codes.
QString quotedForExec(const QString& program)
{
    QString quoted = QStringLiteral("\"");
    for (QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted.append(QLatin1Char('\\'));
        if (c == QLatin1Char('%'))
            quoted.append(QLatin1Char('%'));
        quoted.append(c);
    }
    quoted.append(QLatin1Char('"'));
    return quoted;
}

// A string value written so that reading it back gives value (the quoting of Exec comes first, then
// this; line breaks cannot stand in a value as they are).
QString escapedValue(const QString& value)
{
    QString escaped;
    for (QChar c : value) {
        switch (c.unicode()) {
        case '\\': escaped.append(QLatin1String("\\\\")); break;
        case '\n': escaped.append(QLatin1String("\\n")); break;
        case '\r': escaped.append(QLatin1String("\\r")); break;
        case '\t': escaped.append(QLatin1String("\\t")); break;
        default: escaped.append(c); break;
        }
    }
    return escaped;
}

QUrl urlOfProgram(const QString& program)
{
    if (program.isEmpty())
        return {};
    // Cleaning turns /opt/x/../app into /opt/app, which matters because login entries are matched
    // by comparing whole URLs. A bare name is looked up in PATH instead.
    if (QDir::isAbsolutePath(program))
        return QUrl::fromLocalFile(QDir::cleanPath(program));
    const QString found = QStandardPaths::findExecutable(program);
    return found.isEmpty() ? QUrl() : QUrl::fromLocalFile(found);
}

} // namespace

AutostartLoginItems::AutostartLoginItems()
    : m_folder(userAutostartFolder())
{
}

AutostartLoginItems::AutostartLoginItems(const QString& folder)
    : m_folder(folder)
{
}

QString AutostartLoginItems::userAutostartFolder()
{
    // A relative XDG_CONFIG_HOME is treated like an unset one.
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString base = !config.isEmpty() && QDir::isAbsolutePath(config)
        ? QDir::cleanPath(config)
        : QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/autostart");
}

int AutostartLoginItems::read(QList<Record>* records) const
{
    records->clear();
    const QFileInfo folderInfo(m_folder);
    if (!folderInfo.exists())
        return 0; // no folder: no login items yet
    if (!folderInfo.isDir())
        return ENOTDIR;
    QDir folder(m_folder);
    if (!folderInfo.isReadable())
        return EACCES;
    QStringList names = folder.entryList({ QStringLiteral("*.desktop") }, QDir::Files | QDir::Hidden, QDir::Name);
    std::sort(names.begin(), names.end());
    for (const QString& name : names) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue; // an entry we cannot read starts nothing we could recognise
        const QHash<QString, QString> keys = desktopEntryKeys(file.read(1 << 20));
        // Disabled entries are left out of the records and so take no index.
        if (isTrue(keys.value(QStringLiteral("Hidden")))
            || keys.value(QStringLiteral("X-GNOME-Autostart-enabled")) == QLatin1String("false"))
            continue;
        Record record;
        record.fileName = name;
        // An Exec that is missing or resolves to no program gives an empty URL, yet the record
        // stays and keeps its index.
        record.entry.url = urlOfProgram(programOfExec(keys.value(QStringLiteral("Exec"))));
        record.entry.hidden = isTrue(keys.value(HiddenKey));
        records->append(record);
    }
    return 0;
}

int AutostartLoginItems::list(QList<Entry>* entries)
{
    QList<Record> records;
    const int status = read(&records);
    entries->clear();
    for (const Record& record : records)
        entries->append(record.entry);
    return status;
}

int AutostartLoginItems::removeAt(qsizetype index)
{
    QList<Record> records;
    if (const int status = read(&records))
        return status;
    if (index < 0 || index >= records.size())
        return ERANGE;
    QFile file(m_folder + QLatin1Char('/') + records.at(index).fileName);
    if (!file.remove())
        return file.error() == QFileDevice::PermissionsError ? EACCES : EIO;
    return 0;
}

int AutostartLoginItems::append(const QUrl& url, bool hidden)
{
    if (!url.isLocalFile())
        return EINVAL;
    // Must come before the save: QSaveFile does not create a missing folder. A folder that exists
    // already counts as success.
    if (!QDir().mkpath(m_folder))
        return EACCES;
    const QString name = HSExtensions::applicationName();
    QString fileName = HSExtensions::stringSanitizedForFileName(name + DesktopSuffix);
    fileName = HSExtensions::makeFilenameUniqueInDirectory(fileName, m_folder);

    const QString contents = QStringLiteral("[Desktop Entry]\nType=Application\nName=") + escapedValue(name)
        + QStringLiteral("\nExec=") + escapedValue(quotedForExec(url.toLocalFile()))
        + QStringLiteral("\n") + HiddenKey + QLatin1Char('=')
        + (hidden ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral("\n");
    // The data goes to a temporary file and commit moves it into place, so a failed write leaves
    // no half-written entry under the final name.
    QSaveFile file(m_folder + QLatin1Char('/') + fileName);
    const QByteArray data = contents.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return EIO;
    return 0;
}

} // namespace util
