// The version chain of CVLibraryManager: the upgrade steps that carry a store written by an older model
// version up to the version the final open takes over.

#include "model/CVLibraryManager.h"

#include "model/CVLibraryModel.h"
#include "model/CVLibraryUpgrade.h"
#include "platform/core/Clock.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/FileManager.h"
#include "platform/store/MappingModel.h"
#include "platform/store/SqliteDatabase.h"
#include "util/ApplicationExtensions.h"
#include "util/FileManagerExtensions.h"
#include "util/LogLine.h"
#include "util/StringExtensions.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLocale>

#include <exception>

namespace {

QString tr(const char* text)
{
    return platform::localizedString(QString::fromUtf8(text));
}

const QString SelectedGroupsMetadataKey = QStringLiteral("Selected Groups");
const QString SelectedItemsMetadataKey = QStringLiteral("Selected Items");

// The program's build as a number, when the bundle version reads as one.
std::optional<qlonglong> bundleBuild()
{
    bool parsed = false;
    const qlonglong build = HSExtensions::mainBundleInfoDictionary()
                                .value(HSExtensions::BundleVersionKey)
                                .toString()
                                .toLongLong(&parsed);
    return parsed ? std::optional<qlonglong>(build) : std::nullopt;
}

void removeFolder(const QString& path)
{
    if (!path.isEmpty() && QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
        platform::FileManager::defaultManager().removeItem(path);
}

} // namespace

bool CVLibraryManager::runVersionChain(int version, qlonglong build, const QVariantMap& options)
{
    // Every step writes its version (and drops the selections older versions kept, whose object IDs are
    // stale) into its migrated file; the store takes the last one's place when every step is done.
    const auto stepMetadata = [](int newVersion, bool withBuild) {
        QVariantMap changes { { CVLibraryVersionKey, newVersion }, { SelectedGroupsMetadataKey, QVariant() },
            { SelectedItemsMetadataKey, QVariant() } };
        if (withBuild && bundleBuild())
            changes.insert(CVLibraryBuildVersionKey, *bundleBuild());
        return changes;
    };
    CVLibraryUpgrade upgrade(*this, libraryFilename());
    const auto step = [&](int from, int to, int newVersion, bool withBuild) {
        return migrateLibrary(upgrade, CVLibraryModel::versionModelPath(from),
            CVLibraryModel::versionModelPath(to), options, stepMetadata(newVersion, withBuild));
    };
    const bool stepA = version <= 202;
    const bool stepB = version <= 209;
    const bool stepC = version <= 219;
    const bool stepF = version <= 229;
    if ((stepA && !step(1, 2, 203, false)) || (stepB && !step(2, 3, 210, true))
        || (stepC && !step(3, 5, 220, false)) || (stepF && !step(5, 6, 230, false))) {
        upgrade.rollBack();
        return false;
    }
    platform::Error error;
    if (!upgrade.commit(&error)) {
        upgrade.rollBack();
        presentError(error);
        return false;
    }

    // What the steps leave to do once the upgraded store is in place.
    if (stepA)
        m_updateItemFilenames = true;
    if (stepB) {
        // The backups and sync data that older versions kept in the library folder itself.
        const QString oldBackups = QDir(libraryFolderPath()).filePath(QStringLiteral("Backup"));
        if (QFileInfo(oldBackups).isDir() && !QFileInfo(oldBackups).isSymLink()) {
            const QString backups = backupFolderPath();
            QDirIterator entries(oldBackups,
                QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                QDirIterator::Subdirectories);
            QStringList files;
            while (entries.hasNext()) {
                entries.next();
                if (!entries.fileInfo().isDir() || entries.fileInfo().isSymLink())
                    files << entries.filePath();
            }
            for (const QString& file : files) {
                const QString target = QDir(backups).filePath(QDir(oldBackups).relativeFilePath(file));
                QDir().mkpath(QFileInfo(target).path());
                platform::FileManager::defaultManager().moveItem(file, target); // failures ignored
            }
            removeFolder(oldBackups);
        }
        removeFolder(QDir(libraryFolderPath()).filePath(QStringLiteral("Sync")));
        m_updateItemFilenames = true;
        m_updateFolderFilenames = true;
        m_cleanupSmartGroups = true;
    }
    if (stepC) {
        removeFolder(QDir(libraryFileChangeFolderPath()).filePath(QStringLiteral("File Data")));
        m_updateItemTypeGroups = true;
        m_updateSystemTagBundles = true;
    }
    if (version == 220 && build >= 1 && build <= 2229)
        platform::UserDefaults::standardUserDefaults().setBool(true, CVLibraryUpgradeGroupsOnStartupKey);
    if (version <= 221) {
        m_updateItemFilenames = true;
        m_updateSystemTagBundles = true;
    }
    if (stepF)
        m_updateSystemTagBundles = true;
    if (version <= 234)
        removeFolder(libraryCacheFolderPath());
    return true;
}

bool CVLibraryManager::migrateLibrary(CVLibraryUpgrade& upgrade, const QString& sourceModelPath,
    const QString& destinationModelPath, const QVariantMap& options, const QVariantMap& metadataChanges)
{
    const QString storePath = upgrade.storePath();

    // 1. One question per load, however many steps run; the answer holds for every request of the load.
    if (m_migrationDeclined) {
        util::logLine(QStringLiteral("User cancelled library upgrade."));
        return false;
    }
    if (!m_migrationMessageDisplayed) {
        m_migrationMessageDisplayed = true;
        const CVAlertPresenter::Alert alert { tr("Corvale needs to upgrade its library."),
            tr("Ensure you have a current backup of your library before upgrading. This can take some time "
               "for larger libraries."),
            { tr("Upgrade"), tr("Quit") } };
        if (runModalAlert(alert) != CVAlertPresenter::FirstButtonReturn) {
            m_migrationDeclined = true;
            util::logLine(QStringLiteral("User cancelled library upgrade."));
            return false;
        }
    }

    // 2. The search indexes are made again from the upgraded library.
    removeFolder(libraryIndexesFolderPath());

    // 3. The progress panel, for as long as the step runs.
    std::unique_ptr<CVAlertPresenter::ProgressPanel> panel
        = m_alertPresenter ? m_alertPresenter->showMigrationProgressPanel() : nullptr;

    // 4.-5. The two models and the mapping between them.
    platform::Error error;
    auto sourceModel = platform::ManagedObjectModel::modelFromFile(sourceModelPath, &error);
    auto destinationModel
        = sourceModel ? platform::ManagedObjectModel::modelFromFile(destinationModelPath, &error) : nullptr;
    auto mapping = sourceModel && destinationModel ? platform::MappingModel::findMappingModel(
                       CVLibraryModel::ResourceFolder, *sourceModel, *destinationModel)
                                                   : nullptr;
    if (!mapping) {
        panel.reset();
        presentError(platform::Error::make(CVLibraryManagerErrorDomain, CVLibraryMigrationFailureCode,
            platform::formatString(
                tr("Unable to open library \"%@\". Mapping model not found."), storePath)));
        return false;
    }

    // 6.-7. Before the first step: a copy of the store as it was in Support/Backup (a name taken in the
    //       same minute keeps the earlier copy), then the store is moved aside.
    if (!upgrade.hasBegun()) {
        if (platform::SqliteDatabase::logSize(storePath) > 0) {
            platform::SqliteDatabase db;
            if (db.open(storePath, platform::SqliteDatabase::OpenMode::ReadWrite))
                db.close();
        }
        // Through SQLite's online backup, listed with the other backups (a failure does not stop the upgrade).
        makeBackup(nullptr);
        if (!upgrade.begin(&error)) {
            panel.reset();
            presentError(error);
            return false;
        }
    }

    // 8.-11. The step itself.
    bool ok = false;
    error = platform::Error();
    try {
        ok = upgrade.migrate(
            sourceModel, destinationModel, *mapping, options, metadataChanges,
            [&panel](double progress) {
                if (panel)
                    panel->setMigrationProgress(progress);
            },
            &error);
    } catch (const std::exception& exception) {
        util::logLine(platform::formatString(
            QStringLiteral("Exception migrating library: %@"), QString::fromUtf8(exception.what())));
        error = platform::Error::make(
            CVLibraryManagerErrorDomain, CVLibraryMigrationFailureCode, QString::fromUtf8(exception.what()));
    }
    if (!ok) {
        util::logLine(platform::formatString(
            QStringLiteral("Error during migration: %@"), error.localizedDescription()));
        if (error.localizedDescription().isEmpty()) {
            platform::Error wrapped = platform::Error::make(CVLibraryManagerErrorDomain,
                CVLibraryMigrationFailureCode,
                tr("Unable to upgrade the library because an error occurred.").chopped(1)
                    + (error.isNull() ? QStringLiteral(".") : QStringLiteral(": ") + error.description()));
            if (!error.isNull())
                wrapped.setUnderlyingError(error);
            error = wrapped;
        }
        // The store is back before the error is shown.
        upgrade.rollBack();
        presentError(error);
        util::logLine(QStringLiteral("Migration failed"));
        panel.reset();
        return false;
    }
    panel.reset();
    return true;
}
