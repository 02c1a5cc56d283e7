#pragma once

#include "model/CVNoteFile.h"
#include "platform/ui/control/TokenFieldDelegate.h"
#include "platform/ui/splitview/SplitViewDelegate.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

class CVGroup;
class CVHUDPopUpButton;
class CVHUDSplitView;
class CVHUDTokenField;
class CVShelfBrowseController;
class CVTag;
class QTextEdit;

namespace platform {
class Error;
class ManagedObjectContext;
class View;
struct Notification;
}

// The Quick Note pane of the shelf: a text view for the note and, below a divider, the group the note goes
// to and tags for it. Saving turns the typed text (trimmed, as plain text) into a new note item in the chosen
// group (the library group when none is chosen), tagged with the typed tags, announced as an import of
// notes; then the pane starts a new empty note. The browse view saves when the user leaves the pane, the
// shelf when it closes on it (with "CVShelfSaveQuickNoteWhenClosed") and the program when it quits; the
// pane itself saves before a library switch.
//
// A save that cannot make the note keeps the text, the tags and the group in the pane and says why through
// the library's alert presenter (the application's error alert without one), so nothing typed is lost.
// Collapsing the settings area clears the chosen group and the tags. Main thread.
class CVShelfNoteController : public QObject, public platform::SplitViewDelegate, public platform::TokenFieldDelegate {
    Q_OBJECT

public:
    static constexpr double CVShelfNotesMinTextViewHeight = 20;
    static constexpr double CVShelfNotesMinSettingsHeight = 60;
    static inline const QString CVShelfNoteSplitViewIdentifier = QStringLiteral("ShelfNoteSplitView");

    explicit CVShelfNoteController(QObject* parent = nullptr);
    ~CVShelfNoteController() override;

    // The pane's view (built on first use) and its parts.
    platform::View* view();
    QTextEdit* noteTextView();
    CVHUDTokenField* tagsField();
    CVHUDPopUpButton* groupPopup();
    CVHUDSplitView* noteSplitView();
    QWidget* settingsView();

    CVShelfBrowseController* browseController() const { return m_browseController; }
    void setBrowseController(CVShelfBrowseController* controller) { m_browseController = controller; }
    const CVNoteFile& noteFile() const { return m_noteFile; }
    // Shows the file's text in the text view.
    void setNoteFile(const CVNoteFile& file);
    CVGroup* selectedGroup() const { return m_selectedGroup; }
    void setSelectedGroup(CVGroup* group);
    QStringList tagNames() const { return m_tagNames; }
    void setTagNames(const QStringList& names);

    // Rebuilds the group pop-up; the browse view calls it whenever it shows the pane.
    void beginDisplay();
    // Saves the note as above. True when there was nothing to save or the note was made; false (having
    // said why, with the text kept) when it could not be made.
    bool saveNote();
    // saveNote, then closes the shelf when the save went through.
    Q_INVOKABLE void saveNote(QObject* sender);
    // Empties the text and starts a new note file, keeping the tags and the group; closes the shelf.
    Q_INVOKABLE void cancel(QObject* sender);
    Q_INVOKABLE void setGroup(QObject* sender);
    // Whether the text has changes to undo.
    bool hasUnsavedChanges() const;
    // The error of the last save that failed, null after one that went through.
    const platform::Error& lastSaveError() const;

    // The pop-up's groups: the library group, plain groups and top-level folders, in source-list order.
    QList<CVGroup*> topLevelGroups() const;
    void updateGroupPopup();
    // Completions for the tag being typed: tags that have items and begin with the typed text (ignoring
    // case), not yet entered, given as the typed text followed by the rest of the name, sorted.
    QStringList completionsForSubstring(platform::TokenField* field, const QString& substring, int tokenIndex,
                                        int* selectedIndex) override;

    // -- Split view.
    double constrainMinCoordinate(platform::SplitView* splitView, double proposedMinimum, int dividerIndex) override;
    double constrainMaxCoordinate(platform::SplitView* splitView, double proposedMaximum, int dividerIndex) override;
    bool canCollapseSubview(platform::SplitView* splitView, QWidget* subview) override;
    bool shouldCollapseSubviewForDoubleClickOnDivider(platform::SplitView* splitView, QWidget* subview, int dividerIndex) override;
    bool shouldAdjustSizeOfSubview(platform::SplitView* splitView, QWidget* subview) override;
    void splitViewDidResizeSubviews(platform::SplitView* splitView) override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    void buildView();
    void awakeFromNib();
    void managedObjectContextDidSave(const platform::Notification& notification);
    void observeContext();
    QList<CVTag*> tagsFromTagNames() const;
    void addMenuItemForGroup(CVGroup* group, int level, class platform::Menu* menu);
    void presentSaveError(const platform::Error& error);

    CVShelfBrowseController* m_browseController = nullptr;
    CVNoteFile m_noteFile;
    CVGroup* m_selectedGroup = nullptr;
    QStringList m_tagNames;
    QPointer<platform::View> m_view;
    QPointer<QTextEdit> m_textView;
    QPointer<CVHUDTokenField> m_tagsField;
    QPointer<CVHUDPopUpButton> m_groupPopup;
    QPointer<CVHUDSplitView> m_splitView;
    QPointer<QWidget> m_settingsView;
    platform::ManagedObjectContext* m_observedContext = nullptr;
    std::unique_ptr<platform::Error> m_lastSaveError;
};
