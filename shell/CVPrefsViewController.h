#pragma once

#include "platform/core/Object.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/drawing/Image.h"
#include "platform/ui/view/View.h"
#include "platform/ui/window/Window.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QBoxLayout;
class QWidget;

// One pane of the preferences window. A pane names itself (identifier, which is also its layout's name
// and its toolbar image's, and the title the window shows), builds its view on first use and keeps it,
// may refuse to be left (endShowPrefs), and resets its settings after one shared question. Its controls
// are bound to the settings, so a change reaches every reader at once; the pane stores nothing itself.
//
// The view is the pane's form (loadForm) above a row with the pane's help button, shown only when the
// program's help book is installed, and its reset button. The window sizes itself to the view.
class CVPrefsViewController : public QObject, public platform::Object {
    Q_OBJECT

public:
    static inline const QString HelpBookName = QStringLiteral("Corvale Help");

    explicit CVPrefsViewController(platform::Window* prefsWindow);
    ~CVPrefsViewController() override;

    platform::Window* prefsWindow() const { return m_prefsWindow; }

    virtual QString nibName() const { return QString(); }
    // NO keeps the window on this pane (another pane chosen, or the window closing).
    virtual bool endShowPrefs() { return true; }
    virtual QString identifier() const { return QString(); }
    virtual QString prefsTitle() const { return QString(); }
    // The image named after the identifier.
    virtual platform::Image toolbarImage() const;
    // The pane's anchor in the help book; empty for none.
    virtual QString helpAnchor() const { return QString(); }

    // The reset button: asks "Are you sure...", and on "Reset" writes the pane's initial values.
    Q_INVOKABLE virtual void revertToInitialValues(QObject* sender);
    // Writes the pane's initial values into the settings; the controls follow through their bindings.
    virtual void revertToInitialValues() {}
    // Opens the pane's anchor in the program's help.
    Q_INVOKABLE void showHelp(QObject* sender);
    // The help book's first page where the program's data is installed ("Corvale/Help/index.html" in the
    // data folders), or empty when no help is installed.
    static QString helpBookIndexPath();
    // Whether that page exists; when it does the book is registered, so a help button opens something.
    static bool helpIsAvailable();

    platform::View* view();
    bool isViewLoaded() const { return m_view != nullptr; }
    // Widens the view (never narrows it) to width, the window's narrowest with its toolbar.
    void widenViewTo(double width);
    platform::Button* resetButton() const { return m_resetButton; }
    platform::Button* helpButton() const { return m_helpButton; }

protected:
    // The pane's controls, laid out; the base puts them above its button row.
    virtual QWidget* loadForm() = 0;
    // After the view is built.
    virtual void awakeFromNib() {}
    // Whether the pane shows the reset button (every built-in pane does).
    virtual bool hasResetButton() const { return true; }

private:
    QPointer<platform::Window> m_prefsWindow;
    QPointer<platform::View> m_view;
    QPointer<QWidget> m_holder;
    QPointer<platform::Button> m_resetButton;
    QPointer<platform::Button> m_helpButton;
};
