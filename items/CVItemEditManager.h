#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

class CVItem;
class CVItemEditController;

// The edit controllers of the open item tabs, one per tab in the order they were made, and the
// passwords of encrypted items being viewed decrypted. The passwords live in memory only: never
// written, never logged, forgotten entry by entry and with the program. Main thread only.
class CVItemEditManager {
public:
    static CVItemEditManager& sharedManager();

    CVItemEditManager();
    ~CVItemEditManager();
    CVItemEditManager(const CVItemEditManager&) = delete;
    CVItemEditManager& operator=(const CVItemEditManager&) = delete;

    // With createNewEditor, a new controller for the item, kept and answered (whether or not one exists
    // already: the caller asks only for a tab being made); without, the first controller kept for the
    // item, or null when no tab shows it.
    CVItemEditController* editorForItem(CVItem* item, bool createNewEditor);
    // Lets the controller go, once the tab host is done with it.
    void removeEditor(CVItemEditController* editor);
    QList<CVItemEditController*> editors() const;

    void setPasswordForItem(const QString& password, CVItem* item);
    QString passwordForItem(CVItem* item) const;
    void removePasswordForItem(CVItem* item);

private:
    std::vector<std::unique_ptr<CVItemEditController>> m_editors;
    QHash<QString, QString> m_viewedItemPasswords;
};
