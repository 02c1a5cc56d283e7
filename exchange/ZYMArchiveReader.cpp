/*
 * Decodes a predecessor library archive, or a file of note attributes, into objects, admitting
 * only listed classes. Both reads register the codings, then open a ZYMReadingScope, so that
 * objects handed to keep() during decoding collect in a vector belonging to that read. A
 * successful library read moves the vector into the reader, which then owns everything the
 * returned library points to. A failed read, and every read of note attributes, drops its objects
 * on return.
 */
#include "exchange/ZYMArchiveReader.h"

#include "exchange/ZYMCategory.h"
#include "exchange/ZYMGroup.h"
#include "exchange/ZYMItem.h"
#include "exchange/ZYMLibrary.h"
#include "exchange/ZYMNoteAttributes.h"
#include "exchange/ZYMRuleSet.h"
#include "exchange/ZYMRuleValue.h"
#include "exchange/ZYMSmartGroup.h"
#include "platform/core/PropertyList.h"
#include "platform/data/KeyedArchiveRegistry.h"
#include "platform/data/KeyedUnarchiver.h"
#include "util/LogLine.h"

#include <QFile>
#include <QMutex>
#include <QSet>

#include <mutex>

namespace {

// One pointer per thread, so reads running at the same time on different threads do not mix their
// objects. It is null outside a reading scope.
thread_local std::vector<std::unique_ptr<platform::Object>>* zymReadingObjects = nullptr;

// Sets the reader whose objects the codings make while it lives.
class ZYMReadingScope {
public:
    explicit ZYMReadingScope(std::vector<std::unique_ptr<platform::Object>>* objects) : m_previous(zymReadingObjects)
    {
        // The former target is put back on destruction, so a scope opened inside another hands
        // later objects to the outer vector again.
        zymReadingObjects = objects;
    }
    ~ZYMReadingScope() { zymReadingObjects = m_previous; }

private:
    std::vector<std::unique_ptr<platform::Object>>* m_previous;
};

// The class names recorded in an archive's "$objects"; empty when the data is no keyed archive.
QSet<QString> zymArchivedClassNames(const QByteArray& data)
{
    QSet<QString> names;
    const QVariantMap archive = platform::PropertyList::fromData(data).toMap();
    for (const QVariant& object : archive.value(QStringLiteral("$objects")).toList()) {
        // "$objects" mixes plain values with class records; an entry that is no dictionary gives
        // an empty map and is passed over by the test below.
        const QVariantMap map = object.toMap();
        if (map.contains(QStringLiteral("$classname")))
            names.insert(map.value(QStringLiteral("$classname")).toString());
    }
    return names;
}

} // namespace

ZYMArchiveReader::ZYMArchiveReader() = default;
ZYMArchiveReader::~ZYMArchiveReader() = default;

void ZYMArchiveReader::keep(std::unique_ptr<platform::Object> object)
{
    // Inside a scope the vector belongs to this thread's read and needs no lock. Objects made
    // outside one go to a shared list that lives until the process ends, and since any thread may
    // add to it, that list is locked.
    if (zymReadingObjects) {
        zymReadingObjects->push_back(std::move(object));
        return;
    }
    static QMutex lock;
    static std::vector<std::unique_ptr<platform::Object>> kept;
    QMutexLocker locker(&lock);
    kept.push_back(std::move(object));
}

void ZYMArchiveReader::registerCodings()
{
    static std::once_flag once;
    // The registry is shared by the whole process. A thread arriving during the first registration
    // waits until it is complete, so no read starts with half the codings.
    std::call_once(once, [] {
        platform::KeyedArchiveRegistry& registry = platform::KeyedArchiveRegistry::shared();
        registry.registerCoding(ZYMLibrary::archiveCoding());
        for (const platform::ArchiveCoding& coding : ZYMGroup::archiveCodings())
            registry.registerCoding(coding);
        for (const platform::ArchiveCoding& coding : ZYMSmartGroup::archiveCodings())
            registry.registerCoding(coding);
        registry.registerCoding(ZYMItem::archiveCoding());
        registry.registerCoding(ZYMCategory::archiveCoding());
        registry.registerCoding(ZYMRuleSet::archiveCoding());
        registry.registerCoding(ZYMRuleValue::archiveCoding());
        registry.registerCoding(ZYMNoteAttributes::archiveCoding());
    });
}

QStringList ZYMArchiveReader::allowedClassNames()
{
    // A class needs both a registered coding and an entry here to be read from a library.
    // ZYMNoteAttributes is left out on purpose of this list: only noteAttributesAtPath admits it.
    QStringList names = platform::KeyedUnarchiver::valueClasses();
    names << ZYMLibrary::ClassName << ZYMGroup::ClassName << ZYMGroup::ZYMLibraryGroupClassName
          << ZYMGroup::ZYMTrashGroupClassName << ZYMGroup::ZYMLastImportGroupClassName << ZYMSmartGroup::ClassName
          << ZYMSmartGroup::ZYMStandardSmartGroupClassName << ZYMItem::ClassName << ZYMCategory::ClassName
          << ZYMRuleSet::ClassName << ZYMRuleValue::ClassName;
    return names;
}

ZYMLibrary* ZYMArchiveReader::readLibraryAtPath(const QString& path, platform::Error* error, Failure* failure)
{
    registerCodings();
    // The previous result goes first, so a library returned by an earlier call on this reader is
    // invalid from here on, even if this read fails.
    m_objects.clear();
    m_library = nullptr;
    // Set in advance, so the early returns below report Unreadable without setting it themselves.
    if (failure)
        *failure = Failure::Unreadable;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        platform::Error openError = platform::Error::make(platform::PropertyList::ErrorDomain,
                                                          platform::PropertyList::FileReadNoSuchFileError,
                                                          QStringLiteral("The file couldn\u2019t be opened."), file.errorString());
        openError.setFilePath(path);
        platform::setError(error, openError);
        return nullptr;
    }
    // One byte more than the limit is asked for: a file of exactly MaximumArchiveSize passes, a
    // longer one shows itself by that extra byte, and no more than this is held in memory.
    const QByteArray data = file.read(MaximumArchiveSize + 1);
    if (data.size() > MaximumArchiveSize) {
        platform::Error sizeError = platform::Error::make(platform::PropertyList::ErrorDomain,
                                                          platform::PropertyList::FileReadTooLargeError,
                                                          QStringLiteral("The file couldn\u2019t be opened because it is too large."));
        sizeError.setFilePath(path);
        platform::setError(error, sizeError);
        return nullptr;
    }
    // Decoded objects stay in a local vector until the root has proved to be a library, so a
    // failure frees them all and leaves the reader empty.
    std::vector<std::unique_ptr<platform::Object>> objects;
    platform::Error decodeError;
    QVariant root;
    {
        ZYMReadingScope scope(&objects);
        root = platform::KeyedUnarchiver::unarchiveObjectWithData(data, allowedClassNames(), &decodeError);
    }
    auto* library = dynamic_cast<ZYMLibrary*>(platform::toObject(root));
    if (!library) {
        // Decoding can succeed with a root of another type; there is then no error yet, and one is
        // made so that the caller always gets a reason.
        if (decodeError.isNull())
            decodeError = platform::Error::make(platform::PropertyList::ErrorDomain, platform::KeyedUnarchiver::ReadCorruptError,
                                                QStringLiteral("The data couldn\u2019t be read because it isn\u2019t in the correct format."),
                                                QStringLiteral("The archive holds no ZYM library."));
        decodeError.setFilePath(path);
        // A class the readers do not know (or may not make) is told apart from damage.
        const QStringList allowed = allowedClassNames();
        // The data is parsed a second time, but only after a failure. One recorded name outside
        // the list is enough to change the failure kind; the error itself stays the same.
        for (const QString& name : zymArchivedClassNames(data)) {
            if (!allowed.contains(name) && failure)
                *failure = Failure::UnknownClass;
        }
        platform::setError(error, decodeError);
        return nullptr;
    }
    // Moving the vector moves only the owning pointers, so the objects keep their addresses and
    // library stays valid.
    m_objects = std::move(objects);
    m_library = library;
    if (failure)
        *failure = Failure::None;
    return library;
}

std::optional<CVNoteAttributes> ZYMArchiveReader::noteAttributesAtPath(const QString& path)
{
    registerCodings();
    std::vector<std::unique_ptr<platform::Object>> objects;
    platform::Error error;
    QVariant root;
    {
        // The objects go to a local vector and not to m_objects, so a library already read by this
        // reader stays valid.
        ZYMReadingScope scope(&objects);
        root = platform::KeyedUnarchiver::unarchiveObjectWithFile(
            path, platform::KeyedUnarchiver::valueClasses() << ZYMNoteAttributes::ClassName, &error, MaximumNoteAttributesSize);
    }
    auto* attributes = dynamic_cast<ZYMNoteAttributes*>(platform::toObject(root));
    if (!attributes) {
        // A file that cannot be read is not an error for the caller: the reason goes to the log
        // and the result is empty.
        util::logLine(QStringLiteral("ZYM note attributes ignored (%1): %2")
                          .arg(path, error.localizedFailureReason().isEmpty() ? error.localizedDescription()
                                                                              : error.localizedFailureReason()));
        return std::nullopt;
    }
    // The result is built before the local objects are destroyed, so the decoded ZYMNoteAttributes
    // need not outlive this call.
    return attributes->noteAttributes();
}
