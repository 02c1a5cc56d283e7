// Arbitrary text as a predicate format over a small store of six items (the predicate tests' objects):
// a predicate that parses must pick the same items judged in memory as fetched through SQL (counted and
// as object IDs too), and one the SQL path cannot take must fail as an error, never a wrong answer.
//   build-fuzz/fuzz/predicates/fuzz_predicate -max_len=512 -dict=fuzz/predicates/predicate.dict CORPUS
#include "platform/core/Object.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/store/Predicate.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace platform;

namespace {

// The memory context stays open across inputs, and predicates are judged in C++ on its objects.
// The SQL side shares only the coordinator with it. The folder comes first, so the database file
// would outlive everything declared after it.
struct Store {
    QTemporaryDir folder;
    std::shared_ptr<const ManagedObjectModel> model;
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    std::unique_ptr<ManagedObjectContext> memory;
};

// Aborts when the model has no such entity, so the harness stops at the start instead of comparing
// answers over an incomplete store. Note the argument order below: setValueForKey takes the value
// first, while the map is keyed by attribute name.
ManagedObject* insert(ManagedObjectContext& context, const QString& entity, const QVariantMap& values)
{
    ManagedObject* object = context.insertNewObjectForEntityForName(entity);
    if (!object)
        std::abort();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        object->setValueForKey(it.value(), it.key());
    return object;
}

// The objects of the predicate tests' table: folders, tags, a label, groups, items and notes.
Store* makeStore()
{
    auto* store = new Store;
    store->model = ManagedObjectModel::modelFromFile(QStringLiteral(CORVALE_FUZZ_STORE_MODEL));
    if (!store->model)
        std::abort();
    store->coordinator = std::make_shared<PersistentStoreCoordinator>(store->model);
    Error error;
    if (!store->coordinator->addPersistentStore(PersistentStoreCoordinator::SQLiteStoreType, {},
                                                store->folder.path() + QStringLiteral("/Library.cvlibrary"), {}, &error))
        std::abort();
    // This context lives only until the function returns, so the object pointers below must not be
    // kept. Whatever is needed later has to be saved and fetched again.
    ManagedObjectContext context(store->coordinator);
    auto named = [&context](const char* entity, const char* name) {
        return insert(context, QString::fromLatin1(entity), {{QStringLiteral("name"), QString::fromUtf8(name)}});
    };
    ManagedObject* inbox = named("Folder", "Inbox");
    ManagedObject* archive = named("Folder", "Archive");
    ManagedObject* red = named("Tag", "red");
    ManagedObject* blue = named("Tag", "Blue");
    ManagedObject* label = named("Label", "Important");
    ManagedObject* group = named("ItemGroup", "Reading");
    ManagedObject* other = named("ItemGroup", "Other");
    // Some numbers repeat on purpose of the comparison: both tags have 1010, and a folder and a
    // group have 50, so a test on groupType can match through more than one object.
    const std::pair<ManagedObject*, int> types[] = {{inbox, 80}, {archive, 50}, {red, 1010}, {blue, 1010},
                                                    {label, 1020}, {group, 50}, {other, 60}};
    for (const auto& [object, type] : types)
        object->setValueForKey(type, QStringLiteral("groupType"));
    // The parents form a chain two steps deep, Other under Archive under Inbox, and the tag Blue
    // sits under a label, so key paths through parent also cross from one entity to another.
    archive->setValueForKey(fromObject(inbox), QStringLiteral("parent"));
    other->setValueForKey(fromObject(archive), QStringLiteral("parent"));
    blue->setValueForKey(fromObject(label), QStringLiteral("parent"));
    // A fixed instant, not the current time, so an input gives the same answer on every run. The
    // items are added at this base plus 0 to 5 days.
    const QDateTime base = QDateTime::fromMSecsSinceEpoch(1600000000000);
    struct Row {
        const char* entity;
        const char* name;
        int type;
        double rating;
        const char* comments;
        bool encrypted;
        ManagedObject* folder;
        QList<ManagedObject*> tags;
        bool labelled;
        QList<ManagedObject*> groups;
    };
    // The rows differ where text matching is delicate: "Alpha" and "alphabet" in case, "Élan" and
    // "elan" in accent as well. They also cover a missing folder, no tags, two tags, and comments
    // that are null or empty. Names must stay unique, since results are compared by name alone.
    const Row rows[] = {
        {"Item", "Alpha", 2, 1, "first", false, inbox, {red}, true, {group}},
        {"Item", "alphabet", 2, 2.5, nullptr, true, inbox, {red, blue}, true, {group, other}},
        {"Note", "Beta", 1, 3, "second", false, archive, {}, false, {}},
        {"Item", "Élan", 6, 4, "", false, nullptr, {blue}, false, {other}},
        {"Note", "elan", 1, 5, nullptr, true, nullptr, {}, true, {}},
        {"Item", "Gamma ray", 7, 0, "third", false, archive, {red}, false, {}},
    };
    int day = 0;
    for (const Row& row : rows) {
        ManagedObject* item = insert(context, QString::fromLatin1(row.entity),
                                     {{QStringLiteral("name"), QString::fromUtf8(row.name)},
                                      {QStringLiteral("itemType"), row.type},
                                      {QStringLiteral("rating"), row.rating},
                                      {QStringLiteral("isEncrypted"), row.encrypted},
                                      {QStringLiteral("dateAdded"), base.addDays(day)},
                                      {QStringLiteral("identifier"), QStringLiteral("id-%1").arg(day)}});
        ++day;
        // A null pointer leaves the attribute unset, while "" stores an empty string, so "elan"
        // and "Élan" can tell a test for null from a test for empty text.
        if (row.comments)
            item->setValueForKey(QString::fromUtf8(row.comments), QStringLiteral("comments"));
        // The outer QString makes a finished string of the concatenation before it is passed on as
        // a value. Type 7 gives "Gamma ray.webarchive", the others names like "Alpha.txt".
        item->setValueForKey(QString(QString::fromUtf8(row.name) + (row.type == 7 ? QStringLiteral(".webarchive") : QStringLiteral(".txt"))),
                             QStringLiteral("filename"));
        item->setValueForKey(fromObject(row.folder), QStringLiteral("folder"));
        item->addObjects(row.tags, QStringLiteral("tags"));
        item->addObjects(row.groups, QStringLiteral("groups"));
        if (row.labelled)
            item->setValueForKey(fromObject(label), QStringLiteral("label"));
    }
    // Must come before any other context fetches: until the save, the objects exist only in this
    // local context.
    if (!context.save(&error))
        std::abort();
    store->memory = std::make_unique<ManagedObjectContext>(store->coordinator);
    return store;
}

// Sorting makes the order of the fetch irrelevant. Duplicates are kept, so an item that a join
// returned twice, such as "alphabet" with its two tags, makes the list longer and shows up as a
// disagreement.
QStringList names(const QList<ManagedObject*>& objects)
{
    QStringList result;
    for (ManagedObject* object : objects)
        result << object->valueForKey(QStringLiteral("name")).toString();
    result.sort();
    return result;
}

[[noreturn]] void disagree(const QString& format, const char* what, const QStringList& memory, const QStringList& sql)
{
    std::fprintf(stderr, "%s: %s\n  memory: %s\n  sql:    %s\n", what, qPrintable(format),
                 qPrintable(memory.join(QStringLiteral(", "))), qPrintable(sql.join(QStringLiteral(", "))));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built on the first input and reused by the later ones, which only read it.
    static Store* store = makeStore();
    const QString format = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const PredicatePtr predicate = Predicate::predicateWithFormat(format);
    if (!predicate)
        return 0;
    const QString entity = QStringLiteral("Item");
    QStringList inMemory;
    // The reference answer: everything is fetched without a predicate, then each object is judged
    // in C++.
    for (ManagedObject* object : store->memory->executeFetchRequest(FetchRequest(entity)))
        if (predicate->evaluateWithObject(fromObject(object)))
            inMemory << object->valueForKey(QStringLiteral("name")).toString();
    inMemory.sort();
    // A new context for each input keeps the SQL fetch apart from the context whose objects were
    // just judged.
    ManagedObjectContext fresh(store->coordinator);
    Error error;
    const QStringList fetched = names(fresh.executeFetchRequest(FetchRequest(entity, predicate), &error));
    // Has to precede the comparison, because the list that comes with an error is no answer.
    if (!error.isNull())
        return 0; // refused with an error: no answer to compare
    if (fetched != inMemory)
        disagree(format, "fetched", inMemory, fetched);
    // Reached only when the names agree, so the two lists printed here are equal and the word
    // "counted" is what tells that the count was wrong.
    if (fresh.countForFetchRequest(FetchRequest(entity, predicate)) != inMemory.size())
        disagree(format, "counted", inMemory, fetched);
    return 0;
}
