/*
 * Checks key-value coding and observing on two small models: one with plain, derived and
 * object-valued properties, one with collections. Setters announce each change around the
 * mutation, and a static table per class maps key strings to getters, setters and validators. A
 * recording observer stores every change it is told, so the tests can compare calls by number,
 * order and content. Recorders are plain locals, so a test withdraws them, or lets the observed
 * object go first, before they leave scope.
 */
#include "platform/core/Accessors.h"
#include "platform/core/KeyValueCoding.h"
#include "platform/core/Object.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using namespace platform;

namespace {

// Gives the tests the same state by method and by key. The strings announced in the setters have
// to match those in the accessor table and in the dependency list, because nothing but the text
// connects them.
class Person : public Object {
public:
    QString firstName() const { return m_firstName; }
    // changeValue receives the member itself, the new value and the key, so comparing, assigning
    // and announcing happen in one call. Setting an equal value is expected to notify nobody.
    void setFirstName(const QString& name) { changeValue(m_firstName, name, QStringLiteral("firstName")); }
    QString lastName() const { return m_lastName; }
    void setLastName(const QString& name) { changeValue(m_lastName, name, QStringLiteral("lastName")); }
    QString fullName() const { return m_firstName + QLatin1Char(' ') + m_lastName; }
    // Depends on fullName, which depends on both names: a chain of dependencies.
    QString greeting() const { return QStringLiteral("Hello ") + fullName(); }
    int age() const { return m_age; }
    void setAge(int age) { changeValue(m_age, age, QStringLiteral("age")); }
    Person* friendPerson() const { return m_friend; }
    void setFriendPerson(Person* person)
    {
        // The two calls have to enclose the assignment: before it the old friend can still be
        // read, after it the new one. Unlike the setters built on changeValue, this one announces
        // even when the same pointer is set again.
        willChangeValueForKey(QStringLiteral("friend"));
        m_friend = person;
        didChangeValueForKey(QStringLiteral("friend"));
    }

    // Names only the direct inputs of a derived key. greeting lists fullName alone, so a new
    // lastName reaches it in two steps: lastName affects fullName, which affects greeting. A
    // derived property added without an entry here would leave its observers unaware of changes to
    // its inputs.
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override
    {
        if (key == QLatin1String("fullName"))
            return { QStringLiteral("firstName"), QStringLiteral("lastName") };
        if (key == QLatin1String("greeting"))
            return { QStringLiteral("fullName") };
        return {};
    }

    // Judges the value without altering it. toInt() yields 0 for a variant that cannot be
    // converted, so such a value passes, while -3 is refused with error code 1.
    bool validateAge(QVariant& value, Error* error)
    {
        if (value.toInt() < 0) {
            setError(error, Error::make(QStringLiteral("Test"), 1, QStringLiteral("negative")));
            return false;
        }
        return true;
    }

protected:
    const KeyValueAccessors* accessors() const override
    {
        // Built on the first call and shared by all instances, starting from the base table so
        // that inherited keys stay reachable. fullName and greeting get no setter, since they are
        // computed. The key "friend" belongs to friendPerson() because friend is a reserved word
        // in C++.
        static const Accessors<Person> table = Accessors<Person>(Object::accessors())
                                                   .property(QStringLiteral("firstName"), &Person::firstName,
                                                             &Person::setFirstName)
                                                   .property(QStringLiteral("lastName"), &Person::lastName,
                                                             &Person::setLastName)
                                                   .property(QStringLiteral("fullName"), &Person::fullName)
                                                   .property(QStringLiteral("greeting"), &Person::greeting)
                                                   .property(QStringLiteral("age"), &Person::age, &Person::setAge)
                                                   .property(QStringLiteral("friend"), &Person::friendPerson,
                                                             &Person::setFriendPerson)
                                                   .validator(QStringLiteral("age"), &Person::validateAge);
        return &table;
    }

private:
    QString m_firstName;
    QString m_lastName;
    int m_age = 0;
    // Borrowed, not owned: a friend destroyed elsewhere leaves this pointer as it was until
    // setFriendPerson() is called again.
    Person* m_friend = nullptr;
};

// A group with a to-many "members" set and an ordered "list".
class Club : public Object {
public:
    QVariantList members() const { return m_members; }
    void addMembers(const QVariantList& objects)
    {
        // Announces the objects as requested, even those already present. Finding out which ones
        // are really new is left to the notification code, which needs this call before the loop,
        // while the old members are still in place.
        willChangeValueForKey(QStringLiteral("members"), SetMutationKind::Union, objects);
        for (const QVariant& object : objects)
            if (!m_members.contains(object))
                m_members.append(object);
        // Repeats the mutation kind and objects of the opening call, so that both ends describe
        // the same change.
        didChangeValueForKey(QStringLiteral("members"), SetMutationKind::Union, objects);
    }
    void removeMembers(const QVariantList& objects)
    {
        willChangeValueForKey(QStringLiteral("members"), SetMutationKind::Minus, objects);
        // removeAll() does nothing for an object that is not in the list, so duplicates and
        // outsiders in the request leave the other members as they are.
        for (const QVariant& object : objects)
            m_members.removeAll(object);
        didChangeValueForKey(QStringLiteral("members"), SetMutationKind::Minus, objects);
    }
    QVariantList list() const { return m_list; }
    // The index must lie between 0 and the current size. It names the place the new element has
    // after the insertion, so the element can be read there once didChange() runs.
    void insertIntoList(const QVariant& value, qsizetype index)
    {
        willChange(ChangeKind::Insertion, { index }, QStringLiteral("list"));
        m_list.insert(index, value);
        didChange(ChangeKind::Insertion, { index }, QStringLiteral("list"));
    }
    // Here the index names an element of the list before the change, so it must be below the size.
    // The removed element can only be read until removeAt() runs, which is why willChange() comes
    // first.
    void removeFromList(qsizetype index)
    {
        willChange(ChangeKind::Removal, { index }, QStringLiteral("list"));
        m_list.removeAt(index);
        didChange(ChangeKind::Removal, { index }, QStringLiteral("list"));
    }

protected:
    const KeyValueAccessors* accessors() const override
    {
        static const Accessors<Club> table = Accessors<Club>(Object::accessors())
                                                 .property(QStringLiteral("members"), &Club::members)
                                                 .property(QStringLiteral("list"), &Club::list);
        return &table;
    }

private:
    QVariantList m_members;
    QVariantList m_list;
};

// Keeps a copy of every change it is told, in the order of arrival. onCall lets a test act from
// inside a notification, for example to remove observers.
struct Recorder : KeyValueObserver {
    struct Call {
        QString keyPath;
        // The object the observer was registered on, not necessarily the one that changed: for
        // "friend.firstName" it is the owner of the path.
        Object* object;
        KeyValueChange change;
    };
    std::vector<Call> calls;
    std::function<void()> onCall;
    void observeValueForKeyPath(const QString& keyPath, Object* object, const KeyValueChange& change,
                                void*) override
    {
        // Stored before onCall runs, so a callback that withdraws this very observer still leaves
        // its call counted.
        calls.push_back({ keyPath, object, change });
        if (onCall)
            onCall();
    }
};

constexpr ObservingOptions OldAndNew = ObservingOption::Old | ObservingOption::New;

} // namespace

TEST(KeyValueCoding, AccessorsAndKeyPaths)
{
    Person ada;
    Person bob;
    ada.setValueForKey(QStringLiteral("Ada"), QStringLiteral("firstName"));
    ada.setLastName(QStringLiteral("Lovelace"));
    ada.setFriendPerson(&bob);
    bob.setFirstName(QStringLiteral("Bob"));

    EXPECT_EQ(ada.valueForKey(QStringLiteral("fullName")).toString(), QStringLiteral("Ada Lovelace"));
    // Resolved step by step: "friend" on ada yields bob, then "firstName" is read from bob.
    EXPECT_EQ(ada.valueForKeyPath(QStringLiteral("friend.firstName")).toString(), QStringLiteral("Bob"));
    EXPECT_EQ(toObject(ada.valueForKey(QStringLiteral("self"))), &ada);
    // An unknown key gives an invalid variant when read, not a failure.
    EXPECT_FALSE(ada.valueForKey(QStringLiteral("noSuchKey")).isValid());

    ada.setValueForKeyPath(QStringLiteral("Robert"), QStringLiteral("friend.firstName"));
    EXPECT_EQ(bob.firstName(), QStringLiteral("Robert"));

    QVariant age = -3;
    Error error;
    EXPECT_FALSE(ada.validateValueForKey(age, QStringLiteral("age"), &error));
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("negative"));
    // firstName has no validator in the table, and a key without one accepts the value.
    QVariant name = QStringLiteral("x");
    EXPECT_TRUE(ada.validateValueForKey(name, QStringLiteral("firstName")));
}

TEST(KeyValueCoding, CollectionsAndOperators)
{
    std::vector<std::unique_ptr<Person>> people;
    QVariantList list;
    // The repeated 10 tells the plain union from the distinct one. The sum is 70, and 70 / 4 gives
    // the average 17.5.
    const int ages[] = { 30, 10, 20, 10 };
    for (int age : ages) {
        people.push_back(std::make_unique<Person>());
        people.back()->setAge(age);
        list.append(fromObject(people.back().get()));
    }
    // The variants refer to the people and do not copy them; the vector keeps ownership. That is
    // why setting 44 through this list shows up in the objects themselves.
    const QVariant all = list;

    struct Row {
        const char* keyPath;
        QVariant expected;
    } rows[] = {
        { "@count", qint64(4) },
        { "@sum.age", qint64(70) },
        { "@avg.age", 17.5 },
        { "@min.age", 10 },
        { "@max.age", 30 },
        { "@distinctUnionOfObjects.age", QVariantList { 30, 10, 20 } },
        { "@unionOfObjects.age", QVariantList { 30, 10, 20, 10 } },
        { "age", QVariantList { 30, 10, 20, 10 } },
    };
    for (const Row& row : rows)
        EXPECT_EQ(valueForKeyPath(all, QString::fromLatin1(row.keyPath)), row.expected) << row.keyPath;

    // The array unions flatten one level: {1, 2} and {2, 3} give 1, 2, 2, 3. The distinct form
    // drops the second 2 and keeps the order of first appearance.
    const QVariant nested = QVariantList { QVariantList { 1, 2 }, QVariantList { 2, 3 } };
    EXPECT_EQ(valueForKeyPath(nested, QStringLiteral("@unionOfArrays.self")), (QVariantList { 1, 2, 2, 3 }));
    EXPECT_EQ(valueForKeyPath(nested, QStringLiteral("@distinctUnionOfArrays.self")), (QVariantList { 1, 2, 3 }));

    // Setting a key on a collection sets it on every element.
    setValueForKey(all, 44, QStringLiteral("age"));
    for (const auto& person : people)
        EXPECT_EQ(person->age(), 44);

    QVariantMap dictionary { { QStringLiteral("items"), list } };
    EXPECT_EQ(valueForKeyPath(dictionary, QStringLiteral("items.@count")), QVariant(qint64(4)));
}

TEST(KeyValueObserving, OldNewInitialAndPrior)
{
    Person person;
    person.setAge(1);
    Recorder recorder;
    // Initial brings one call during registration, carrying the present age 1. Prior then splits
    // each change into a call before and a call after it, so setAge(2) takes the count from 1 to
    // 3.
    person.addObserver(&recorder, QStringLiteral("age"),
                       OldAndNew | ObservingOption::Initial | ObservingOption::Prior);
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].change.newValue, QVariant(1));

    person.setAge(2);
    ASSERT_EQ(recorder.calls.size(), 3u);
    EXPECT_TRUE(recorder.calls[1].change.isPrior);
    // The prior call already carries the old value; the new one is checked only on the call that
    // follows the change.
    EXPECT_EQ(recorder.calls[1].change.oldValue, QVariant(1));
    EXPECT_FALSE(recorder.calls[2].change.isPrior);
    EXPECT_EQ(recorder.calls[2].change.oldValue, QVariant(1));
    EXPECT_EQ(recorder.calls[2].change.newValue, QVariant(2));
    EXPECT_EQ(recorder.calls[2].object, &person);

    person.setAge(2); // no change, no notification
    EXPECT_EQ(recorder.calls.size(), 3u);

    person.removeObserver(&recorder, QStringLiteral("age"));
    person.setAge(3);
    EXPECT_EQ(recorder.calls.size(), 3u);
    EXPECT_FALSE(person.hasObservers());
}

TEST(KeyValueObserving, DependentKeysFireForTheirDependants)
{
    Person person;
    person.setFirstName(QStringLiteral("Ada"));
    Recorder full;
    Recorder greeting;
    person.addObserver(&full, QStringLiteral("fullName"), OldAndNew);
    person.addObserver(&greeting, QStringLiteral("greeting"), OldAndNew);

    person.setLastName(QStringLiteral("Byron"));
    ASSERT_EQ(full.calls.size(), 1u);
    EXPECT_EQ(full.calls[0].keyPath, QStringLiteral("fullName"));
    // The last name is still empty, but fullName() adds the separating space regardless, hence
    // "Ada " with a trailing blank.
    EXPECT_EQ(full.calls[0].change.oldValue.toString(), QStringLiteral("Ada "));
    EXPECT_EQ(full.calls[0].change.newValue.toString(), QStringLiteral("Ada Byron"));
    ASSERT_EQ(greeting.calls.size(), 1u) << "a dependency of a dependency reaches the observer";
    EXPECT_EQ(greeting.calls[0].change.newValue.toString(), QStringLiteral("Hello Ada Byron"));

    person.setAge(3); // not a dependency
    EXPECT_EQ(full.calls.size(), 1u);
    person.removeObserver(&full);
    person.removeObserver(&greeting);
    EXPECT_FALSE(person.hasObservers());
}

TEST(KeyValueObserving, KeyPathsFollowTheirIntermediateObjects)
{
    Person ada;
    Person bob;
    Person cyd;
    bob.setFirstName(QStringLiteral("Bob"));
    cyd.setFirstName(QStringLiteral("Cyd"));
    ada.setFriendPerson(&bob);

    Recorder recorder;
    // Registered on ada alone, yet a change inside bob has to be reported too, so the observation
    // must also watch whichever object is currently the friend.
    ada.addObserver(&recorder, QStringLiteral("friend.firstName"), OldAndNew);
    bob.setFirstName(QStringLiteral("Bobby"));
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].object, &ada);
    EXPECT_EQ(recorder.calls[0].keyPath, QStringLiteral("friend.firstName"));
    EXPECT_EQ(recorder.calls[0].change.oldValue.toString(), QStringLiteral("Bob"));
    EXPECT_EQ(recorder.calls[0].change.newValue.toString(), QStringLiteral("Bobby"));

    // Replacing the middle of the path changes the value at its end from "Bobby" to "Cyd". The
    // observation has to leave bob and attach to cyd, which the next two name changes check.
    ada.setFriendPerson(&cyd);
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(recorder.calls[1].change.newValue.toString(), QStringLiteral("Cyd"));

    bob.setFirstName(QStringLiteral("ignored")); // no longer on the path
    EXPECT_EQ(recorder.calls.size(), 2u);
    cyd.setFirstName(QStringLiteral("Cydney"));
    EXPECT_EQ(recorder.calls.size(), 3u);

    // An intermediate object that goes away while observed leaves nothing behind that reaches for it.
    auto temporary = std::make_unique<Person>();
    // From here the path runs through an object that is destroyed before the observer is removed,
    // with the friend pointer still unchanged. Removal therefore must not go through that pointer.
    ada.setFriendPerson(temporary.get());
    temporary.reset();
    ada.removeObserver(&recorder);
    ada.setFriendPerson(&bob);
    EXPECT_FALSE(ada.hasObservers());
    // bob becomes the friend again only after the observer has gone, so nothing may attach to him,
    // and his earlier observation must have been taken off when cyd replaced him.
    EXPECT_FALSE(bob.hasObservers());
}

TEST(KeyValueObserving, SetMutationsReportExactlyTheMembersAddedAndRemoved)
{
    Person a, b, c;
    Club club;
    // Added before the recorder is registered, so a is already a member when the observed union
    // names it again.
    club.addMembers({ fromObject(&a) });
    Recorder recorder;
    club.addObserver(&recorder, QStringLiteral("members"), OldAndNew);

    club.addMembers({ fromObject(&a), fromObject(&b), fromObject(&c) });
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].change.kind, ChangeKind::Insertion);
    EXPECT_EQ(recorder.calls[0].change.newValue, QVariant(QVariantList { fromObject(&b), fromObject(&c) }))
        << "a member already in the set is not reported as added";

    // Naming b twice still removes one member, so the report is expected to list it once.
    club.removeMembers({ fromObject(&b), fromObject(&b) });
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(recorder.calls[1].change.kind, ChangeKind::Removal);
    EXPECT_EQ(recorder.calls[1].change.oldValue, QVariant(QVariantList { fromObject(&b) }));

    Person outsider;
    club.removeMembers({ fromObject(&outsider) });
    // The request for an outsider does produce a call, but one whose list of removed members is
    // empty.
    ASSERT_EQ(recorder.calls.size(), 3u);
    EXPECT_EQ(recorder.calls[2].change.oldValue, QVariant(QVariantList {}))
        << "removing a non-member removes nothing";
    club.removeObserver(&recorder);
}

TEST(KeyValueObserving, IndexedChangesCarryIndexesAndElements)
{
    Club club;
    club.insertIntoList(QStringLiteral("a"), 0);
    Recorder recorder;
    club.addObserver(&recorder, QStringLiteral("list"), OldAndNew);
    club.insertIntoList(QStringLiteral("b"), 0);
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].change.kind, ChangeKind::Insertion);
    EXPECT_EQ(recorder.calls[0].change.indexes, QList<qsizetype> { 0 });
    EXPECT_EQ(recorder.calls[0].change.newValue, QVariant(QVariantList { QStringLiteral("b") }));
    // Inserting "b" at 0 pushed "a" to index 1, so this removes "a", the element that was there
    // before the observer came.
    club.removeFromList(1);
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(recorder.calls[1].change.kind, ChangeKind::Removal);
    EXPECT_EQ(recorder.calls[1].change.oldValue, QVariant(QVariantList { QStringLiteral("a") }));
    club.removeObserver(&recorder);
}

TEST(KeyValueObserving, ObserverRemovedDuringNotificationIsNotCalled)
{
    Person person;
    Recorder first;
    Recorder second;
    // Registrations are told in the order they were made; whichever runs first removes the other.
    person.addObserver(&first, QStringLiteral("age"));
    person.addObserver(&second, QStringLiteral("age"));
    second.onCall = [&] { person.removeObserver(&first); };
    first.onCall = [&] { person.removeObserver(&second); };
    // first is told first and withdraws second, so the callback that would withdraw first never
    // runs: one call against none.
    person.setAge(5);
    EXPECT_EQ(first.calls.size(), 1u);
    EXPECT_EQ(second.calls.size(), 0u);

    // An observer that removes itself in its callback is safe too.
    Recorder self;
    // Withdraws the registration whose callback is still running. Only the change to "x" is
    // recorded, not the one to "y".
    self.onCall = [&] { person.removeObserver(&self); };
    person.addObserver(&self, QStringLiteral("firstName"));
    person.setFirstName(QStringLiteral("x"));
    person.setFirstName(QStringLiteral("y"));
    EXPECT_EQ(self.calls.size(), 1u);
    person.removeObserver(&first);
    // second was already withdrawn during the notification, so this also relies on removing an
    // absent registration being accepted.
    person.removeObserver(&second);
}

TEST(KeyValueObserving, FunctionObserverEndsWithItsLifetime)
{
    Person person;
    int calls = 0;
    {
        // Registers on construction and withdraws on destruction, so the inner block sets how long
        // it listens. If it outlived the block, setAge(8) would raise the count and fail the check
        // for 7 inside the callback.
        FunctionObserver observer(&person, QStringLiteral("age"), ObservingOption::New,
                                  [&](const QString&, Object*, const KeyValueChange& change) {
                                      EXPECT_EQ(change.newValue, QVariant(7));
                                      ++calls;
                                  });
        person.setAge(7);
    }
    person.setAge(8);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(person.hasObservers());
}

// An object that goes away while observed tells each observer once, however many registrations it holds,
// also when one observer withdraws another's registration from inside the notice; key paths through it
// stop at it, and a function observer outliving it removes nothing.
TEST(KeyValueObserving, ObserversHearOnceThatTheirObjectGoesAway)
{
    struct GoAwayRecorder : Recorder {
        std::vector<Object*> gone;
        std::function<void()> onGone;
        void observedObjectWillGoAway(Object* object) override
        {
            gone.push_back(object);
            if (onGone)
                onGone();
        }
    };
    auto person = std::make_unique<Person>();
    // Kept because the unique_ptr is empty after reset(). Once the object is gone, the address
    // serves only as an identity to compare with.
    Person* address = person.get();
    Person owner;
    owner.setFriendPerson(address);
    GoAwayRecorder first, second, third, throughPath;
    person->addObserver(&first, QStringLiteral("age"));
    person->addObserver(&first, QStringLiteral("firstName"));
    person->addObserver(&second, QStringLiteral("age"));
    person->addObserver(&third, QStringLiteral("age"));
    // Registered on owner, not on person, so this observer is expected to get no going-away notice
    // when the friend dies.
    owner.addObserver(&throughPath, QStringLiteral("friend.age"));
    // first hears the notice before second and withdraws it at that moment, so second must be
    // skipped while third is still told. first itself holds two registrations but is expected to
    // hear once.
    first.onGone = [&] { address->removeObserver(&second); };
    // Held in an optional so that the test can end it at a chosen moment, after the object it
    // observes has been destroyed.
    std::optional<FunctionObserver> function(std::in_place, address, QStringLiteral("age"), ObservingOption::New,
                                             [](const QString&, Object*, const KeyValueChange&) {});
    person.reset();
    EXPECT_EQ(first.gone, std::vector<Object*>({ address }));
    EXPECT_TRUE(second.gone.empty());
    EXPECT_EQ(third.gone, std::vector<Object*>({ address }));
    EXPECT_TRUE(throughPath.gone.empty());
    function.reset();
    // Replaces the pointer to the destroyed friend. Exactly one call is expected over the
    // destruction and this change together.
    owner.setFriendPerson(nullptr);
    EXPECT_EQ(throughPath.calls.size(), 1u);
    owner.removeObserver(&throughPath);
}
