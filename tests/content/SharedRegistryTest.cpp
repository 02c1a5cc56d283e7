/*
 * Checks that the process-wide plug-in manager is installed a single time and then gives the same
 * answers on the main thread and on four reader threads. The main thread's answers for five paths
 * are collected first and become the list the readers compare against. The readers share that list
 * and the paths without changing them, and report through one atomic counter that is looked at
 * after they have been joined.
 */
#include "content/CVBuiltInPlugIns.h"
#include "content/core/CVPlugInManager.h"
#include "model/CVItemContentService.h"
#include "tests/content/ContentTestSupport.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QDir>

#include <atomic>
#include <thread>
#include <vector>

// The registry is built once, on the main thread, before anyone reads it; a later installation cannot
// swap it under readers, and background threads read it without locks and get the main thread's answers.
TEST(SharedRegistryTest, BuiltOnceThenReadFromAnyThread)
{
    CVBuiltInPlugIns::installSharedManager();
    ASSERT_TRUE(CVPlugInManager::hasSharedManager());
    CVPlugInManager& shared = CVPlugInManager::sharedManager();
    // The refused manager has an empty load list, so a swap would also show as wrong types further
    // down.
    EXPECT_FALSE(CVPlugInManager::installSharedManager(std::make_unique<CVPlugInManager>(CVPlugInLoadList{})));
    EXPECT_EQ(&CVPlugInManager::sharedManager(), &shared);
    CVBuiltInPlugIns::installSharedManager();
    EXPECT_EQ(&CVPlugInManager::sharedManager(), &shared);
    // The model asks the registry now.
    EXPECT_EQ(CVItemContentService::shared().itemTypeForFileAtPath(QStringLiteral("Draft.cvnote")), 1);
    EXPECT_EQ(CVItemContentService::shared().itemTypeForFileAtPath(QStringLiteral("Draft.rtf")), 2);

    const QString folder = test::makeTemporaryFolder();
    QDir().mkpath(folder + QStringLiteral("/Welcome.cvnote"));
    test::writeFile(folder + QStringLiteral("/Saved page"), pdfWithInfo("Corvale 2.4", "https://example.org/"));
    test::writeFile(folder + QStringLiteral("/Hello.eml"), "From: a@example.org\r\n\r\nHi\r\n");
    test::writeFile(folder + QStringLiteral("/Picture.zzq"), QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg=="));
    // Two names give little away: one has no extension, and Song.mp3 is never written here, so its
    // 4 has to come from the name.
    const QStringList paths{folder + QStringLiteral("/Welcome.cvnote"), folder + QStringLiteral("/Saved page"),
                            folder + QStringLiteral("/Hello.eml"), folder + QStringLiteral("/Picture.zzq"),
                            QStringLiteral("Song.mp3")};
    QList<int> expected;
    for (const QString& path : paths)
        expected.append(shared.itemTypeForFileAtPath(path));
    EXPECT_EQ(expected, (QList<int>{1, 7, 2, 3, 4}));

    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread) {
        threads.emplace_back([&] {
            for (int round = 0; round < 20; ++round) {
                for (qsizetype index = 0; index < paths.size(); ++index) {
                    // Fetched anew in each pass, so access to the shared instance is exercised 4 *
                    // 20 * 5 = 400 times along with the lookups.
                    const CVPlugInManager& manager = CVPlugInManager::sharedManager();
                    if (manager.itemTypeForFileAtPath(paths[index]) != expected[index])
                        ++mismatches;
                    if (!manager.pluginForFileAtPath(paths[index]))
                        ++mismatches;
                }
            }
        });
    }
    // The threads hold references to locals of this test, so they must end before those go away
    // and before the counter is read.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    CVItemContentService::setShared(nullptr);
}
