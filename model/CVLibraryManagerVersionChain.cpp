// The version chain of CVLibraryManager: the upgrade steps that carry a store written by an older model
// version up to the version the final open takes over.

#include "model/CVLibraryManager.h"

#include "model/CVLibraryMigrationStep.h"
#include "model/CVLibraryModel.h"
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
    const qlonglong build = HSExtensions::mainBundleInfoDictionary().value(HSExtensions::BundleVersionKey).toString().toLongLong(&parsed);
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
    // stale) into the migrated store as part of the step itself.
    const auto stepMetadata = [](int newVersion, bool withBuild) {
        QVariantMap changes{{CVLibraryVersionKey, newVersion}, {SelectedGroupsMetadataKey, QVariant()}, {SelectedItemsMetadataKey, QVariant()}};
        if (withBuild && bundleBuild())
            changes.insert(CVLibraryBuildVersionKey, *bundleBuild());
        return changes;
    };
    if (version <= 202) {
        if (!migrateLibrary(CVLibraryModel::versionModelPath(1), CVLibraryModel::versionModelPath(2), options, stepMetadata(203, false)))
            return false;
        m_updateItemFilenames = true;
    }
    if (version <= 209) {
        if (!migrateLibrary(CVLibraryModel::versionModelPath(2), CVLibraryModel::versionModelPath(3), options, stepMetadata(210, true)))
            return false;
        // The backups and sync data that older versions kept in the library folder itself.
        const QString oldBackups = QDir(libraryFolderPath()).filePath(QStringLiteral("Backup"));
        if (QFileInfo(oldBackups).isDir() && !QFileInfo(oldBackups).isSymLink()) {
            const QString backups = backupFolderPath();
            QDirIterator entries(oldBackups, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                 QDirIterator::Subdirectories);
            QStringList files;
            while (entries.hasNext()) {
                entries.next();
                if (!entries.fileInfo().isDir() || entries.fileInfo().isSymLink())
                    files << entries.filePath();
            }
            for (const QString& file : files) {
                const QString relative = QDir(oldBackups).relativeFilePath(file);
                const QString target = QDir(backups).filePath(relative);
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
    if (version <= 219) {
        if (!migrateLibrary(CVLibraryModel::versionModelPath(3), CVLibraryModel::versionModelPath(5), options, stepMetadata(220, false)))
            return false;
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
    if (version <= 229) {
        if (!migrateLibrary(CVLibraryModel::versionModelPath(5), CVLibraryModel::versionModelPath(6), options, stepMetadata(230, false)))
            return false;
        m_updateSystemTagBundles = true;
    }
    if (version <= 234)
        removeFolder(libraryCacheFolderPath());
    return true;
}

bool CVLibraryManager::migrateLibrary(const QString& sourceModelPath, const QString& destinationModelPath, const QVariantMap& options,
                                      const QVariantMap& metadataChanges)
{
    const QString storePath = libraryFilename();

    // 1. One question per load, however many steps run.
    if (!m_migrationMessageDisplayed) {
        m_migrationMessageDisplayed = true;
        const CVAlertPresenter::Alert alert{
            tr("Corvale needs to upgrade its library."),
            tr("Ensure you have a current backup of your library before upgrading. This can take some time for larger libraries."),
            {tr("Upgrade"), tr("Quit")}};
        if (runModalAlert(alert) != CVAlertPresenter::FirstButtonReturn) {
            util::logLine(QStringLiteral("User cancelled library upgrade."));
            return false;
        }
    }

    // 2. The search indexes are made again from the upgraded library.
    removeFolder(libraryIndexesFolderPath());

    // 3. The progress panel, for as long as the step runs.
    std::unique_ptr<CVAlertPresenter::ProgressPanel> panel = m_alertPresenter ? m_alertPresenter->showMigrationProgressPanel() : nullptr;

    // 4.-5. The two models and the mapping between them.
    platform::Error error;
    auto sourceModel = platform::ManagedObjectModel::modelFromFile(sourceModelPath, &error);
    auto destinationModel = sourceModel ? platform::ManagedObjectModel::modelFromFile(destinationModelPath, &error) : nullptr;
    auto mapping = sourceModel && destinationModel
                       ? platform::MappingModel::findMappingModel(CVLibraryModel::ResourceFolder, *sourceModel, *destinationModel)
                       : nullptr;
    if (!mapping) {
        panel.reset();
        presentError(platform::Error::make(CVLibraryManagerErrorDomain, CVLibraryMigrationFailureCode,
                                           platform::formatString(tr("Unable to open library \"%@\". Mapping model not found."), storePath)));
        return false;
    }

    // 6. A copy of the store as it was, in Support/Backup. Steps within the same minute share a name, so
    //    only the first one's copy (the library before the upgrade) is kept.
    if (platform::SqliteDatabase::logSize(storePath) > 0) {
        platform::SqliteDatabase db;
        if (db.open(storePath, platform::SqliteDatabase::OpenMode::ReadWrite))
            db.close();
    }
    const QDateTime now = platform::Clock::current().now().toLocalTime();
    const QLocale locale;
    const QString backupName = HSExtensions::stringSanitizedForFileName(
        QFileInfo(storePath).completeBaseName() + QLatin1Char(' ') + locale.toString(now.date(), QLocale::ShortFormat)
        + QLatin1Char(' ') + locale.toString(now.time(), QLocale::ShortFormat));
    HSExtensions::workaroundCopyItemAtPath(storePath, QDir(backupFolderPath()).filePath(backupName + QLatin1Char('.') + CVLibraryFileType));

    // 7.-11. The step itself, which rolls back by itself on failure.
    bool ok = false;
    error = platform::Error();
    try {
        CVLibraryMigrationStep step(*this, storePath);
        ok = step.migrate(sourceModel, destinationModel, *mapping, options, metadataChanges,
                          [&panel](double progress) {
                              if (panel)
                                  panel->setMigrationProgress(progress);
                          },
                          &error);
    } catch (const std::exception& exception) {
        util::logLine(platform::formatString(QStringLiteral("Exception migrating library: %@"), QString::fromUtf8(exception.what())));
        error = platform::Error::make(CVLibraryManagerErrorDomain, CVLibraryMigrationFailureCode, QString::fromUtf8(exception.what()));
        CVLibraryMigrationStep::recoverInterruptedStep(storePath);
    }
    if (!ok) {
        util::logLine(platform::formatString(QStringLiteral("Error during migration: %@"), error.localizedDescription()));
        if (error.localizedDescription().isEmpty()) {
            platform::Error wrapped = platform::Error::make(
                CVLibraryManagerErrorDomain, CVLibraryMigrationFailureCode,
                tr("Unable to upgrade the library because an error occurred.").chopped(1)
                    + (error.isNull() ? QStringLiteral(".") : QStringLiteral(": ") + error.description()));
            if (!error.isNull())
                wrapped.setUnderlyingError(error);
            error = wrapped;
        }
        presentError(error);
        util::logLine(QStringLiteral("Migration failed"));
        panel.reset();
        return false;
    }
    panel.reset();
    return true;
}
