/*
 * Runs the preference upgrade against throw-away settings files and checks which keys it writes,
 * what values they get and what its result reports. The key sets describe what single upgrade
 * steps are expected to write, and the tests join them into the full set for a given starting
 * version. The fixture holds two stores, the settings being upgraded and those of the predecessor.
 * upgradeFrom() seeds the first, takes a snapshot, runs the upgrade and returns the difference, so
 * whatever a test wants the upgrade to find must be stored before that call. The last test works
 * without the fixture, on the settings shared by the whole process.
 */
#include "shell/CVDefaultPreferences.h"

#include "platform/core/PropertyList.h"
#include "platform/core/UserDefaults.h"
#include "tests/shell/ShellPrinters.h"
#include "tests/support/TestHelpers.h"
#include "util/ApplicationExtensions.h"

#include <QColor>

#include <gtest/gtest.h>

#include <set>

namespace {

using Keys = std::set<QString>;

// The keys whose value the upgrade wrote or changed.
Keys writtenKeys(const QVariantMap& before, const QVariantMap& after)
{
    // Walks the later state only, so a key that the upgrade removed is not reported, nor is one
    // rewritten with an equal value. With {A: 1, B: 2} before and {A: 1, B: 3, C: 0} after, the
    // answer is {B, C}. Tests that care about a removal check hasKey() themselves.
    Keys keys;
    for (auto it = after.begin(); it != after.end(); ++it)
        if (!before.contains(it.key()) || before.value(it.key()) != it.value())
            keys.insert(it.key());
    return keys;
}

// The result is a set, so a key named by two steps counts once: ShowShelf and ShelfTabPosition
// stand in both step 1 lists, UseSmartQuotes in steps 6 and 9.
Keys unite(std::initializer_list<Keys> parts)
{
    Keys all;
    for (const Keys& part : parts)
        all.insert(part.begin(), part.end());
    return all;
}

// Expected when the predecessor store is empty. With predecessor settings present, several of
// these are taken over or removed instead, as PredecessorUserKeepsTheirSettings shows.
const Keys step1Fresh { "CheckForLinks", "LinkColor", "DefaultNoteFontName", "DefaultNoteFontSize",
                        "DefaultNoteTextColor", "DefaultNoteBackgroundColor", "AutoCheckSpelling",
                        "DefaultFileImportAction", "PreserveSearchField", "ShowShelf", "ShelfTabPosition",
                        "ShowDateCreatedColumn" };
// Expected from step 1 whether or not there are predecessor settings. Only the fresh installation
// test compares the whole list; the predecessor test samples it through DefaultNewItemsAction.
const Keys step1Common { "DefaultOpenItemsAction", "DefaultNewItemsAction", "ShowLabelColors",
                         "GenerateItemThumbnails", "ShowGroupItemCounts", "ShowTagItemCounts",
                         "PreviewOrientation", "SaveEncryptionPassword", "ShowShelf", "ShelfTabPosition",
                         "ShelfScreenEdge" };
// Steps 2 and 3 are expected on a fresh installation only, because the oldest version in the
// upgrade table, 205, is already past them.
const Keys step2 { "ConfirmItemDelete", "ConfirmFolderDelete", "ConfirmGroupDelete", "ConfirmLabelDelete",
                   "ConfirmTagDelete" };
const Keys step3 { "CVShelfShowLibraryName" };
// Expected from version 205 but no longer from 210. It contains both icon size modes, which step 9
// turns into sizes, so the order of the two steps affects the outcome.
const Keys step4 { "DefaultRichTextFontName", "DefaultRichTextFontSize", "DefaultPlainTextFontName",
                   "DefaultPlainTextFontSize", "HighlightColor", "DefaultPDFDisplayMode",
                   "DefaultPDFBackgroundColor", "AutoRenameBookmarks", "GenerateWebThumbnails",
                   "ListIconSizeMode", "ThumbnailsIconSizeMode", "AutoImportFiles", "ImportSpotlightComments",
                   "ImportSpotlightKeywords", "CVExportTagsToSpotlightComments", "CVPrefixExportedTags",
                   "CVExportedTagsPrefix", "ShowCommentsColumn", "ShowTagsColumn", "ShowDateImportedColumn" };
const Keys step6 { "CVShelfSaveQuickNoteWhenClosed", "UseSmartQuotes" };
const Keys step7 { "ConfirmTagBundleDelete", "AutoTagSavedItems", "AutoTagImportedItems", "MaxAutoTagsCount",
                   "AutoTagMinScoreFactor", "DefaultNoteScaleFactor", "DefaultTextScaleFactor",
                   "WebPDFMinWidth", "WebPDFMinHeight" };
const Keys step8 { "CVISyncAtStartup" };
// ImportOpenMetaTags and AnimateImages are still expected when upgrading from 235, while the other
// keys of this list are not. A change to the list therefore has to be checked against the 235 row
// of the upgrade table too.
const Keys step9 { "ListIconSize", "ThumbnailsIconSize", "WebKitDebugFullPageZoomPreferenceKey", "UseSmartQuotes",
                   "UseSmartDashes", "UseSmartInsertDelete", "AutoCorrectSpelling", "UseDataDetectors",
                   "UseTextReplacement", "ImportOpenMetaTags", "AnimateImages" };
// Part of every expected set, because the stored build, absent or 2300, always differs from the
// 2450 the fixture passes in.
const Keys build { "Corvale Build" };

class DefaultPreferencesTest : public ::testing::Test {
protected:
    // Also called directly by the tests that loop over cases, to swap both stores for new ones
    // between two upgrades. Anything a case needs must therefore be stored after this call.
    void SetUp() override
    {
        const QString folder = test::makeTemporaryFolder(QStringLiteral("defaults"));
        m_defaults = std::make_unique<platform::UserDefaults>(folder + QStringLiteral("/settings.plist"));
        m_predecessor = std::make_unique<platform::UserDefaults>(folder + QStringLiteral("/predecessor.plist"));
    }

    // Stores what the previous run left and runs the upgrade; answers the keys it wrote.
    Keys upgradeFrom(int version, int storedBuild, CVDefaultPreferences::Result* result = nullptr,
                     const QString& systemVersionFile = QString())
    {
        // A version or build of 0 means that nothing is stored: the key stays absent, as on a
        // first run, instead of holding a zero.
        if (version)
            m_defaults->setInteger(version, CVDefaultPreferences::VersionKey);
        if (storedBuild)
            m_defaults->setInteger(storedBuild, CVDefaultPreferences::BuildKey);
        // Taken after seeding, so the version and build just stored do not count as written.
        // Values a test stored earlier are in it as well and show up in the answer only if the
        // upgrade changes them.
        const QVariantMap before = m_defaults->dictionaryRepresentation();
        // 2450 plays the running build and is what the tests later expect under BuildKey. The
        // upgrade gets a plain pointer to the predecessor store, which the fixture keeps owning.
        CVDefaultPreferences upgrade(*m_defaults, m_predecessor.get(), 2450);
        // A path that does not exist keeps the system version of the machine running the tests out
        // of the outcome, unless a test supplies its own file.
        upgrade.setSystemVersionFilePath(systemVersionFile.isEmpty() ? QStringLiteral("/nonexistent/SystemVersion.plist")
                                                                     : systemVersionFile);
        const CVDefaultPreferences::Result r = upgrade.setupDefaultPreferences();
        if (result)
            *result = r;
        return writtenKeys(before, m_defaults->dictionaryRepresentation());
    }

    // The settings being upgraded; tests seed them before upgradeFrom() and inspect them
    // afterwards.
    std::unique_ptr<platform::UserDefaults> m_defaults;
    // Empty unless a test fills it, which makes a run from version 0 a fresh installation.
    std::unique_ptr<platform::UserDefaults> m_predecessor;
};

TEST_F(DefaultPreferencesTest, FreshInstallationWritesEveryStepOnce)
{
    CVDefaultPreferences::Result result;
    const Keys written = upgradeFrom(0, 0, &result);
    // CVExportOpenMetaTags is added by hand because it belongs to none of the step sets: a fresh
    // installation writes it, while the upgrade from 210 must leave it absent.
    const Keys expected = unite({ step1Fresh, step1Common, step2, step3, step4, step6, step7, step8, step9,
                                  { "CVExportOpenMetaTags" }, build });
    // Compares whole sets, so a key written without being listed fails the test just as a missing
    // one does. A new preference has to be added to its step's set above.
    EXPECT_EQ(written, expected);
    EXPECT_FALSE(m_defaults->hasKey(QStringLiteral("ShowDateAddedColumn")));
    EXPECT_TRUE(m_defaults->boolForKey(QStringLiteral("CVExportOpenMetaTags")));
    EXPECT_TRUE(result.showWhatsNew);
    EXPECT_TRUE(result.performFullRescan);
    // Must stop the test when there is no schedule, since the next two lines dereference the
    // optional.
    ASSERT_TRUE(result.softwareUpdateSchedule.has_value());
    EXPECT_TRUE(result.softwareUpdateSchedule->automaticallyChecksForUpdates);
    EXPECT_EQ(result.softwareUpdateSchedule->updateCheckInterval, 86400.0);
    EXPECT_EQ(m_defaults->integerForKey(CVDefaultPreferences::BuildKey), 2450);
    // The version itself is the delegate's to store, later in the start-up.
    EXPECT_FALSE(m_defaults->hasKey(CVDefaultPreferences::VersionKey));

    // Values as other code reads them.
    EXPECT_TRUE(m_defaults->boolForKey(QStringLiteral("CheckForLinks")));
    EXPECT_EQ(m_defaults->doubleForKey(QStringLiteral("DefaultNoteFontSize")), 12.0);
    EXPECT_EQ(m_defaults->doubleForKey(QStringLiteral("DefaultPlainTextFontSize")), 10.0);
    // The name depends on the fonts of the machine, so the test can only ask that there is one.
    EXPECT_FALSE(m_defaults->stringForKey(QStringLiteral("DefaultNoteFontName")).isEmpty());
    EXPECT_EQ(m_defaults->integerForKey(QStringLiteral("DefaultNewItemsAction")), 1);
    EXPECT_EQ(m_defaults->integerForKey(QStringLiteral("ShelfTabPosition")), 1);
    EXPECT_EQ(m_defaults->integerForKey(QStringLiteral("MaxAutoTagsCount")), 5);
    EXPECT_EQ(m_defaults->floatForKey(QStringLiteral("WebPDFMinWidth")), 640.0f);
    EXPECT_EQ(m_defaults->stringForKey(QStringLiteral("CVExportedTagsPrefix")), QStringLiteral("&"));
    EXPECT_FALSE(m_defaults->boolForKey(QStringLiteral("GenerateItemThumbnails")));
    // Fresh list mode 0 and thumbnails mode 1 become 16 and 48.
    EXPECT_EQ(m_defaults->floatForKey(QStringLiteral("ListIconSize")), 16.0f);
    EXPECT_EQ(m_defaults->floatForKey(QStringLiteral("ThumbnailsIconSize")), 48.0f);
    // Colours are stored as data and read back through the same transformer.
    const struct {
        const char* key;
        QColor color;
    } colors[] = { { "LinkColor", QColor::fromRgbF(0, 0, 1) },
                   { "HighlightColor", QColor::fromRgbF(1, 1, 0) },
                   { "DefaultNoteBackgroundColor", QColor::fromRgbF(1, 1, 1) },
                   { "DefaultPDFBackgroundColor", QColor::fromRgbF(0.5, 0.5, 0.5) } };
    // The first check stops the test if the value is not a byte array, before anything tries to
    // unarchive it. The colours are then compared through rgba(), which has eight bits per
    // channel, because comparing QColor objects would also compare their colour model and finer
    // component values, and 0.5 has no exact integer form.
    for (const auto& c : colors) {
        const QVariant stored = m_defaults->objectForKey(QString::fromLatin1(c.key));
        ASSERT_EQ(stored.metaType().id(), QMetaType::QByteArray) << c.key;
        const QColor color = CVDefaultPreferences::unarchivedColor(stored).value<QColor>();
        EXPECT_EQ(color.rgba(), c.color.rgba()) << c.key;
    }
}

// Every plain value a fresh installation writes, as the rest of the program reads it.
TEST_F(DefaultPreferencesTest, FreshInstallationWritesTheInitialValues)
{
    upgradeFrom(0, 0);
    // The values are checked one by one here because the set comparison in the previous test tells
    // only that a key was written, not what it holds.
    const struct {
        const char* key;
        double value; // booleans as 0 and 1
    } values[] = {
        { "CheckForLinks", 1 }, { "DefaultNoteFontSize", 12 }, { "AutoCheckSpelling", 1 },
        { "DefaultFileImportAction", 0 }, { "PreserveSearchField", 0 }, { "ShowShelf", 1 },
        { "ShelfTabPosition", 1 }, { "ShowDateCreatedColumn", 0 }, { "DefaultOpenItemsAction", 0 },
        { "DefaultNewItemsAction", 1 }, { "ShowLabelColors", 1 }, { "GenerateItemThumbnails", 0 },
        { "ShowGroupItemCounts", 1 }, { "ShowTagItemCounts", 1 }, { "PreviewOrientation", 0 },
        { "SaveEncryptionPassword", 1 }, { "ShelfScreenEdge", 0 }, { "ConfirmItemDelete", 1 },
        { "ConfirmFolderDelete", 1 }, { "ConfirmGroupDelete", 1 }, { "ConfirmLabelDelete", 1 },
        { "ConfirmTagDelete", 1 }, { "CVShelfShowLibraryName", 1 }, { "DefaultRichTextFontSize", 12 },
        { "DefaultPlainTextFontSize", 10 }, { "DefaultPDFDisplayMode", 1 }, { "AutoRenameBookmarks", 1 },
        { "GenerateWebThumbnails", 0 }, { "ListIconSizeMode", 0 }, { "ThumbnailsIconSizeMode", 1 },
        { "AutoImportFiles", 1 }, { "ImportSpotlightComments", 1 }, { "ImportSpotlightKeywords", 0 },
        { "CVExportTagsToSpotlightComments", 0 }, { "CVPrefixExportedTags", 1 }, { "ShowCommentsColumn", 0 },
        { "ShowTagsColumn", 0 }, { "ShowDateImportedColumn", 0 }, { "CVShelfSaveQuickNoteWhenClosed", 1 },
        { "UseSmartQuotes", 1 }, { "ConfirmTagBundleDelete", 1 }, { "AutoTagSavedItems", 1 },
        { "AutoTagImportedItems", 1 }, { "MaxAutoTagsCount", 5 }, { "AutoTagMinScoreFactor", 1 },
        { "DefaultNoteScaleFactor", 1 }, { "DefaultTextScaleFactor", 1 }, { "WebPDFMinWidth", 640 },
        { "WebPDFMinHeight", 100 }, { "CVISyncAtStartup", 1 }, { "ListIconSize", 16 }, { "ThumbnailsIconSize", 48 },
        { "WebKitDebugFullPageZoomPreferenceKey", 1 }, { "UseSmartDashes", 1 }, { "UseSmartInsertDelete", 1 },
        { "AutoCorrectSpelling", 1 }, { "UseDataDetectors", 1 }, { "UseTextReplacement", 1 },
        { "ImportOpenMetaTags", 1 }, { "AnimateImages", 1 }, { "CVExportOpenMetaTags", 1 },
    };
    for (const auto& v : values) {
        const QString key = QString::fromLatin1(v.key);
        // Without this check a key that was never written could pass for one of the many expected
        // zeros.
        ASSERT_TRUE(m_defaults->hasKey(key)) << v.key;
        // Comparing doubles exactly works because every value in the table is a whole number; a
        // fractional one might be stored with less precision and would need a tolerance.
        EXPECT_EQ(m_defaults->doubleForKey(key), v.value) << v.key;
    }
    // The font names are the user's standard and fixed-pitch fonts.
    EXPECT_EQ(m_defaults->stringForKey(QStringLiteral("DefaultRichTextFontName")),
              m_defaults->stringForKey(QStringLiteral("DefaultNoteFontName")));
    EXPECT_FALSE(m_defaults->stringForKey(QStringLiteral("DefaultPlainTextFontName")).isEmpty());
}

TEST_F(DefaultPreferencesTest, UpgradesRunOnlyTheNewerSteps)
{
    // Each row gives the version the previous run stored and everything the upgrade may write from
    // there. The higher the version, the shorter the list: 205 still gets step 4, 210 starts at
    // step 6, 235 gets two keys and 245 only the build number, without the What's New window.
    const struct {
        int version;
        Keys expected;
        bool showWhatsNew;
    } cases[] = {
        { 205, unite({ step4, step6, step7, step8, step9, build }), true },
        { 210, unite({ step6, step7, step8, step9, { "ShowDateAddedColumn" }, build }), true },
        { 235, unite({ { "ImportOpenMetaTags", "AnimateImages" }, build }), true },
        { 245, build, false },
    };
    for (const auto& c : cases) {
        // Each case needs new stores. Values left by the case before would already equal what the
        // upgrade writes and so drop out of the returned keys.
        SetUp();
        // A user who turned the imported-date column on keeps it as the added-date column.
        m_defaults->setBool(true, QStringLiteral("ShowDateImportedColumn"));
        // The seeded values differ from those step 4 writes, so from 205 the reset shows up as a
        // change: list mode 2 to 0, thumbnails mode 5 to 1, the imported-date column from true to
        // false. From 210 the modes survive until step 9, and 2 becomes a list size of 48 while 5
        // becomes a thumbnail size of 64.
        m_defaults->setInteger(2, QStringLiteral("ListIconSizeMode"));
        m_defaults->setInteger(5, QStringLiteral("ThumbnailsIconSizeMode"));
        CVDefaultPreferences::Result result;
        const Keys written = upgradeFrom(c.version, 2300, &result);
        EXPECT_EQ(written, c.expected) << "from " << c.version;
        EXPECT_EQ(result.showWhatsNew, c.showWhatsNew) << "from " << c.version;
        EXPECT_EQ(result.previousVersion, c.version);
        EXPECT_EQ(result.previousBuild, 2300);
        // An update schedule is handed out on a fresh installation, not on an upgrade from any of
        // these versions.
        EXPECT_FALSE(result.softwareUpdateSchedule.has_value()) << "from " << c.version;
        EXPECT_EQ(m_defaults->integerForKey(CVDefaultPreferences::BuildKey), 2450);
        if (c.version == 205) {
            // Step 4 reset the modes to 0 and 1 before step 9 read them.
            EXPECT_FALSE(m_defaults->hasKey(QStringLiteral("ShowDateAddedColumn")));
            EXPECT_EQ(m_defaults->floatForKey(QStringLiteral("ListIconSize")), 16.0f);
        }
        if (c.version == 210) {
            EXPECT_TRUE(m_defaults->boolForKey(QStringLiteral("ShowDateAddedColumn")));
            EXPECT_EQ(m_defaults->floatForKey(QStringLiteral("ListIconSize")), 48.0f);
            EXPECT_EQ(m_defaults->floatForKey(QStringLiteral("ThumbnailsIconSize")), 64.0f);
            EXPECT_FALSE(m_defaults->hasKey(QStringLiteral("CVExportOpenMetaTags")));
        }
    }
}

TEST_F(DefaultPreferencesTest, PredecessorUserKeepsTheirSettings)
{
    m_predecessor->setInteger(3, CVDefaultPreferences::PredecessorVersionKey);
    // Archived with the upgrade's own function, so that the bytes can be compared unchanged after
    // the run.
    const QByteArray red = CVDefaultPreferences::archivedColor(QColor(Qt::red)).toByteArray();
    m_predecessor->setObject(red, QStringLiteral("LinkColor"));
    m_predecessor->setObject(QStringLiteral("Palatino"), QStringLiteral("DefaultNoteFontName"));
    m_predecessor->setDouble(15.0, QStringLiteral("DefaultNoteFontSize"));
    m_predecessor->setBool(false, QStringLiteral("AutoCheckSpelling"));
    // This value changes its name on the way: the 2 is expected under DefaultFileImportAction
    // afterwards. DefaultWebLinkDragAction on the next line keeps its own.
    m_predecessor->setInteger(2, QStringLiteral("DefaultDragAction"));
    m_predecessor->setInteger(1, QStringLiteral("DefaultWebLinkDragAction"));
    m_predecessor->setBool(true, QStringLiteral("PreserveSearchField"));
    m_predecessor->setBool(true, QStringLiteral("InfoDrawerVisible"));
    // A key the predecessor lacks is removed, not left as it was.
    m_defaults->setBool(true, QStringLiteral("InfoViewVisible"));
    // The opposite of the fresh value, which is off, so finding it still on shows that the fresh
    // values were not applied over the user's.
    m_defaults->setBool(true, QStringLiteral("ShowDateCreatedColumn"));
    // The predecessor has no text colour while the current settings hold red. The key must be gone
    // after the run, which tells a removal apart from a copy that simply skips missing keys.
    m_predecessor->removeObjectForKey(QStringLiteral("DefaultNoteTextColor"));
    m_defaults->setObject(red, QStringLiteral("DefaultNoteTextColor"));

    CVDefaultPreferences::Result result;
    upgradeFrom(0, 0, &result);
    EXPECT_TRUE(result.showWhatsNew);
    EXPECT_EQ(m_defaults->dataForKey(QStringLiteral("LinkColor")), red);
    EXPECT_EQ(m_defaults->stringForKey(QStringLiteral("DefaultNoteFontName")), QStringLiteral("Palatino"));
    EXPECT_EQ(m_defaults->doubleForKey(QStringLiteral("DefaultNoteFontSize")), 15.0);
    EXPECT_FALSE(m_defaults->boolForKey(QStringLiteral("AutoCheckSpelling")));
    EXPECT_EQ(m_defaults->integerForKey(QStringLiteral("DefaultFileImportAction")), 2);
    EXPECT_EQ(m_defaults->integerForKey(QStringLiteral("DefaultWebLinkDragAction")), 1);
    EXPECT_TRUE(m_defaults->boolForKey(QStringLiteral("PreserveSearchField")));
    EXPECT_TRUE(m_defaults->boolForKey(QStringLiteral("InfoViewVisible")));
    EXPECT_FALSE(m_defaults->hasKey(QStringLiteral("DefaultNoteTextColor")));
    // Seeded in neither store. A fresh installation would have written white here, so its absence
    // shows that the upgrade took the predecessor's path.
    EXPECT_FALSE(m_defaults->hasKey(QStringLiteral("DefaultNoteBackgroundColor")));
    // None of the fresh values: the created-date column stays as the user had it.
    EXPECT_TRUE(m_defaults->boolForKey(QStringLiteral("ShowDateCreatedColumn")));
    // Also seeded in neither store, yet expected to be on: this key is written even when the other
    // fresh values are not.
    EXPECT_TRUE(m_defaults->boolForKey(QStringLiteral("CheckForLinks")));
    // The common values are written in both cases.
    EXPECT_EQ(m_defaults->integerForKey(QStringLiteral("DefaultNewItemsAction")), 1);
}

TEST_F(DefaultPreferencesTest, PredecessorDomainReadsAsEmptyOnThisSystem)
{
    // The upgrade is built by hand in this test because upgradeFrom() passes the fixture's
    // predecessor store, and here the real foreign domain has to be read.
    const auto domain = platform::UserDefaults::foreignDomain(CVDefaultPreferences::PredecessorDomain);
    EXPECT_TRUE(domain->dictionaryRepresentation().isEmpty());
    // The standard upgrade therefore writes the fresh values.
    CVDefaultPreferences upgrade(*m_defaults, domain.get(), 2450);
    upgrade.setupDefaultPreferences();
    EXPECT_FALSE(m_defaults->dataForKey(QStringLiteral("LinkColor")).isEmpty());
    // 0 is the fresh value; a value carried over from a predecessor would be that user's own
    // choice.
    EXPECT_EQ(m_defaults->integerForKey(QStringLiteral("DefaultFileImportAction")), 0);
}

TEST_F(DefaultPreferencesTest, EarlyBuildsTurnItemThumbnailsOffOnlyOnTheAffectedSystems)
{
    const QString folder = test::makeTemporaryFolder(QStringLiteral("system"));
    // Two conditions must hold together: a system before 10.5.3 and a stored build of at most
    // 1661. The last three rows each break one of them: 10.5.3 and 10.6.0 are too new, and build
    // 1662 is one too high even on 10.5.1. The row with "10.5" covers a version without a third
    // part, which has to sort before 10.5.3.
    const struct {
        const char* productVersion;
        int storedBuild;
        bool turnedOff;
    } cases[] = { { "10.5.2", 1661, true }, { "10.5", 1500, true }, { "10.5.3", 1661, false },
                  { "10.6.0", 1661, false }, { "10.5.1", 1662, false } };
    int index = 0;
    for (const auto& c : cases) {
        SetUp();
        const QString path = folder + QStringLiteral("/SystemVersion%1.plist").arg(index++);
        // Has to succeed before the upgrade runs. Three of the rows expect no change, and without
        // a readable file they could pass although no version was ever compared.
        ASSERT_TRUE(platform::PropertyList::writeToFile(
            QVariantMap { { QStringLiteral("ProductVersion"), QString::fromLatin1(c.productVersion) } }, path,
            platform::PropertyListFormat::Xml, true));
        // Version 245: no other step writes the setting, so any change is the build-gated step's.
        m_defaults->setBool(true, QStringLiteral("GenerateItemThumbnails"));
        upgradeFrom(245, c.storedBuild, nullptr, path);
        EXPECT_EQ(m_defaults->boolForKey(QStringLiteral("GenerateItemThumbnails")), !c.turnedOff)
            << c.productVersion << " build " << c.storedBuild;
    }
}

} // namespace

TEST(DefaultPreferencesStandardTest, StoresTheRunningBuildInTheProgramsSettings)
{
    // These settings are shared by the whole process and not made anew for the test, so it cannot
    // assume that they are empty.
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    // Removing the key first makes previousBuild 0 and ensures that the number read afterwards was
    // stored by this run.
    defaults.removeObjectForKey(CVDefaultPreferences::BuildKey);
    CVDefaultPreferences upgrade;
    const CVDefaultPreferences::Result result = upgrade.setupDefaultPreferences();
    const int build = HSExtensions::mainBundleInfoDictionary().value(HSExtensions::BundleVersionKey).toString().toInt();
    // toInt() gives 0 for missing or non-numeric text. Without this check, a bundle without a
    // build number could match a build key that was never written.
    EXPECT_GT(build, 0);
    EXPECT_EQ(defaults.integerForKey(CVDefaultPreferences::BuildKey), build);
    EXPECT_EQ(result.previousBuild, 0);
}
