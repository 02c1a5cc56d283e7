#pragma once

#include <QString>

#include <memory>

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

private:
    void toggle(int field);
    void showScopes();
    void applyAllOrNothing();
    void saveRequest();
    static void setChosen(QPushButton* button, bool chosen);
    bool toggleOf(int field) const;
    void setToggleOf(int field, bool on);

    std::unique_ptr<QWidget> m_view;
    CVSearchRequest* m_request = nullptr;
    QPushButton* m_allGroups = nullptr;
    QPushButton* m_currentGroup = nullptr;
    QPushButton* m_allContent = nullptr;
    QPushButton* m_fields[5] = {};
    QString m_currentGroupName;
};
