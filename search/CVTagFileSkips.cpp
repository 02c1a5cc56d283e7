/*
 * Sorts failed tag writes into a few known causes and keeps a count and a first path for each. A
 * job notes skips as it goes and calls log once at its end to get the summary.
 */
#include "search/CVTagFileSkips.h"

#include "platform/core/Format.h"
#include "platform/data/ExtendedAttributes.h"
#include "util/LogLine.h"
#include "util/StringExtensions.h"

#include <cerrno>

std::optional<CVTagFileSkips::Cause> CVTagFileSkips::causeOfError(const platform::Error& error)
{
    // The codes below are errno values only in this domain; the same number from another domain
    // could mean something else.
    if (error.domain() != platform::ExtendedAttributes::ErrorDomain)
        return std::nullopt;
    switch (int(error.code())) {
    case ENOTSUP:
        return Cause::NoAttributes;
    case EACCES:
    case EPERM:
    case EROFS:
        return Cause::ReadOnly;
    default:
        return std::nullopt;
    }
}

bool CVTagFileSkips::isOutsideLibrary(const QString& path, const QString& libraryFolder)
{
    // With either path unknown, nothing counts as outside.
    if (libraryFolder.isEmpty() || path.isEmpty())
        return false;
    return !HSExtensions::isPathInsideFolder(path, libraryFolder);
}

bool CVTagFileSkips::noteFailure(const QString& path, const platform::Error& error)
{
    const std::optional<Cause> cause = causeOfError(error);
    if (!cause)
        return false;
    note(*cause, path);
    return true;
}

void CVTagFileSkips::note(Cause cause, const QString& path)
{
    // Indexing creates a zero-count entry for a new cause, so the first note stores its path and
    // later ones only raise the count.
    Entry& entry = m_entries[cause];
    if (entry.count++ == 0)
        entry.firstPath = path;
}

void CVTagFileSkips::log(const QString& job) const
{
    // Lines come out in the order of the enum, whichever cause was noted first.
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        QString reason;
        switch (it.key()) {
        case Cause::NoAttributes:
            reason = QStringLiteral("%@: skipped %ld file(s) on a file system without extended attributes, the first %@");
            break;
        case Cause::ReadOnly:
            reason = QStringLiteral("%@: skipped %ld read-only file(s), the first %@");
            break;
        case Cause::OutsideLibrary:
            reason = QStringLiteral("%@: skipped %ld linked file(s) outside the library, the first %@");
            break;
        }
        util::logLine(platform::formatString(reason, job, qint64(it.value().count), it.value().firstPath));
    }
}
