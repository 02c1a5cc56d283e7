#include "items/CVItemsTableView.h"

#include "exchange/CVItemPasteboard.h"
#include "model/CVAlertPresenter.h"
#include "model/CVItem.h"
#include "model/CVLibraryManager.h"
#include "platform/core/Error.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/ui/pasteboard/DragOperation.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "util/FileManagerExtensions.h"
#include "util/StringExtensions.h"

#include <QDir>
#include <QFileInfo>

using namespace platform;

CVItemsTableView::CVItemsTableView(QWidget* parent) : CVTableView(parent) {}

void CVItemsTableView::setDelegate(CVItemsTableDelegate* delegate)
{
    m_itemsDelegate = delegate;
    CVTableView::setDelegate(delegate);
}

unsigned CVItemsTableView::draggingSourceOperationMaskForLocal(bool local) const
{
    return local ? DragOperation::Copy | DragOperation::Move | DragOperation::Delete
                 : DragOperation::Copy | DragOperation::Delete;
}

void CVItemsTableView::magnifyWithEvent(const Event& event)
{
    if (m_itemsDelegate)
        m_itemsDelegate->magnifyWithEvent(this, event);
}

void CVItemsTableView::swipeWithEvent(const Event& event)
{
    if (m_itemsDelegate)
        m_itemsDelegate->swipeWithEvent(this, event);
}

QList<qsizetype> CVItemsTableView::rowsInVisibleRect() const
{
    return rowsInRect(visibleRect());
}

void CVItemsTableView::paintEvent(QPaintEvent* event)
{
    if (m_itemsDelegate) {
        const QList<qsizetype> rows = rowsInVisibleRect();
        if (!rows.isEmpty())
            m_itemsDelegate->willDrawRowsAtIndexes(this, rows);
    }
    CVTableView::paintEvent(event);
}

QStringList CVItemsTableView::namesOfPromisedFilesDroppedAtDestination(const QString& destinationFolder)
{
    Pasteboard& pasteboard = Pasteboard::pasteboardWithName(Pasteboard::DragPboard);
    QStringList names;
    QStringList failures;
    for (CVItem* item : CVItemPasteboard::itemsFromPasteboard(pasteboard, { CVItem::CVItemsPboardType })) {
        if (!item->fileExists())
            continue;
        QString name = item->filename();
        if (item->itemType() == 1 && !item->isEncrypted())
            name = HSExtensions::stringSanitizedForFileName(QFileInfo(name).completeBaseName() + QLatin1Char('.')
                                                            + CVItem::CVDraggedNoteFileExtension);
        name = HSExtensions::makeFilenameUniqueInDirectory(name, destinationFolder);
        Error error;
        if (HSExtensions::workaroundCopyItemAtPath(item->absoluteFilename(), QDir(destinationFolder).filePath(name), &error))
            names.append(name);
        else
            failures.append(formatString(localizedString(QStringLiteral("%@: %@")), item->name(), error.localizedDescription()));
    }
    if (!failures.isEmpty()) {
        qWarning().noquote() << "Unable to copy dragged items:" << failures.join(QStringLiteral("; "));
        if (CVAlertPresenter* presenter = CVLibraryManager::sharedManager().alertPresenter())
            presenter->presentError(Error::make(QStringLiteral("CVItemErrorDomain"), -1,
                                                localizedString(QStringLiteral("Some items could not be copied.")),
                                                failures.join(QLatin1Char('\n'))));
    }
    return names;
}
