/*
 * Checks that items turn into password-encrypted files and come back whole, and that a refused or
 * failed attempt leaves disk and item as they were. The tests build items in a fresh library, send
 * them through the encrypt and decrypt calls, and compare bytes, names and folder listings from
 * before and after. To avoid judging the code by itself alone, they also open the ciphertext with
 * a separate decryption and rebuild the expected file in one piece. The last two tests cover the
 * plug-in's formats and the password panel, which works on the installed presenter, the user
 * defaults and the keychain and therefore cleans up after itself.
 */
#include "content/EncryptedItemPlugIn/CVEncryptedItemPlugIn.h"
#include "content/EncryptedItemPlugIn/CVEncryptionPasswordPanel.h"
#include "content/EncryptedItemPlugIn/CVItemEncryption.h"
#include "framework/DataExtensions.h"
#include "model/CVApplicationServices.h"
#include "model/CVDualForkFile.h"
#include "model/CVItem.h"
#include "model/CVLibraryManager.h"
#include "platform/core/PropertyList.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/FileAttributes.h"
#include "platform/data/FileManager.h"
#include "platform/data/KeyedUnarchiver.h"
#include "platform/data/LinkRecord.h"
#include "platform/desktop/Keychain.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStore.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/panel/Presenter.h"
#include "platform/ui/view/View.h"
#include "tests/content/PasswordPanelPresenter.h"
#include "tests/model/ScriptedAlerts.h"
#include "tests/platform/desktop/PrivateDesktopSession.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TestHelpers.h"
#include "util/ManagedObjectExtensions.h"
#include "util/StringExtensions.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>

#include <openssl/evp.h>

#include <gtest/gtest.h>

using namespace CVItemEncryption;
using platform::UserDefaults;

namespace {

const QString Password = QStringLiteral("correct horse");

// The cipher of encrypted item files done apart from the framework, straight on the crypto library:
// PBKDF2-HMAC-SHA1 (1000 rounds, salt "mintHaze") of the password's UTF-8 bytes, AES-256-CBC, zero IV.
std::optional<QByteArray> independentDecrypt(const QByteArray& ciphertext, const QString& password)
{
    // The key comes from the UTF-8 bytes, so another encoding would give a different key for
    // non-ASCII passwords.
    const QByteArray pass = password.toUtf8();
    unsigned char key[32];
    if (PKCS5_PBKDF2_HMAC_SHA1(pass.constData(), int(pass.size()), reinterpret_cast<const unsigned char*>("mintHaze"), 8, 1000,
                               sizeof key, key) != 1)
        return std::nullopt;
    unsigned char iv[16] = {};
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    // One block more than the input, the room OpenSSL asks for when it decrypts with padding.
    QByteArray out(ciphertext.size() + 16, 0);
    int written = 0;
    int last = 0;
    // The chain stops at the first step that fails. The last block is held back until its padding
    // has been checked: for "abc" in 16 bytes of ciphertext, the update writes nothing and the
    // final step gives the 3 bytes. A wrong key usually shows up there, as bad padding.
    const bool ok = EVP_DecryptInit_ex(context, EVP_aes_256_cbc(), nullptr, key, iv) == 1 &&
                    EVP_DecryptUpdate(context, reinterpret_cast<unsigned char*>(out.data()), &written,
                                      reinterpret_cast<const unsigned char*>(ciphertext.constData()), int(ciphertext.size())) == 1 &&
                    EVP_DecryptFinal_ex(context, reinterpret_cast<unsigned char*>(out.data()) + written, &last) == 1;
    // Freed before the result is looked at, so the failing path releases it too.
    EVP_CIPHER_CTX_free(context);
    if (!ok)
        return std::nullopt;
    // Cuts the buffer to the real plaintext, without the padding and the spare room.
    out.resize(written + last);
    return out;
}

// Every file below path with its bytes (a plain file: itself under "").
QMap<QString, QByteArray> tree(const QString& path)
{
    QMap<QString, QByteArray> files;
    if (QFileInfo(path).isFile()) {
        files.insert(QString(), test::readFile(path));
        return files;
    }
    // Hidden files are listed too, so a stray dot file in a package would show as a difference.
    QDirIterator it(path, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // Folders get an entry of their own; without it, an empty folder lost on the way would go
        // unnoticed.
        files.insert(QDir(path).relativeFilePath(file), QFileInfo(file).isFile() ? test::readFile(file) : QByteArray("<folder>"));
    }
    return files;
}

// One level deep, sorted by name and with hidden files, so a leftover temporary file breaks the
// comparisons made with this list.
QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// Tells the library manager that the last run ended without a crash.
class NoCrash : public CVApplicationServices {
public:
    bool appDidCrashLastTime() const override { return false; }
};

// Gives each test a newly made library in a temporary folder, with alerts and termination requests
// going to test doubles. The helpers make items whose files really exist and save the context, so
// a test starts with no pending changes.
class ItemEncryptionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = test::makeTemporaryFolder();
        // The default libraries folder and the remembered last library outlive a single test, so
        // both are cleared before the manager loads anything.
        QDir(CVLibraryManager::sharedManager().librariesPath()).removeRecursively();
        UserDefaults::standardUserDefaults().removeObjectForKey(CVLibraryManager::CVLastLibraryLocationKey);
        // Set before the library is loaded, so that questions raised during loading already reach
        // the test's own objects.
        manager.setAlertPresenter(&presenter);
        manager.setApplicationTerminator(&terminator);
        manager.setApplicationServices(&application);
        // A failure here skips the test body, but TearDown still runs, which is why it asks
        // whether there is a library.
        ASSERT_TRUE(manager.loadLibraryAtPath(root + QStringLiteral("/Vault/Vault.cvlibrary")));
    }
    void TearDown() override
    {
        if (manager.library())
            manager.saveAndCloseLibrary();
    }

    platform::ManagedObjectContext* context() { return manager.managedObjectContext(); }

    // An item of itemType whose file (or package) is made by make at the path given.
    CVItem* makeItem(int itemType, const QString& name, const std::function<void(const QString&)>& make)
    {
        const QString folder = manager.libraryFolderPathForType(itemType);
        QDir().mkpath(folder);
        // The file has to be in place before an item is made for its name.
        make(QDir(folder).filePath(name));
        CVItem* item = CVItem::itemWithItemType(itemType, name, context());
        // The round-trip test checks hasChanges after encrypting and decrypting, which means
        // something only if the context starts out saved.
        context()->save();
        return item;
    }
    // The item names a link record in the documents folder, while its absolute path leads to the
    // target outside the library. Encryption therefore has two names to change, the target's and
    // the record's.
    CVItem* linkedItem(const QString& targetPath)
    {
        const QString folder = manager.libraryFolderPathForType(2);
        QDir().mkpath(folder);
        const QString link = QDir(folder).filePath(QFileInfo(targetPath).fileName());
        EXPECT_TRUE(platform::LinkRecord::writeLink(targetPath, link));
        CVItem* item = CVItem::itemWithItemType(2, QFileInfo(link).fileName(), context());
        context()->save();
        return item;
    }

    QString root;
    ScriptedAlertPresenter presenter;
    RecordingTerminator terminator;
    NoCrash application;
    // Declared last and so destroyed first, while the presenter, terminator and services it was
    // given still exist.
    CVLibraryManager manager;
};

void writePackage(const QString& path)
{
    // Makes the package folder and its subfolder in one go. The nested file is there so that a
    // snapshot of the top level alone would not pass.
    QDir().mkpath(path + QStringLiteral("/Pictures"));
    test::writeFile(path + QStringLiteral("/TXT.rtf"), "{\\rtf1 Hello}");
    test::writeFile(path + QStringLiteral("/Pictures/dot.bin"), QByteArray(3000, '\x07'));
}

} // namespace

// Each kind of item goes into an encrypted item file beside it and comes back whole: bytes, package tree,
// name and dates; the file in between holds the three keys, is opened by an independent decryption of
// its ciphertext, and its plaintext archive reads and writes back byte for byte.
TEST_F(ItemEncryptionTest, EveryKindOfItemRoundTripsThroughItsEncryptedFile)
{
    const QString outside = test::makeTemporaryFolder(QStringLiteral("outside"));
    const QString linkedTarget = outside + QStringLiteral("/Linked Report.txt");
    test::writeFile(linkedTarget, "linked words");
    // The item is made by a function, so its file appears only when the loop reaches the case, not
    // when the list is built.
    struct Case {
        const char* label;
        std::function<CVItem*()> make;
        QString encryptedExtension;
    };
    const QList<Case> cases = {
        {"note package", [&] { return makeItem(1, QStringLiteral("Shopping.cvnote"), writePackage); }, QStringLiteral("cvencryptnote")},
        {"rich text package", [&] { return makeItem(2, QStringLiteral("Letter.rtfd"), writePackage); }, QStringLiteral("cvencryptdocument")},
        {"PDF", [&] { return makeItem(2, QStringLiteral("Paper.pdf"), [](const QString& p) { test::writeFile(p, "%PDF-1.4\n%fake\n%%EOF\n"); }); },
         QStringLiteral("cvencryptdocument")},
        {"image", [&] {
             return makeItem(3, QStringLiteral("Dot.png"), [](const QString& p) {
                 QImage image(8, 8, QImage::Format_ARGB32);
                 image.fill(Qt::red);
                 image.save(p);
             });
         }, QStringLiteral("cvencryptimage")},
        {"file without extension", [&] { return makeItem(2, QStringLiteral("README"), [](const QString& p) { test::writeFile(p, "read me"); }); },
         QStringLiteral("cvencryptdocument")},
        {"linked file", [&] { return linkedItem(linkedTarget); }, QStringLiteral("cvencryptdocument")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CVItem* item = c.make();
        ASSERT_TRUE(item);
        // Read before encryption, as the later checks depend on what the item was at the start.
        const bool linked = item->isAlias();
        const QString original = item->absoluteFilename();
        // For the linked case this is the folder outside the library, so the encrypted file is
        // expected beside the target, not beside the link record.
        const QString folder = QFileInfo(original).absolutePath();
        const QMap<QString, QByteArray> before = tree(original);
        const auto attributesBefore = platform::FileManager::defaultManager().attributesOfItem(original);
        ASSERT_TRUE(attributesBefore);

        platform::Error error;
        ASSERT_TRUE(encryptFileWithPassword(item, Password, &error)) << error.localizedDescription().toStdString();
        // Shopping.cvnote becomes Shopping.cvencryptnote, and README, which has no extension to
        // remove, becomes README.cvencryptdocument.
        const QString base = HSExtensions::stringByDeletingPathExtension(QFileInfo(original).fileName());
        const QString encrypted = QDir(folder).filePath(base + QLatin1Char('.') + c.encryptedExtension);
        EXPECT_FALSE(QFileInfo::exists(original));
        ASSERT_TRUE(QFileInfo(encrypted).isFile());
        EXPECT_TRUE(item->isEncrypted());
        EXPECT_EQ(item->absoluteFilename(), encrypted);
        EXPECT_FALSE(context()->hasChanges()) << "the store names the encrypted file";
        EXPECT_EQ(namesIn(folder).filter(QStringLiteral(".tmp")), QStringList());
        if (linked) {
            EXPECT_TRUE(isEncryptedFilename(item->filename())) << "the link record bears the encrypted name";
            EXPECT_FALSE(QFileInfo::exists(QDir(manager.libraryFolderPathForType(2)).filePath(QStringLiteral("Linked Report.txt"))));
        }
        const auto attributes = platform::FileManager::defaultManager().attributesOfItem(encrypted);
        ASSERT_TRUE(attributes);
        EXPECT_TRUE(attributes->extensionHidden.value_or(false));

        // The file: a keyed archive of exactly the three keys.
        EXPECT_TRUE(platform::PropertyList::fromFile(encrypted).toMap().contains(QStringLiteral("$archiver")));
        const QVariantMap dictionary =
            platform::KeyedUnarchiver::unarchiveObjectWithFile(encrypted, platform::KeyedUnarchiver::valueClasses()).toMap();
        // A QVariantMap returns its keys sorted, so the expected list is in sorted order too. An
        // extra key would fail the comparison as surely as a lacking one.
        EXPECT_EQ(dictionary.keys(), (QStringList {EncryptedDataKey, PersistentStoreIdentifierKey, URIRepresentationStringKey}));
        EXPECT_EQ(dictionary.value(PersistentStoreIdentifierKey).toString(), manager.persistentStore()->identifier());
        EXPECT_FALSE(dictionary.value(URIRepresentationStringKey).toString().isEmpty());
        const QByteArray ciphertext = dictionary.value(EncryptedDataKey).toByteArray();
        // CBC with padding always ends on a whole 16-byte block.
        EXPECT_EQ(ciphertext.size() % 16, 0);
        const std::optional<QByteArray> plaintext = independentDecrypt(ciphertext, Password);
        ASSERT_TRUE(plaintext);
        const std::optional<CVDualForkFile> snapshot = CVDualForkFile::fromArchivedData(*plaintext, nullptr, CVDualForkFile::MaximumEncryptedArchiveSize);
        ASSERT_TRUE(snapshot);
        EXPECT_EQ(snapshot->archivedData(), *plaintext) << "the archive round-trips byte for byte";
        // Letter.rtfd and Paper.pdf both end up as cvencryptdocument, so the extension has to be
        // kept in the snapshot. For README it is empty.
        EXPECT_EQ(snapshot->pathExtension(), QFileInfo(original).suffix());

        ASSERT_TRUE(decryptFileWithPassword(item, Password, &error)) << error.localizedDescription().toStdString();
        EXPECT_FALSE(QFileInfo::exists(encrypted));
        EXPECT_FALSE(item->isEncrypted());
        EXPECT_TRUE(item->encryptedFilename().isEmpty());
        EXPECT_EQ(item->absoluteFilename(), original);
        // Compares names, folders and bytes at once, for a plain file as well as for a package.
        EXPECT_EQ(tree(original), before);
        EXPECT_FALSE(context()->hasChanges());
        const auto attributesAfter = platform::FileManager::defaultManager().attributesOfItem(original);
        ASSERT_TRUE(attributesAfter);
        // Compared in whole seconds, so a lost fraction of a second does not count as a changed
        // date.
        EXPECT_EQ(attributesAfter->modificationDate->toSecsSinceEpoch(), attributesBefore->modificationDate->toSecsSinceEpoch());
        if (linked) {
            EXPECT_EQ(item->filename(), QStringLiteral("Linked Report.txt"));
        }
    }
}

// The cipher has no check of its own: a wrong password, data the right password opens that is no
// snapshot (the framework's own test vector), a file that is no encrypted item file and an empty password
// are all refused, and nothing on disk or in the item changes.
TEST_F(ItemEncryptionTest, WrongPasswordsAndForeignDataChangeNothing)
{
    CVItem* item = makeItem(2, QStringLiteral("Secret.txt"), [](const QString& p) { test::writeFile(p, "very secret"); });
    const QString folder = manager.libraryFolderPathForType(2);
    platform::Error error;

    // An empty password has its own error code when encrypting. When decrypting, as the cases
    // below show, it is reported like a wrong one.
    EXPECT_FALSE(encryptFileWithPassword(item, QString(), &error));
    EXPECT_EQ(error.code(), EncryptionEmptyPasswordError);
    EXPECT_EQ(error.domain(), QStringLiteral("Item Encryption"));
    EXPECT_EQ(namesIn(folder), QStringList {QStringLiteral("Secret.txt")});

    ASSERT_TRUE(encryptFileWithPassword(item, Password, &error));
    // Path, bytes and name after the good encryption are what the refused attempts are measured
    // against at the end.
    const QString encrypted = item->absoluteFilename();
    const QByteArray bytes = test::readFile(encrypted);
    const QString filename = item->filename();

    // The framework's vector: "abc" under "password" (a right password whose plaintext is no snapshot).
    const QString vectorFile = QDir(folder).filePath(QStringLiteral("Vector.cvencryptdocument"));
    // The two identifying strings stay unset; this file is about its ciphertext alone.
    EncryptedItemFile vector;
    vector.encryptedData = QByteArray::fromHex("4e92d76c7afe70af86d478c96ef5b10e");
    ASSERT_TRUE(writeEncryptedItemFile(vector, vectorFile));
    // Makes sure the password really opens this data, so the refusal below must come from the
    // plaintext and not from a wrong key.
    ASSERT_EQ(independentDecrypt(vector.encryptedData, QStringLiteral("password")), QByteArray("abc"));
    CVItem* vectorItem = CVItem::itemWithItemType(2, QStringLiteral("Vector.cvencryptdocument"), context());
    // The file did not come from encryptFileWithPassword, so the item has to be marked by hand to
    // be taken for an encrypted one.
    vectorItem->setIsEncrypted(true);
    const QString junkFile = QDir(folder).filePath(QStringLiteral("Junk.cvencryptdocument"));
    test::writeFile(junkFile, "not an archive at all");
    CVItem* junkItem = CVItem::itemWithItemType(2, QStringLiteral("Junk.cvencryptdocument"), context());
    junkItem->setIsEncrypted(true);
    context()->save();
    // Taken once the three files are in place, so a name that appears or vanishes during the cases
    // is noticed.
    const QStringList namesBefore = namesIn(folder);

    const struct {
        const char* label;
        CVItem* item;
        QString password;
    } cases[] = {
        {"wrong password", item, QStringLiteral("wrong horse")},
        {"empty password", item, QString()},
        {"right password, no snapshot", vectorItem, QStringLiteral("password")},
        {"no encrypted item file", junkItem, Password},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Starts clean, so a code left by the case before cannot pass for this one's.
        error = platform::Error();
        EXPECT_FALSE(decryptFileWithPassword(c.item, c.password, &error));
        // The four causes give the same code and message, so a caller cannot tell a wrong password
        // from foreign data.
        EXPECT_EQ(error.code(), DecryptionFailed);
        EXPECT_EQ(error.localizedDescription(), QStringLiteral("Invalid password. Unable to decrypt the data."));
        EXPECT_FALSE(decryptFileForViewing(c.item, c.password, test::makeTemporaryFolder(), &error));
        EXPECT_TRUE(c.item->isEncrypted());
        EXPECT_EQ(namesIn(folder), namesBefore);
    }
    EXPECT_EQ(test::readFile(encrypted), bytes);
    EXPECT_EQ(item->filename(), filename);
}

// A name already taken gets the next free one, and decrypting onto a taken name does the same.
// A file of a few MB is encrypted, viewed, saved from its viewed copy and decrypted in pieces: each
// encrypted file is byte for byte the whole-buffer form (the archive around the framework's cipher of the
// snapshot's archive), the copies are the file's bytes, and a wrong password is still refused. A package
// that large goes the whole way and round-trips too.
TEST_F(ItemEncryptionTest, LargeFilesStreamIntoTheWholeBufferForm)
{
    // The extra 123 bytes make the length odd, so the contents do not end on a round boundary.
    QByteArray contents(3 * 1024 * 1024 + 123, '\0');
    // A fixed seed gives the same bytes on each run. The unsigned arithmetic wraps at 32 bits, and
    // the top byte is used because the low bits of such a generator repeat quickly. The first step
    // gives 87628868, whose top byte is 5.
    quint32 state = 12345;
    for (char& byte : contents) {
        state = state * 1664525u + 1013904223u;
        byte = char(state >> 24);
    }
    CVItem* item = makeItem(4, QStringLiteral("Interview.wav"), [&](const QString& p) { test::writeFile(p, contents); });
    const QString folder = QFileInfo(item->absoluteFilename()).absolutePath();
    // Builds the expected file with the whole archive in memory, using the same item address and
    // store identifier. The files can be compared byte for byte only because salt and IV are
    // fixed: a random part would make two encryptions differ.
    const auto wholeBufferForm = [&](const QString& plainPath) {
        const std::optional<CVDualForkFile> snapshot = CVDualForkFile::fromPath(plainPath);
        EXPECT_TRUE(snapshot);
        EncryptedItemFile file;
        file.uriRepresentation = HSExtensions::URIRepresentationString(item);
        file.storeIdentifier = manager.persistentStore()->identifier();
        file.encryptedData = *HVNExtensions::stagedEncryptUsingPassword(snapshot->archivedData(), Password, HVNExtensions::HVN256BitKeyLength);
        const QString path = test::makeTemporaryFolder() + QStringLiteral("/expected");
        EXPECT_TRUE(writeEncryptedItemFile(file, path));
        return test::readFile(path);
    };
    // Worked out now, because encrypting removes the plain file it is read from.
    const QByteArray expected = wholeBufferForm(item->absoluteFilename());

    platform::Error error;
    ASSERT_TRUE(encryptFileWithPassword(item, Password, &error)) << error.localizedDescription().toStdString();
    const QString encrypted = item->absoluteFilename();
    // Compared inside ASSERT_TRUE, since ASSERT_EQ would print megabytes of data on a mismatch.
    ASSERT_TRUE(test::readFile(encrypted) == expected);
    EXPECT_EQ(namesIn(folder), QStringList {QStringLiteral("Interview.cvencryptsound")});

    // The second guess lacks just the last letter of the right password.
    for (const QString& wrong : {QStringLiteral("wrong horse"), QStringLiteral("correct hors")}) {
        EXPECT_FALSE(decryptFileWithPassword(item, wrong, &error));
        EXPECT_EQ(error.code(), DecryptionFailed);
        const QString viewing = test::makeTemporaryFolder();
        EXPECT_FALSE(decryptFileForViewing(item, wrong, viewing, &error));
        // With output written in pieces, some may exist before a wrong password is noticed. None
        // of it may stay in the viewing folder.
        EXPECT_EQ(namesIn(viewing), QStringList());
        EXPECT_EQ(namesIn(folder), QStringList {QStringLiteral("Interview.cvencryptsound")});
    }

    const QString viewing = test::makeTemporaryFolder();
    const std::optional<QString> viewed = decryptFileForViewing(item, Password, viewing, &error);
    ASSERT_TRUE(viewed) << error.localizedDescription().toStdString();
    // The viewed copy bears the item's original name and extension, not the encrypted one.
    EXPECT_EQ(QFileInfo(*viewed).fileName(), QStringLiteral("Interview.wav"));
    ASSERT_TRUE(test::readFile(*viewed) == contents);
    EXPECT_EQ(namesIn(viewing), QStringList {QStringLiteral("Interview.wav")});

    contents.append("an edit at the end");
    test::writeFile(*viewed, contents);
    // Uses the edited copy, so the file saved next has to hold the edit and not the contents first
    // encrypted.
    const QByteArray edited = wholeBufferForm(*viewed);
    // Replaces the contents of the item's encrypted file under its old name; the folder listing
    // below still shows that one file.
    ASSERT_TRUE(encryptViewedFile(item, *viewed, Password, &error)) << error.localizedDescription().toStdString();
    ASSERT_TRUE(test::readFile(encrypted) == edited);
    EXPECT_EQ(namesIn(folder), QStringList {QStringLiteral("Interview.cvencryptsound")});

    ASSERT_TRUE(decryptFileWithPassword(item, Password, &error)) << error.localizedDescription().toStdString();
    EXPECT_EQ(namesIn(folder), QStringList {QStringLiteral("Interview.wav")});
    // The array already includes the appended text, so this shows that the edit made in the viewed
    // copy reached the item.
    EXPECT_TRUE(test::readFile(item->absoluteFilename()) == contents);

    CVItem* package = makeItem(2, QStringLiteral("Album.rtfd"), [&](const QString& p) {
        writePackage(p);
        test::writeFile(p + QStringLiteral("/Pictures/large.bin"), contents);
    });
    const QMap<QString, QByteArray> before = tree(package->absoluteFilename());
    ASSERT_TRUE(encryptFileWithPassword(package, Password, &error)) << error.localizedDescription().toStdString();
    // The item must survive the refusal in working order, since the next line decrypts it with the
    // right password.
    EXPECT_FALSE(decryptFileWithPassword(package, QStringLiteral("wrong horse"), &error));
    ASSERT_TRUE(decryptFileWithPassword(package, Password, &error)) << error.localizedDescription().toStdString();
    EXPECT_EQ(tree(package->absoluteFilename()), before);
}

TEST_F(ItemEncryptionTest, TakenNamesAreLeftAlone)
{
    CVItem* item = makeItem(2, QStringLiteral("Plan.txt"), [](const QString& p) { test::writeFile(p, "the plan"); });
    const QString folder = manager.libraryFolderPathForType(2);
    // Belongs to no item, so the name is found taken on disk and not through the library.
    test::writeFile(QDir(folder).filePath(QStringLiteral("Plan.cvencryptdocument")), "someone else's");
    platform::Error error;
    ASSERT_TRUE(encryptFileWithPassword(item, Password, &error));
    // Which free name is chosen is left open: it has to differ from the taken one and still count
    // as encrypted.
    EXPECT_NE(item->filename(), QStringLiteral("Plan.cvencryptdocument"));
    EXPECT_TRUE(isEncryptedFilename(item->filename()));
    EXPECT_EQ(test::readFile(QDir(folder).filePath(QStringLiteral("Plan.cvencryptdocument"))), QByteArray("someone else's"));

    // Built from the item's present name, whatever free name was picked, so that it blocks the
    // very name decryption would want first.
    const QString taken = QDir(folder).filePath(HSExtensions::stringByDeletingPathExtension(item->filename()) + QStringLiteral(".txt"));
    test::writeFile(taken, "in the way");
    ASSERT_TRUE(decryptFileWithPassword(item, Password, &error));
    EXPECT_NE(item->absoluteFilename(), taken);
    // The substitute name must keep the extension, or the file would no longer open as text.
    EXPECT_EQ(HSExtensions::pathExtension(item->filename()), QStringLiteral("txt"));
    EXPECT_EQ(test::readFile(item->absoluteFilename()), QByteArray("the plan"));
    EXPECT_EQ(test::readFile(taken), QByteArray("in the way"));
}

// A disk that fills up part-way: the item keeps its whole plain file, named by its store, and no
// half-written file stays behind.
TEST_F(ItemEncryptionTest, AFullDiskLeavesThePlainFileWhole)
{
    // The disk holds 1024 KiB. The plain file takes 600, and the encrypted copy needs at least as
    // much again, so writing it begins and then runs out of room.
    test::SmallDisk disk("size=1m");
    if (!disk.mounted())
        GTEST_SKIP() << disk.failure().toStdString();
    const QString target = disk.path() + QStringLiteral("/Big.bin");
    QByteArray content(600 * 1024, 0);
    for (int i = 0; i < content.size(); ++i)
        content[i] = char((i * 31 + 7) % 251);
    test::writeFile(target, content);
    // A linked item puts the work on the small disk: the encrypted file is written beside the
    // target, while the library lies elsewhere.
    CVItem* item = linkedItem(target);
    const QString filename = item->filename();
    platform::Error error;
    EXPECT_FALSE(encryptFileWithPassword(item, Password, &error));
    EXPECT_EQ(error.code(), EncryptionWriteDataFailed);
    EXPECT_FALSE(item->isEncrypted());
    // The link record must keep its name as well, or the item would point to an encrypted file
    // that was not completed.
    EXPECT_EQ(item->filename(), filename);
    EXPECT_EQ(test::readFile(target), content);
    EXPECT_EQ(namesIn(disk.path()), QStringList {QStringLiteral("Big.bin")});
}

// The encrypted-item plug-in claims the seven formats with their item types.
TEST(EncryptedItemPlugIn, ClaimsTheSevenEncryptedFormats)
{
    CVEncryptedItemPlugIn plugIn;
    QStringList seen;
    // Flattens a format to one string, such as cvencryptnote:1:Encrypted Note, so extension, item
    // type and name are checked together. The order counts too: movie, type 5, comes before sound,
    // type 4.
    for (const auto& format : plugIn.supportedFileFormats())
        seen << format->fileTypes().first() + QLatin1Char(':') + QString::number(format->itemType()) + QLatin1Char(':') + format->localizedName();
    EXPECT_EQ(seen, (QStringList {"cvencryptnote:1:Encrypted Note", "cvencryptdocument:2:Encrypted Document", "cvencryptimage:3:Encrypted Image",
                                  "cvencryptmovie:5:Encrypted Movie", "cvencryptsound:4:Encrypted Sound",
                                  "cvencryptbookmark:6:Encrypted Bookmark", "cvencryptwebpage:7:Encrypted Web Page"}));
    // An item type without an encrypted format falls back to the document extension.
    EXPECT_EQ(encryptedFileExtensionForItemType(42), QStringLiteral("cvencryptdocument"));
    // The check goes by how the extension begins, not by a list of the seven, and it is
    // case-sensitive, as the next line shows.
    EXPECT_TRUE(isEncryptedFilename(QStringLiteral("/a/b.cvencryptfoo")));
    EXPECT_FALSE(isEncryptedFilename(QStringLiteral("b.CVENCRYPTNOTE")));

    // The box stays centred on whole pixels.
    CVEncryptedItemView view;
    view.contentBox()->resize(100, 50);
    for (const QSize size : {QSize(301, 201), QSize(300, 200), QSize(101, 51)}) {
        view.resize(size);
        view.resizeSubviewsWithOldSize();
        // Integer division keeps the position whole: 301 by 201 gives (201 / 2, 151 / 2) = (100,
        // 75), and the odd pixel falls to the right and below. At 101 by 51 the box sits at (0,
        // 0).
        EXPECT_EQ(view.contentBox()->pos(), QPoint((size.width() - 100) / 2, (size.height() - 50) / 2));
    }
}

// The panel: encryption passwords need six characters and their verification, decryption takes
// anything; a proven password reaches the keychain (the real Secret Service on a private bus) only when
// the setting asks for it, and reads back whole, non-ASCII characters and all.
TEST(EncryptionPasswordPanel, ChecksPasswordsAndKeepsTheProvenOneInTheKeychain)
{
    QString why;
    ASSERT_TRUE(test::PrivateDesktopSession::shared().startSecretService(&why)) << why.toStdString();
    // Owned by the installed presenter slot from the next line on. The plain pointer is for
    // queuing answers and reading messages until the end of the test.
    auto* presenter = new test::PanelPresenter;
    std::unique_ptr<platform::Presenter> previous = platform::Presenter::install(std::unique_ptr<platform::Presenter>(presenter));
    const QString service = keychainServiceName(QStringLiteral("1F0E4A2B-STORE"));
    EXPECT_EQ(service, QStringLiteral("Corvale Encryption: 1F0E4A2B-STORE"));
    const QString account = keychainAccountName();
    // An entry left by an earlier run would spoil the check that nothing was stored.
    platform::Keychain::removeGenericPassword(service, account);
    int saves = 0;
    // Counts the calls as well as storing, so the test can tell that the panel did not ask for a
    // save from a save that failed.
    const auto save = [&](const QString& password) {
        ++saves;
        CVSaveGenericPasswordToKeychain(service, account, password);
    };
    // Mixes one-, two- and four-byte UTF-8 characters. The last one takes two UTF-16 units, so
    // code that cut the text or counted it wrongly would not read it back equal.
    const QString strong = QString::fromUtf8("gr\xc3\xbc\xc3\x9f Gott \xf0\x9f\x94\x91");

    UserDefaults::standardUserDefaults().setBool(false, CVEncryptionPasswordPanel::SaveEncryptionPasswordKey);
    {
        // Five characters, then a mismatch, then a good one with the keychain box left off.
        presenter->answers = {{1000, QStringLiteral("12345"), QStringLiteral("12345"), false}, {1000, {}, {}, {}},
                              {1000, QStringLiteral("123456"), QStringLiteral("654321"), false}, {1000, {}, {}, {}},
                              {1000, QStringLiteral("123456"), QStringLiteral("123456"), false}};
        // An answer holds the button, the password, its verification and the keychain box, and the
        // answers are used in order. The ones with empty fields dismiss the alerts that say what
        // was wrong.
        CVEncryptionPasswordPanel panel(save);
        // This single call uses up the five answers: the panel comes back after a failed check and
        // returns once the password is accepted or the user cancels.
        ASSERT_TRUE(panel.showPanelForRequestType(CVEncryptionPasswordPanel::EncryptOneItem, QStringLiteral("Plan")));
        EXPECT_EQ(panel.password(), QStringLiteral("123456"));
        EXPECT_EQ(presenter->messages, (QStringList {"Enter your password to encrypt the item \"Plan\".", "Invalid Password",
                                                     "Enter your password to encrypt the item \"Plan\".", "Passwords Do Not Match",
                                                     "Enter your password to encrypt the item \"Plan\"."}));
        // Message 0 is the first panel, so index 1 is the alert that follows the five-character
        // password.
        EXPECT_EQ(presenter->informative[1], QStringLiteral("Enter a password at least 6 characters in length."));
        EXPECT_GT(presenter->accessorySizes[0].height(), 40) << "the fields take room in the alert";
        EXPECT_EQ(saves, 0);
        EXPECT_FALSE(platform::Keychain::genericPassword(service, account));
    }
    {
        // Cancel on the panel that comes back after a failed check.
        presenter->messages.clear();
        // "abc" is too short, the second answer dismisses the alert, and 1001 is the cancel
        // button. The keychain box was on, yet nothing may be saved, because no password passed
        // the checks.
        presenter->answers = {{1000, QStringLiteral("abc"), QStringLiteral("abc"), true}, {1000, {}, {}, {}}, {1001, {}, {}, {}}};
        CVEncryptionPasswordPanel panel(save);
        EXPECT_FALSE(panel.showPanelForRequestType(CVEncryptionPasswordPanel::EncryptItems, QString()));
        EXPECT_EQ(presenter->messages.first(), QStringLiteral("Enter your password to encrypt these items."));
        EXPECT_EQ(saves, 0);
    }
    {
        // The box on: saved, after the checks, and read back whole.
        presenter->answers = {{1000, strong, strong, true}};
        CVEncryptionPasswordPanel panel(save);
        ASSERT_TRUE(panel.showPanelForRequestType(CVEncryptionPasswordPanel::EncryptOneItem, QStringLiteral("Plan")));
        // The callback ran once, after length and verification had been checked, and the password
        // it received is read back from the keychain on the next line.
        EXPECT_EQ(saves, 1);
        EXPECT_EQ(CVGetGenericPasswordFromKeychain(service, account), strong);
        // The test had set this to false, so ticking the box in the panel is what changed it.
        EXPECT_TRUE(UserDefaults::standardUserDefaults().boolForKey(CVEncryptionPasswordPanel::SaveEncryptionPasswordKey));
    }
    {
        // Decrypting and viewing take what is typed, the empty password too.
        presenter->messages.clear();
        // One answer for each of the two panels below. An answer too many would show that a panel
        // had come back to ask again.
        presenter->answers = {{1000, QString(), {}, {}}, {1000, QStringLiteral("x"), {}, {}}};
        CVEncryptionPasswordPanel decrypt(save);
        EXPECT_TRUE(decrypt.showPanelForRequestType(CVEncryptionPasswordPanel::DecryptItems, QString()));
        // An empty password counts as an answer here: the call above succeeded, and whether it
        // opens anything is for the decryption to find out.
        EXPECT_EQ(decrypt.password(), QString());
        CVEncryptionPasswordPanel view(save);
        EXPECT_TRUE(view.showPanelForRequestType(CVEncryptionPasswordPanel::ViewOneItem, QStringLiteral("Plan")));
        EXPECT_EQ(view.password(), QStringLiteral("x"));
        EXPECT_EQ(presenter->messages, (QStringList {"Enter your password to decrypt these items.", "Enter your password to view the item \"Plan\"."}));
        // Still the single save from the block before: neither of these panels adds one.
        EXPECT_EQ(saves, 1);
    }
    // Entry, setting and presenter are shared with the tests that follow, so they are put back.
    // The last line also destroys the scripted presenter.
    platform::Keychain::removeGenericPassword(service, account);
    UserDefaults::standardUserDefaults().removeObjectForKey(CVEncryptionPasswordPanel::SaveEncryptionPasswordKey);
    platform::Presenter::install(std::move(previous));
}
