#pragma once

#include "platform/ui/window/WindowController.h"
#include "platform/ui/window/WindowDelegate.h"
#include "shell/CVActivityView.h"

#include <QStringList>

class CVFileCopyManager;

namespace platform {
struct Notification;
}

// The activity window, which lists every running background job, one row per job. The owners of jobs
// announce them with notifications whose object is the job; the controller adds a row when one is
// announced and removes it when it is gone, brings the window forward for rows that ask it to, and
// hides it when the last row goes. Made once at start-up and kept to the end. Main thread only.
//
// The announcements are the copy manager's
// "CVFileCopyManagerDidAddJobNotification"/"...DidRemoveJobNotification" and the names the download,
// thumbnail, sync, tagging, index and tag-attribute jobs post. A row that needs an answer calls
// requestUserAttention; while the program is inactive that sets needsAttention, which the Dock-click path
// reads. The window comes forward without becoming key.
class CVActivityController : public platform::WindowController,
                             public platform::WindowDelegate,
                             public CVActivityViewDelegate {
    Q_OBJECT

public:
    // The announcements that add a row, and in the same order those that remove it.
    static QStringList jobAddedNotificationNames();
    static QStringList jobRemovedNotificationNames();

    CVActivityController();
    ~CVActivityController() override;

    CVActivityView* activityView();
    CVFileCopyManager* fileCopyManager() const { return m_fileCopyManager; }
    // A row asked for attention while the program was not active; cleared when the window becomes key
    // with the program active.
    bool needsAttention() const { return m_needsAttention; }

    void jobAdded(const platform::Notification& notification);
    void jobRemoved(const platform::Notification& notification);

    // CVActivityViewDelegate.
    void activityViewRequestsUserAttention(CVActivityView* view) override;
    void activityViewDidRemoveRow(CVActivityView* view) override;
    // platform::WindowDelegate.
    void windowDidBecomeKey(platform::Window* window) override;

protected:
    std::unique_ptr<platform::Window> makeWindow() override;

private:
    CVActivityView* m_activityView = nullptr;
    CVFileCopyManager* m_fileCopyManager = nullptr;
    bool m_needsAttention = false;
};
