#pragma once

#include "platform/binding/Editor.h"
#include "platform/ui/control/TextFieldDelegate.h"
#include "platform/ui/control/TokenFieldDelegate.h"
#include "platform/ui/window/WindowController.h"
#include "platform/ui/window/WindowDelegate.h"
#include "util/ui/CVGroupIconViewDelegate.h"

#include <QList>
#include <QPointer>

#include <memory>

class CVGroup;
class CVGroupIconView;
class CVLibrary;

namespace platform {
class Button;
class ObjectController;
class TextField;
class TokenField;
class View;
}

// The group inspector: a floating panel that shows and edits the group selected in the library window's
// source list. A header (the group's icon, name and kind) stands above an options view chosen by the
// group's kind: plain groups give their tags and comments, folders their tags, whether the tags reach
// items in subfolders, and comments, the library's own groups (library, imports, item types, smart
// groups) their comments. Other kinds (tags, labels, ratings, bundles, the root folder and the trash) get
// a header without options; no group, a header that says so. The panel resizes to header and options
// with its top edge fixed.
//
// The controls are bound through groupController to the group ("selection.name", ...), and write their
// edits back through the same bindings; edits in progress are committed when the selection changes, when
// the panel resigns key and before it closes (a field that cannot commit keeps the panel open). Edits
// undo with the library's other changes. Main thread only.
//
// Made on the first Command-I, centred the first time, frame saved as "CVGroupInspector". The header's icon
// is a CVGroupIconView on a CVGroupIconCell (util/ui); plain groups' tags are a token field completing the
// library's tags that have items, keeping the typed capitals. A name passes the group's validateName first; a
// refused value keeps the panel open, with an alert. The icon view pastes icon data ("com.apple.icns", the
// largest image of the family through Qt's icns reader), pastes and takes drops of images and image files,
// and clears on Cut, Delete and the Delete keys when the group has a custom icon (a puff where it was);
// clearing removes the stored icon (setIconImage with none) as well as the shown one. Shown icons are
// CVGroupsController::iconOfGroup's.
class CVGroupInspectorPanel : public platform::WindowController, public platform::WindowDelegate,
                              public platform::TextFieldDelegate, public platform::TokenFieldDelegate,
                              public CVGroupIconViewDelegate, public platform::Editor {
    Q_OBJECT

public:
    static inline const QString CVGroupInspectorFrameAutosaveName = QStringLiteral("CVGroupInspector");

    CVGroupInspectorPanel();
    ~CVGroupInspectorPanel() override;

    CVGroup* selectedGroup() const { return m_selectedGroup; }
    // A different group first commits the edits in progress, then rebuilds the panel for it.
    void setSelectedGroup(CVGroup* group);

    platform::ObjectController* groupController() const { return m_groupController.get(); }

    // The views of the layout, for whoever checks what the panel shows.
    platform::View* headerBox() const { return m_headerBox; }
    platform::View* optionsClipView() const { return m_optionsClipView; }
    platform::View* headerView() const { return m_headerView; }
    platform::View* noSelectionHeaderView() const { return m_noSelectionHeaderView; }
    platform::View* noOptionsHeaderView() const { return m_noOptionsHeaderView; }
    platform::View* groupView() const { return m_groupView; }
    platform::View* systemGroupView() const { return m_systemGroupView; }
    platform::View* folderView() const { return m_folderView; }
    // The header box's content and the options view shown (null for none).
    platform::View* shownHeaderView() const;
    platform::View* shownOptionsView() const;
    CVGroupIconView* iconView() const { return m_iconView; }
    platform::TextField* nameField() const { return m_nameField; }
    // The option controls of one options view.
    struct OptionControls {
        platform::TokenField* tagsField = nullptr;
        platform::TextField* commentsField = nullptr;
        platform::Button* autoTagSubfoldersCheckbox = nullptr;
    };
    OptionControls groupOptions() const { return m_groupOptions; }
    OptionControls systemGroupOptions() const { return m_systemGroupOptions; }
    OptionControls folderOptions() const { return m_folderOptions; }

    // The action of the bound controls: writes the control's value back through its "value" binding.
    Q_INVOKABLE void takeValueFromControl(QObject* sender);
    // The action of the icon view after a paste or drop of an image.
    Q_INVOKABLE void takeIconFromIconView(QObject* sender);

    // Window delegate.
    bool windowShouldClose(platform::Window* window) override;
    void windowDidResignKey(platform::Window* window) override;
    std::optional<platform::UndoManager*> windowWillReturnUndoManager(platform::Window* window) override;

    // Text fields: an edit in progress is held as this panel's edit of groupController.
    void controlTextDidBeginEditing(platform::TextField* field) override;
    void controlTextDidEndEditing(platform::TextField* field) override;
    // Tag names completed from the library's tags that have items, keeping what the user typed.
    QStringList completionsForSubstring(platform::TokenField* field, const QString& substring, int tokenIndex,
                                        int* selectedIndex) override;
    static QStringList tagCompletions(CVLibrary* library, const QString& substring);

    // The icon view.
    bool takesIconFamilies() const override { return true; }
    void groupIconViewDidPasteIconFamily(CVGroupIconView* view, const QImage& iconFamily) override;
    std::optional<bool> groupIconViewCanClearIcon(CVGroupIconView* view) override;
    void groupIconViewDidClearIcon(CVGroupIconView* view) override;

    // The edit in progress, as groupController's editor.
    bool commitEditing() override;
    void discardEditing() override;

protected:
    void windowWillLoad() override;
    std::unique_ptr<platform::Window> makeWindow() override;
    void awakeFromNib() override;
    const platform::KeyValueAccessors* accessors() const override;

private:
    platform::View* makeHeaderView();
    platform::View* makeMessageHeaderView(const QString& message, bool showsGroup);
    platform::View* makeOptionsView(OptionControls& controls, bool tags, bool subfolders);
    void bindControls();
    void bindValue(platform::Object* control, const QString& keyPath);
    void updatePanelForGroup();
    // Writes the control's value to the group; false, with the reason shown, when the group refuses it.
    bool writeValueOfControl(QObject* sender, bool showGroupsValueOnFailure);
    void showGroupIcon();

    std::unique_ptr<platform::ObjectController> m_groupController;
    bool m_hadSavedFrame = false;
    CVGroup* m_selectedGroup = nullptr;

    platform::View* m_headerBox = nullptr;
    platform::View* m_optionsClipView = nullptr;
    // Views not shown are kept by the panel (parented to nothing) and deleted with it.
    QList<QPointer<platform::View>> m_ownedViews;
    platform::View* m_headerView = nullptr;
    platform::View* m_noSelectionHeaderView = nullptr;
    platform::View* m_noOptionsHeaderView = nullptr;
    platform::View* m_groupView = nullptr;
    platform::View* m_systemGroupView = nullptr;
    platform::View* m_folderView = nullptr;

    CVGroupIconView* m_iconView = nullptr;
    platform::TextField* m_nameField = nullptr;
    platform::TextField* m_kindField = nullptr;
    platform::TextField* m_noOptionsNameField = nullptr;
    OptionControls m_groupOptions;
    OptionControls m_systemGroupOptions;
    OptionControls m_folderOptions;
    QPointer<platform::TextField> m_editingField;
};
