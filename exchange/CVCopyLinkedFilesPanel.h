#pragma once

#include "exchange/CVCopyLinkedFilesOperationDelegate.h"
#include "platform/core/OperationQueue.h"
#include "platform/ui/window/WindowController.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <memory>

class CVItem;

namespace platform {
class Alert;
class Button;
class ProgressIndicator;
class TextField;
class Window;
} // namespace platform

// The sheet that copies linked items into the library: a text naming the item being copied, a progress
// bar and Cancel. It runs one CVCopyLinkedFilesOperation on its own queue and follows it as its delegate;
// a failed item asks, with a modal alert while the operation waits, whether to go on with the next one.
// The sheet ends with 1 when the operation ended and 0 when it was cancelled. There is one, shared.
//
// It asks first, with an alert sheet whose suppression box is "Move original file(s) to Trash after copying";
// a failed item asks "Continue"/"Cancel".
class CVCopyLinkedFilesPanel : public platform::WindowController, public CVCopyLinkedFilesOperationDelegate {
    Q_OBJECT

public:
    // Called when the sheet has ended, with its return code.
    using DidEndHandler = std::function<void(qint64 returnCode)>;

    static CVCopyLinkedFilesPanel& sharedPanel();

    CVCopyLinkedFilesPanel();
    ~CVCopyLinkedFilesPanel() override;

    // Asks whether to copy the linked items into the library folder, with a check box for moving the
    // originals to the trash, as a sheet on parentWindow; on "Continue" the copy sheet follows.
    void confirmCopyingItems(const QList<CVItem*>& items, platform::Window* parentWindow);

    // Starts copying items on a sheet of parentWindow (without one, the copy runs alone and didEnd is
    // still called at its end).
    void showSheetToCopyItems(const QList<CVItem*>& items, bool removeOriginals, platform::Window* parentWindow,
                              DidEndHandler didEnd = nullptr);
    Q_INVOKABLE void cancel(QObject* sender);

    QString messageText() const { return m_messageText; }
    void setMessageText(const QString& text);
    quint64 numberToCopy() const { return m_numberToCopy; }
    void setNumberToCopy(quint64 number);
    quint64 numberCopied() const { return m_numberCopied; }
    void setNumberCopied(quint64 number);
    platform::ProgressIndicator* progress();
    platform::OperationQueue& queue() { return m_queue; }
    // The operation of the running copy; null between copies.
    std::shared_ptr<CVCopyLinkedFilesOperation> operation() const { return m_operation; }

    void copyLinkedFilesOperationDidStart(CVCopyLinkedFilesOperation* operation) override;
    void copyLinkedFilesOperationWillCopyItemWithName(CVCopyLinkedFilesOperation* operation, const QString& name) override;
    void copyLinkedFilesOperationDidCopyItem(CVCopyLinkedFilesOperation* operation) override;
    void copyLinkedFilesOperationDidEncounterError(CVCopyLinkedFilesOperation* operation, const platform::Error& error,
                                                   const QString& itemName) override;
    void copyLinkedFilesOperationDidCancel(CVCopyLinkedFilesOperation* operation) override;
    void copyLinkedFilesOperationDidEnd(CVCopyLinkedFilesOperation* operation) override;

protected:
    std::unique_ptr<platform::Window> makeWindow() override;
    const platform::KeyValueAccessors* accessors() const override;

private:
    void endSheet(qint64 returnCode);

    QPointer<platform::ProgressIndicator> m_progress;
    QPointer<platform::TextField> m_messageField;
    QString m_messageText;
    quint64 m_numberToCopy = 0;
    quint64 m_numberCopied = 0;
    platform::OperationQueue m_queue;
    std::shared_ptr<CVCopyLinkedFilesOperation> m_operation;
    DidEndHandler m_didEnd;
    std::unique_ptr<platform::Alert> m_confirmation;
    bool m_showsSheet = false;
};
