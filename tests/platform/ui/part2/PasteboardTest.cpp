/*
 * Checks that data put on a pasteboard comes back out of it, whether it stays in the program or
 * travels as QMimeData. The usual path is to declare types on a uniquely named source, set data,
 * call createMimeData, feed the result to a second pasteboard with readMimeData and compare.
 * Declaring comes first, because setting an undeclared type fails. Two helper classes stand in for
 * callers: one supplies data on request, the other writes promised files into a folder it is
 * given. The drag and general pasteboards are shared by name, so their tests declare afresh before
 * relying on the contents.
 */
#include "platform/ui/pasteboard/DragOperation.h"
#include "platform/ui/pasteboard/FilePromise.h"
#include "platform/ui/pasteboard/FilePromiseProvider.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardOwner.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "tests/support/TestHelpers.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QSet>

#include <gtest/gtest.h>

#include <memory>

using namespace platform;

namespace {

// Types of the program's own, joined to the standard ones below so that both kinds pass through
// the same MIME mapping.
const QStringList ProgramTypes = { "CVItemsPboardType", "CVGroupPboardType", "CVGroupsPboardType",
                                   "CVItemLinkPboardType", "CVGroupLinkPboardType", "CVShelfItemsPboardType",
                                   "CVFavoritePboardType", "CVDraggedNoteFilenamesPboardType",
                                   "CVWebURLsWithTitlesPboardType" };

// Declares nothing itself: it answers requests for data and records them, so a test can tell how
// often and for which types it was asked.
class LazyOwner : public PasteboardOwner {
public:
    // Answers by writing into the pasteboard that asks. The text contains the type, so an answer
    // stored under the wrong type would show up in the comparison.
    void pasteboardProvideDataForType(Pasteboard& pasteboard, const QString& type) override
    {
        asked.append(type);
        pasteboard.setString("lazy " + type, type);
    }
    void pasteboardChangedOwner(Pasteboard&) override { ++lostOwnership; }
    QStringList asked;
    int lostOwnership = 0;
};

} // namespace

TEST(PasteboardTest, EveryNamedTypeRoundTripsThroughMime)
{
    QStringList types = PasteboardTypes::standardTypes() + ProgramTypes;
    // Two types sharing one MIME name could not be told apart when read back, so each new name
    // must be absent from this set.
    QSet<QString> mimeTypes;
    for (const QString& type : types) {
        const QString mime = PasteboardTypes::mimeTypeForType(type);
        EXPECT_FALSE(mimeTypes.contains(mime)) << qPrintable(type);
        mimeTypes.insert(mime);
        EXPECT_EQ(PasteboardTypes::typeForMimeType(mime), type) << qPrintable(mime);
    }
    types.removeAll(PasteboardType::FileNames); // file names are checked with real paths below

    auto source = Pasteboard::pasteboardWithUniqueName();
    source->declareTypes(types, nullptr);
    // The payload names its type; a mix-up between two types therefore gives different bytes, not
    // merely a missing entry.
    for (const QString& type : types)
        ASSERT_TRUE(source->setData(("data of " + type).toUtf8(), type)) << qPrintable(type);
    // The caller owns the object returned by createMimeData, hence the unique_ptr.
    std::unique_ptr<QMimeData> mime(source->createMimeData());

    auto target = Pasteboard::pasteboardWithUniqueName();
    target->readMimeData(*mime);
    for (const QString& type : types) {
        EXPECT_TRUE(target->types().contains(type)) << qPrintable(type);
        EXPECT_EQ(target->dataForType(type), ("data of " + type).toUtf8()) << qPrintable(type);
    }
}

TEST(PasteboardTest, DeclaredTypesLazyOwnersAndPreference)
{
    Pasteboard& drag = Pasteboard::pasteboardWithName(Pasteboard::DragPboard);
    // Comparing addresses shows that asking for the same name twice gives one shared object, not
    // two equal ones.
    EXPECT_EQ(&drag, &Pasteboard::pasteboardWithName(Pasteboard::DragPboard));
    LazyOwner owner;
    const qint64 count = drag.declareTypes({ "CVItemsPboardType", PasteboardType::String }, &owner);
    EXPECT_FALSE(drag.setString("x", PasteboardType::Html)); // not declared
    // The order of the request decides, not the order of declaration: Html is not declared, so
    // String wins although CVItemsPboardType was declared before it.
    EXPECT_EQ(drag.availableTypeFromArray({ PasteboardType::Html, PasteboardType::String, "CVItemsPboardType" }),
              PasteboardType::String);
    EXPECT_EQ(drag.availableTypeFromArray({ PasteboardType::Html }), QString());

    EXPECT_EQ(drag.stringForType("CVItemsPboardType"), "lazy CVItemsPboardType");
    // The second read must come from the stored answer; the owner's list still holds one entry
    // after both reads.
    EXPECT_EQ(drag.stringForType("CVItemsPboardType"), "lazy CVItemsPboardType");
    EXPECT_EQ(owner.asked, QStringList({ "CVItemsPboardType" }));

    // A new declaration raises the change count, tells the previous owner once that it lost the
    // pasteboard, and drops the types declared before.
    EXPECT_GT(drag.declareTypes({ PasteboardType::String }, nullptr), count);
    EXPECT_EQ(owner.lostOwnership, 1);
    EXPECT_TRUE(drag.stringForType("CVItemsPboardType").isEmpty());

    // An owner going away provides what is pending first.
    LazyOwner leaving;
    // String is declared but not yet set, so releasing the owner has to fetch it at that moment.
    // The read after the release can then succeed without the owner.
    drag.declareTypes({ PasteboardType::String }, &leaving);
    drag.releaseOwner(&leaving);
    EXPECT_EQ(leaving.asked, QStringList({ PasteboardType::String }));
    EXPECT_EQ(drag.stringForType(PasteboardType::String), "lazy " + PasteboardType::String);
}

TEST(PasteboardTest, GeneralPasteboardIsTheClipboard)
{
    Pasteboard& general = Pasteboard::generalPasteboard();
    general.declareTypes({ PasteboardType::String, "CVItemsPboardType" }, nullptr);
    general.setString("copied text", PasteboardType::String);
    general.setData("items", "CVItemsPboardType");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "copied text");
    // A type without a standard clipboard form is found under its mapped MIME name.
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(PasteboardTypes::mimeTypeForType("CVItemsPboardType")),
              QByteArray("items"));

    // Another program copies: the general pasteboard reads what it offers.
    const qint64 before = general.changeCount();
    QGuiApplication::clipboard()->setText("from elsewhere");
    EXPECT_GT(general.changeCount(), before);
    // The text set from outside replaces the whole earlier content, so CVItemsPboardType is gone
    // from the types.
    EXPECT_EQ(general.types(), QStringList({ PasteboardType::String }));
    EXPECT_EQ(general.stringForType(PasteboardType::String), "from elsewhere");
}

TEST(PasteboardTest, FileNamesAndUrlsInTheFormsOtherProgramsUse)
{
    const QString folder = test::makeTemporaryFolder();
    // The space in the second name makes the path pass through URL encoding and back.
    test::makeTree(folder, { "a.txt", "b c.pdf" });
    const QStringList paths = { folder + "/a.txt", folder + "/b c.pdf" };

    auto source = Pasteboard::pasteboardWithUniqueName();
    source->declareTypes({ PasteboardType::FileNames }, nullptr);
    ASSERT_TRUE(source->setFileNames(paths));
    std::unique_ptr<QMimeData> mime(source->createMimeData());
    ASSERT_TRUE(mime->hasUrls());
    EXPECT_EQ(mime->urls(), QList<QUrl>({ QUrl::fromLocalFile(paths[0]), QUrl::fromLocalFile(paths[1]) }));

    // A file manager's drag: only text/uri-list.
    QMimeData outside;
    // A mixed list is split on reading: the local file appears in fileNames, and the web address
    // is what url returns.
    outside.setUrls({ QUrl::fromLocalFile(paths[1]), QUrl("https://example.org/page") });
    auto target = Pasteboard::pasteboardWithUniqueName();
    target->readMimeData(outside);
    EXPECT_EQ(target->fileNames(), QStringList({ paths[1] }));
    EXPECT_EQ(target->url(), QUrl("https://example.org/page"));

    // A browser's link drag with its title.
    auto link = Pasteboard::pasteboardWithUniqueName();
    link->declareTypes({ PasteboardType::Url, PasteboardType::PublicUrlName }, nullptr);
    link->setUrl(QUrl("https://example.org/a?b=1"));
    link->setString("Example", PasteboardType::PublicUrlName);
    std::unique_ptr<QMimeData> linkMime(link->createMimeData());
    QMimeData browser;
    // Copies a single format out of the link's data, so that both the address and the title have
    // to be recovered from it alone.
    browser.setData(PasteboardTypes::MimeMozUrl, linkMime->data(PasteboardTypes::MimeMozUrl));
    auto received = Pasteboard::pasteboardWithUniqueName();
    received->readMimeData(browser);
    EXPECT_EQ(received->url(), QUrl("https://example.org/a?b=1"));
    // The property list holds two parallel lists, addresses first and titles second, matched by
    // position.
    EXPECT_EQ(received->propertyListForType(PasteboardType::WebUrlsWithTitles),
              QVariant(QVariantList { QVariantList { "https://example.org/a?b=1" }, QVariantList { "Example" } }));
}

TEST(PasteboardTest, DragOperationMasks)
{
    struct Case {
        unsigned mask;
        Qt::DropActions actions;
    };
    // Generic and Move both become MoveAction, so the mapping cannot be undone exactly. The masks
    // 49 and 33 differ by the bit worth 16, and with that bit MoveAction disappears.
    const QList<Case> cases = {
        { DragOperation::Copy, Qt::CopyAction },
        { DragOperation::Link, Qt::LinkAction },
        { DragOperation::Generic, Qt::MoveAction },
        { DragOperation::Move, Qt::MoveAction },
        { DragOperation::Delete, Qt::IgnoreAction },
        { 49, Qt::CopyAction | Qt::MoveAction },
        { 33, Qt::CopyAction },
    };
    for (const Case& c : cases)
        EXPECT_EQ(DragOperation::toDropActions(c.mask), c.actions) << c.mask;
    EXPECT_EQ(DragOperation::fromDropActions(Qt::CopyAction | Qt::LinkAction), 3u);
    // Both operations are in the mask; Generic is chosen ahead of Move whatever order they are
    // combined in.
    EXPECT_EQ(DragOperation::firstOperation(DragOperation::Move | DragOperation::Generic), DragOperation::Generic);
    EXPECT_EQ(DragOperation::firstOperation(0), DragOperation::None);
}

namespace {

// Plays the source of a file promise: it creates a folder with one file wherever it is told to,
// and remembers each destination.
class Exporter : public FilePromiseProvider {
public:
    QStringList namesOfPromisedFilesDroppedAtDestination(const QString& folder) override
    {
        destinations.append(folder);
        QDir(folder).mkdir("Group");
        test::writeFile(folder + "/Group/note.txt", "hello");
        // The second name points outside the folder, and no such file is written. It is there to
        // be filtered out by the receiver.
        return { "Group", "../escape" };
    }
    QStringList destinations;
};

} // namespace

TEST(PasteboardTest, FilePromisesInsideAndOutsideTheProgram)
{
    Exporter exporter;
    auto source = Pasteboard::pasteboardWithUniqueName();
    source->declareTypes({ "CVGroupPboardType" }, nullptr);
    ASSERT_TRUE(FilePromise::writePromise(*source, { "'FOLD'" }, &exporter));
    EXPECT_EQ(FilePromise::promisedFileTypes(*source), QStringList({ "'FOLD'" }));

    // Inside the program the destination folder goes to the source; a name leaving the folder is dropped.
    const QString destination = test::makeTemporaryFolder();
    EXPECT_EQ(FilePromise::receivePromisedFiles(*source, destination), QStringList({ "Group" }));
    EXPECT_EQ(exporter.destinations, QStringList({ destination }));

    // Another program asks for text/uri-list: the files are staged in a private folder.
    std::unique_ptr<QMimeData> mime(source->createMimeData());
    // One URL is expected although the exporter returns two names, since the escaping one is
    // dropped here as well.
    const QList<QUrl> staged = mime->urls();
    ASSERT_EQ(staged.size(), 1);
    const QString stagingFolder = FilePromise::stagingFolder();
    EXPECT_TRUE(staged[0].toLocalFile().startsWith(stagingFolder + "/"));
    // Any one of these three permission bits would make the result nonzero.
    EXPECT_EQ(QFileInfo(stagingFolder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);

    // Received from another program: its staged files are copied in, under names unique in the folder.
    auto target = Pasteboard::pasteboardWithUniqueName();
    target->readMimeData(*mime);
    // Promised files are kept apart from ordinary file names, even though the MIME data carries
    // URLs for them.
    EXPECT_TRUE(target->fileNames().isEmpty());
    Error error;
    // The destination already holds "Group" from the first receipt, so the copy becomes "Group 2"
    // and the earlier folder stays.
    EXPECT_EQ(FilePromise::receivePromisedFiles(*target, destination, &error), QStringList({ "Group 2" }));
    EXPECT_EQ(test::readFile(destination + "/Group 2/note.txt"), QByteArray("hello"));
    // A destination that does not exist gives an empty list and fills in the error.
    EXPECT_TRUE(FilePromise::receivePromisedFiles(*target, destination + "/missing", &error).isEmpty());
    EXPECT_FALSE(error.isNull());

    struct Name {
        QString given;
        QString sanitized;
    };
    // The last path component is kept, so "../../etc/passwd" becomes "passwd". Names with nothing
    // usable, such as ".." or a blank, become empty.
    for (const Name& n : QList<Name> { { "a.txt", "a.txt" }, { "../../etc/passwd", "passwd" }, { "..", "" }, { " ", "" } })
        EXPECT_EQ(FilePromise::sanitizedFileName(n.given), n.sanitized) << qPrintable(n.given);
}
