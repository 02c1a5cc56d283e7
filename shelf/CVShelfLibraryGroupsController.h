#pragma once

#include "shelf/CVShelfGroupsController.h"

class CVShelfLibraryController;

// The groups list of the shelf's Library pane: every group the user browses (smart groups too), selectable,
// opened with Return, Enter or space (and a double click, through the pane); Find goes to the pane's search
// field.
class CVShelfLibraryGroupsController : public CVShelfGroupsController {
    Q_OBJECT

public:
    explicit CVShelfLibraryGroupsController(QObject* parent = nullptr);

    CVShelfLibraryController* shelfLibraryController() const { return m_libraryController; }
    void setShelfLibraryController(CVShelfLibraryController* controller) { m_libraryController = controller; }

    QList<CVGroup*> childrenForFolder(CVFolder* folder) const override;
    bool shouldSelectItem(platform::OutlineView* outlineView, const QVariant& item) override;
    void outlineViewEnterKeyPressed(CVOutlineView* outline, const platform::Event& event) override;
    void outlineViewSpaceKeyPressed(CVOutlineView* outline, const platform::Event& event) override;
    void performFindPanelAction(CVOutlineView* outline, QObject* sender) override;

private:
    void openSelectedGroup(CVOutlineView* outline);

    CVShelfLibraryController* m_libraryController = nullptr;
};
