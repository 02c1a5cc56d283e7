#pragma once

#include "shell/CVActivityItemView.h"

#include <memory>

class CVISyncOperation;

namespace platform {
class ProgressIndicator;
class TextField;
} // namespace platform

// The activity row of a sync session: "Preparing to sync...", then what is sent entity by entity with a
// bar that advances one unit per entity, the wait for the sync folder, the changes applied, and at the
// end what went wrong or what lost: a failed session, values that lost to newer edits on another
// computer and records refused stay shown until the user closes the row. A session never brings the
// activity window forward by itself.
class CVSyncActivityItemView : public CVActivityItemView {
    Q_OBJECT

public:
    explicit CVSyncActivityItemView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    ~CVSyncActivityItemView() override;

    void setJob(platform::Object* job) override;
    CVISyncOperation* syncJob() const;
    bool automaticallyShowActivityWindow() const override { return false; }
    // A session that failed, or that has conflicts or refused records to tell, keeps its row.
    bool staysAfterJobEnds() const override;

    QString titleMessage() const;
    QString informationMessage() const;
    void setTitleMessage(const QString& message);
    void setInformationMessage(const QString& message);
    platform::ProgressIndicator* syncProgress() const { return m_syncProgress; }

    // The row's stop button: cancels the session, or closes a row that tells how one ended.
    Q_INVOKABLE void stopJob(QObject* sender);

    // The entity's name as the user reads it: the model entity name.
    static QString displayNameForSyncEntityName(const QString& syncEntityName);

private:
    class Follower;
    friend class Follower;

    void showPrepareToSync();
    void showMinglingMessage();
    void didStart();
    void willStartPushing(unsigned count);
    void willStartPushingEntity(const QString& entityName);
    void didPushPercentage(double share, const QString& entityName);
    void didFinishPushingEntity();
    void didFinishPushing();
    void willStartPulling();
    void willCancel();
    void didEnd();

    std::shared_ptr<Follower> m_follower;
    platform::View* m_syncView = nullptr;
    platform::ProgressIndicator* m_syncProgress = nullptr;
    platform::TextField* m_titleField = nullptr;
    platform::TextField* m_informationField = nullptr;
    bool m_showsOutcome = false;
};
