#pragma once

#include "platform/ui/view/View.h"

#include <memory>

namespace platform {
class ViewAnimation;
}

class CVPathView;

// The Where section's view: the rows' table above a path bar that slides in along the bottom while a row
// is chosen and slides out below the bottom edge when none is.
class CVWhereView : public platform::View {
public:
    static constexpr double PathViewHeight = 22.0;
    static constexpr double SlideDuration = 0.2;

    explicit CVWhereView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    ~CVWhereView() override;

    // The rows' scroll view and the bar, placed by the owner.
    platform::View* tableView() const { return m_tableView; }
    void setTableView(platform::View* view);
    CVPathView* pathView() const { return m_pathView; }
    void setPathView(CVPathView* view);
    bool pathViewVisible() const { return m_pathViewVisible; }

    void showPathView();
    void hidePathView();
    void resizeSubviewsWithOldSize(const QSizeF& oldSize) override;

private:
    // The two frames for a shown or hidden bar.
    void targetFrames(bool shown, QRectF* table, QRectF* bar) const;
    void slide(bool shown);

    platform::View* m_tableView = nullptr;
    CVPathView* m_pathView = nullptr;
    bool m_pathViewVisible = false;
    std::unique_ptr<platform::ViewAnimation> m_animation;
};
