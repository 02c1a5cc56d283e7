/*
 * Keeps tags and related values in a file's extended attributes as property lists, and restores
 * them from backup records when they are lost. setTags writes the same list under several names
 * with time stamps and then sets the desktop's own tags; its tag writes request a backup, which a
 * single background thread saves in a folder for the current month. tagsForPath first takes over a
 * newer list stored under the older name, then tries a restore if the file carries no stamps, and
 * finally reads the search copy. The stamps decide throughout which of two values is newer.
 */
#include "exchange/CVOpenMetaStore.h"

#include "platform/core/Clock.h"
#include "platform/core/Format.h"
#include "platform/core/PropertyList.h"
#include "platform/data/ExtendedAttributes.h"
#include "platform/data/FileManager.h"
#include "platform/data/LinkRecord.h"
#include "platform/desktop/XdgFileAttributes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

using platform::Error;
using platform::ExtendedAttributes;

namespace {

const QString omBackupDictKey = QStringLiteral("omDict");
const QString omBackupAliasKey = QStringLiteral("bu_alias");
const QString omBackupPathKey = QStringLiteral("bu_path");
const QString omBackupDateKey = QStringLiteral("bu_date");
// Stamps less than this apart count as equal: a difference of 1999 ms is a tie, 2000 ms makes one
// of them newer.
constexpr qint64 omStampToleranceMsecs = 2000;

bool isMissingAttribute(const Error& error)
{
    // These codes mean that there is no value to read, not that reading failed: attributeValue
    // then returns an invalid value and leaves the caller's error alone. Treating them as failures
    // would make tagsForPath report an error for a file that was never tagged.
    return error.code() == ExtendedAttributes::NoSuchAttribute || error.code() == EINVAL
           || error.code() == ExtendedAttributes::NotSupported;
}

Error posixError(const Error& failure)
{
    const int code = int(failure.code());
    Error error(ExtendedAttributes::ErrorDomain, code);
    error.setUserInfoValue(CVOpenMetaStore::ErrorInfoKey,
                           platform::formatString(QStringLiteral("errno error: %d, %s"), code,
                                                  QString::fromLocal8Bit(std::strerror(code))));
    error.setLocalizedDescription(failure.localizedDescription());
    return error;
}

QDateTime stampOf(const QVariant& value)
{
    const QDateTime date = value.toDateTime();
    // toDateTime would also convert text, so the type is checked and anything but a stored date
    // counts as no stamp.
    return value.metaType().id() == QMetaType::QDateTime && date.isValid() ? date : QDateTime();
}

// Milliseconds from b to a, the distant past standing in for a missing date.
qint64 stampDifference(const QDateTime& a, const QDateTime& b)
{
    // Two missing dates differ by 0, and a real date against a missing one gives a huge positive
    // number, so a dated value wins over an undated one without a special case.
    constexpr qint64 distantPast = -62135769600000LL;
    const qint64 ma = a.isValid() ? a.toMSecsSinceEpoch() : distantPast;
    const qint64 mb = b.isValid() ? b.toMSecsSinceEpoch() : distantPast;
    return ma - mb;
}

QVariantList variantList(const QStringList& strings)
{
    // Lists are held as QVariantList because that is the type the readers in this code test for
    // before they accept a tag list.
    QVariantList list;
    for (const QString& string : strings)
        list << string;
    return list;
}

// The attributes a backup keeps: the tag-attribute convention's own and the search copies of its keys.
bool isBackedUpName(const QString& name)
{
    return name.startsWith(QLatin1String("org.openmetainfo")) || name.startsWith(QLatin1String("kMDItemOM"))
           || name.startsWith(CVOpenMetaStore::SpotlightPrefix + QLatin1String("kMDItem"));
}

QVariantMap backedUpAttributes(const QString& path)
{
    QVariantMap attributes;
    const std::optional<QStringList> names = ExtendedAttributes::names(path);
    if (!names)
        return attributes;
    for (const QString& systemName : *names) {
        if (!systemName.startsWith(QLatin1String("user.")))
            continue;
        // Cuts the five characters of "user.", since attributeValue puts the name through
        // systemAttributeName itself. Values that cannot be read or decoded are left out of the
        // backup.
        const QString name = systemName.mid(5);
        if (!isBackedUpName(name))
            continue;
        const QVariant value = CVOpenMetaStore::attributeValue(path, name);
        if (value.isValid())
            attributes.insert(name, value);
    }
    return attributes;
}

// The one background worker that writes backup records, one path at a time.
class OpenMetaBackupWorker {
public:
    static OpenMetaBackupWorker& shared()
    {
        static OpenMetaBackupWorker worker;
        return worker;
    }

    // The flag is set under the lock so the worker cannot miss the wake-up between testing its
    // condition and going to sleep. A record being written is completed before the join returns,
    // but paths still waiting are dropped, because run() looks at m_stopping first.
    ~OpenMetaBackupWorker()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    void request(const QString& path)
    {
        std::unique_lock lock(m_mutex);
        // The thread and the folder are made at the first request, so a process that never changes
        // tags creates neither.
        if (!m_started) {
            m_started = true;
            m_enabled = prepareBaseFolder();
            m_thread = std::thread([this] { run(); });
        }
        // A path already waiting is not queued twice; the record is read from the file when its
        // turn comes, so one entry covers all the changes made until then.
        if (!m_enabled || m_waitingSet.contains(path))
            return;
        m_waitingSet.insert(path);
        m_waiting.push_back(path);
        lock.unlock();
        m_wake.notify_all();
    }

    void waitUntilIdle()
    {
        std::unique_lock lock(m_mutex);
        // m_busy covers the path already taken from the queue but still being written; an empty
        // queue alone would end the wait too early.
        m_idle.wait(lock, [this] { return m_waiting.empty() && !m_busy; });
    }

    void reset()
    {
        waitUntilIdle();
        std::lock_guard lock(m_mutex);
        // Looks for the folder and the file that turns backups off once more, as this is otherwise
        // done only at the first request.
        m_enabled = prepareBaseFolder();
    }

private:
    static bool prepareBaseFolder()
    {
        const QString base = CVOpenMetaStore::backupBaseFolderPath();
        const QString old = QFileInfo(base).absolutePath() + QStringLiteral("/backups");
        if (!QFileInfo::exists(base)) {
            // A real folder under the older name "backups" becomes the new base by renaming, which
            // keeps its records. A symbolic link of that name is not renamed, and the base is then
            // made new.
            const QFileInfo oldInfo(old);
            if (oldInfo.isDir() && !oldInfo.isSymLink())
                QDir().rename(old, base);
            else
                QDir().mkpath(base);
            // Leaves a link at the older name that leads to the base, so both paths reach the same
            // records. exists() is false for a link whose target is gone, so links are tested
            // separately and such a link is left as it is.
            if (!QFileInfo(old).exists() && !QFileInfo(old).isSymLink())
                QFile::link(base, old);
        }
        // A file of this name in the base folder turns backups off. It is looked for here, not at
        // each request.
        return !QFileInfo::exists(QDir(base).filePath(CVOpenMetaStore::NoBackupsFileName));
    }

    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
            if (m_stopping)
                return;
            const QString path = m_waiting.front();
            m_waiting.pop_front();
            // The path leaves the set before it is written, so a change made during the writing
            // can queue it again and is not missed.
            m_waitingSet.remove(path);
            m_busy = true;
            // The lock is released while the file is written, so request() does not hold up its
            // caller for the disk.
            lock.unlock();
            writeBackup(path);
            lock.lock();
            m_busy = false;
            if (m_waiting.empty())
                m_idle.notify_all();
        }
    }

    // Failures here are silent: a backup is a convenience for later restores.
    static void writeBackup(const QString& path)
    {
        // A file without attributes writes no record, so an earlier record with its tags is not
        // replaced by an empty one.
        const QVariantMap attributes = backedUpAttributes(path);
        if (attributes.isEmpty())
            return;
        // The file name depends on the path alone, so a path has one record for a month and later
        // backups in that month go to the same file.
        const QString folder = CVOpenMetaStore::monthFolderPath(0);
        if (!QDir().mkpath(folder))
            return;
        QVariantMap record{{omBackupDictKey, attributes},
                           {omBackupPathKey, path},
                           {omBackupDateKey, platform::Clock::current().now()}};
        // The alias lets a restore check which file the record belongs to. Without it the record
        // still serves a file at the recorded path, but no other.
        if (const std::optional<platform::LinkRecord> alias = platform::LinkRecord::create(path))
            record.insert(omBackupAliasKey, alias->data());
        platform::PropertyList::writeToFile(record, QDir(folder).filePath(CVOpenMetaStore::backupFileName(path)),
                                            platform::PropertyListFormat::Xml, true);
    }

    // Guards the queue, its set and the flags below. m_wake rouses the worker, and m_idle those in
    // waitUntilIdle.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<QString> m_waiting;
    // Holds the same paths as m_waiting, for a quick test for duplicates; the two have to change
    // together under the lock.
    QSet<QString> m_waitingSet;
    std::thread m_thread;
    bool m_started = false;
    bool m_enabled = false;
    bool m_busy = false;
    bool m_stopping = false;
};

} // namespace

Error CVOpenMetaStore::makeError(qint64 code, const QString& info)
{
    Error error(ErrorDomain, code);
    error.setUserInfoValue(ErrorInfoKey, info);
    error.setLocalizedDescription(info);
    return error;
}

// Tags that differ only in case or in composed against decomposed letters are one tag. The first
// spelling and the order are kept: "Work", "work", "Home" gives "Work", "Home".
QStringList CVOpenMetaStore::normalizedTags(const QStringList& tags)
{
    QStringList result;
    QSet<QString> seen;
    for (const QString& tag : tags) {
        const QString decomposed = tag.normalized(QString::NormalizationForm_D);
        const QString folded = decomposed.toLower();
        if (seen.contains(folded))
            continue;
        seen.insert(folded);
        result << decomposed;
    }
    return result;
}

// An invalid result has two meanings: with the error untouched the attribute is missing, with an
// error set it could not be read or decoded. Callers that need the difference have to pass error.
QVariant CVOpenMetaStore::attributeValue(const QString& path, const QString& name, Error* error)
{
    Error failure;
    const std::optional<QByteArray> data =
        ExtendedAttributes::value(path, systemAttributeName(name), &failure, MaximumValueBytes);
    if (!data) {
        if (!isMissingAttribute(failure))
            platform::setError(error, posixError(failure));
        return {};
    }
    Error decoding;
    const QVariant value = platform::PropertyList::fromData(*data, nullptr, &decoding);
    if (!value.isValid()) {
        platform::setError(error, makeError(CodingError, decoding.isNull() ? QStringLiteral("Cannot decode the value")
                                                                           : decoding.localizedDescription()));
    }
    return value;
}

bool CVOpenMetaStore::setAttributeValue(const QString& path, const QString& name, const QVariant& value, Error* error)
{
    if (path.isEmpty()) {
        platform::setError(error, makeError(ParameterError, QStringLiteral("Open Meta parameter error")));
        return false;
    }
    Error failure;
    // An invalid value asks for the attribute to be removed.
    if (!value.isValid()) {
        if (ExtendedAttributes::remove(path, systemAttributeName(name), &failure))
            return true;
        platform::setError(error, posixError(failure));
        return false;
    }
    Error coding;
    const QByteArray data = platform::PropertyList::toData(value, platform::PropertyListFormat::Binary, &coding);
    if (data.isEmpty()) {
        platform::setError(error, makeError(CodingError, coding.localizedDescription()));
        return false;
    }
    // Encoding and size are checked before the attribute is touched, so a value that is refused
    // leaves the old one in place.
    if (data.size() > MaximumValueBytes) {
        platform::setError(error, makeError(TooBigError, QStringLiteral("Meta data is too big - size as binary plist must be less than (perhaps 4k?) some number of bytes")));
        return false;
    }
    if (!ExtendedAttributes::setValue(path, systemAttributeName(name), data, &failure)) {
        platform::setError(error, posixError(failure));
        return false;
    }
    return true;
}

namespace {

// The desktop's own tags: composed, as typed and searched; a name holding a comma cannot be stored in
// that form and stays only in the tag lists.
bool setDesktopTags(const QStringList& tags, const QString& path, Error* error)
{
    QStringList desktopTags;
    for (const QString& tag : tags) {
        if (!tag.contains(u','))
            desktopTags << tag.normalized(QString::NormalizationForm_C);
    }
    Error failure;
    if (!platform::XdgFileAttributes::setKeywords(path, desktopTags, &failure)) {
        platform::setError(error, posixError(failure));
        return false;
    }
    return true;
}

} // namespace

bool CVOpenMetaStore::setTags(const QStringList& tags, const QString& path, Error* error)
{
    if (path.isEmpty()) {
        platform::setError(error, makeError(ParameterError, QStringLiteral("Open Meta parameter error")));
        return false;
    }
    const QStringList normalized = normalizedTags(tags);
    // Clearing the tags stores an empty list with a fresh stamp and does not remove the
    // attributes. The stamp is what keeps tagsForPath from bringing the old tags back out of a
    // backup.
    const QVariant list = variantList(normalized);
    // One moment is used for all the stamps, so the copies written by this call never look older
    // or newer than each other.
    const QVariant now = platform::Clock::current().now().toUTC();
    const auto write = [&](const QString& name, const QVariant& value, Error* out) {
        const bool written = setAttributeValue(path, name, value, out);
        // Several writes of one call can request a backup of the same path; those made while it is
        // still waiting fall together in the worker's queue.
        if (written && name.contains(UserTagsKey))
            requestBackup(path);
        return written;
    };
    write(OpenMetaPrefix + UserTagTimeKey, now, nullptr);
    write(OpenMetaTimePrefix + UserTagTimeKey, now, nullptr);
    write(SpotlightPrefix + UserTagTimeKey, now, nullptr);
    write(SpotlightPrefix + OldUserTagsKey, list, nullptr);
    write(OpenMetaPrefix + OldUserTagsKey, list, nullptr);
    write(OpenMetaPrefix + UserTagsKey, list, nullptr);
    write(OpenMetaTimePrefix + UserTagsKey, now, nullptr);
    // This is the copy tagsForPath returns, so its failure is the one reported, and the desktop
    // tags are then not changed. Failures of the writes above are not passed on.
    if (!write(SpotlightPrefix + UserTagsKey, list, error))
        return false;
    return setDesktopTags(normalized, path, error);
}

std::optional<QStringList> CVOpenMetaStore::tagsForPath(const QString& path, Error* error)
{
    if (path.isEmpty()) {
        platform::setError(error, makeError(ParameterError, QStringLiteral("Open Meta parameter error")));
        return std::nullopt;
    }
    // A newer list under the older name (another program wrote only that one) is taken over.
    const QDateTime oldTime = stampOf(attributeValue(path, OpenMetaTimePrefix + OldUserTagsKey));
    // setTags does not write a stamp for the older name, so its own lists do not set off this
    // step.
    if (oldTime.isValid()) {
        const QDateTime time = stampOf(attributeValue(path, OpenMetaTimePrefix + UserTagsKey));
        const QVariant oldList = attributeValue(path, OpenMetaPrefix + OldUserTagsKey);
        if (stampDifference(oldTime, time) >= omStampToleranceMsecs && oldList.isValid()
            && oldList != attributeValue(path, OpenMetaPrefix + UserTagsKey)) {
            setAttributeValue(path, OpenMetaPrefix + UserTagsKey, oldList);
            setAttributeValue(path, SpotlightPrefix + UserTagsKey, oldList);
            // The list takes over the older name's stamp and not the present time. The difference
            // is then 0 at the next call, so the same list is not taken over again.
            setAttributeValue(path, OpenMetaTimePrefix + UserTagsKey, oldTime);
        }
    }
    // A file with neither stamp is taken to have lost its attributes or never to have had them.
    // Either stamp is enough to keep the backups out, so a rated file without tags is not restored
    // here.
    if (QFileInfo::exists(path) && !attributeValue(path, OpenMetaTimePrefix + StarRatingKey).isValid()
        && !attributeValue(path, OpenMetaTimePrefix + UserTagsKey).isValid())
        restoreFromBackup(path);

    Error failure;
    const QVariant value = attributeValue(path, SpotlightPrefix + UserTagsKey, &failure);
    if (!failure.isNull()) {
        platform::setError(error, failure);
        return std::nullopt;
    }
    // No list at all gives nullopt without an error, while a stored empty list gives an empty
    // QStringList. Elements that are not strings are skipped below.
    if (value.metaType().id() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList tags;
    for (const QVariant& element : value.toList()) {
        if (element.metaType().id() == QMetaType::QString)
            tags << element.toString();
    }
    return tags;
}

// -- Backups

QString CVOpenMetaStore::backupBaseFolderPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/OpenMeta/backups.noindex");
}

quint32 CVOpenMetaStore::elfHash(const QString& string)
{
    quint32 h = 0;
    for (const char byte : QFile::encodeName(string)) {
        // Bytes are added with their sign, so 0xC3 counts as -61, and the top four bits are folded
        // back and cleared, which keeps the result below 2^28. For "ab": 0x61, then 0x610 + 0x62 =
        // 0x672 = 1650. Backup file names contain this number, so another way of counting would
        // make existing records impossible to find.
        h = (h << 4) + quint32(qint32(static_cast<signed char>(byte)));
        const quint32 g = h & 0xF0000000u;
        if (g != 0)
            h ^= g >> 24;
        h &= ~g;
    }
    return h;
}

QString CVOpenMetaStore::backupFileName(const QString& path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    // A name above 40 characters is shortened to its first and last 20. The hash is taken from the
    // whole name, which tells apart long names that look the same when shortened, and the second
    // hash does so for equal names in different folders. "/d/ab" gives "ab__1650__852.omback".
    const QString shown = name.size() > 40 ? name.left(20) + name.right(20) : name;
    return shown + QStringLiteral("__") + QString::number(elfHash(name)) + QStringLiteral("__")
           + QString::number(elfHash(info.absolutePath())) + QStringLiteral(".omback");
}

QString CVOpenMetaStore::monthFolderPath(int monthsBefore)
{
    const QDate today = platform::Clock::current().now().toLocalTime().date();
    // Counting in whole months carries the subtraction across years. For February 2024 and 3
    // months before: 2024 * 12 + 1 - 3 = 24286, which is year 2023 with remainder 10, so the
    // folder is "2023/11". Months are written without a leading zero.
    int months = today.year() * 12 + (today.month() - 1) - monthsBefore;
    const int year = months / 12;
    const int month = months % 12 + 1;
    return backupBaseFolderPath() + u'/' + QString::number(year) + u'/' + QString::number(month);
}

void CVOpenMetaStore::requestBackup(const QString& path)
{
    OpenMetaBackupWorker::shared().request(path);
}

void CVOpenMetaStore::waitForBackups()
{
    OpenMetaBackupWorker::shared().waitUntilIdle();
}

void CVOpenMetaStore::resetBackupsForTesting()
{
    OpenMetaBackupWorker::shared().reset();
}

bool CVOpenMetaStore::restoreFromBackup(const QString& path)
{
    const QString name = backupFileName(path);
    const QString absolutePath = QFileInfo(path).absoluteFilePath();
    // Goes from this month back through the eleven before it, so the newest fitting record is used
    // and the search ends there.
    for (int monthsBefore = 0; monthsBefore < 12; ++monthsBefore) {
        const QString recordPath = QDir(monthFolderPath(monthsBefore)).filePath(name);
        if (!QFileInfo::exists(recordPath))
            continue;
        const QVariantMap record = platform::PropertyList::fromFile(recordPath).toMap();
        const QVariantMap attributes = record.value(omBackupDictKey).toMap();
        // A record that cannot be read gives an empty map as well, and the search goes on with an
        // older month.
        if (attributes.isEmpty())
            continue;
        QString resolved;
        if (const std::optional<platform::LinkRecord> alias =
                platform::LinkRecord::fromData(record.value(omBackupAliasKey).toByteArray()))
            resolved = QFileInfo(alias->resolve()).absoluteFilePath();
        const bool aliasResolved = !resolved.isEmpty() && QFileInfo::exists(resolved);
        const QString recordedPath = record.value(omBackupPathKey).toString();
        if (absolutePath == recordedPath) {
            // At the recorded path the record is refused when its alias leads to a different
            // existing file: the tagged file has moved and another one has taken its place. An
            // alias that no longer resolves does not count against it, and for names ending in
            // ".app" the alias is not considered.
            if (!(path.endsWith(QLatin1String(".app")) || !aliasResolved || resolved == absolutePath))
                continue;
        } else {
            // With another recorded path the alias is the only proof, so it has to lead to exactly
            // this file.
            if (!aliasResolved || resolved != absolutePath)
                continue;
            const std::optional<platform::FileAttributes> fileAttributes =
                platform::FileManager::defaultManager().attributesOfItem(path);
            const std::optional<platform::FileAttributes> recordAttributes =
                platform::FileManager::defaultManager().attributesOfItem(recordPath);
            // A record last written before this file was created describes an earlier file. The
            // search stops at once, as records from earlier months would be older still. If either
            // date is unknown the record is accepted.
            if (fileAttributes && recordAttributes && fileAttributes->creationDate && recordAttributes->modificationDate
                && *recordAttributes->modificationDate < *fileAttributes->creationDate)
                return false;
        }

        // Every stamp is compared before anything is written, so what one restored value writes cannot
        // decide about the next; restoring requests no backup of its own.
        struct Restore {
            QString name;
            QVariant value;
            QVariant spotlightValue;
            QVariant time;
        };
        QList<Restore> restores;
        for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
            if (!it.key().startsWith(OpenMetaPrefix))
                continue;
            const QString key = it.key().mid(OpenMetaPrefix.size());
            const QVariant recordTime = attributes.value(OpenMetaTimePrefix + key);
            const QDateTime fileTime = stampOf(attributeValue(path, OpenMetaTimePrefix + key));
            const qint64 difference = stampDifference(stampOf(recordTime), fileTime);
            // With a clear difference the newer side wins: a record 5000 ms ahead of the file is
            // restored, one 5000 ms behind is not. In a tie, such as 1500 ms or no stamps on both
            // sides, the record only fills in a value the file lacks.
            const bool restore = std::abs(difference) >= omStampToleranceMsecs
                                     ? difference > 0
                                     : !attributeValue(path, it.key()).isValid();
            if (restore)
                restores << Restore{it.key(), it.value(), attributes.value(SpotlightPrefix + key),
                                    recordTime};
        }
        for (const Restore& restore : std::as_const(restores)) {
            const QString key = restore.name.mid(OpenMetaPrefix.size());
            setAttributeValue(path, restore.name, restore.value);
            // The tests matter because setAttributeValue removes the attribute when given an
            // invalid value; a copy or stamp absent from the record leaves the file's own as it
            // is.
            if (restore.spotlightValue.isValid())
                setAttributeValue(path, SpotlightPrefix + key, restore.spotlightValue);
            // The record's stamp is written back, not the present time, so the restored value
            // keeps its age for later comparisons.
            if (restore.time.isValid())
                setAttributeValue(path, OpenMetaTimePrefix + key, restore.time);
            // The desktop tags went with the others; they come back beside the restored list unless
            // another program has set its own since.
            if (key == UserTagsKey && restore.value.metaType().id() == QMetaType::QVariantList
                && platform::XdgFileAttributes::keywords(path).value_or(QStringList()).isEmpty()) {
                QStringList tags;
                for (const QVariant& element : restore.value.toList()) {
                    if (element.metaType().id() == QMetaType::QString)
                        tags << element.toString();
                }
                setDesktopTags(tags, path, nullptr);
            }
        }
        // True says that a fitting record was found and worked through, even if the file's values
        // were all current and nothing had to be written.
        return true;
    }
    return false;
}
