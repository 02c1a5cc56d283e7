#pragma once

#include "platform/ui/view/View.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class CVBlankView;
class CVItem;
class CVPlugInEditor;
class CVPlugInManager;
class CVPreviewView;

// The values the preview's "value" binding takes for an empty and for a multiple selection; each holds
// its own name.
inline const QString CVPreviewMultipleValuesPlaceholder = QStringLiteral("CVPreviewMultipleValuesPlaceholder");
inline const QString CVPreviewNoSelectionPlaceholder = QStringLiteral("CVPreviewNoSelectionPlaceholder");

// What the preview asks its owner (the items pane controller). Every answer defaults to yes.
class CVPreviewViewDelegate {
public:
    virtual ~CVPreviewViewDelegate() = default;
    // The preview leaves a note never typed into: may it be deleted?
    virtual bool previewViewShouldDeleteNote(CVPreviewView* previewView, CVItem* note)
    {
        (void)previewView, (void)note;
        return true;
    }
    // The preview leaves an item (its edits saved): is it one being viewed decrypted that nothing else
    // shows, and then encrypting it again.
    virtual bool previewViewShouldHideViewedItem(CVPreviewView* previewView, CVItem* item) const
    {
        (void)previewView, (void)item;
        return false;
    }
    virtual bool previewViewHideViewedItem(CVPreviewView* previewView, CVItem* item)
    {
        (void)previewView, (void)item;
        return true;
    }
};

// The items pane's preview: the selected item shown in place through its plug-in's editor, or a message
// on a blank view when there is nothing to edit ("No Item Selected", "Multiple Items Selected", "No
// Preview", "File Not Found", "File Being Copied").
//
// Its value is an item identifier or one of the two placeholders (bound as "value", or set through
// setSelectedItems). A new value ends the old editor (saved, display ended) before the new one shows. While
// an item is shown the preview follows its file: a change on disk reverts the editor (asking first when
// the editor holds unsaved edits, which are never dropped without the user's word), a file that went
// away shows "File Not Found" and one that came back or finished copying gets a new editor, a rename to
// another plug-in's kind swaps editors, the library search term is highlighted, and the edits are saved
// before the item's folder changes, the library closes or the program quits.
//
// Editors highlight the search term only inside a CVPreviewView (they look for the class by name).
// Main thread only.
//
// The registry is settable with setPlugInManager (the shared one otherwise). A note never typed into is
// deleted when left unless the CVPreviewViewDelegate keeps it. A window becoming key, the program becoming
// active and the item's attribute notices refresh it; a version of the file the editor wrote or read itself
// never counts as a change, and the question is "Keep Changes" / "Revert", through Presenter (only "Revert"
// gives the edits up, also when the group tab is shown again). A missing file keeps the editor, whose view
// (edits and all) comes back with the file; a rename to another plug-in's kind saves the old editor's edits
// into the renamed file and ends its display before the new editor reads it. The term is highlighted for the
// request "CVLibrarySearchIdentifier" only.
class CVPreviewView : public platform::View {
    Q_OBJECT

public:
    static inline const QString ValueBinding = QStringLiteral("value");

    explicit CVPreviewView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    ~CVPreviewView() override;

    QVariant value() const { return m_value; }
    void setValue(const QVariant& value);
    // The selected items as the items table has them: none, one item, or several.
    void setSelectedItems(const QList<CVItem*>& items);

    CVItem* item() const { return m_item; }
    // Leaves the old item (deleting it when it is a note never typed into, unless the delegate objects)
    // and follows the new one. Normally only setValue calls it.
    void setItem(CVItem* item);
    CVPlugInEditor* currentEditor() const { return m_currentEditor.get(); }

    CVPreviewViewDelegate* delegate() const { return m_delegate; }
    // Not owned.
    void setDelegate(CVPreviewViewDelegate* delegate) { m_delegate = delegate; }
    // The registry the editors come from; the shared one unless set (not owned).
    void setPlugInManager(const CVPlugInManager* manager) { m_plugInManager = manager; }

    // Save and revert of the shown item; true without an editor.
    bool saveItem();
    bool revertToSaved();
    bool isItemEdited() const;
    // Whether the editor can end the edit in progress (a new selection waits for it).
    bool canSaveChanges();
    // The group tab became the shown tab, or was left.
    void beginDisplay();
    void endDisplay();
    // Pages the first scrolled view inside the preview by one visible height.
    void scrollPreviewDown();
    void scrollPreviewUp();
    bool canScrollPreviewDown() const;
    bool canScrollPreviewUp() const;

    // The view filling the preview (the editor's view or the blank view), and the blank view.
    QWidget* contentView() const { return m_contentView; }
    CVBlankView* blankView() const { return m_blankView; }
    // The file attributes of the shown item's file as last read by the preview.
    QVariantMap fileAttributes() const { return m_fileAttributes; }

    // Checks the shown item's file against what the preview last read (run when a window becomes key and
    // when the program becomes active).
    void refreshView();

    // Registers for the library closing and the program quitting.
    void awakeFromNib() override;
    void viewDidMoveToWindow() override;
    void resizeSubviewsWithOldSize(const QSizeF& oldSize) override;

protected:
    const platform::KeyValueAccessors* accessors() const override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setContentView(QWidget* view);
    void layoutContentView();
    void showMessage(const QString& message);
    void showBlankView();
    void showMultipleView();
    void showNoSelectionView();
    void showFileMissingView();
    void showFileIsPlaceholderView();
    bool isShowingBlankView() const;
    void showFileStatusMessage();

    // Takes the content view out of the preview and lets the editor go.
    void releaseEditor();
    // A new editor for the shown item from its plug-in, shown and begun.
    void showNewEditor(bool highlight);
    void readFileAttributes();
    // The outside change of an editor holding unsaved edits: true when the user wants the file's version.
    bool shouldRevertEditedItem();

    void itemAttributesDidChange(CVItem* item);
    void itemFilenameDidChange(CVItem* item);
    void itemDateModifiedDidChange();
    void itemFolderWillChange();
    void searchTermDidChange(platform::Object* request, bool cancelled);
    void libraryWillClose();

    const CVPlugInManager& plugInManager() const;

    std::unique_ptr<CVPlugInEditor> m_currentEditor;
    QPointer<QWidget> m_contentView;
    CVBlankView* m_blankView = nullptr;
    QVariant m_value;
    CVItem* m_item = nullptr;
    QVariantMap m_fileAttributes;
    CVPreviewViewDelegate* m_delegate = nullptr;
    const CVPlugInManager* m_plugInManager = nullptr;
    bool m_observesLibrary = false;
    // Set while the user is asked about an outside change (the alert's own events refresh nothing).
    bool m_asking = false;
};
