#pragma once

#include "platform/store/ManagedObjectID.h"
#include "platform/ui/control/TokenFieldDelegate.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/PopUpButton.h"
#include "platform/ui/control/TokenField.h"
#include "platform/ui/window/WindowController.h"

#include <QList>
#include <QPointer>

#include <functional>

class CVGroup;
class CVItem;
class CVTag;

namespace platform {
class Window;
} // namespace platform

// The sheet that adds tags to, removes tags from or replaces the tags of several items at once: the
// items selected in the items pane or all items of the selected group. Tags are typed into a token field
// with completion; a name that no tag with items has becomes a new tag as soon as its token is made. The
// sheet hands back its choices; whoever opened it applies them (applyToItems does it). Change remembers
// the two choices for the next run; Cancel leaves them.
class CVChangeTagsPanel : public platform::WindowController, public platform::TokenFieldDelegate {
    Q_OBJECT

public:
    static inline const QString CVChangeTagsChangeContextKey = QStringLiteral("LastChangeTagsChangeContext");
    static inline const QString CVChangeTagsItemContextKey = QStringLiteral("LastChangeTagsItemContext");
    enum ChangeContext { AddTags = 0, RemoveTags = 1, ReplaceTags = 2 };
    enum ItemContext { SelectedItems = 0, GroupItems = 1 };

    // Called when the sheet ends: 1 from Change, 0 from Cancel.
    using DidEndHandler = std::function<void(CVChangeTagsPanel* panel, qint64 returnCode)>;

    CVChangeTagsPanel();
    ~CVChangeTagsPanel() override;

    // Remembers the items and the group, empties the tags and runs the sheet on window.
    void showSheetToChangeTagsOnItems(const QList<CVItem*>& items, CVGroup* group, platform::Window* window,
                                      DidEndHandler handler);
    Q_INVOKABLE void changeTags(QObject* sender);
    Q_INVOKABLE void cancel(QObject* sender);
    Q_INVOKABLE void takeChangeContext(QObject* sender);
    Q_INVOKABLE void takeItemContext(QObject* sender);

    // The items and the group handed in, as far as they still exist.
    QList<CVItem*> itemsToChange() const;
    CVGroup* group() const;
    QList<CVTag*> tags() const { return m_tags; }
    void setTags(const QList<CVTag*>& tags) { m_tags = tags; }
    int changeContext() const { return m_changeContext; }
    void setChangeContext(int context);
    int itemContext() const { return m_itemContext; }
    void setItemContext(int context);

    // The items a change reaches: the group's when the item choice is not 0, else the items handed in.
    QList<CVItem*> chosenItems() const;
    // Makes the change on the chosen items: add (0), remove (1) or replace (any other choice) their tags.
    void applyToItems() const;
    static void changeTagsOfItems(const QList<CVItem*>& items, const QList<CVTag*>& tags, int changeContext);

    platform::TokenField* tagsField() const { return m_tagsField; }
    platform::PopUpButton* changePopup() const { return m_changePopup; }
    platform::PopUpButton* itemsPopup() const { return m_itemsPopup; }
    platform::Button* changeButton() const { return m_changeButton; }

    // The tags named in a text of names separated by ",": each piece trimmed, empty pieces skipped; the
    // existing tag with items of that name, else a new tag.
    static QList<CVTag*> tagsFromString(const QString& text);

    // Token field.
    std::optional<QVariant> representedObjectForEditingString(platform::TokenField* field, const QString& string) override;
    std::optional<QString> displayStringForRepresentedObject(platform::TokenField* field, const QVariant& object) override;
    std::optional<QString> editingStringForRepresentedObject(platform::TokenField* field, const QVariant& object) override;
    QVariantList shouldAddObjects(platform::TokenField* field, const QVariantList& objects, int index) override;
    std::optional<bool> writeRepresentedObjects(platform::TokenField* field, const QVariantList& objects,
                                                platform::Pasteboard& pasteboard) override;
    std::optional<QVariantList> readFromPasteboard(platform::TokenField* field, platform::Pasteboard& pasteboard) override;
    QStringList completionsForSubstring(platform::TokenField* field, const QString& substring, int tokenIndex,
                                        int* selectedIndex) override;

protected:
    std::unique_ptr<platform::Window> makeWindow() override;

private:
    void endSheet(qint64 returnCode);
    QList<CVTag*> tagsInField() const;
    void updateChoices();

    QList<platform::ManagedObjectID> m_itemIDs;
    platform::ManagedObjectID m_groupID;
    QList<CVTag*> m_tags;
    int m_changeContext = AddTags;
    int m_itemContext = SelectedItems;
    DidEndHandler m_handler;
    QPointer<platform::TokenField> m_tagsField;
    QPointer<platform::PopUpButton> m_changePopup;
    QPointer<platform::PopUpButton> m_itemsPopup;
    QPointer<platform::Button> m_changeButton;
};
