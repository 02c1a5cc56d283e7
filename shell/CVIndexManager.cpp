/*
 * Keeps one index manager for the process, bound to the open library's index folder. sharedManager
 * returns the same object while it is open on that folder and otherwise replaces it, so a pointer
 * obtained earlier may dangle after a later call.
 */
#include "shell/CVIndexManager.h"

#include "model/CVLibraryManager.h"
#include "shell/CVStandInLog.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace {

std::unique_ptr<CVIndexManager>& instance()
{
    static std::unique_ptr<CVIndexManager> manager;
    return manager;
}

} // namespace

CVIndexManager* CVIndexManager::sharedManager()
{
    CVStandInLog::record(QStringLiteral("CVIndexManager sharedManager"));
    const QString folder = CVLibraryManager::sharedManager().libraryIndexesFolderPath();
    std::unique_ptr<CVIndexManager>& manager = instance();
    if (manager && manager->m_open && manager->m_folder == folder)
        return manager.get();
    // Dropped before the folder is tried, so a failure leaves no manager of the previous library
    // behind.
    manager.reset();
    if (folder.isEmpty() || !QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        return nullptr;
    manager.reset(new CVIndexManager(folder));
    return manager.get();
}

void CVIndexManager::closeIndexes()
{
    CVStandInLog::record(QStringLiteral("CVIndexManager closeIndexes"));
    m_open = false;
}
