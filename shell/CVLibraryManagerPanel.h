#pragma once

#include "platform/store/Predicate.h"
#include "platform/ui/window/WindowController.h"
#include "platform/ui/window/WindowDelegate.h"

#include <QString>
#include <QVariantList>

#include <memory>
#include <vector>

class CVLibrariesArrayController;
class CVLibraryFile;

namespace platform {
class Button;
class TableView;
class Window;
}

// The libraries window: every known library (one row per link file in the Libraries folder whose
// library still exists), the open one first and marked current, libraries lying in a trash hidden. The
// user switches to a library, creates or opens one, renames one, moves one to the trash and chooses which
// library syncs. The application delegate makes it once, runs it modally (runModal) and switches to
// selectedLibrary when the run ends with 1; 0 means nothing is to happen.
//
// Built in code, with CVLibrariesArrayController (its array controller and actions), CVRenameLibraryPanel
// (the rename sheet) and CVLibraryFileTableCell (icon, name, tilde-abbreviated path). Its rows are
// CVLibraryFiles (model/), each following its sync flag through CVSyncService; "Libraries.plist" is read and
// written only through CVKnownLibraries. The open library cannot be renamed or moved to the trash; a library
// folder is moved to the freedesktop trash or renamed only when it is a folder of its own (never the home
// folder, the program's data or documents folder, a standard folder, one that holds one of these, or one that
// holds another library); a rename moves folder and store together (the folder goes back when the store
// cannot follow), then the link file, its record and the list entry.
class CVLibraryManagerPanel : public platform::WindowController, public platform::WindowDelegate {
    Q_OBJECT

public:
    static constexpr qint64 SwitchLibraryCode = 1;
    static constexpr qint64 CloseWindowCode = 0;

    // Lists the link files of the library manager's Libraries folder.
    CVLibraryManagerPanel();
    ~CVLibraryManagerPanel() override;

    // The rows, the list's content, in the order they were added.
    QVariantList libraries() const;
    qsizetype countOfLibraries() const { return qsizetype(m_libraries.size()); }
    CVLibraryFile* objectInLibrariesAtIndex(qsizetype index) const;
    // The panel owns the rows.
    void insertObject(std::unique_ptr<CVLibraryFile> library, qsizetype index);
    void removeObjectFromLibrariesAtIndex(qsizetype index);
    // Appends the row and answers it.
    CVLibraryFile* addLibrary(std::unique_ptr<CVLibraryFile> library);

    // The list's filter, "isInTrash == NO": rows whose library lies in a trash are not shown.
    static platform::PredicatePtr librariesFilterPredicate();
    // The selected row, read by the application delegate after the modal run; null without a selection.
    CVLibraryFile* selectedLibrary() const;
    // The first row marked current (the open library), or null.
    CVLibraryFile* currentLibrary() const;

    // Shows the window and runs it modally; answers SwitchLibraryCode or CloseWindowCode.
    qint64 runModal();
    // Orders the window out and ends the modal run with 1.
    Q_INVOKABLE void switchLibrary(QObject* sender);
    // Orders the window out and ends the modal run with 0.
    Q_INVOKABLE void closeWindow(QObject* sender);
    // Every row's current mark against the library manager's open library; the list is rearranged. Runs
    // on every CVActiveLibraryDidChangeNotification.
    void activeLibraryDidChange();

    CVLibrariesArrayController* librariesController() const { return m_librariesController.get(); }
    platform::TableView* librariesTable() const { return m_librariesTable; }
    platform::Button* syncCheckbox() const { return m_syncCheckbox; }

    void windowDidBecomeKey(platform::Window* window) override;
    void windowWillClose(platform::Window* window) override;

protected:
    std::unique_ptr<platform::Window> makeWindow() override;
    void windowDidLoad() override;
    const platform::KeyValueAccessors* accessors() const override;

private:
    void endModalRun(qint64 code);

    std::unique_ptr<CVLibrariesArrayController> m_librariesController;
    std::vector<std::unique_ptr<CVLibraryFile>> m_libraries;
    // Rows taken out of the list stay alive with the window: the table may still hold them until it
    // reloads.
    std::vector<std::unique_ptr<CVLibraryFile>> m_removed;
    platform::TableView* m_librariesTable = nullptr;
    platform::Button* m_syncCheckbox = nullptr;
    bool m_endingRun = false;
};
