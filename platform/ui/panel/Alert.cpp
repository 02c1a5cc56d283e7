/*
 * Holds an alert's content and turns a button click into a return code. The text, icon and style
 * setters only store values; window() has the panel lay itself out from them, and both ways of
 * running call it before going to the presenter. A click arrives in buttonPressed, which ends the
 * sheet or the modal run, whichever is active, with the button's tag as the code.
 */
#include "platform/ui/panel/Alert.h"

#include "platform/core/LocalizedString.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/panel/AlertPanel.h"
#include "platform/ui/panel/Presenter.h"
#include "platform/ui/view/View.h"

namespace platform {

Alert::Alert() : m_panel(new AlertPanel(this)) {}

Alert::~Alert()
{
    // Deleted on its own because it joins the panel's views only at layout, which may never have
    // happened.
    delete m_accessoryView;
    delete m_panel;
}

std::unique_ptr<Alert> Alert::alertWithError(const Error& error)
{
    auto alert = std::make_unique<Alert>();
    alert->setMessageText(error.localizedDescription());
    QStringList informative;
    if (!error.localizedFailureReason().isEmpty())
        informative.append(error.localizedFailureReason());
    if (!error.localizedRecoverySuggestion().isEmpty())
        informative.append(error.localizedRecoverySuggestion());
    // Either part may be missing; joining a list leaves no stray space when only one is there.
    alert->setInformativeText(informative.join(QLatin1Char(' ')));
    alert->addButtonWithTitle(localizedString(QStringLiteral("OK")));
    return alert;
}

void Alert::setMessageText(const QString& text) { m_messageText = text; }

void Alert::setInformativeText(const QString& text) { m_informativeText = text; }

void Alert::setAlertStyle(Style style) { m_style = style; }

void Alert::setIcon(const Image& icon) { m_icon = icon; }

Button* Alert::addButtonWithTitle(const QString& title)
{
    Button* button = m_panel->makeButton(title);
    // Position wins over title: a "Cancel" added first gets Return, not Escape.
    if (m_buttons.isEmpty())
        button->setKeyEquivalent(QStringLiteral("\r"));
    else if (title == localizedString(QStringLiteral("Cancel")))
        button->setKeyEquivalent(QString(QChar(0x1B)));
    else if (title == localizedString(QStringLiteral("Don't Save"))) {
        button->setKeyEquivalent(QStringLiteral("d"));
        button->setKeyEquivalentModifierMask(Event::CommandKeyMask);
    }
    // Computed before the button joins the list, so the third one gets 1000 + 2 = 1002.
    button->setTag(int(FirstButtonReturn + m_buttons.size()));
    button->setTarget(this);
    button->setAction(QStringLiteral("buttonPressed:"));
    m_buttons.append(button);
    return button;
}

QList<Button*> Alert::buttons() const { return m_buttons; }

QStringList Alert::buttonTitles() const
{
    QStringList titles;
    for (Button* button : m_buttons)
        titles.append(button->title());
    return titles;
}

void Alert::setShowsSuppressionButton(bool flag) { m_showsSuppressionButton = flag; }

Button* Alert::suppressionButton() { return m_panel->suppressionButton(); }

void Alert::setAccessoryView(View* view)
{
    // Without this check, setting the same view again would delete the view being set.
    if (view == m_accessoryView)
        return;
    delete m_accessoryView;
    m_accessoryView = view;
}

AlertPanel* Alert::window()
{
    // An alert without buttons could not be answered by a click, so it gets an "OK" that returns
    // 1000.
    if (m_buttons.isEmpty())
        addButtonWithTitle(localizedString(QStringLiteral("OK")));
    m_panel->layOut();
    return m_panel;
}

qint64 Alert::runModal()
{
    window();
    // Tells buttonPressed that a modal session is there to be stopped.
    m_runningModal = true;
    const qint64 code = Presenter::shared().runAlert(*this);
    m_runningModal = false;
    return code;
}

void Alert::beginSheetModalForWindow(Window* window, SheetHandler handler, const QVariant& contextInfo)
{
    // Written with this-> because the parameter hides the method of the same name.
    this->window();
    if (!window) {
        // With no window to attach to, the alert runs modally, and the handler is called before
        // this method returns.
        const qint64 code = runModal();
        if (handler)
            handler(this, code, contextInfo);
        return;
    }
    m_sheetParent = window;
    // The alert may be deleted while the sheet is up; the callback then does nothing and the
    // handler is not called.
    QPointer<Alert> self(this);
    Presenter::shared().beginAlertSheet(*this, *window, [self, handler = std::move(handler), contextInfo](qint64 code) {
        if (!self)
            return;
        // Cleared before the handler runs, so the handler finds the alert no longer tied to a
        // window.
        self->m_sheetParent = nullptr;
        // The alert's sheet is gone before its handler runs.
        self->m_panel->orderOut(nullptr);
        if (handler)
            handler(self, code, contextInfo);
    });
}

void Alert::buttonPressed(QObject* sender)
{
    auto* button = qobject_cast<Button*>(sender);
    if (!button)
        return;
    const qint64 code = button->tag();
    // The sheet is tested first, and only counts while this panel is the one attached. With
    // neither sheet nor modal run, a click has no effect.
    if (m_sheetParent && m_sheetParent->attachedSheet() == m_panel)
        m_sheetParent->endSheet(m_panel, code);
    else if (m_runningModal)
        Application::sharedApplication().stopModalWithCode(code);
}

View* Alert::accessoryView() const { return m_accessoryView; }

} // namespace platform
