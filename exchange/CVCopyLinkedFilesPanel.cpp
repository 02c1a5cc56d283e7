/*
 * Drives the linked-file copy from question to finished sheet. The confirmation alert turns its
 * answer into a list of live items and a trash flag, and the copy sheet passes their object IDs to
 * one operation on a private queue. That operation reports back through the delegate methods,
 * which move the text and the bar, and its last report goes to endSheet. The pointer to the
 * running operation doubles as the busy flag: it is set before the operation is queued and cleared
 * first when the sheet ends. The caller's end handler runs once per accepted request, either from
 * the sheet's own callback or directly when there is no parent window.
 */
#include "exchange/CVCopyLinkedFilesPanel.h"

#include "exchange/CVCopyLinkedFilesOperation.h"
#include "model/CVItem.h"
#include "model/CVLibraryManager.h"
#include "platform/core/Accessors.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/ProgressIndicator.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/panel/AlertPanel.h"
#include "platform/ui/window/Window.h"
#include "util/LogLine.h"

using platform::localizedString;

CVCopyLinkedFilesPanel& CVCopyLinkedFilesPanel::sharedPanel()
{
    // Made once and kept to the end of the process: its window must never outlive the application
    // object, as a static one would.
    static CVCopyLinkedFilesPanel* const panel = new CVCopyLinkedFilesPanel;
    return *panel;
}

CVCopyLinkedFilesPanel::CVCopyLinkedFilesPanel() : m_queue(QStringLiteral("CVCopyLinkedFilesPanel"))
{
    // One operation at a time, since the text, the counters and the bar can follow only one.
    m_queue.setMaxConcurrentOperationCount(1);
}

CVCopyLinkedFilesPanel::~CVCopyLinkedFilesPanel()
{
    // Cancelling before waiting keeps the wait from lasting through all the items still to be
    // copied.
    m_queue.cancelAllOperations();
    m_queue.waitUntilAllOperationsAreFinished();
}

std::unique_ptr<platform::Window> CVCopyLinkedFilesPanel::makeWindow()
{
    auto window = std::make_unique<platform::Window>(QRectF(0, 0, 420, 110), platform::Window::Titled);
    window->setTitle(localizedString(QStringLiteral("Copy Linked Files")));
    platform::View* content = window->contentView();

    // The views belong to the window's content; the members only watch them, as QPointers that
    // turn null when a view is destroyed.
    m_messageField = platform::TextField::labelWithString(QString());
    m_messageField->setFrame(QRectF(20, 76, 380, 18));
    content->addSubview(m_messageField);

    m_progress = new platform::ProgressIndicator(QRectF(20, 50, 380, 16));
    m_progress->setStyle(platform::ProgressIndicator::Style::Bar);
    content->addSubview(m_progress);

    // The button's right edge is 318 + 82 = 400, in line with the bar and the text, which end at
    // 20 + 380.
    auto* cancelButton = new platform::Button(QRectF(318, 10, 82, 28));
    cancelButton->setTitle(localizedString(QStringLiteral("Cancel")));
    // Escape presses the button. The action string below must keep matching the invokable cancel
    // method.
    cancelButton->setKeyEquivalent(QStringLiteral("\x1b"));
    cancelButton->setTarget(this);
    cancelButton->setAction(QStringLiteral("cancel:"));
    content->addSubview(cancelButton);
    return window;
}

platform::ProgressIndicator* CVCopyLinkedFilesPanel::progress()
{
    // Asking for the window builds it on first use; until then m_progress is null.
    window();
    return m_progress;
}

void CVCopyLinkedFilesPanel::setMessageText(const QString& text)
{
    changeValue(m_messageText, text, QStringLiteral("messageText"));
    // The text may be set before the window exists; then only the property changes.
    if (m_messageField)
        m_messageField->setStringValue(text);
}

void CVCopyLinkedFilesPanel::setNumberToCopy(quint64 number) { changeValue(m_numberToCopy, number, QStringLiteral("numberToCopy")); }

void CVCopyLinkedFilesPanel::setNumberCopied(quint64 number) { changeValue(m_numberCopied, number, QStringLiteral("numberCopied")); }

void CVCopyLinkedFilesPanel::confirmCopyingItems(const QList<CVItem*>& items, platform::Window* parentWindow)
{
    // The alert is a member because the sheet is answered after this method has returned. It stays
    // until the next confirmation replaces it.
    m_confirmation = std::make_unique<platform::Alert>();
    platform::Alert* alert = m_confirmation.get();
    // An empty list takes the plural texts as well.
    if (items.size() == 1) {
        alert->setMessageText(localizedString("Are you sure you want to copy this item into the library folder?"));
        alert->setInformativeText(localizedString("Currently this item is only linked to Corvale's library. If you "
                                                  "choose to continue, a copy will be made instead."));
    } else {
        alert->setMessageText(localizedString("Are you sure you want to copy these items into the library folder?"));
        alert->setInformativeText(localizedString("Currently these items are only linked to Corvale's library. If "
                                                  "you choose to continue, copies will be made instead."));
    }
    // The order of the buttons matters: the answer below takes the first one as consent and any
    // other code as a refusal.
    alert->addButtonWithTitle(localizedString("Continue"));
    alert->addButtonWithTitle(localizedString("Cancel"));
    alert->setShowsSuppressionButton(true);
    alert->suppressionButton()->setTitle(items.size() == 1 ? localizedString("Move original file to Trash after copying")
                                                           : localizedString("Move original files to Trash after copying"));
    // The items travel with the sheet by object ID: any of them may be deleted while it is up.
    QList<platform::ManagedObjectID> itemIDs;
    for (CVItem* item : items)
        itemIDs << item->objectID();
    // An empty list gives a null context, so nothing is chosen later.
    platform::ManagedObjectContext* context = items.isEmpty() ? nullptr : items.first()->managedObjectContext();
    QPointer<platform::Window> parent = parentWindow;
    auto answer = [this, itemIDs, context, parent](platform::Alert* shown, qint64 code, const QVariant&) {
        if (code != platform::Alert::FirstButtonReturn)
            return;
        // The alert's sheet has to leave the parent window before the copy sheet is opened on it.
        shown->window()->orderOut(nullptr);
        const bool removeOriginals = shown->suppressionButton()->state() != 0;
        QList<CVItem*> chosen;
        // The remembered context is compared with the open library's before it is used. If the
        // library was closed or changed while the alert was up, the pointer is not followed and no
        // item is chosen.
        if (context && context == CVLibraryManager::sharedManager().openManagedObjectContext())
            for (const platform::ManagedObjectID& itemID : itemIDs)
                if (auto* item = dynamic_cast<CVItem*>(context->existingObjectWithID(itemID)); item && !item->isDeleted())
                    chosen << item;
        showSheetToCopyItems(chosen, removeOriginals, parent);
    };
    // Without a parent window the alert runs modally and its answer goes through the same closure,
    // so both ways behave alike.
    if (parentWindow)
        alert->beginSheetModalForWindow(parentWindow, answer);
    else
        answer(alert, alert->runModal(), QVariant());
}

void CVCopyLinkedFilesPanel::showSheetToCopyItems(const QList<CVItem*>& items, bool removeOriginals,
                                                  platform::Window* parentWindow, DidEndHandler didEnd)
{
    // One copy at a time: the sheet follows one operation.
    if (m_operation) {
        // The refused caller still gets its handler called, with 0 as after a cancel, so it is not
        // left waiting.
        util::logLine(QStringLiteral("Linked files are being copied already; the new request is left out."));
        if (didEnd)
            didEnd(0);
        return;
    }
    // Has to come before the uses of m_progress below, because it builds the views on first use.
    platform::Window* sheet = window();
    setNumberCopied(0);
    setNumberToCopy(quint64(items.size()));
    setMessageText(localizedString("Preparing..."));
    // The bar runs without a range until the operation reports its start, which gives it one.
    m_progress->setIndeterminate(true);
    m_progress->startAnimation(nullptr);
    m_didEnd = std::move(didEnd);

    // The operation's context reaches the items by their permanent IDs.
    QList<platform::ManagedObject*> objects;
    for (CVItem* item : items)
        objects << item;
    // The IDs are read only after this call; an ID taken earlier from an unsaved item could be a
    // temporary one that another context cannot resolve.
    if (!objects.isEmpty())
        if (platform::ManagedObjectContext* context = objects.first()->managedObjectContext())
            context->obtainPermanentIDsForObjects(objects);
    QList<platform::ManagedObjectID> itemIDs;
    for (CVItem* item : items)
        itemIDs << item->objectID();

    m_showsSheet = parentWindow != nullptr;
    if (parentWindow) {
        parentWindow->beginSheet(sheet, [this](platform::Window*, qint64 code, const QVariant&) {
            // The handler is moved out and the member cleared before the call, so a handler that
            // starts another copy does not have its new handler wiped.
            DidEndHandler done = std::move(m_didEnd);
            m_didEnd = nullptr;
            if (done)
                done(code);
        });
    }
    // The member is set before the operation is queued, so even an operation that finishes at once
    // finds it in place for endSheet to clear.
    m_operation = CVCopyLinkedFilesOperation::copyLinkedFilesOperationWithItemIDs(itemIDs, this);
    m_operation->setRemoveOriginals(removeOriginals);
    m_queue.addOperation(m_operation);
}

void CVCopyLinkedFilesPanel::cancel(QObject*)
{
    setMessageText(localizedString("Cancelling..."));
    // This only asks for the stop. The sheet stays up until the operation reports its cancel or
    // its end, which leads to endSheet.
    m_queue.cancelAllOperations();
}

void CVCopyLinkedFilesPanel::endSheet(qint64 returnCode)
{
    // Cleared first, so that an end handler may start the next copy without meeting the busy
    // check.
    m_operation.reset();
    if (m_progress)
        m_progress->stopAnimation(nullptr);
    platform::Window* sheet = window();
    sheet->orderOut(nullptr);
    if (platform::Window* parent = sheet->sheetParent()) {
        // The parent calls the closure given to beginSheet, which runs the end handler; returning
        // here keeps it from running twice.
        parent->endSheet(sheet, returnCode);
        return;
    }
    DidEndHandler done = std::move(m_didEnd);
    m_didEnd = nullptr;
    if (done)
        done(returnCode);
}

void CVCopyLinkedFilesPanel::copyLinkedFilesOperationDidStart(CVCopyLinkedFilesOperation*)
{
    m_progress->stopAnimation(nullptr);
    m_progress->setIndeterminate(false);
    m_progress->setMinValue(0);
    // The range is the number of items and each copied one adds 1: with four items, one copy fills
    // a quarter of the bar.
    m_progress->setMaxValue(double(m_numberToCopy));
    m_progress->setDoubleValue(0);
}

void CVCopyLinkedFilesPanel::copyLinkedFilesOperationWillCopyItemWithName(CVCopyLinkedFilesOperation*, const QString& name)
{
    setMessageText(platform::formatString(localizedString("Copying \"%@\"..."), name));
}

void CVCopyLinkedFilesPanel::copyLinkedFilesOperationDidCopyItem(CVCopyLinkedFilesOperation*)
{
    setNumberCopied(m_numberCopied + 1);
    m_progress->incrementBy(1);
}

void CVCopyLinkedFilesPanel::copyLinkedFilesOperationDidEncounterError(CVCopyLinkedFilesOperation* operation,
                                                                       const platform::Error& error,
                                                                       const QString& itemName)
{
    platform::Alert alert;
    alert.setMessageText(itemName.isEmpty()
                             ? localizedString("An error occurred while copying items into the library.")
                             : platform::formatString(localizedString("An error occurred while copying \"%@\" into the library."),
                                                      itemName));
    alert.setInformativeText(error.localizedDescription());
    alert.addButtonWithTitle(localizedString("Continue"));
    alert.addButtonWithTitle(localizedString("Cancel"));
    // The operation waits inside this call, so a cancel made here is set before it goes on to
    // another item.
    if (alert.runModal() != platform::Alert::FirstButtonReturn) {
        setMessageText(localizedString("Cancelling..."));
        operation->cancel();
    }
}

void CVCopyLinkedFilesPanel::copyLinkedFilesOperationDidCancel(CVCopyLinkedFilesOperation*) { endSheet(0); }

// The code tells only that the operation ended; items that failed on the way do not change it.
void CVCopyLinkedFilesPanel::copyLinkedFilesOperationDidEnd(CVCopyLinkedFilesOperation*) { endSheet(1); }

const platform::KeyValueAccessors* CVCopyLinkedFilesPanel::accessors() const
{
    // Built once and chained to the base controller's table. The property names are the keys the
    // setters pass to changeValue, so the two must stay in step.
    static const platform::Accessors<CVCopyLinkedFilesPanel> table =
        platform::Accessors<CVCopyLinkedFilesPanel>(WindowController::accessors())
            .property("messageText", &CVCopyLinkedFilesPanel::messageText, &CVCopyLinkedFilesPanel::setMessageText)
            .property("numberToCopy", &CVCopyLinkedFilesPanel::numberToCopy, &CVCopyLinkedFilesPanel::setNumberToCopy)
            .property("numberCopied", &CVCopyLinkedFilesPanel::numberCopied, &CVCopyLinkedFilesPanel::setNumberCopied);
    return &table;
}
