/*
 * Archives values with KeyedArchiver, reads them back with KeyedUnarchiver and checks both the
 * results and the stored property list. Most tests go through bytes in memory, some through a
 * temporary file or a fixture, and several take the archive apart with PropertyList, change a
 * record and read it again. Reading needs a list of permitted class names, which allowed() builds
 * from the built-in value classes plus a test's own. The two classes defined here, ViewState and
 * Node, must first be put into the shared KeyedArchiveRegistry, so the tests that use them call
 * registerViewState() or registerNode() before archiving. Malformed, cyclic and too deeply nested
 * archives must give an invalid value and an error.
 */
#include "platform/data/KeyedArchiver.h"
#include "platform/data/KeyedUnarchiver.h"

#include "platform/core/Object.h"
#include "platform/core/PropertyList.h"
#include "platform/data/ArchivedSet.h"
#include "platform/data/FileWrapper.h"
#include "platform/data/KeyedArchiveRegistry.h"
#include "platform/data/ParagraphStyle.h"

#include "tests/support/TestHelpers.h"

#include <QColor>
#include <QFont>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using platform::ArchiveCoding;
using platform::Coder;
using platform::Error;
using platform::KeyedArchiver;
using platform::KeyedArchiveRegistry;
using platform::KeyedUnarchiver;
using platform::PropertyList;
using platform::PropertyListUid;

namespace {

// A view-state record of the kind the program archives: every coder call, ranges as strings.
struct ViewState {
    qint64 fileVersion = 0;
    QRectF windowFrame;
    QPointF origin;
    // A default QSizeF is -1 by -1, which is invalid. The zeros make a default ViewState equal to
    // one decoded from a record without any keys, where the size comes back as 0 by 0.
    QSizeF size{0, 0};
    platform::Range selectedChars;
    bool rulerVisible = false;
    double scaleFactor = 0;
    float opacity = 0;
    qint32 mode = 0;
    QByteArray token;
    // Holds any archivable value, so it is encoded as a nested object and its classes have to be
    // on the allow list as well.
    QVariant typingAttributes;
    // Compares all the fields, so a field added here also has to be added to both functions in
    // registerViewState(), or the round trip comes back unequal as soon as a test sets it.
    bool operator==(const ViewState&) const = default;
};

} // namespace

// The macro specialises a Qt template and has to stand at global scope, which is why the unnamed
// namespace is closed before it and opened again after it.
Q_DECLARE_METATYPE(ViewState)

namespace {

// Each test that archives a ViewState calls this itself, so that it also works when run alone. In
// a full run the same class name is therefore registered more than once in one process.
void registerViewState()
{
    KeyedArchiveRegistry::shared().registerCoding(ArchiveCoding{
        "CVViewState",
        {},
        QMetaType::fromType<ViewState>(),
        [](const QVariant& value, Coder& coder) {
            // The keys below have to match those in the decoding function letter for letter. The
            // order may differ, since values are looked up by key.
            const auto state = value.value<ViewState>();
            coder.encodeInt64(state.fileVersion, "fileVersion");
            coder.encodeRect(state.windowFrame, "windowFrame");
            coder.encodePoint(state.origin, "origin");
            coder.encodeSize(state.size, "size");
            coder.encodeRange(state.selectedChars, "selectedChars");
            coder.encodeObject(state.typingAttributes, "typingAttributes");
            coder.encodeBool(state.rulerVisible, "rulerVisible");
            coder.encodeDouble(state.scaleFactor, "scaleFactor");
            coder.encodeFloat(state.opacity, "opacity");
            coder.encodeInt32(state.mode, "mode");
            // This key begins with a dollar sign, like the archive's own $class entry in the same
            // record. The round trip shows that such a key does not get mixed up with the reserved
            // ones.
            coder.encodeBytes(state.token, "$token");
        },
        [](Coder& coder) -> QVariant {
            // Each field is overwritten by what the coder returns, so for a missing key the result
            // is the coder's default and not the initialiser in the struct. The missing-keys check
            // further down depends on this.
            ViewState state;
            state.fileVersion = coder.decodeInt64("fileVersion");
            state.windowFrame = coder.decodeRect("windowFrame");
            state.origin = coder.decodePoint("origin");
            state.size = coder.decodeSize("size");
            state.selectedChars = coder.decodeRange("selectedChars");
            state.typingAttributes = coder.decodeObject("typingAttributes");
            state.rulerVisible = coder.decodeBool("rulerVisible");
            state.scaleFactor = coder.decodeDouble("scaleFactor");
            state.opacity = coder.decodeFloat("opacity");
            state.mode = coder.decodeInt32("mode");
            state.token = coder.decodeBytes("$token");
            return QVariant::fromValue(state);
        }});
}

// Gives the allow list for a read: the names the unarchiver accepts as plain values, followed by a
// test's own classes. For example, allowed({"CVViewState"}) also lets a ViewState through.
QStringList allowed(const QStringList& more = {})
{
    return KeyedUnarchiver::valueClasses() + more;
}

// Archives the value, reads it back and returns the result for the caller to compare. The checks
// are of the EXPECT kind, so a failure is recorded and the caller still gets a value, possibly an
// invalid one. An invalid result is not itself treated as a failure here, because an archived null
// properly comes back as an invalid QVariant; the error object tells the two apart.
QVariant roundTrip(const QVariant& value, const QStringList& classes = allowed())
{
    Error error;
    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(value, &error);
    EXPECT_FALSE(data.isEmpty()) << error.localizedFailureReason().toStdString();
    const QVariant back = KeyedUnarchiver::unarchiveObjectWithData(data, classes, &error);
    EXPECT_TRUE(error.isNull()) << error.localizedFailureReason().toStdString();
    return back;
}

TEST(KeyedArchive, ValueClassesRoundTrip)
{
    platform::ParagraphStyle style;
    style.alignment = platform::ParagraphStyle::Center;
    style.headIndent = 12;
    style.lineHeightMultiple = 1.5;
    style.tabStops = {{platform::ParagraphStyle::Left, 36}, {platform::ParagraphStyle::Right, 144}};
    QFont font(QStringLiteral("Helvetica-Bold"));
    font.setPointSizeF(13.5);
    // A quarter of a second is exact in binary, so the date can pass through a floating-point
    // count of seconds without rounding.
    const QDateTime date = QDateTime::fromString("2009-02-13T23:31:30.250Z", Qt::ISODateWithMs);

    // The rows include cases that are easy to lose: a byte array starting with a zero byte, which
    // needs its length given, nulls inside a list and a map, a map key that begins with a dollar
    // sign, and colours with and without transparency.
    const QList<QVariant> values{
        QString("text"),
        qint64(-42),
        3.5,
        true,
        QByteArray("\x00\x01", 2),
        date,
        QVariantList{QString("a"), QVariant(), qint64(2)},
        QVariantMap{{"$key", "dollar"}, {"nested", QVariantMap{{"list", QVariantList{date}}}}, {"none", QVariant()}},
        QVariant::fromValue(platform::ArchivedSet{{QString("x"), qint64(1)}}),
        QUrl("https://example.com/a%20b?q=1#frag"),
        QColor::fromRgbF(1, 0, 0.5f),
        QColor::fromRgbF(0.25f, 0.5f, 0.75f, 0.5f),
        font,
        QVariant::fromValue(style),
        QVariant::fromValue(platform::ParagraphStyle()),
    };
    for (const QVariant& value : values)
        EXPECT_EQ(roundTrip(value), value) << value.typeName();
    // Other list and map types come back as the plain ones.
    EXPECT_EQ(roundTrip(QStringList{"a", "b"}), QVariant(QVariantList{"a", "b"}));
    // The hash goes in with an int and comes back as a sorted map with a 64-bit integer, since the
    // archive keeps neither the container type nor the width of the number.
    EXPECT_EQ(roundTrip(QVariantHash{{"k", 1}}), QVariant(QVariantMap{{"k", qint64(1)}}));
    EXPECT_FALSE(roundTrip(QVariant()).isValid());
}

TEST(KeyedArchive, HasTheStandardLayout)
{
    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(QVariantMap{{"PersistentStoreID", "ABC"}});
    const QVariantMap archive = PropertyList::fromData(data).toMap();
    EXPECT_EQ(archive.value("$archiver").toString(), "NSKeyedArchiver");
    EXPECT_EQ(archive.value("$version").toLongLong(), 100000);
    const QVariantList objects = archive.value("$objects").toList();
    ASSERT_GE(objects.size(), 3);
    EXPECT_EQ(objects.at(0).toString(), "$null");
    // References are indexes into $objects. The path followed here is $top, then its root
    // reference to the dictionary record, then that record's $class reference to the class record,
    // which holds the name and the chain of superclasses.
    const quint64 root = archive.value("$top").toMap().value("root").value<PropertyListUid>().value;
    const QVariantMap dictionary = objects.at(qsizetype(root)).toMap();
    const quint64 classIndex = dictionary.value("$class").value<PropertyListUid>().value;
    const QVariantMap classInfo = objects.at(qsizetype(classIndex)).toMap();
    EXPECT_EQ(classInfo.value("$classname").toString(), "NSMutableDictionary");
    EXPECT_EQ(classInfo.value("$classes").toList(), (QVariantList{"NSMutableDictionary", "NSDictionary", "NSObject"}));
    EXPECT_EQ(dictionary.value("NS.keys").toList().size(), 1);

    // In XML too, and to a file, atomically.
    KeyedArchiver xml(platform::PropertyListFormat::Xml);
    // An archiver used step by step needs the root stored under RootKey, because that is where
    // unarchiveObjectWithData looks. finishEncoding() comes last and returns the finished bytes.
    xml.encodeObject(QString("x"), KeyedArchiver::RootKey);
    const QByteArray xmlData = xml.finishEncoding();
    EXPECT_TRUE(xmlData.contains("<key>$archiver</key>"));
    // The allow list can be empty here because a string is stored directly in $objects, without a
    // class record to check.
    EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithData(xmlData, {}), QVariant(QString("x")));
    const QString path = test::makeTemporaryFolder() + "/Note.cvencryptnote";
    ASSERT_TRUE(KeyedArchiver::archiveRootObject(QVariantMap{{"EncryptedData", QByteArray("c")}}, path));
    EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithFile(path, allowed()),
              QVariant(QVariantMap{{"EncryptedData", QByteArray("c")}}));
}

TEST(KeyedArchive, RegisteredClassUsesEveryCoderCall)
{
    registerViewState();
    ViewState state;
    // Each value differs from its default, so a field that is left out when encoding or decoding
    // makes the comparison fail. The fractions 20.5, 1.25 and 0.5 are exact in binary and survive
    // both double and float.
    state.fileVersion = 1000;
    state.windowFrame = QRectF(10, 20.5, 300, 400);
    state.origin = QPointF(-1, 2);
    state.size = QSizeF(3, 4);
    state.selectedChars = {7, 12};
    state.rulerVisible = true;
    state.scaleFactor = 1.25;
    state.opacity = 0.5f;
    state.mode = -3;
    state.token = "tok";
    state.typingAttributes = QVariantMap{{"NSColor", QColor(Qt::blue)}};
    EXPECT_EQ(roundTrip(QVariant::fromValue(state), allowed({"CVViewState"})).value<ViewState>(), state);

    // The range is stored as its text form.
    const QVariantList objects = PropertyList::fromData(KeyedArchiver::archivedDataWithRootObject(QVariant::fromValue(state)))
                                     .toMap()
                                     .value("$objects")
                                     .toList();
    // The text is an entry of its own in $objects, and the ViewState record refers to it by index.
    // The rectangle below is kept the same way, as its origin and size in nested braces.
    EXPECT_TRUE(objects.contains(QVariant(QString("{7, 12}"))));
    EXPECT_TRUE(objects.contains(QVariant(QString("{{10, 20.5}, {300, 400}}"))));

    // Missing keys decode as zero, false, null, the zero rectangle and the range {0, 0}.
    KeyedArchiver empty;
    // Storing a null under some key is enough to get a complete archive with its header entries.
    // The lines below add a record to it and point the root there.
    empty.encodeObject(QVariant(), "unused");
    QVariantMap archive = PropertyList::fromData(empty.finishEncoding()).toMap();
    QVariantList emptyObjects = archive.value("$objects").toList();
    // The new record's class will be the entry right after it. With n objects so far, the record
    // gets index n and names class n + 1, which the next append fills. The size is then n + 2, so
    // the root reference, size minus 2, is n again. With n = 1 the record is 1, its class 2 and
    // the root 1.
    emptyObjects.append(QVariantMap{{"$class", QVariant::fromValue(PropertyListUid{quint64(emptyObjects.size() + 1)})}});
    emptyObjects.append(QVariantMap{{"$classname", "CVViewState"}, {"$classes", QVariantList{"CVViewState", "NSObject"}}});
    archive.insert("$objects", emptyObjects);
    archive.insert("$top", QVariantMap{{"root", QVariant::fromValue(PropertyListUid{quint64(emptyObjects.size() - 2)})}});
    Error error;
    const QVariant decoded = KeyedUnarchiver::unarchiveObjectWithData(
        PropertyList::toData(archive, platform::PropertyListFormat::Binary), {"CVViewState"}, &error);
    ASSERT_TRUE(decoded.isValid()) << error.localizedFailureReason().toStdString();
    // Holds only while the coder's defaults for missing keys agree with the initialisers in
    // ViewState.
    EXPECT_EQ(decoded.value<ViewState>(), ViewState());
}

TEST(KeyedArchive, AllowListAndUnknownClassesAreRefused)
{
    registerViewState();
    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(QVariant::fromValue(ViewState()));
    Error error;
    // The data itself is good and the class is registered. The read fails just because CVViewState
    // is not among the value classes, so registering a class does not by itself permit it.
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithData(data, KeyedUnarchiver::valueClasses(), &error).isValid());
    EXPECT_TRUE(error.localizedFailureReason().contains("not allowed"));
    // Nested objects are checked too: a colour inside an allowed dictionary.
    const QByteArray nested = KeyedArchiver::archivedDataWithRootObject(QVariantMap{{"c", QColor(Qt::red)}});
    // The dictionary passes the list but the colour inside it does not, and that refuses the whole
    // read rather than leaving a gap. With NSColor added, the same bytes are read.
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithData(nested, {"NSMutableDictionary"}, &error).isValid());
    EXPECT_TRUE(KeyedUnarchiver::unarchiveObjectWithData(nested, {"NSMutableDictionary", "NSColor"}, &error).isValid());

    // A class without a coding is refused; one whose superclass has a coding is read as that.
    QVariantMap archive = PropertyList::fromData(nested).toMap();
    QVariantList objects = archive.value("$objects").toList();
    // Instances name their class by index, so rewriting the class record in place changes the
    // class of the dictionary without moving any reference. toMap() returns a copy, which is why
    // the changed map is assigned back; entries that are not maps give an empty one and do not
    // match.
    for (QVariant& object : objects) {
        QVariantMap map = object.toMap();
        if (map.value("$classname") == QVariant("NSMutableDictionary")) {
            map.insert("$classname", "ZYMPrivateDictionary");
            map.insert("$classes", QVariantList{"ZYMPrivateDictionary", "NSMutableDictionary", "NSDictionary", "NSObject"});
            object = map;
        }
    }
    archive.insert("$objects", objects);
    const QByteArray subclass = PropertyList::toData(archive, platform::PropertyListFormat::Binary);
    // The new class name has no coding of its own. The reader goes along $classes to
    // NSMutableDictionary, which has one, and returns an ordinary map with the original content.
    EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithData(subclass, allowed(), &error),
              QVariant(QVariantMap{{"c", QColor(Qt::red)}}));
    for (QVariant& object : objects) {
        QVariantMap map = object.toMap();
        if (map.value("$classname") == QVariant("ZYMPrivateDictionary")) {
            // With the dictionary classes gone from the chain, no name is left that has a coding,
            // so the same record is now refused.
            map.insert("$classes", QVariantList{"ZYMPrivateDictionary", "NSObject"});
            object = map;
        }
    }
    archive.insert("$objects", objects);
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithData(PropertyList::toData(archive, platform::PropertyListFormat::Binary),
                                                          allowed(), &error)
                     .isValid());
    EXPECT_TRUE(error.localizedFailureReason().contains("No coding"));

    // Values without a coding cannot be archived.
    EXPECT_TRUE(KeyedArchiver::archivedDataWithRootObject(QVariant::fromValue(QSizeF(1, 2)), &error).isEmpty());
    EXPECT_FALSE(error.isNull());
}

TEST(KeyedArchive, HandMadeArchiveWithSharedObjects)
{
    Error error;
    const QVariant root = KeyedUnarchiver::unarchiveObjectWithFile(test::dataPath("keyed-shared.plist"), allowed(), &error);
    ASSERT_TRUE(root.isValid()) << error.localizedFailureReason().toStdString();
    const QVariantMap map = root.toMap();
    const QVariantList expected{QString("shared text"), QColor::fromRgbF(1, 0, 0.5f)};
    EXPECT_EQ(map.value("first").toList(), expected);
    // Compares contents and not identity, as lists are plain values. That a shared object stays a
    // single one is tested with Node below.
    EXPECT_EQ(map.value("second"), map.value("first"));
    // A null member keeps its key: contains() is true while the value is invalid. Looking at the
    // value alone could not tell this from a missing key.
    EXPECT_TRUE(map.contains("nothing"));
    EXPECT_FALSE(map.value("nothing").isValid());

    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithFile(test::dataPath("keyed-cycle.bplist"), allowed(), &error).isValid());
    EXPECT_TRUE(error.localizedFailureReason().contains("cycle"));
}

// An observable object of the program: archived by identity, so two references stay one object.
class Node : public platform::Object {
public:
    // Has to be the same name that registerNode() registers and that the test puts on its allow
    // list.
    QString className() const override { return QStringLiteral("CVTestNode"); }
    QString name;
    // Holds platform::Object pointers without owning them, so the nodes they point to have to
    // outlive any use of the list.
    QVariantList links;
};

// Owns the nodes made while decoding, because the QVariant handed back carries just a raw pointer.
// The vector is static and not cleared, so those pointers stay valid to the end of the tests.
// Holding the nodes by unique_ptr keeps their addresses fixed when the vector grows.
std::vector<std::unique_ptr<Node>>& decodedNodes()
{
    static std::vector<std::unique_ptr<Node>> nodes;
    return nodes;
}

void registerNode()
{
    // The meta type is left empty because a node travels as a platform::Object pointer, a type
    // that does not tell one class from another. The name given here matches what className()
    // returns.
    KeyedArchiveRegistry::shared().registerCoding(ArchiveCoding{
        "CVTestNode",
        {},
        QMetaType(),
        [](const QVariant& value, Coder& coder) {
            const auto* node = static_cast<const Node*>(value.value<platform::Object*>());
            coder.encodeObject(node->name, "name");
            coder.encodeObject(node->links, "links");
        },
        [](Coder& coder) -> QVariant {
            decodedNodes().push_back(std::make_unique<Node>());
            // The pointer is taken before the links are decoded, since decoding a linked node runs
            // this function again and appends to the same vector. After root decodes shared,
            // back() is shared and no longer root.
            Node* node = decodedNodes().back().get();
            node->name = coder.decodeObject("name").toString();
            node->links = coder.decodeObject("links").toList();
            // The pointer is stored under its base type because readers ask the QVariant for
            // platform::Object*.
            return QVariant::fromValue<platform::Object*>(node);
        }});
}

TEST(KeyedArchive, SharedObjectsStayOneAndCyclesAreRefusedOnReading)
{
    registerNode();
    Node shared;
    shared.name = "shared";
    Node root;
    root.name = "root";
    // The same address twice. Reading back must again give two links with one address, and not two
    // equal copies.
    root.links = {QVariant::fromValue<platform::Object*>(&shared), QVariant::fromValue<platform::Object*>(&shared)};
    Error error;
    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(QVariant::fromValue<platform::Object*>(&root), &error);
    ASSERT_FALSE(data.isEmpty());
    const QVariant back = KeyedUnarchiver::unarchiveObjectWithData(data, allowed({"CVTestNode"}), &error);
    auto* decoded = static_cast<Node*>(back.value<platform::Object*>());
    ASSERT_NE(decoded, nullptr) << error.localizedFailureReason().toStdString();
    ASSERT_EQ(decoded->links.size(), 2);
    EXPECT_EQ(decoded->links.at(0).value<platform::Object*>(), decoded->links.at(1).value<platform::Object*>());
    EXPECT_EQ(static_cast<Node*>(decoded->links.at(0).value<platform::Object*>())->name, "shared");

    // A cycle is written (each object once) but not read back.
    shared.links = {QVariant::fromValue<platform::Object*>(&root)};
    const QByteArray cyclic = KeyedArchiver::archivedDataWithRootObject(QVariant::fromValue<platform::Object*>(&root), &error);
    ASSERT_FALSE(cyclic.isEmpty());
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithData(cyclic, allowed({"CVTestNode"}), &error).isValid());
    EXPECT_TRUE(error.localizedFailureReason().contains("cycle"));
}

TEST(KeyedArchive, ASharedContainerIsArchivedOnce)
{
    // Each level holds its child twice, as unarchiving an archive that shares it gives.
    QVariant value = QStringLiteral("leaf");
    // Each level reaches its child directly and through the map, so there are 2^60 paths to the
    // leaf, though just 60 lists and 60 maps exist. Writing along the paths instead of sharing
    // would never end in practice.
    for (int level = 0; level < 60; ++level)
        value = QVariantList{value, QVariantMap{{QStringLiteral("again"), value}}};
    Error error;
    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(value, &error);
    ASSERT_FALSE(data.isEmpty()) << error.localizedFailureReason().toStdString();
    // The limit leaves about 68 bytes for each of the 120 containers, which is ample when each is
    // stored once and far too little if sharing were lost.
    EXPECT_LT(data.size(), 8192);
    QVariant level = KeyedUnarchiver::unarchiveObjectWithData(data, allowed(), &error);
    // Follows a single path down. Comparing the whole value with the original would visit both
    // branches at each level. If a level has the wrong shape the loop stops early, and the
    // comparison below then fails.
    for (int i = 0; i < 60 && level.toList().size() == 2; ++i)
        level = level.toList().at(1).toMap().value(QStringLiteral("again"));
    EXPECT_EQ(level, QVariant(QStringLiteral("leaf")));
}

TEST(KeyedArchive, OurArchiveFixtureStillReads)
{
    // Written by this code when keyed archives were first built.
    const QByteArray stored = test::readFile(test::dataPath("ours-archive.bplist"));
    Error error;
    const QVariant value = KeyedUnarchiver::unarchiveObjectWithData(stored, allowed(), &error);
    ASSERT_TRUE(value.isValid()) << error.localizedFailureReason().toStdString();
    const QVariantMap map = value.toMap();
    EXPECT_EQ(map.value("URIRepresentationString").toString(), "x-coredata://5F2B/Note/p12");
    EXPECT_EQ(map.value("colour"), QVariant(QColor::fromRgbF(1, 0.5f, 0)));
    EXPECT_EQ(map.value("when").toDateTime(), QDateTime::fromString("2010-01-02T03:04:05Z", Qt::ISODate));
    EXPECT_EQ(map.value("wrapper").value<platform::FileWrapper>().fileWrappers().value("TXT.rtf").regularFileContents(),
              "{\\rtf1}");
    // Archiving the value again has to give the stored bytes exactly, so a change in object order,
    // number width or class records shows up here even when reading still works.
    EXPECT_EQ(KeyedArchiver::archivedDataWithRootObject(value), stored);
}

TEST(KeyedArchive, MalformedArchivesGiveErrors)
{
    using platform::PropertyListFormat;
    // Builds an otherwise well-formed binary archive around the given objects. Index 0 is the
    // $null entry by convention, so the default root is object 1; in most rows below its class
    // record follows as object 2.
    auto archive = [](const QVariantList& objects, const QVariant& top = QVariantMap{{"root", QVariant::fromValue(PropertyListUid{1})}}) {
        return PropertyList::toData(QVariantMap{{"$archiver", "NSKeyedArchiver"}, {"$version", 100000}, {"$top", top},
                                                {"$objects", objects}},
                                    PropertyListFormat::Binary);
    };
    auto uid = [](quint64 v) { return QVariant::fromValue(PropertyListUid{v}); };
    const QVariantMap arrayClass{{"$classname", "NSArray"}, {"$classes", QVariantList{"NSArray", "NSObject"}}};
    const QVariantMap dictionaryClass{{"$classname", "NSDictionary"}, {"$classes", QVariantList{"NSDictionary", "NSObject"}}};
    QVariantList deep{"$null", arrayClass};
    // Object 1 is the class record, so the arrays take indexes 2 to 401, each holding a reference
    // to the next. At i = 0 the size is 2, and the array stored at 2 refers to 3. The array at 401
    // refers to the leaf at 402, and the row that uses this list sets its root to 2.
    for (int i = 0; i < 400; ++i)
        deep.append(QVariantMap{{"$class", uid(1)}, {"NS.objects", QVariantList{uid(quint64(deep.size() + 1))}}});
    deep.append(QString("leaf"));

    const struct {
        const char* name;
        // The rows go from bytes that are no property list, through missing header entries, to
        // single bad references. In the self reference row, for example, object 1 is an array
        // whose one member is uid 1.
        QByteArray data;
    } cases[] = {
        {"empty", QByteArray()},
        {"not a property list", "hello"},
        {"not an archive", PropertyList::toData(QVariantMap{{"a", 1}}, PropertyListFormat::Binary)},
        {"other archiver", PropertyList::toData(QVariantMap{{"$archiver", "Other"}}, PropertyListFormat::Xml)},
        {"no objects", PropertyList::toData(QVariantMap{{"$archiver", "NSKeyedArchiver"}, {"$version", 1}, {"$top", QVariantMap{}}},
                                            PropertyListFormat::Binary)},
        {"no root", archive({"$null"}, QVariantMap{})},
        {"root out of range", archive({"$null"})},
        {"root not a uid", archive({"$null", "x"}, QVariantMap{{"root", 1}})},
        {"object without class", archive({"$null", QVariantMap{{"NS.objects", QVariantList{}}}})},
        {"class out of range", archive({"$null", QVariantMap{{"$class", uid(99)}}})},
        {"class record without name", archive({"$null", QVariantMap{{"$class", uid(2)}}, QVariantMap{}})},
        {"member out of range", archive({"$null", QVariantMap{{"$class", uid(2)}, {"NS.objects", QVariantList{uid(7)}}}, arrayClass})},
        {"members not references", archive({"$null", QVariantMap{{"$class", uid(2)}, {"NS.objects", QVariantList{1}}}, arrayClass})},
        {"members not an array", archive({"$null", QVariantMap{{"$class", uid(2)}, {"NS.objects", 1}}, arrayClass})},
        {"keys and values differ",
         archive({"$null", QVariantMap{{"$class", uid(2)}, {"NS.keys", QVariantList{uid(3)}}, {"NS.objects", QVariantList{}}},
                  dictionaryClass, "k"})},
        {"key not a string",
         archive({"$null", QVariantMap{{"$class", uid(2)}, {"NS.keys", QVariantList{uid(3)}}, {"NS.objects", QVariantList{uid(3)}}},
                  dictionaryClass, 5})},
        {"self reference", archive({"$null", QVariantMap{{"$class", uid(2)}, {"NS.objects", QVariantList{uid(1)}}}, arrayClass})},
        {"date out of range",
         archive({"$null", QVariantMap{{"$class", uid(2)}, {"NS.time", 1e300}},
                  QVariantMap{{"$classname", "NSDate"}, {"$classes", QVariantList{"NSDate"}}}})},
        {"nested too deeply", archive(deep, QVariantMap{{"root", uid(2)}})},
        {"truncated", KeyedArchiver::archivedDataWithRootObject(QVariantMap{{"k", QVariantList{1, 2}}}).chopped(5)},
    };
    for (const auto& c : cases) {
        // A new error for each row, so that one left by an earlier row cannot satisfy the check.
        // Both checks are needed, since an invalid value alone could also be an archived null.
        Error error;
        EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithData(c.data, allowed(), &error).isValid()) << c.name;
        EXPECT_FALSE(error.isNull()) << c.name;
    }
}

} // namespace

namespace {

TEST(KeyedArchive, TextFormsOfRangesReadLeniently)
{
    // Parts that are missing or unreadable become 0, and a negative location is raised to 0 while
    // the length is kept: {7} gives location 7 and length 0, and {-1, 2} gives 0 and 2. Spaces
    // around the numbers and braces do not matter.
    const struct {
        const char* text;
        platform::Range range;
    } rows[] = {
        {"{3, 4}", {3, 4}}, {"{3,4}", {3, 4}}, {" { 12 , 0 } ", {12, 0}}, {"", {0, 0}},
        {"{7}", {7, 0}},    {"{-1, 2}", {0, 2}}, {"garbage", {0, 0}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(platform::Range::fromString(row.text), row.range) << row.text;
    // Writing uses one fixed form with a space after the comma, whatever spacing was read. It is
    // the form the ViewState test looks for in the archive.
    EXPECT_EQ(platform::Range({5, 10}).toString(), "{5, 10}");
}

} // namespace
