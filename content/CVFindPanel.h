#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace platform {
class Panel;
}

class CVFindPanel;

// What a view answers to be searched from the find panel.
class CVFindPanelDelegate {
public:
    virtual ~CVFindPanelDelegate() = default;
    // Selects and shows the next occurrence of string in the view's content; false when there is none.
    virtual bool findPanelFindNextOccurrenceOfString(CVFindPanel* panel, const QString& string) = 0;
};

// A small modeless window with a search field, a Find button and a note that shows after a search that
// found nothing. Whoever wants to be searched makes itself the delegate (a QObject that also implements
// CVFindPanelDelegate) and shows the panel; the panel asks it for the next occurrence. The search string
// is shared with every other find field through the find pasteboard. One shared panel serves the views
// that have no find bar of their own; a view can also make a panel of its own. Main thread only.
//
// The panel holds its delegate until close() or the next setDelegate(); a delegate that is destroyed
// earlier simply drops out. A closed panel keeps its search string for the next time.
class CVFindPanel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString searchString READ searchString WRITE setSearchString NOTIFY searchStringChanged)
    Q_PROPERTY(bool canFind READ canFind NOTIFY searchStringChanged)
    Q_PROPERTY(bool hideNotFoundText READ hideNotFoundText WRITE setHideNotFoundText)

public:
    CVFindPanel();
    ~CVFindPanel() override;

    // Created on first use and kept for the life of the program.
    static CVFindPanel& sharedFindPanel();
    // The shared panel when it was made already, else null (for views going away).
    static CVFindPanel* existingSharedFindPanel();

    QObject* delegate() const { return m_delegate; }
    void setDelegate(QObject* delegate) { m_delegate = delegate; }
    QString searchString() const { return m_searchString; }
    void setSearchString(const QString& string);
    // Find is enabled while there is something to look for.
    bool canFind() const { return !m_searchString.isEmpty(); }
    bool hideNotFoundText() const { return m_hideNotFoundText; }
    void setHideNotFoundText(bool hide);

    // Shows the panel and makes it key. A panel shown anew hides its not-found note; a string on the find
    // pasteboard becomes the search string.
    void showWindow(QObject* sender = nullptr);
    // Makes delegate the one searched and shows the panel: what a view does for its Find command.
    void showWindowForDelegate(QObject* delegate);
    // Closes the window and drops the delegate.
    void close();
    // Hides the window; the delegate stays.
    void cancel(QObject* sender = nullptr);
    // Puts the search string on the find pasteboard and asks the delegate for the next occurrence; the
    // note shows, with a beep, when nothing was found or nobody can be searched. False then.
    bool find(QObject* sender = nullptr);

    platform::Panel* window() const { return m_window.get(); }
    QLineEdit* searchField() const { return m_searchField; }
    QPushButton* findButton() const { return m_findButton; }
    QLabel* notFoundLabel() const { return m_notFoundLabel; }

Q_SIGNALS:
    void searchStringChanged();

private:
    void updateControls();

    std::unique_ptr<platform::Panel> m_window;
    QLineEdit* m_searchField = nullptr;
    QPushButton* m_findButton = nullptr;
    QLabel* m_notFoundLabel = nullptr;
    QPointer<QObject> m_delegate;
    QString m_searchString;
    bool m_hideNotFoundText = true;
};
