#pragma once

#include "exchange/CVImportBookmarksOperationDelegate.h"
#include "platform/core/OperationQueue.h"
#include "platform/store/ManagedObjectID.h"
#include "platform/ui/window/WindowController.h"

#include <QPointer>

#include <functional>
#include <memory>

class CVFolder;
class CVImportBookmarksOperation;

namespace platform {
class ProgressIndicator;
class TextField;
class Window;
} // namespace platform

// The sheet that imports an HTML bookmarks file: a title, a progress line and bar, and Cancel. It
// makes the receiving folder at once, runs one CVImportBookmarksOperation on its own queue and follows
// it; an error is shown in an alert. The sheet ends with 1 when the import ended and 0 on a cancel or
// an error. There is one, shared.
class CVImportBookmarkPanel : public platform::WindowController, public CVImportBookmarksOperationDelegate {
    Q_OBJECT

public:
    using DidEndHandler = std::function<void(qint64 returnCode)>;

    static CVImportBookmarkPanel& sharedPanel();

    CVImportBookmarkPanel();
    ~CVImportBookmarkPanel() override;

    // Imports the file into a new folder of folder (the root folder when none) on a sheet of
    // parentWindow (without one the import runs alone and didEnd is still called at its end).
    void showSheetToImportBookmarksFromFile(const QString& path, CVFolder* folder, platform::Window* parentWindow,
                                            DidEndHandler didEnd = nullptr);
    Q_INVOKABLE void cancelImport(QObject* sender);

    // The folder made for the last import; none once it is gone.
    CVFolder* importedFolder() const;
    QString titleMessage() const { return m_titleMessage; }
    void setTitleMessage(const QString& text);
    QString informationMessage() const { return m_informationMessage; }
    void setInformationMessage(const QString& text);
    platform::ProgressIndicator* importProgress();
    platform::OperationQueue& operationQueue() { return m_operationQueue; }
    // The links of the last import that were left out (not web addresses).
    quint64 skippedLinksCount() const { return m_skippedLinksCount; }

    void importBookmarksOperationWillStart(CVImportBookmarksOperation* operation) override;
    void importBookmarksOperationWillImportBookmarks(CVImportBookmarksOperation* operation, quint64 count) override;
    void importBookmarksOperationDidImportBookmark(CVImportBookmarksOperation* operation, CVItem* item) override;
    void importBookmarksOperationDidEncounterError(CVImportBookmarksOperation* operation, const platform::Error& error) override;
    void importBookmarksOperationDidEnd(CVImportBookmarksOperation* operation) override;

protected:
    std::unique_ptr<platform::Window> makeWindow() override;
    const platform::KeyValueAccessors* accessors() const override;

private:
    void showProgressText();
    void endSheet(qint64 returnCode);

    QPointer<platform::ProgressIndicator> m_importProgress;
    QPointer<platform::TextField> m_titleField;
    QPointer<platform::TextField> m_informationField;
    QString m_titleMessage;
    QString m_informationMessage;
    platform::OperationQueue m_operationQueue;
    platform::ManagedObjectID m_importedFolderID;
    quint64 m_imported = 0;
    quint64 m_count = 0;
    quint64 m_skippedLinksCount = 0;
    DidEndHandler m_didEnd;
    bool m_ended = true;
};
