#pragma once

#include "platform/ui/view/View.h"

#include <QList>
#include <QPointer>

#include <functional>

class CVActivityItemView;
class CVActivityView;

// Told when a row asks for the user's attention (the activity window's controller).
class CVActivityViewDelegate {
public:
    virtual ~CVActivityViewDelegate() = default;
    virtual void activityViewRequestsUserAttention(CVActivityView* view) = 0;
    // A row went away (its job was removed, or the user dismissed what it showed).
    virtual void activityViewDidRemoveRow(CVActivityView*) {}
};

// The content of the activity window: one row per announced job, stacked from the top, every second
// one on the alternate background; the window is fitted to the rows. The row class is chosen by the
// job's class through the registered row kinds, first match wins; a job no kind takes gets no row.
//
// Owners of new kinds of job append theirs to rowKinds(). Rows are 88 points each; the window keeps its top
// edge and never goes below the screen's visible frame. Rows derive from CVActivityItemView, which keeps an
// operation job alive while it shows it and swaps content views (the hidden ones stay owned by the row).
class CVActivityView : public platform::View {
    Q_OBJECT

public:
    // A row kind: whether it shows a job, and how a row for it is made.
    struct RowKind {
        QString name;
        std::function<bool(const platform::Object* job)> accepts;
        std::function<CVActivityItemView*(const QRectF& frame)> make;
    };
    // The kinds in order of their tests; the file copy rows come first. Owners of other jobs append
    // theirs (at start-up, on the main thread).
    static QList<RowKind>& rowKinds();

    explicit CVActivityView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    ~CVActivityView() override;

    CVActivityViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(CVActivityViewDelegate* delegate) { m_delegate = delegate; }

    void addJob(platform::Object* job);
    // Removes the job's row, unless the row stays to tell the user something (staysAfterJobEnds); such
    // a row calls this again once answered.
    void removeJob(platform::Object* job);
    CVActivityItemView* itemViewForJob(const platform::Object* job) const;
    // The rows, top first.
    QList<CVActivityItemView*> itemViews() const;
    // For rows whose job needs an answer: asks for the user's attention and tells the delegate.
    void requestUserAttention();

    void drawRect(const QRectF& dirtyRect) override;
    // Resizes the window to hold the rows, keeping its top edge, never below the screen's visible frame.
    void adjustWindowToFit();

private:
    void addItemViewForJob(platform::Object* job);
    void layoutItemViews();

    CVActivityViewDelegate* m_delegate = nullptr;
};
