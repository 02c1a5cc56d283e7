#pragma once

#include "platform/ui/view/View.h"

#include <QPointer>

#include <memory>

class CVActivityView;

// Height of every row of the activity window, in points.
inline constexpr double CVActivityItemViewHeight = 88.0;

// The base of the activity window's rows: one row follows one background job. A row subclass becomes
// the job's delegate in setJob, shows its progress, questions and errors by swapping content views, and
// calls requestUserAttention on its activity view when the user must answer. The row keeps the job alive
// while it shows it (jobs that are operations are shared; others must outlive their remove
// announcement, which their owners post before letting them go).
class CVActivityItemView : public platform::View {
    Q_OBJECT

public:
    explicit CVActivityItemView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    ~CVActivityItemView() override;

    // Takes the previous content view out of the row (it stays alive, owned by the row, to be shown
    // again) and puts view in, sized to the row's bounds. Null only takes the current one out.
    void setContentView(platform::View* view);
    platform::View* contentView() const { return m_contentView; }

    // Whether the window comes forward when the job is announced.
    virtual bool automaticallyShowActivityWindow() const { return true; }
    // Whether the row still has something to tell (an error the user has not answered): such a row stays
    // when its job's removal is announced, until it asks its activity view to remove it.
    virtual bool staysAfterJobEnds() const { return false; }

    bool drawsAlternateBackground() const { return m_drawsAlternateBackground; }
    void setDrawsAlternateBackground(bool flag);

    void drawRect(const QRectF& dirtyRect) override;

    CVActivityView* activityView() const { return m_activityView; }
    void setActivityView(CVActivityView* view) { m_activityView = view; }
    platform::Object* job() const { return m_job; }
    virtual void setJob(platform::Object* job);

private:
    platform::Object* m_job = nullptr;
    std::shared_ptr<void> m_retainedJob;
    QPointer<CVActivityView> m_activityView;
    platform::View* m_contentView = nullptr;
    bool m_drawsAlternateBackground = false;
};
