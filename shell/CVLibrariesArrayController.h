#pragma once

#include "platform/binding/ArrayController.h"
#include "platform/ui/panel/SavePanelDelegate.h"
#include "platform/ui/table/TableViewDelegate.h"

#include <QObject>

#include <functional>
#include <memory>

class CVLibraryFile;
class CVLibraryManagerPanel;
class CVRenameLibraryPanel;

namespace platform {
class Button;
class SavePanel;
class TableView;
}

// The libraries list's controller and the actions of the libraries window: create, open, rename and move
// a library to the trash, choose the one library that syncs, and switch by double click. The open library
// is protected: it cannot be renamed or moved to the trash while its store is in use.
class CVLibrariesArrayController : public QObject,
                                   public platform::ArrayController,
                                   public platform::TableViewDelegate,
                                   public platform::SavePanelDelegate {
    Q_OBJECT

public:
    explicit CVLibrariesArrayController(CVLibraryManagerPanel* panel);
    ~CVLibrariesArrayController() override;

    void setLibrariesTable(platform::TableView* table) { m_librariesTable = table; }
    platform::TableView* librariesTable() const { return m_librariesTable; }
    void setSyncCheckbox(platform::Button* checkbox) { m_syncCheckbox = checkbox; }
    platform::Button* syncCheckbox() const { return m_syncCheckbox; }
    CVRenameLibraryPanel* renameLibraryPanel() const { return m_renameLibraryPanel.get(); }

    // Whether syncing is switched on in the system at all; this desktop has no such switch, so the
    // default answers yes.
    void setSystemSyncEnabledQuery(std::function<bool()> query) { m_systemSyncEnabled = std::move(query); }

    // The selected row, or null.
    CVLibraryFile* selectedLibraryFile() const;
    // A row is selected and it is not the open library (rename, move to the trash, switch).
    bool canModifySelection() const;

    using platform::ArrayController::add;
    using platform::ArrayController::remove;
    Q_INVOKABLE void add(QObject* sender);
    Q_INVOKABLE void remove(QObject* sender);
    Q_INVOKABLE void renameLibrary(QObject* sender);
    Q_INVOKABLE void openLibrary(QObject* sender);
    Q_INVOKABLE void toggleSync(QObject* sender);
    Q_INVOKABLE void rowDoubleClicked(QObject* sender);

    // Sheet ends.
    void addLibrarySheetDidEnd(platform::SavePanel* panel, qint64 returnCode);
    void removeLibraryAlertDidEnd(CVLibraryFile* library, qint64 returnCode);
    void renameSheetDidEnd(CVRenameLibraryPanel* panel, qint64 returnCode);
    void openLibraryPanelDidEnd(platform::SavePanel* panel, qint64 returnCode);

    // Sorted by current first, then name; the current row selected; the double action set.
    void awakeFromNib();
    // The sync checkbox shows the selected row's flag.
    void updateSyncCheckbox();

    // Table delegate: each row's icon and tilde-abbreviated path.
    void willDisplayDataCell(platform::TableView* tableView, platform::Cell* cell, platform::TableColumn* column,
                             qsizetype row) override;
    void selectionDidChange(platform::TableView* tableView) override;
    // Save panel delegate: a name already taken in the chosen folder is refused, the panel stays.
    bool panelValidateURL(platform::SavePanel* panel, const QUrl& url, platform::Error* error) override;

    bool setSelectionIndexes(const QList<qsizetype>& indexes) override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;

protected:
    const platform::KeyValueAccessors* accessors() const override;

private:
    void showEnableSyncAlertForLibrary(CVLibraryFile* library);
    void showDisableSyncAlertForLibrary(CVLibraryFile* library);
    void enableSyncAlertDidEnd(CVLibraryFile* library, qint64 returnCode);
    void disableSyncAlertDidEnd(CVLibraryFile* library, qint64 returnCode);
    // Shows a modal alert with one OK button.
    void runAlert(const QString& message, const QString& informative);
    // Shows an alert as a sheet on the libraries window (button titles in English, shown localized); done
    // receives the answer.
    void beginAlertSheet(const QString& message, const QString& informative, const QStringList& buttons,
                         std::function<void(qint64)> done);
    // After a rename: the link file takes the new store name, points at the new store, and the list entry
    // follows; answers the link file's new path, or empty when it could not be renamed.
    QString relinkRenamedLibrary(const QString& aliasPath, const QString& newStorePath, const QString& storeUUID);
    // Whether the library's folder is its own to move: no standard folder and no other library in it.
    bool ownsItsFolder(const CVLibraryFile* library) const;
    // Whether the row is still one of the list's rows.
    bool isListed(const CVLibraryFile* library) const;
    // Selects a row of the list and ends the modal run with 1.
    void selectAndSwitch(CVLibraryFile* library);

    CVLibraryManagerPanel* m_panel;
    platform::TableView* m_librariesTable = nullptr;
    platform::Button* m_syncCheckbox = nullptr;
    std::unique_ptr<CVRenameLibraryPanel> m_renameLibraryPanel;
    std::unique_ptr<platform::SavePanel> m_savePanel;
    bool m_panelPending = false;
    std::function<bool()> m_systemSyncEnabled;
};
