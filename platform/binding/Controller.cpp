/*
 * Tracks which editors hold open edits and announces isEditing when the list stops or starts being
 * empty, not on each editor that comes or goes. The destructor calls unbindAll while the object is
 * still a Controller.
 */
#include "platform/binding/Controller.h"

#include "platform/core/Accessors.h"
#include "platform/binding/KeyValueBinding.h"

namespace platform {

Controller::Controller() = default;

Controller::~Controller()
{
    unbindAll(this);
}

const KeyValueAccessors* Controller::accessors() const
{
    static const Accessors<Controller> table = Accessors<Controller>(Object::accessors())
        .property("isEditing", &Controller::isEditing);
    return &table;
}

void Controller::objectDidBeginEditing(Editor* editor)
{
    if (!editor || m_editors.contains(editor))
        return;
    const bool was = isEditing();
    if (!was)
        willChangeValueForKey(QStringLiteral("isEditing"));
    m_editors.append(editor);
    if (!was)
        didChangeValueForKey(QStringLiteral("isEditing"));
}

void Controller::objectDidEndEditing(Editor* editor)
{
    if (!m_editors.contains(editor))
        return;
    // Worked out before the removal, because the will-change notice has to go out while isEditing
    // still gives the old answer.
    const bool last = m_editors.size() == 1;
    if (last)
        willChangeValueForKey(QStringLiteral("isEditing"));
    m_editors.removeAll(editor);
    if (last)
        didChangeValueForKey(QStringLiteral("isEditing"));
}

bool Controller::commitEditing()
{
    // An editor may sign off through objectDidEndEditing while it commits, which changes
    // m_editors, so the loop walks a copy. The contains test skips editors that have left since,
    // before their pointers are used.
    const QList<Editor*> editors = m_editors;
    for (Editor* editor : editors)
        if (m_editors.contains(editor) && !editor->commitEditing())
            return false;
    return true;
}

void Controller::discardEditing()
{
    const QList<Editor*> editors = m_editors;
    for (Editor* editor : editors)
        if (m_editors.contains(editor))
            editor->discardEditing();
}

} // namespace platform
