#pragma once

#include "platform/core/Error.h"

#include <QtGlobal>

class CVImportBookmarksOperation;
class CVItem;

// What a bookmark import tells the sheet following it; each call arrives on the main thread while the
// operation waits. Every callback is optional.
class CVImportBookmarksOperationDelegate {
public:
    virtual ~CVImportBookmarksOperationDelegate() = default;
    virtual void importBookmarksOperationWillStart(CVImportBookmarksOperation*) {}
    virtual void importBookmarksOperationWillImportBookmarks(CVImportBookmarksOperation*, quint64) {}
    virtual void importBookmarksOperationDidImportBookmark(CVImportBookmarksOperation*, CVItem*) {}
    virtual void importBookmarksOperationDidEncounterError(CVImportBookmarksOperation*, const platform::Error&) {}
    virtual void importBookmarksOperationDidEnd(CVImportBookmarksOperation*) {}
};
