/*
 * Keeps the edit controllers that belong to the open item tabs, and the passwords of viewed items,
 * behind one shared object. A tab being made asks for a new controller, later lookups find it by
 * item, and the tab host hands it back for destruction when the tab goes. The passwords are kept
 * under the item's identifier, independently of the controllers, so removing an editor leaves its
 * item's password in place until that is removed by its own call.
 */
#include "items/CVItemEditManager.h"

#include "items/CVItemEditController.h"
#include "model/CVItem.h"

#include <algorithm>

CVItemEditManager& CVItemEditManager::sharedManager()
{
    static CVItemEditManager manager;
    return manager;
}

CVItemEditManager::CVItemEditManager() { m_editors.reserve(10); }

CVItemEditManager::~CVItemEditManager()
{
    // The program is ending: what is left went with its windows, after the application.
    for (auto& editor : m_editors)
        (void)editor.release();
}

CVItemEditController* CVItemEditManager::editorForItem(CVItem* item, bool createNewEditor)
{
    if (!item)
        return nullptr;
    if (createNewEditor) {
        // The manager owns the controller and the caller gets a plain pointer, valid until
        // removeEditor is called with it.
        m_editors.push_back(std::make_unique<CVItemEditController>(item));
        return m_editors.back().get();
    }
    for (const auto& editor : m_editors)
        if (editor->item() == item)
            return editor.get();
    return nullptr;
}

void CVItemEditManager::removeEditor(CVItemEditController* editor)
{
    const auto found = std::find_if(m_editors.begin(), m_editors.end(), [editor](const auto& kept) { return kept.get() == editor; });
    if (found == m_editors.end())
        return;
    // Gone at once: what it is bound to (the item, its context) may go right after the tab.
    std::unique_ptr<CVItemEditController> removed = std::move(*found);
    // The entry leaves the list before the controller is destroyed, so code running in its
    // destructor finds a consistent list without it.
    m_editors.erase(found);
    removed.reset();
}

QList<CVItemEditController*> CVItemEditManager::editors() const
{
    QList<CVItemEditController*> editors;
    for (const auto& editor : m_editors)
        editors.append(editor.get());
    return editors;
}

void CVItemEditManager::setPasswordForItem(const QString& password, CVItem* item)
{
    if (item)
        m_viewedItemPasswords.insert(item->identifier(), password);
}

QString CVItemEditManager::passwordForItem(CVItem* item) const
{
    return item ? m_viewedItemPasswords.value(item->identifier()) : QString();
}

void CVItemEditManager::removePasswordForItem(CVItem* item)
{
    if (item)
        m_viewedItemPasswords.remove(item->identifier());
}
