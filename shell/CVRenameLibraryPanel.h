#pragma once

#include "platform/ui/control/TextFieldDelegate.h"
#include "platform/ui/window/WindowController.h"

#include "platform/ui/control/Button.h"
#include "platform/ui/control/TextField.h"

#include <QPointer>

#include <functional>

class CVLibraryFile;

namespace platform {
class Window;
}

// The sheet that renames a library: a name field, the reason the name cannot be taken, and Rename /
// Cancel. The name is made file-name safe as it is typed; Rename is offered only for a non-empty name
// that differs from the library's and is not taken in the library folder's parent folder.
class CVRenameLibraryPanel : public platform::WindowController, public platform::TextFieldDelegate {
    Q_OBJECT

public:
    static inline const QString FileExistsMessage = QStringLiteral("File already exsists");
    // Called when the sheet ends: 1 from Rename, 0 from Cancel.
    using DidEndHandler = std::function<void(CVRenameLibraryPanel* panel, qint64 returnCode)>;

    CVRenameLibraryPanel();
    ~CVRenameLibraryPanel() override;

    // Fills the name with the library's and shows the sheet on window.
    void showRenameSheetOnWindow(platform::Window* window, CVLibraryFile* libraryFile, DidEndHandler handler);
    Q_INVOKABLE void rename(QObject* sender);
    Q_INVOKABLE void cancel(QObject* sender);

    QString name() const { return m_name; }
    // Takes the name as typed; validateName makes it safe first when it comes through a field.
    void setName(const QString& name);
    CVLibraryFile* libraryFile() const { return m_libraryFile; }
    QString errorMessage() const { return m_errorMessage; }
    bool canRename() const;
    // Replaces the proposed name by its file-name-safe form and accepts it.
    bool validateName(QVariant& value, platform::Error* error);

    platform::TextField* nameField() const { return m_nameField; }
    platform::Button* renameButton() const { return m_renameButton; }

    void controlTextDidChange(platform::TextField* field) override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;

protected:
    std::unique_ptr<platform::Window> makeWindow() override;
    void awakeFromNib() override;
    const platform::KeyValueAccessors* accessors() const override;

private:
    void endSheet(qint64 returnCode);
    // Whether the name is taken by another entry of the library folder's parent.
    bool nameIsTaken(const QString& name) const;
    void updateErrorMessage();

    QString m_name;
    CVLibraryFile* m_libraryFile = nullptr;
    QString m_errorMessage;
    DidEndHandler m_handler;
    QPointer<platform::TextField> m_nameField;
    QPointer<platform::TextField> m_errorField;
    QPointer<platform::Button> m_renameButton;
};
