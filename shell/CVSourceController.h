#pragma once

#include <QList>
#include <QString>

#include <functional>

class CVGroup;
class CVLibrary;

// What the library window asks of the source list it shows, as answers over that list's selection:
// whether the selected group can be removed, renamed, edited as a smart group, given a subfolder,
// revealed or linked to, and whether the trash can be emptied. The groups list answers through it;
// the tags list will, once it is there.
class CVSourceController {
public:
    using Selection = std::function<QList<CVGroup*>()>;

    CVSourceController(CVLibrary* library, Selection selection);

    CVLibrary* library() const { return m_library; }
    QList<CVGroup*> selectedGroups() const;
    CVGroup* selectedGroup() const;

    bool canRemove() const;
    bool canEditGroup() const;
    bool canEditSmartGroup() const;
    bool canAddSubfolder() const;
    bool canRevealInFinder() const;
    bool canCopyGroupLink() const;
    bool canEmptyTrash() const;
    // By action: "renameGroup:", "revealInFinder:", "remove:", "emptyTrash:", "addSubfolder:",
    // "editSmartGroup:", "copyGroupLink:"; every other action is enabled.
    bool validateAction(const QString& action) const;

private:
    CVLibrary* m_library;
    Selection m_selection;
};
