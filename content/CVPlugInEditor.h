#pragma once

#include "content/core/CVPlugInFormat.h"
#include "platform/core/Object.h"
#include "platform/ui/app/MenuItemValidation.h"
#include "util/ui/CVEditToolbarViewDelegate.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <memory>

class CVEditToolbarView;
class CVItem;
class CVPlugIn;
class CVSaveAccessoryView;

namespace platform {
class SavePanel;
class UndoManager;
class Window;
} // namespace platform

// Posted when an editor with unsaved changes is hidden, and by the item tab after it saved; object the
// item, userInfo CVPlugInEditorKey the editor. Editors that show unsaved content take the poster's
// unsavedContent and displayAttributes, and ignore their own notification.
inline const QString CVPlugInEditorDidChangeItemContentNotification =
    QStringLiteral("CVPlugInEditorDidChangeItemContentNotification");
inline const QString CVPlugInEditorKey = QStringLiteral("CVPlugInEditor");
// Posted after an editor saved the item's file; object the item.
inline const QString CVItemContentsDidChangeNotification = QStringLiteral("CVItemContentsDidChangeNotification");
inline const QString CVHighlightSearchTextInPreviewKey = QStringLiteral("CVHighlightSearchTextInPreview");

// The base of every content editor: the view controller a plug-in makes for one item and a host (the
// preview pane or an item tab) shows. The host drives it: setWindow, view, beginDisplay; while shown the
// search highlight, zoom, Save As and printing; saveItem, revertToSaved or closeWithoutSave; endDisplay.
//
// Unsaved changes are counted from the editor's undo manager: each undo group opened and each redo adds
// one, each undo takes one away while the count is above 0 and adds one at 0 or below (undoing past the
// saved state makes the item differ from its file again). fileAttributes mirror the item file as of the
// editor's last read or write; beginDisplay reverts when the file changed on disk since, while changes
// of the item's own modification date are copied in, so they do not count as changes on disk.
class CVPlugInEditor : public QObject, public platform::Object, public CVEditToolbarViewDelegate,
                       public platform::MenuItemValidation {
    Q_OBJECT

public:
    static inline const QString ChangeCountKey = QStringLiteral("changeCount");
    static inline const QString IsItemEditedKey = QStringLiteral("isItemEdited");

    CVPlugInEditor(CVItem* item, CVPlugIn* plugIn);
    ~CVPlugInEditor() override;

    // The layout the editor builds its view from; empty for the base.
    virtual QString nibName() const { return QString(); }
    // The editor's view, built on first use (loadView). The host puts it into its own view tree, which
    // then owns it.
    QWidget* view();
    // The view that takes the keyboard focus when an item tab becomes active.
    virtual QWidget* initialFirstResponder() const { return nullptr; }

    virtual void beginDisplay();
    virtual void endDisplay();
    // Ends pending field edits; false refuses (saving and closing stop).
    virtual bool commitEditing() { return true; }
    virtual void closeWithoutSave();

    // Save As.
    virtual void prepareSavePanel(platform::SavePanel& panel);
    Q_INVOKABLE void saveDocumentAs(QObject* sender);
    virtual void saveAsSheetDidEnd(platform::SavePanel& panel, qint64 returnCode);
    virtual bool saveItemAsFormat(const CVPlugInFormat& format, const QString& path) { return false; }
    CVSaveAccessoryView* saveAccessoryView() const { return m_saveAccessoryView.get(); }
    // Whether Save As is offered: the plug-in has an export format.
    virtual bool canExportFiles() const;

    // Writes unsaved changes to the item's file. The base, which subclasses call after they wrote,
    // rereads the attributes, hands them to the item and posts CVItemContentsDidChangeNotification.
    virtual bool saveItem();
    // Discards changes and reloads from the file; the base rereads the attributes.
    virtual bool revertToSaved();

    bool isItemEdited() const { return m_changeCount > 0; }
    qint64 changeCount() const { return m_changeCount; }
    void setChangeCount(qint64 count);
    // A copy of the current content, for another editor of the item; invalid for editors that share none.
    virtual QVariant unsavedContent() const { return QVariant(); }

    // Search highlighting of the library search term.
    virtual bool shouldHighlightSearchString() const;
    void highlightSearchStringIfNeeded();
    virtual void highlightOccurrencesOfSearchString(const QString& string) {}
    virtual void unhighlightSearchString() {}
    virtual QString selectedText() const { return QString(); }

    virtual void zoomPreviewActualSize() {}
    virtual void zoomPreviewIn() {}
    virtual void zoomPreviewOut() {}
    virtual bool canZoomPreviewActualSize() const { return false; }
    virtual bool canZoomPreviewIn() const { return false; }
    virtual bool canZoomPreviewOut() const { return false; }

    // Prints the item; done is told whether it printed. Only editors whose plug-in prints override it.
    virtual void printShowingPrintPanel(bool showPanel, std::function<void(bool printed)> done) {}

    CVItem* item() const { return m_item; }
    virtual void setItem(CVItem* item);
    CVPlugIn* plugIn() const { return m_plugIn; }
    void setPlugIn(CVPlugIn* plugIn) { m_plugIn = plugIn; }
    platform::UndoManager* undoManager() const { return m_undoManager.get(); }
    std::shared_ptr<platform::UndoManager> sharedUndoManager() const { return m_undoManager; }
    virtual void setUndoManager(std::shared_ptr<platform::UndoManager> undoManager);
    platform::Window* window() const;
    void setWindow(platform::Window* window);
    CVEditToolbarView* toolbarView() const;
    void setToolbarView(CVEditToolbarView* view);

    // The view state a host carries to another editor of the item; empty for the base.
    virtual QVariantMap displayAttributes() const { return QVariantMap(); }
    // Sets each key by key-value coding.
    virtual void setDisplayAttributes(const QVariantMap& attributes);

    // The file-system attributes of the item's file as last seen ("NSFileModificationDate", ...); empty
    // when the file is missing.
    QVariantMap fileAttributes() const { return m_fileAttributes; }
    // Takes the file as it is now for the one last seen (a host keeping the editor's edits over a change
    // on disk, so beginDisplay does not revert them).
    void readFileAttributes();

    std::optional<bool> validateEditToolbarControl(platform::Control* control) override;
    // "saveDocument:" while edited; "revertDocumentToSaved:" while edited and the file exists.
    bool validateMenuItem(platform::MenuItem* menuItem) override;

    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;

protected:
    // Builds the editor's view; the base gives an empty view.
    virtual QWidget* loadView();
    const platform::KeyValueAccessors* accessors() const override;

private:
    void itemDateModifiedDidChange();
    void observeUndoManager();

    QPointer<CVEditToolbarView> m_toolbarView;
    CVItem* m_item = nullptr;
    std::shared_ptr<platform::UndoManager> m_undoManager;
    qint64 m_changeCount = 0;
    QPointer<platform::Window> m_window;
    std::unique_ptr<CVSaveAccessoryView> m_saveAccessoryView;
    CVPlugIn* m_plugIn = nullptr;
    QVariantMap m_fileAttributes;
    QPointer<QWidget> m_view;
    bool m_viewLoaded = false;
};
