#pragma once

#include "items/CVItemsTableDelegate.h"
#include "items/CVTableView.h"
#include "platform/ui/pasteboard/FilePromiseProvider.h"

// What the list and thumbnails tables of the items pane share: the delegate hears which rows are about
// to be drawn and gets the pinch and swipe gestures; rows drag out with Copy, Move and Delete inside the
// program and Copy and Delete outside it; dragged items promised as files are copied where they land.
class CVItemsTableView : public CVTableView, public platform::FilePromiseProvider {
    Q_OBJECT

public:
    explicit CVItemsTableView(QWidget* parent = nullptr);

    CVItemsTableDelegate* delegate() const { return m_itemsDelegate; }
    void setDelegate(CVItemsTableDelegate* delegate);

    unsigned draggingSourceOperationMaskForLocal(bool local) const override;
    void magnifyWithEvent(const platform::Event& event) override;
    void swipeWithEvent(const platform::Event& event) override;

    // Copies the files of the items on the drag pasteboard into destinationFolder, each under a name
    // free there (a note as its package with the dragged-note extension), and answers the names written.
    // A file that could not be copied is reported and left out, so no name is handed out for a file that
    // is not there.
    QStringList namesOfPromisedFilesDroppedAtDestination(const QString& destinationFolder) override;

    // The rows whose rectangles meet the visible part of the table, as the delegate hears of them before
    // each drawing pass.
    QList<qsizetype> rowsInVisibleRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CVItemsTableDelegate* m_itemsDelegate = nullptr;
};
