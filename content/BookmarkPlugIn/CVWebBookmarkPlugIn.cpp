/*
 * Fills the bookmark plug-in's table of file formats when the plug-in is constructed, and makes a
 * new editor or preferences controller on each request.
 */
#include "content/BookmarkPlugIn/CVWebBookmarkPlugIn.h"

#include "content/BookmarkPlugIn/CVBookmarkPlugInPrefsController.h"
#include "content/BookmarkPlugIn/CVWebBookmarkEditor.h"
#include "platform/core/LocalizedString.h"

CVWebBookmarkPlugIn::CVWebBookmarkPlugIn()
{
    const std::pair<const char*, const char*> kinds[] = {
        {"webloc", "Web Bookmark"},   {"url", "Internet Explorer Bookmark"}, {"ftploc", "FTP Bookmark"},
        {"mailloc", "Mail Bookmark"}, {"afploc", "AFP Bookmark"},           {"fileloc", "File Bookmark"},
        {"newsloc", "News Bookmark"}, {"vncloc", "VNC Bookmark"},           {"inetloc", "Generic Bookmark"},
    };
    // One format per extension, so each kind keeps its own localised title, in the order of the
    // array. The 6 is the number itemType() returns, so the two have to stay equal.
    for (const auto& [extension, name] : kinds) {
        m_formats.append(std::make_shared<CVPlugInFormat>(QStringList{QString::fromLatin1(extension)},
                                                          platform::localizedString(QString::fromLatin1(name)),
                                                          classIdentifier(), 6));
    }
}

CVPlugInEditor* CVWebBookmarkPlugIn::editorForItem(CVItem* item) { return new CVWebBookmarkEditor(item, this); }

CVPlugInPrefsViewController* CVWebBookmarkPlugIn::prefsViewController() { return new CVBookmarkPlugInPrefsController; }
