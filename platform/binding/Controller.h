#pragma once

#include "platform/core/Object.h"
#include "platform/binding/Editor.h"

#include <QList>

namespace platform {

// The base of the object, array, tree and user-defaults controllers: it keeps the editors that hold
// edits of its values (registered by bound fields while they are being edited) and commits or
// discards them together. Its bindings, and the bindings that observe it, end when it goes away.
class Controller : public Object, public Editor {
public:
    Controller();
    ~Controller() override;

    void objectDidBeginEditing(Editor* editor);
    void objectDidEndEditing(Editor* editor);
    bool isEditing() const { return !m_editors.isEmpty(); }

    // Asks every editor to commit; stops at the first that cannot and answers false.
    bool commitEditing() override;
    void discardEditing() override;

protected:
    const KeyValueAccessors* accessors() const override;

private:
    QList<Editor*> m_editors;
};

} // namespace platform
