#pragma once

#include "util/ui/CVSourceHeaderView.h"

#include <QPointer>

// The bar above the tags list: a source header with a search button at its left end (17 points wide,
// the height of the bar) that sends its search action to its target when a press ends inside it. The
// button shows pressed while the mouse is down on it and while the search bar is visible.
class CVTagsSourceHeaderView : public CVSourceHeaderView {
    Q_OBJECT

public:
    static constexpr double CVSearchButtonWidth = 17;

    explicit CVTagsSourceHeaderView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

    bool searchVisible() const { return m_searchVisible; }
    void setSearchVisible(bool visible);
    QObject* target() const { return m_target; }
    void setTarget(QObject* target) { m_target = target; }
    QString searchAction() const { return m_searchAction; }
    void setSearchAction(const QString& action) { m_searchAction = action; }
    bool mouseDownOnSearchButton() const { return m_mouseDownOnSearchButton; }
    QRectF searchButtonRect() const;

    void mouseDown(const platform::Event& event) override;
    void mouseDragged(const platform::Event& event) override;
    void mouseUp(const platform::Event& event) override;
    void drawRect(const QRectF& dirtyRect) override;

private:
    bool pointInButton(const platform::Event& event) const;

    bool m_searchVisible = false;
    bool m_mouseDownOnSearchButton = false;
    QPointer<QObject> m_target;
    QString m_searchAction;
};
