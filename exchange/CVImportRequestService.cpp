#include "exchange/CVImportRequestService.h"

#include "exchange/CVImportInfo.h"
#include "model/CVGroup.h"
#include "model/CVLibraryManager.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/core/Timer.h"
#include "util/LogLine.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString promiseFolder(const QString& token)
{
    return QDir(CVLibraryManager::sharedManager().libraryImportsFolderPath()).filePath(token);
}

QStringList arrivedFiles(const CVImportService::PromisedFiles& request)
{
    QStringList arrived;
    const QDir folder(promiseFolder(request.importToken));
    for (const QString& name : request.expectedFilenames)
        if (QFileInfo::exists(folder.filePath(name)))
            arrived << name;
    return arrived;
}

} // namespace

CVImportRequestService::CVImportRequestService() = default;

CVImportRequestService::~CVImportRequestService()
{
    if (m_timer)
        m_timer->invalidate();
}

void CVImportRequestService::install()
{
    static CVImportRequestService service;
    CVImportService::setShared(&service);
}

QList<CVItem*> CVImportRequestService::importPromisedFiles(const PromisedFiles& request)
{
    if (request.importToken.isEmpty() || request.expectedFilenames.isEmpty())
        return {};
    Waiting waiting{request, request.targetGroup ? request.targetGroup->objectID() : platform::ManagedObjectID(), 0};
    waiting.request.targetGroup = nullptr;
    m_waiting.push_back(waiting);
    if (checkPromisedFiles() > 0 && !m_timer) {
        m_timer = platform::Timer::scheduledTimer(PromiseCheckInterval, true, [this](platform::Timer&) {
            if (checkPromisedFiles() == 0 && m_timer) {
                m_timer->invalidate();
                m_timer.reset();
            }
        });
    }
    // The file import job makes the items in the background; none are made yet.
    return {};
}

int CVImportRequestService::checkPromisedFiles()
{
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        const QStringList arrived = arrivedFiles(it->request);
        const bool complete = arrived.size() == it->request.expectedFilenames.size();
        if (!complete && it->waited < PromiseWaitLimit) {
            it->waited += PromiseCheckInterval;
            ++it;
            continue;
        }
        if (!complete)
            util::logLine(QStringLiteral("Promised files of import %1 did not all arrive: %2 of %3 imported")
                              .arg(it->request.importToken)
                              .arg(arrived.size())
                              .arg(it->request.expectedFilenames.size()));
        const Waiting done = *it;
        it = m_waiting.erase(it);
        if (!arrived.isEmpty())
            import(done, arrived);
    }
    return int(m_waiting.size());
}

void CVImportRequestService::import(const Waiting& waiting, const QStringList& arrived)
{
    platform::ManagedObjectContext* context = CVLibraryManager::sharedManager().openManagedObjectContext();
    if (!context)
        return;
    auto* target = dynamic_cast<CVGroup*>(waiting.targetID.isNull() ? nullptr : context->existingObjectWithID(waiting.targetID));
    if (!target || target->isDeleted())
        return;
    const PromisedFiles& request = waiting.request;
    const std::shared_ptr<CVImportInfo> info = CVImportInfo::importInfoWithType(CVImportInfo::PromisedFiles);
    info->setTargetGroup(target);
    info->setImportToken(request.importToken);
    info->setExpectedFilenames(arrived);
    info->setShowShelfWhenImporting(request.showImportOptions);
    info->setIsReady(true);
    info->performImport();
}

bool CVImportRequestService::downloadWebLink(const QUrl& url, CVGroup*, WebLinkAction action)
{
    util::logLine(QStringLiteral("Download of %1 as %2 not started: there is no download queue yet")
                      .arg(url.toDisplayString(), action == WebPDF ? QStringLiteral("a PDF") : QStringLiteral("a web archive")));
    return false;
}
