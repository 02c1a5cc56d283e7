#pragma once

#include "items/CVThumbnailsTableView.h"
#include "platform/store/SortDescriptor.h"
#include "platform/ui/drawing/TextAttributes.h"
#include "platform/ui/view/View.h"

#include <QList>
#include <QPointer>

#include <memory>

class CVThumbnailsTableHeaderViewDelegate;


namespace platform {
class ImageView;
class Menu;
}

// The bar above the thumbnails table: it names the current sort key beside a pair of arrows, and a click
// on them pops up the sort menu (the keys its delegate offers, then Ascending and Descending). A grabber
// at its right end serves the window's split view as a divider. The header shows the sort; its delegate
// applies and keeps it.
class CVThumbnailsTableHeaderView : public platform::View {
    Q_OBJECT

public:
    explicit CVThumbnailsTableHeaderView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    ~CVThumbnailsTableHeaderView() override;

    // The table below; its delegate names the sort keys when it can.
    CVThumbnailsTableView* tableView() const { return m_tableView; }
    void setTableView(CVThumbnailsTableView* table) { m_tableView = table; }
    CVThumbnailsTableHeaderViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(CVThumbnailsTableHeaderViewDelegate* delegate) { m_delegate = delegate; }

    // The current sort: one descriptor. Setting it does not tell the delegate.
    QList<platform::SortDescriptor> sortDescriptors() const { return m_sortDescriptors; }
    void setSortDescriptors(const QList<platform::SortDescriptor>& descriptors);
    // What the menu offers: one ascending descriptor per key.
    QList<platform::SortDescriptor> allSortDescriptors() const { return m_allSortDescriptors; }
    platform::ImageView* dragView() const { return m_dragView; }

    // A menu item's action: its descriptor becomes the sort, and the delegate hears of it.
    Q_INVOKABLE void setSortOrder(QObject* sender);

    // The sort menu as a click opens it (rebuilt at each call; kept until the next).
    platform::Menu* sortMenu();
    QString titleString() const;
    platform::TextAttributes titleAttributes() const;
    QRectF titleFrame() const;
    QRectF arrowsImageFrame() const;
    // The descriptor the menu offers for key; none for a key it does not know.
    std::optional<platform::SortDescriptor> sortDescriptorForKey(const QString& key) const;

    void mouseDown(const platform::Event& event) override;
    void drawRect(const QRectF& dirtyRect) override;

private:
    QString displayNameForKey(const QString& key) const;

    QPointer<CVThumbnailsTableView> m_tableView;
    QList<platform::SortDescriptor> m_sortDescriptors;
    QList<platform::SortDescriptor> m_allSortDescriptors;
    platform::ImageView* m_dragView = nullptr;
    CVThumbnailsTableHeaderViewDelegate* m_delegate = nullptr;
    std::unique_ptr<platform::Menu> m_sortMenu;
};
