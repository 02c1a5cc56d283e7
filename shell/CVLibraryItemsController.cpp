#include "shell/CVLibraryItemsController.h"

#include "model/CVItem.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/menu/Menu.h"
#include "shell/CVStandInLog.h"

#include <QPointer>
#include <QTimer>

using platform::NotificationCenter;

CVLibraryItemsController::CVLibraryItemsController(QObject* parent) : QObject(parent)
{
    CVStandInLog::record(QStringLiteral("CVLibraryItemsController init"));
}

void CVLibraryItemsController::closeAllTabs(QObject*)
{
    CVStandInLog::record(QStringLiteral("CVLibraryItemsController closeAllTabs"));
    QTimer::singleShot(0, this, [this]() {
        const bool cancelled = m_reviewCancels;
        if (!cancelled)
            m_openTabs = 0;
        NotificationCenter::defaultCenter().postNotificationName(
            cancelled ? CVLibraryItemsControllerDidCancelCloseAllTabsNotification
                      : CVLibraryItemsControllerDidCloseAllTabsNotification,
            this);
    });
}

void CVLibraryItemsController::commitInfoEditing()
{
    CVStandInLog::record(QStringLiteral("CVLibraryItemsController commitEditing"));
}

void CVLibraryItemsController::closeCurrentTab(QObject*)
{
    if (m_openTabs > 0)
        --m_openTabs;
    CVStandInLog::record(QStringLiteral("CVLibraryItemsController closeCurrentTab"));
}

void CVLibraryItemsController::showGroupTab(QObject*)
{
    CVStandInLog::record(QStringLiteral("CVLibraryItemsController showGroupTab"));
}

void CVLibraryItemsController::menuNeedsUpdate(platform::Menu* menu)
{
    CVStandInLog::record(QStringLiteral("CVLibraryItemsController menuNeedsUpdate ") + menu->title());
}

void CVLibraryItemsController::showTabForItem(CVItem* item, bool activate)
{
    ++m_openTabs;
    CVStandInLog::record(QStringLiteral("CVLibraryItemsController showTabForItem ") + (item ? item->name() : QString()) +
                         (activate ? QStringLiteral(" activate") : QString()));
}

void CVLibraryItemsController::showTabsForItems(const QList<CVItem*>& items)
{
    QStringList names;
    for (CVItem* item : items)
        names.append(item->name());
    m_openTabs += int(items.size());
    CVStandInLog::record(QStringLiteral("CVLibraryItemsController showTabsForItems ") + names.join(QLatin1Char(',')));
}

void CVLibraryItemsController::showGroupTab() { CVStandInLog::record(QStringLiteral("CVLibraryItemsController showGroupTab")); }

void CVLibraryItemsController::printItem(CVItem* item, bool showingPrintPanel)
{
    CVStandInLog::record(QStringLiteral("CVLibraryItemsController printItem ") + (item ? item->name() : QString()) +
                         (showingPrintPanel ? QStringLiteral(" panel") : QString()));
}
