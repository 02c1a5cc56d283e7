/*
 * Checks the program's name and version strings, its folders and its start at login. The login
 * functions work on a list they are given: their rules are tried first on ScriptedLoginItems, held
 * in memory with status codes the test sets, and then on util::AutostartLoginItems, which keeps
 * desktop entry files in a temporary folder. Within the login tests each step starts from the list
 * the one before it left, so the order of the steps matters.
 */
#include "util/ApplicationExtensions.h"

#include "platform/data/ApplicationFolders.h"
#include "tests/support/TestHelpers.h"
#include "tests/util/QStringPrinter.h"
#include "util/AutostartLoginItems.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace HSExtensions;

TEST(ApplicationExtensions, NameAndVersionStrings)
{
    const QVariantMap info = {
        { BundleNameKey, QStringLiteral("Corvale") },
        { BundleExecutableKey, QStringLiteral("corvale") },
        { BundleShortVersionKey, QStringLiteral("2.2.4") },
        { BundleVersionKey, QStringLiteral("1840") },
    };
    EXPECT_EQ(applicationName(info), QStringLiteral("Corvale"));
    EXPECT_EQ(applicationNameAndVersion(info), QStringLiteral("Corvale 2.2.4(1840)"));
    EXPECT_EQ(majorVersionString(info), QStringLiteral("2.2"));

    struct Row {
        QVariant name;
        const char* expectedName;
        const char* shortVersion;
        const char* expectedMajor;
    };
    const Row rows[] = {
        { QString(), "corvale", "3", "3" },
        { QVariant(), "corvale", "10.6", "10.6" },
        { QVariant(42), "corvale", "1.2.3.4", "1.2" },
        { QStringLiteral("Other"), "Other", "", "" },
    };
    for (const Row& row : rows) {
        // Each row changes a fresh copy, so the executable's name is still there to fall back on.
        QVariantMap variant = info;
        variant[BundleNameKey] = row.name;
        variant[BundleShortVersionKey] = QString::fromUtf8(row.shortVersion);
        EXPECT_EQ(applicationName(variant), QString::fromUtf8(row.expectedName));
        EXPECT_EQ(majorVersionString(variant), QString::fromUtf8(row.expectedMajor));
    }

    // The program's own information comes from its build.
    const QVariantMap own = mainBundleInfoDictionary();
    EXPECT_EQ(applicationName(), QStringLiteral("Corvale"));
    EXPECT_FALSE(own.value(BundleShortVersionKey).toString().isEmpty());
    // The comparison stops at the opening bracket, so a new build number does not break it.
    EXPECT_TRUE(applicationNameAndVersion().startsWith(QStringLiteral("Corvale ") + own.value(BundleShortVersionKey).toString() + QLatin1Char('(')));
    // toInt answers 0 for text that is not a number, so this also requires a numeric build
    // version.
    EXPECT_TRUE(own.value(BundleVersionKey).toString().toInt() > 1661);
}

TEST(ApplicationExtensions, FoldersFollowXdgAndOnlyTheCacheIsCreated)
{
    const QString support = applicationSupportFolder();
    const QString documents = userDocumentsFolder();
    EXPECT_EQ(support, platform::ApplicationFolders::applicationSupport());
    EXPECT_TRUE(support.endsWith(QStringLiteral("/Corvale")));
    EXPECT_TRUE(documents.endsWith(QStringLiteral("/Corvale")));
    // Asking for the two paths must not create them. This holds only while nothing earlier in the
    // same process has made these folders.
    EXPECT_FALSE(QFileInfo::exists(support));
    EXPECT_FALSE(QFileInfo::exists(documents));

    const QString caches = cacheFolder();
    EXPECT_EQ(caches, platform::ApplicationFolders::caches());
    EXPECT_TRUE(QFileInfo(caches).isDir());
    // The metadata folder is only named, although the cache folder around it has been created.
    const QString metadata = metadataCacheFolder();
    EXPECT_EQ(metadata, caches + QStringLiteral("/Metadata"));
    EXPECT_FALSE(QFileInfo::exists(metadata));
}

namespace {

// A login-items list held in memory, failing on request.
class ScriptedLoginItems : public util::LoginItems {
public:
    // Hands over the entries even with a failing status, so code that ignores the status would act
    // on them and fail the test.
    int list(QList<Entry>* out) override
    {
        *out = entries;
        return listStatus;
    }
    // Counts every attempt, refused ones included. A refusal leaves the list as it was; otherwise
    // the index must lie within the list.
    int removeAt(qsizetype index) override
    {
        ++removals;
        if (removeStatus)
            return removeStatus;
        entries.removeAt(index);
        return 0;
    }
    int append(const QUrl& url, bool hidden) override
    {
        ++appends;
        if (appendStatus)
            return appendStatus;
        entries.append({ url, hidden });
        return 0;
    }

    QList<Entry> entries;
    // 0 means success; any other value is returned as it stands by the matching method.
    int listStatus = 0, removeStatus = 0, appendStatus = 0;
    int removals = 0, appends = 0;
};

// The program's own entry is recognised by the path of the running executable, which here is the
// test itself.
QUrl ownUrl()
{
    return QUrl::fromLocalFile(QCoreApplication::applicationFilePath());
}

} // namespace

TEST(ApplicationExtensions, LoginItemRules)
{
    const QUrl other = QUrl::fromLocalFile(QStringLiteral("/usr/bin/other"));
    // Has the same file name as the program but lies in another folder, so a comparison by name
    // alone would wrongly count it as the program's own.
    const QUrl copy = QUrl::fromLocalFile(QStringLiteral("/opt/copy/") + QFileInfo(ownUrl().toLocalFile()).fileName());

    ScriptedLoginItems items;
    items.entries = { { other, false }, { ownUrl(), true }, { copy, false }, { ownUrl(), false } };
    bool hidden = false;
    EXPECT_TRUE(startsAtLoginHidden(&hidden, &items));
    EXPECT_TRUE(hidden); // the first of the program's entries decides

    // Off: both of the program's entries go, the others stay in their order.
    EXPECT_TRUE(setStartsAtLogin(false, false, &items));
    ASSERT_EQ(items.entries.size(), 2);
    EXPECT_EQ(items.entries[0].url, other);
    EXPECT_EQ(items.entries[1].url, copy);
    EXPECT_FALSE(startsAtLoginHidden(&hidden, &items));
    EXPECT_FALSE(hidden);

    // The state already set changes nothing.
    items.removals = items.appends = 0;
    EXPECT_TRUE(setStartsAtLogin(false, true, &items));
    EXPECT_TRUE(setStartsAtLogin(true, true, &items));
    // The first call found the program already off and added nothing, whatever its hidden flag;
    // only the switch to on appended.
    EXPECT_EQ(items.appends, 1);
    EXPECT_TRUE(setStartsAtLogin(true, true, &items));
    EXPECT_EQ(items.appends, 1);
    EXPECT_EQ(items.removals, 0);

    // Changing only the hidden flag moves the entry to the end.
    items.entries.append({ other, false });
    // Before this call the list is other, copy, own, other. The own entry is removed and appended
    // anew, so the size stays 4 and the new entry comes last.
    EXPECT_TRUE(setStartsAtLogin(true, false, &items));
    ASSERT_EQ(items.entries.size(), 4);
    EXPECT_EQ(items.entries.last().url, ownUrl());
    EXPECT_FALSE(items.entries.last().hidden);

    // Failures answer false and leave the rest alone.
    items.listStatus = -3;
    // The list still holds the program's entry and hands it over, but the failing status alone
    // makes the answer false.
    EXPECT_FALSE(startsAtLoginHidden(&hidden, &items));
    EXPECT_FALSE(setStartsAtLogin(false, false, &items));
    items.listStatus = 0;
    items.removeStatus = -5;
    EXPECT_FALSE(setStartsAtLogin(false, false, &items));
    // The refused removal left the entry in place. A caller that does not need the hidden flag may
    // pass null.
    EXPECT_TRUE(startsAtLoginHidden(nullptr, &items));
    items.removeStatus = 0;
    items.appendStatus = -7;
    // The flag differs from the stored one, so the old entry is removed before a new one is added.
    // With the append refused, the old entry is not put back and the program no longer starts at
    // login.
    EXPECT_FALSE(setStartsAtLogin(true, true, &items));
    EXPECT_FALSE(startsAtLoginHidden(nullptr, &items));
}

TEST(ApplicationExtensions, AutostartEntries)
{
    // The autostart folder itself is not created here, so the first list meets a path that does
    // not exist.
    const QString folder = test::makeTemporaryFolder() + QStringLiteral("/autostart");
    util::AutostartLoginItems items(folder);
    QList<util::LoginItems::Entry> entries;
    EXPECT_EQ(items.list(&entries), 0); // no folder yet: no items
    EXPECT_TRUE(entries.isEmpty());

    test::writeFile(folder + QStringLiteral("/a-editor.desktop"),
                    "[Desktop Entry]\nType=Application\nName=Editor\nExec=/usr/bin/editor --restore %U\n");
    test::writeFile(folder + QStringLiteral("/b-off.desktop"),
                    "[Desktop Entry]\nType=Application\nExec=/usr/bin/off\nHidden=true\n");
    test::writeFile(folder + QStringLiteral("/c-gnome-off.desktop"),
                    "[Desktop Entry]\nExec=/usr/bin/off2\nX-GNOME-Autostart-enabled=false\n");
    test::writeFile(folder + QStringLiteral("/d-quoted.desktop"),
                    "[Desktop Entry]\nExec=\"/opt/My Apps/tool\" -x\n[Other Group]\nExec=/wrong\n");
    test::writeFile(folder + QStringLiteral("/notes.txt"), "not an entry");

    ASSERT_EQ(items.list(&entries), 0);
    // Two of the five files count. Hidden=true and X-GNOME-Autostart-enabled=false switch an entry
    // off, and notes.txt is no desktop entry. The URL holds the program's path alone: arguments
    // and quotes are dropped, and the Exec line in the other group is ignored.
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].url, QUrl::fromLocalFile(QStringLiteral("/usr/bin/editor")));
    EXPECT_EQ(entries[1].url, QUrl::fromLocalFile(QStringLiteral("/opt/My Apps/tool")));

    // The program's own entry, with a path that needs quoting, round-trips with its hidden flag.
    const QUrl odd = QUrl::fromLocalFile(QStringLiteral("/opt/odd \"dir\"/50% $HOME\\corvale"));
    // The blank, quotes, percent sign, dollar sign and backslash in this path all have a meaning
    // in an Exec line; if one were written unescaped, another path would come back and indexOf
    // would answer -1.
    EXPECT_EQ(items.append(odd, true), 0);
    EXPECT_EQ(items.append(QUrl::fromLocalFile(QStringLiteral("/usr/bin/corvale")), false), 0);
    ASSERT_EQ(items.list(&entries), 0);
    ASSERT_EQ(entries.size(), 4);
    // Looks in entries as last listed, by URL, so the checks do not depend on where the new files
    // sort. The -1 for an absent URL is why each use as an index follows an ASSERT_GE.
    const auto indexOf = [&](const QUrl& url) -> qsizetype {
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (entries[i].url == url)
                return i;
        }
        return -1;
    };
    const QUrl corvale = QUrl::fromLocalFile(QStringLiteral("/usr/bin/corvale"));
    ASSERT_GE(indexOf(odd), 0);
    EXPECT_TRUE(entries[indexOf(odd)].hidden);
    ASSERT_GE(indexOf(corvale), 0);
    EXPECT_FALSE(entries[indexOf(corvale)].hidden);
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/Corvale.desktop")));
    // The second entry finds Corvale.desktop taken and gets a numbered name instead of overwriting
    // it.
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/Corvale 1.desktop")));

    // Removal by index counts only the entries that start.
    const qsizetype quoted = indexOf(QUrl::fromLocalFile(QStringLiteral("/opt/My Apps/tool")));
    ASSERT_GE(quoted, 0);
    EXPECT_EQ(items.removeAt(quoted), 0);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/d-quoted.desktop")));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/b-off.desktop")));
    // Three entries are left, so 7 is past the end and must give a failure status.
    EXPECT_NE(items.removeAt(7), 0);

    // The whole rule set on the real entries.
    EXPECT_TRUE(setStartsAtLogin(true, true, &items));
    bool hidden = false;
    EXPECT_TRUE(startsAtLoginHidden(&hidden, &items));
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(setStartsAtLogin(false, false, &items));
    EXPECT_FALSE(startsAtLoginHidden(&hidden, &items));
    ASSERT_EQ(items.list(&entries), 0);
    // The editor and the two appended entries remain. /usr/bin/corvale stays because its path is
    // not that of the running test executable.
    EXPECT_EQ(entries.size(), 3);
}
