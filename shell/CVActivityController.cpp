/*
 * Shows running jobs as rows of one activity window, driven by notifications. An added job gets a
 * row in the activity view, which is created with the window, and that row decides whether the
 * window comes forward. A removed job loses its row, and the view then calls back as delegate so
 * that the window can go with the last one. The controller is also the window's delegate and uses
 * that to clear m_needsAttention.
 */
#include "shell/CVActivityController.h"

#include "exchange/CVFileCopyManager.h"
#include "exchange/CVFileExportPanel.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/window/Window.h"
#include "shell/CVActivityItemView.h"

#include <QPointer>

using namespace platform;

// Each name has its counterpart at the same place in jobRemovedNotificationNames. A new kind of
// job needs an entry in both lists, or its row would appear and not be taken away again.
QStringList CVActivityController::jobAddedNotificationNames()
{
    return {CVFileCopyManager::CVFileCopyManagerDidAddJobNotification,
            CVFileExportPanel::CVFileExportPanelDidAddJobNotification,
            QStringLiteral("CVDownloadManagerDidAddJobNotification"),
            QStringLiteral("CVThumbnailsManagerDidAddWebThumbnailsJobNotification"),
            QStringLiteral("CVISyncOperationWillStartNotification"),
            QStringLiteral("CVTaggingOperationWillStartNotification"),
            QStringLiteral("CVIndexManagerDidAddJobNotification"),
            QStringLiteral("CVOpenMetaUpdateLibraryOperationWillStartNotification")};
}

// The operations report an end instead of a removal, but are handled alike: the notification's
// object must be the same job that was announced, since the row is found by it.
QStringList CVActivityController::jobRemovedNotificationNames()
{
    return {CVFileCopyManager::CVFileCopyManagerDidRemoveJobNotification,
            CVFileExportPanel::CVFileExportPanelDidRemoveJobNotification,
            QStringLiteral("CVDownloadManagerDidRemoveJobNotification"),
            QStringLiteral("CVThumbnailsManagerDidRemoveWebThumbnailsJobNotification"),
            QStringLiteral("CVISyncOperationDidEndNotification"),
            QStringLiteral("CVTaggingOperationDidEndNotification"),
            QStringLiteral("CVIndexManagerDidRemoveJobNotification"),
            QStringLiteral("CVOpenMetaUpdateLibraryOperationDidEndNotification")};
}

CVActivityController::CVActivityController() : m_fileCopyManager(&CVFileCopyManager::sharedManager())
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    for (const QString& name : jobAddedNotificationNames())
        center.addObserver(this, name, nullptr, [this](const Notification& n) { jobAdded(n); });
    for (const QString& name : jobRemovedNotificationNames())
        center.addObserver(this, name, nullptr, [this](const Notification& n) { jobRemoved(n); });
}

CVActivityController::~CVActivityController()
{
    // Every handler was registered with this as observer, so one call drops them all. The handlers
    // capture this and must not run after it is gone.
    NotificationCenter::defaultCenter().removeObserver(this);
    // The view exists only once the window has been made; it is detached so that it cannot call a
    // destroyed delegate.
    if (m_activityView)
        m_activityView->setDelegate(nullptr);
}

std::unique_ptr<Window> CVActivityController::makeWindow()
{
    // Opens one row high, and the minimum size keeps that height, so at least one row fits.
    auto window = std::make_unique<Window>(QRectF(0, 0, 420, CVActivityItemViewHeight));
    window->setTitle(localizedString(QStringLiteral("Activity")));
    // A job that brings the window forward leaves the keyboard where the user is typing; a row that
    // needs an answer makes the window key itself.
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setDelegate(this);
    window->setMinSize(QSizeF(300, CVActivityItemViewHeight));
    m_activityView = new CVActivityView(QRectF(0, 0, 420, CVActivityItemViewHeight));
    m_activityView->setDelegate(this);
    window->setContentView(m_activityView);
    window->setFrameAutosaveName(QStringLiteral("CVActivityWindow"));
    return window;
}

CVActivityView* CVActivityController::activityView()
{
    // Called for its effect: makeWindow sets m_activityView, so the window has to be loaded before
    // the pointer is read.
    window();
    return m_activityView;
}

void CVActivityController::jobAdded(const Notification& notification)
{
    Object* job = notification.object;
    if (!job)
        return;
    CVActivityView* view = activityView();
    // A job announced twice keeps its one row, yet the second notification can still bring the
    // window forward.
    CVActivityItemView* row = view->itemViewForJob(job);
    if (!row) {
        view->addJob(job);
        row = view->itemViewForJob(job);
    }
    if (row && row->automaticallyShowActivityWindow()) {
        Window* activity = window();
        // Read before orderFront, because afterwards the activity window itself may be the key
        // window.
        const QPointer<Window> key = Application::sharedApplication().keyWindow();
        const bool wasVisible = activity->isVisible();
        activity->orderFront(this);
        // Where the window system makes a window shown key all the same, the keyboard goes back.
        if (!wasVisible && key && key != activity && key->isVisible())
            key->activateWindow();
    }
}

void CVActivityController::jobRemoved(const Notification& notification)
{
    // Without a window there are no rows, and activityView() would build one just to remove
    // nothing.
    if (!isWindowLoaded())
        return;
    activityView()->removeJob(notification.object);
}

void CVActivityController::activityViewDidRemoveRow(CVActivityView* view)
{
    // The window goes with its last row.
    if (view->itemViews().isEmpty())
        window()->orderOut(this);
}

void CVActivityController::activityViewRequestsUserAttention(CVActivityView*)
{
    // Unlike jobAdded, this takes the keyboard on purpose, as the row is waiting for an answer. If
    // the application is in the background, the flag remembers that the user has yet to see it.
    window()->makeKeyAndOrderFront(this);
    if (!Application::sharedApplication().isActive())
        m_needsAttention = true;
}

void CVActivityController::windowDidBecomeKey(Window*)
{
    // Becoming key while the application is inactive does not count as seen, so the flag set by
    // activityViewRequestsUserAttention survives until the window becomes key in an active
    // application.
    if (Application::sharedApplication().isActive())
        m_needsAttention = false;
}
