/*
 * Turns file paths into the items that record them, in two uses: a static lookup that works in
 * whichever context it is given, and an operation that runs this lookup on its own thread. The
 * operation passes only object IDs across threads; the objects themselves are looked up again in
 * the main context, where the group predicate and the delegate see them. Everything the operation
 * needs is set by the factory before it is queued.
 */
#include "search/CVSearchFilenameMatchOperation.h"

#include "model/CVItem.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/Predicate.h"

#include <QDir>

namespace {

// Paths per query: the store binds each one.
constexpr qsizetype PathsPerQuery = 500;

} // namespace

std::shared_ptr<CVSearchFilenameMatchOperation> CVSearchFilenameMatchOperation::matchOperationWithFilenames(
    const QSet<QString>& filenames, std::function<bool(CVItem*)> groupPredicate, Delegate delegate,
    const QString& contextInfo)
{
    auto operation = std::make_shared<CVSearchFilenameMatchOperation>();
    operation->m_filenames = filenames;
    operation->m_groupPredicate = std::move(groupPredicate);
    operation->m_delegate = std::move(delegate);
    operation->m_contextInfo = contextInfo;
    return operation;
}

// Each batch is looked up twice: first by recorded full path, then, for the paths this left over,
// by file name alone. IDs come back without duplicates, since seen spans all batches; a null
// context gives an empty list.
QList<platform::ManagedObjectID> CVSearchFilenameMatchOperation::itemIDsWithFilenames(platform::ManagedObjectContext* context,
                                                                                      const QStringList& paths)
{
    QList<platform::ManagedObjectID> ids;
    if (!context)
        return ids;
    QSet<platform::ManagedObjectID> seen;
    // The values travel as one list argument, because the format has a single placeholder for the
    // whole IN list.
    const auto fetch = [&](const QString& format, const QVariantList& values) {
        platform::FetchRequest request(QStringLiteral("Item"), platform::Predicate::predicateWithFormat(format, {QVariant(values)}));
        return context->executeFetchRequest(request);
    };
    for (qsizetype start = 0; start < paths.size(); start += PathsPerQuery) {
        QSet<QString> wanted;
        QVariantList batch;
        for (const QString& path : paths.mid(start, PathsPerQuery)) {
            // A path is asked for as given and in its cleaned form: "/a/./b.pdf" adds itself and
            // "/a/b.pdf", while "/a/b.pdf" adds one entry. A batch can therefore bind up to twice
            // PathsPerQuery values.
            for (const QString& form : {path, QDir::cleanPath(path)}) {
                if (!wanted.contains(form)) {
                    wanted.insert(form);
                    batch << form;
                }
            }
        }
        QSet<QString> matched;
        for (platform::ManagedObject* object : fetch(QStringLiteral("absoluteFilename IN %@"), batch)) {
            auto* item = dynamic_cast<CVItem*>(object);
            if (!item)
                continue;
            matched.insert(item->primitiveValueForKey(QStringLiteral("absoluteFilename")).toString());
            if (!seen.contains(item->objectID())) {
                seen.insert(item->objectID());
                ids << item->objectID();
            }
        }
        // A path no item has recorded yet: the few items of that file name are asked for their full paths.
        QVariantList names;
        for (const QVariant& path : std::as_const(batch)) {
            if (!matched.contains(path.toString()))
                names << path.toString().section(u'/', -1);
        }
        if (names.isEmpty())
            continue;
        for (platform::ManagedObject* object : fetch(QStringLiteral("filename IN %@"), names)) {
            auto* item = dynamic_cast<CVItem*>(object);
            // The same file name may occur in many folders, so a hit counts only if its full path
            // is one of the wanted forms.
            if (item && !seen.contains(item->objectID()) && wanted.contains(item->absoluteFilename())) {
                seen.insert(item->objectID());
                ids << item->objectID();
            }
        }
    }
    return ids;
}

void CVSearchFilenameMatchOperation::main()
{
    if (isCancelled())
        return;
    const QStringList paths(m_filenames.begin(), m_filenames.end());
    const QList<platform::ManagedObjectID> ids = itemIDsWithFilenames(managedObjectContext(), paths);
    if (isCancelled() || !m_delegate)
        return;
    // Cancelling may happen between the hand-over and its turn on the main thread, so the block
    // tests for it once more.
    handOverObjectIDs({{QStringLiteral("items"), ids}}, [this](const ObjectIDSets& sets) {
        if (isCancelled())
            return;
        QSet<CVItem*> items;
        for (CVItem* item : liveMainContextObjectsWithIDs<CVItem>(sets.value(QStringLiteral("items")))) {
            if (!m_groupPredicate || m_groupPredicate(item))
                items.insert(item);
        }
        m_delegate(*this, items);
    });
}
