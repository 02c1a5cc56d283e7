#pragma once

#include "model/CVGroupPasteboard.h"

#include <QList>
#include <QString>
#include <QStringList>

class CVGroup;
class CVItem;

namespace platform {
class Pasteboard;
}

// What the groups list and the library window may do with a drag over one group, and the item moves a
// drop carries out. Each kind of group answers for itself: folders take items and groups by moving them,
// the trash takes them to remove them, plain groups add items, the library group takes items back out of
// folders, item-type groups take items of another type only as far as their file type allows, and the
// computed groups take nothing. Kinds without rules of their own answer with the file and content rules
// every group shares. Main thread.
//
// Item-type groups take only a PDF across between documents and web pages. Items are read from a pasteboard
// as object-ID URIs. A dropped item's file that changes item-type folder is moved first, then the item's file
// name, type and path are set in that order; a failed move answers the drop NO and leaves lastDropFailure.
class CVGroupsDropRules {
public:
    // The pasteboard's contents for the model's questions, with the types in the pasteboard's order.
    static CVGroupPasteboard::Contents contentsOfPasteboard(const platform::Pasteboard& pasteboard);
    // Library items travel as the object-ID URIs of saved items; items of another library read as none.
    static bool writeItemsToPasteboard(const QList<CVItem*>& items, platform::Pasteboard& pasteboard);
    static QList<CVItem*> itemsFromPasteboard(const platform::Pasteboard& pasteboard);
    static CVGroup* groupFromPasteboard(const platform::Pasteboard& pasteboard);

    // The operation a drop on group would perform, deciding by the first of types the pasteboard offers;
    // none refuses.
    static unsigned dragOperation(CVGroup* group, const platform::Pasteboard& pasteboard, const QStringList& types);

    // Web links: a pasteboard that names an http or https page, which a bookmark, a web archive or a web
    // PDF could be made of; an image on the pasteboard is no web link.
    static bool isWebLink(const platform::Pasteboard& pasteboard);
    static bool canMakeWebCapture(const platform::Pasteboard& pasteboard);
    // The operation of a web link drop: action is "DefaultWebLinkDragAction" (0 bookmark, 1 web archive,
    // 2 web PDF), sourceMask the drag's allowed operations, targetOperation the target's answer and
    // canCapture whether a web archive or web PDF can be made. Copy captures the page, link makes a
    // bookmark.
    static unsigned webLinkDropOperation(qint64 action, unsigned sourceMask, unsigned targetOperation, bool canCapture);

    // One dropped item into destination, as the groups list's drop does it: into a folder, back to its
    // type folder for the library group or its own item-type group, across to another item-type group
    // (its file moves to that type's folder first), out of the trash into any other group. False, with
    // what failed in failure, when a move failed; the item is then left as it was.
    static bool dropItem(CVItem* item, CVGroup* destination, QString* failure = nullptr);
};
