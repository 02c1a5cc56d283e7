#pragma once

#include "exchange/CVLibraryExportOperationDelegate.h"
#include "exchange/CVLibraryImportOperationDelegate.h"
#include "platform/core/OperationQueue.h"
#include "platform/ui/window/WindowController.h"

#include <QPointer>

#include <functional>
#include <memory>

class CVLibraryImportOperation;

namespace platform {
class ProgressIndicator;
class TextField;
class Window;
} // namespace platform

// The sheet that brings another library of the program, or a library property list file, into the open
// library: a title, a progress line and bar, and Cancel. For a store file it runs the export of that
// library (read-only) and then the import of the list it gathered, on its own queue; a property list
// file is imported alone. Both imports wait for a running sync, the last copy job and the last download.
// Errors are shown in an alert. The sheet ends with 1 when the import ended and 0 after a cancel, a
// failed export or a failed import. There is one, shared.
class CVLibraryImportPanel : public platform::WindowController,
                             public CVLibraryExportOperationDelegate,
                             public CVLibraryImportOperationDelegate {
    Q_OBJECT

public:
    using DidEndHandler = std::function<void(qint64 returnCode)>;

    static CVLibraryImportPanel& sharedImportPanel();

    CVLibraryImportPanel();
    ~CVLibraryImportPanel() override;

    // The store file of another library ("cvlibrary"), on a sheet of window (without one the import runs
    // alone and didEnd is still called at its end).
    void showSheetOnWindowToImportCorvaleLibraryAtPath(platform::Window* window, const QString& path, DidEndHandler didEnd = nullptr);
    // A library property list file ("cvlibxml").
    void showSheetOnWindowToImportXMLLibraryAtPath(platform::Window* window, const QString& path, DidEndHandler didEnd = nullptr);
    Q_INVOKABLE void cancelImport(QObject* sender);

    QString titleMessage() const { return m_titleMessage; }
    void setTitleMessage(const QString& text);
    QString informationMessage() const { return m_informationMessage; }
    void setInformationMessage(const QString& text);
    QString libraryName() const { return m_libraryName; }
    platform::ProgressIndicator* importProgress();
    platform::OperationQueue& operationQueue() { return m_operationQueue; }
    bool isImporting() const { return !m_ended; }

    // Asks the user for the open library's encryption password (main thread); none when the user cancels.
    using PasswordProvider = std::function<std::optional<QString>()>;
    void setPasswordProvider(PasswordProvider provider) { m_passwordProvider = std::move(provider); }

    void libraryExportOperationDidStart(CVLibraryExportOperation* operation) override;
    void libraryExportOperationDidEncounterError(CVLibraryExportOperation* operation, const platform::Error& error) override;
    void libraryExportOperationDidCancel(CVLibraryExportOperation* operation) override;
    void libraryExportOperationDidEnd(CVLibraryExportOperation* operation) override;

    void libraryImportOperationDidStart(CVLibraryImportOperation* operation) override;
    void libraryImportOperationWillImportRecordsOfType(CVLibraryImportOperation* operation, const QString& type) override;
    void libraryImportOperationWillImportRecords(CVLibraryImportOperation* operation, quint64 count, const QString& type) override;
    void libraryImportOperationDidImportRecord(CVLibraryImportOperation* operation) override;
    std::optional<QString> libraryImportOperationNeedsEncryptionPassword(CVLibraryImportOperation* operation) override;
    void libraryImportOperationDidEncounterError(CVLibraryImportOperation* operation, const platform::Error& error) override;
    void libraryImportOperationDidCancel(CVLibraryImportOperation* operation) override;
    void libraryImportOperationDidEnd(CVLibraryImportOperation* operation) override;

protected:
    std::unique_ptr<platform::Window> makeWindow() override;
    const platform::KeyValueAccessors* accessors() const override;

private:
    bool beginSheet(platform::Window* window, const QString& path, DidEndHandler didEnd);
    void addImportOperation(const std::shared_ptr<CVLibraryImportOperation>& operation,
                            const std::shared_ptr<platform::Operation>& after);
    void showError(const platform::Error& error);
    void endSheet(qint64 returnCode);

    QPointer<platform::ProgressIndicator> m_importProgress;
    QPointer<platform::TextField> m_titleField;
    QPointer<platform::TextField> m_informationField;
    QString m_titleMessage;
    QString m_informationMessage;
    QString m_libraryName;
    platform::OperationQueue m_operationQueue;
    std::weak_ptr<platform::Operation> m_running;
    PasswordProvider m_passwordProvider;
    DidEndHandler m_didEnd;
    bool m_exportFailed = false;
    bool m_importFailed = false;
    bool m_ended = true;
};
