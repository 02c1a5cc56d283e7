#pragma once

#include <QList>
#include <QString>

#include <array>
#include <memory>

class QMenu;
class QProgressBar;
class QPushButton;
class QWidget;
class CVSearchRequest;

// The scope bar above the item list while the user searches: where to search (all groups or the current
// group) and what (all content, or any of name, label, tags, comments and contents). It owns the library
// window's search request and stores every choice at once under "LibrarySearch", so the next window
// starts with the same scopes.
//
// A chosen button is a checkable button in the on state; one not chosen is a plain push button. Exactly
// one of the two group buttons is chosen; in the content row either "All" alone or a non-empty,
// incomplete set of the five field buttons.
//
// The content buttons lie side by side in a buttons view that takes the room the bar has left; those
// that do not fit are hidden and offered, with their state, by the overflow button's menu. A line one
// point high runs along the bar's bottom edge, and a busy indicator runs while the request searches.
//
// The field toggles follow an all-or-nothing rule; the current-group button is sized to its name; the
// overflow button's place stays reserved while it is hidden; the busy indicator runs between the request's
// start and its end or cancel. The stored form is the request's keyed archive ("CVSearchRequest": identifier,
// scopes and toggles).
class CVSearchBarController {
public:
    static inline const QString CVDefaultSearchKey = QStringLiteral("LibrarySearch");
    static constexpr int CVCurrentGroupRightBorder = 6;

    // Reads the request stored under "LibrarySearch" (registered as the library search), or makes a new
    // one with all scopes.
    CVSearchBarController();
    ~CVSearchBarController();

    QWidget* view() const { return m_view.get(); }
    CVSearchRequest* searchRequest() const { return m_request; }

    void chooseAllGroups();
    void chooseCurrentGroup();
    void chooseAllContent();
    void toggleName() { toggle(0); }
    void toggleLabel() { toggle(1); }
    void toggleTags() { toggle(2); }
    void toggleComments() { toggle(3); }
    void toggleContents() { toggle(4); }

    // The current group's name as the current-group button's title; the button widens to fit it.
    void setCurrentGroupName(const QString& name);
    const QString& currentGroupName() const { return m_currentGroupName; }

    QPushButton* allGroupsButton() const { return m_allGroups; }
    QPushButton* currentGroupButton() const { return m_currentGroup; }
    QPushButton* allContentButton() const { return m_allContent; }
    // 0 name, 1 label, 2 tags, 3 comments, 4 contents.
    QPushButton* fieldButton(int field) const { return m_fields[field]; }

    // Whether the button is shown as chosen.
    static bool isChosen(const QPushButton* button);

    // The view holding "All" and the five field buttons; whether some of them do not fit (the overflow
    // button is shown exactly then) and its menu, whose items, prepared each time it opens, are the
    // hidden buttons with their state; each item acts as its button.
    QWidget* buttonsView() const { return m_buttonsView; }
    // Runs while the request searches, hidden otherwise.
    QProgressBar* searchProgress() const { return m_searchProgress; }
    bool showOverflow() const { return m_showOverflow; }
    QPushButton* overflowButton() const { return m_overflowButton; }
    QMenu* overflowMenu() const { return m_overflowMenu; }
    void menuNeedsUpdate();
    // Hides the buttons whose right edge lies beyond the buttons view, shows the others; run on every
    // change of its size.
    void buttonsViewFrameDidChange();

private:
    class BarView;
    class ButtonsView;
    QList<QPushButton*> contentButtons() const;
    void toggle(int field);
    void showScopes();
    void applyAllOrNothing(const std::array<bool, 5>& toggles);
    void saveRequest();
    static void setChosen(QPushButton* button, bool chosen);
    bool toggleOf(int field) const;

    std::unique_ptr<QWidget> m_view;
    CVSearchRequest* m_request = nullptr;
    QPushButton* m_allGroups = nullptr;
    QPushButton* m_currentGroup = nullptr;
    QPushButton* m_allContent = nullptr;
    QPushButton* m_fields[5] = {};
    QWidget* m_buttonsView = nullptr;
    QPushButton* m_overflowButton = nullptr;
    QProgressBar* m_searchProgress = nullptr;
    QMenu* m_overflowMenu = nullptr;
    bool m_showOverflow = false;
    QString m_currentGroupName;
};
