/*
 * Puts together the list of content plug-ins and turns it into the process-wide manager.
 * installSharedManager() takes the list from loadList(), pairs it with the names excluded in the
 * user defaults, and then publishes a content service that reads the resulting manager. The
 * manager has to be in place before the service is constructed, because the service is given it at
 * that point.
 */
#include "content/CVBuiltInPlugIns.h"

#include "content/BookmarkPlugIn/CVWebBookmarkPlugIn.h"
#include "content/EncryptedItemPlugIn/CVEncryptedItemPlugIn.h"
#include "content/HTMLPlugIn/CVHTMLPlugIn.h"
#include "content/ImagePlugIn/CVImagePlugIn.h"
#include "content/MoviePlugIn/CVMoviePlugIn.h"
#include "content/NotePlugIn/CVNotePlugIn.h"
#include "content/PDFPlugIn/CVPDFPlugIn.h"
#include "content/QuickLookPlugIn/CVQuickLookPlugIn.h"
#include "content/SoundPlugIn/CVSoundPlugIn.h"
#include "content/SourceCodePlugIn/CVSourceCodePlugIn.h"
#include "content/TextPlugIn/CVTextPlugIn.h"
#include "content/WebArchivePlugIn/CVWebArchivePlugIn.h"
#include "content/WebPDFPlugIn/CVWebPDFPlugIn.h"
#include "content/core/CVPlugInContentService.h"
#include "platform/core/MainThread.h"
#include "platform/core/UserDefaults.h"

CVPlugInLoadList CVBuiltInPlugIns::loadList()
{
    CVPlugInLoadList list;
    // Taking these addresses calls nothing, so building the list makes no plug-in by itself.
    list.notePlugIn = &CVPlugIn::plugin<CVNotePlugIn>;
    list.optionalPlugIns.push_back(&CVPlugIn::plugin<CVTextPlugIn>);
    list.optionalPlugIns.push_back(&CVPlugIn::plugin<CVMoviePlugIn>);
    list.optionalPlugIns.push_back(&CVPlugIn::plugin<CVImagePlugIn>);
    list.optionalPlugIns.push_back(&CVPlugIn::plugin<CVPDFPlugIn>);
    list.optionalPlugIns.push_back(&CVPlugIn::plugin<CVSoundPlugIn>);
    list.optionalPlugIns.push_back(&CVPlugIn::plugin<CVSourceCodePlugIn>);
    list.optionalPlugIns.push_back(&CVPlugIn::plugin<CVHTMLPlugIn>);
    list.optionalPlugIns.push_back(&CVPlugIn::plugin<CVWebArchivePlugIn>);
    list.optionalPlugIns.push_back(&CVPlugIn::plugin<CVWebPDFPlugIn>);
    list.optionalPlugIns.push_back(&CVPlugIn::plugin<CVWebBookmarkPlugIn>);
    list.encryptedItemPlugIn = &CVPlugIn::plugin<CVEncryptedItemPlugIn>;
    list.quickLookPlugIn = &CVPlugIn::plugin<CVQuickLookPlugIn>;
    return list;
}

void CVBuiltInPlugIns::installSharedManager()
{
    Q_ASSERT(platform::MainThread::isMainThread());
    // A manager that is already there is kept, whoever installed it. The exclusions are read only
    // inside this branch, so a changed setting has no effect on a manager that exists.
    if (!CVPlugInManager::hasSharedManager()) {
        const QStringList excluded =
            platform::UserDefaults::standardUserDefaults().stringArrayForKey(CVPlugInManager::CVExcludedPlugInsKey);
        CVPlugInManager::installSharedManager(std::make_unique<CVPlugInManager>(loadList(), excluded));
    }
    // Lives as long as the registry it reads: to the end of the process.
    static CVPlugInContentService service(CVPlugInManager::sharedManager());
    // The slot gets a plain pointer, which stays valid because the service is a function-local
    // static.
    CVItemContentService::setShared(&service);
}
