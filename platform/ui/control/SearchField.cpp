/*
 * Decides when a change of the text becomes a search. Typing reaches textDidChange, which sends
 * the action at once, holds it back, or leaves it to a one-shot timer, depending on two flags kept
 * in the cell.
 */
#include "platform/ui/control/SearchField.h"

#include "platform/ui/window/FieldEditor.h"

#include <QTimer>

namespace platform {

SearchField::SearchField(const QRectF& frame, QWidget* parent)
    : TextField(std::make_unique<SearchFieldCell>(), frame, parent), m_searchTimer(new QTimer(this))
{
    setEditable(true);
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(incrementalSearchDelayMs);
    connect(m_searchTimer, &QTimer::timeout, this, [this]() { sendAction(action(), target()); });
}

SearchField::~SearchField() = default;

void SearchField::beginEditing()
{
    TextField::beginEditing();
    if (FieldEditor* editor = currentEditor())
        editor->setClearButtonEnabled(true);
}

void SearchField::setMessage(const QString& message, const QString& toolTip)
{
    if (message == searchFieldCell()->message() && toolTip == this->toolTip())
        return;
    searchFieldCell()->setMessage(message);
    setToolTip(toolTip);
    // The editor gives up the room the note takes, or takes it back.
    if (FieldEditor* editor = currentEditor())
        editor->setGeometry(toWidget(cell()->titleRectForBounds(bounds())).toAlignedRect());
    update();
}

void SearchField::textDidChange()
{
    TextField::textDidChange();
    validateEditing();
    // Tested first, so this flag wins when both are set.
    if (sendsWholeSearchString()) {
        // An emptied field still clears the search at once.
        if (stringValue().isEmpty())
            sendAction(action(), target());
        return;
    }
    if (sendsSearchStringImmediately()) {
        sendAction(action(), target());
        return;
    }
    // Starting a running QTimer restarts it, so each change puts the search off by another 250 ms
    // and a burst of typing sends one action.
    m_searchTimer->start();
}

void SearchField::returnPressed()
{
    // Otherwise a pending timeout would send the action once more after Return.
    m_searchTimer->stop();
    TextField::returnPressed();
}

} // namespace platform
