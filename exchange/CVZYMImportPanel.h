#pragma once

#include "exchange/CVZYMImportOperationDelegate.h"
#include "platform/core/OperationQueue.h"
#include "platform/ui/panel/SavePanelDelegate.h"
#include "platform/ui/window/WindowController.h"

#include <QPointer>

#include <functional>
#include <memory>

class CVZYMImportOperation;

namespace platform {
class ProgressIndicator;
class TextField;
class Window;
} // namespace platform

// The sheet that imports a predecessor (ZYM) library: a title, a progress line and bar, and Cancel. It
// runs one CVZYMImportOperation on its own queue, after a running sync, the last copy job and the last
// download, and follows it. An error is shown in an alert; after a finished import it offers to move
// the predecessor library folder to the Trash. The sheet ends with 1 after a finished import and 0 after
// a cancel or an error. There is one, shared.
class CVZYMImportPanel : public platform::WindowController,
                         public CVZYMImportOperationDelegate,
                         public platform::SavePanelDelegate {
    Q_OBJECT

public:
    using DidEndHandler = std::function<void(qint64 returnCode)>;

    static CVZYMImportPanel& sharedImportPanel();

    CVZYMImportPanel();
    ~CVZYMImportPanel() override;

    // Lets the user choose the archive "ZYM Library" in an open panel on window, then imports it.
    void showImportSheetOnWindow(platform::Window* window);
    // Imports the archive at path on a sheet of window (without one the import runs alone and didEnd
    // is still called at its end).
    void showImportSheetOnWindow(platform::Window* window, const QString& path, DidEndHandler didEnd);
    Q_INVOKABLE void cancelImport(QObject* sender);

    QString titleMessage() const { return m_titleMessage; }
    void setTitleMessage(const QString& text);
    QString informationMessage() const { return m_informationMessage; }
    void setInformationMessage(const QString& text);
    platform::ProgressIndicator* importProgress();
    platform::OperationQueue& operationQueue() { return m_operationQueue; }
    // Whether a sheet is up.
    bool isImporting() const { return !m_ended; }

    // Whether path is the root of a mounted local volume (no remove question is asked for such a folder).
    static bool isVolumeRootPath(const QString& path);

    void importOperationDidStart(CVZYMImportOperation* operation) override;
    void importOperationDidStartImportingLabels(CVZYMImportOperation* operation) override;
    void importOperationDidStartImportingTags(CVZYMImportOperation* operation) override;
    void importOperationWillStartImportingItems(CVZYMImportOperation* operation, quint64 count) override;
    void importOperationWillImportItemWithName(CVZYMImportOperation* operation, const QString& name) override;
    void importOperationDidImportItem(CVZYMImportOperation* operation) override;
    void importOperationDidStartImportingGroups(CVZYMImportOperation* operation) override;
    void importOperationDidEncounterError(CVZYMImportOperation* operation, const platform::Error& error) override;
    void importOperationDidCancel(CVZYMImportOperation* operation) override;
    void importOperationDidEnd(CVZYMImportOperation* operation) override;

    bool panelShouldEnableURL(platform::SavePanel* panel, const QUrl& url) override;

protected:
    std::unique_ptr<platform::Window> makeWindow() override;
    const platform::KeyValueAccessors* accessors() const override;

private:
    void showCopiedText();
    void endSheet(qint64 returnCode);

    QPointer<platform::ProgressIndicator> m_importProgress;
    QPointer<platform::TextField> m_titleField;
    QPointer<platform::TextField> m_informationField;
    QPointer<platform::Window> m_parentWindow;
    QString m_titleMessage;
    QString m_informationMessage;
    platform::OperationQueue m_operationQueue;
    std::weak_ptr<CVZYMImportOperation> m_operation;
    DidEndHandler m_didEnd;
    bool m_ended = true;
};
