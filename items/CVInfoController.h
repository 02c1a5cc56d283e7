#pragma once

#include "items/CVFileIconView.h"
#include "platform/core/Object.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/PopUpButton.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/control/TokenField.h"
#include "platform/ui/control/TokenFieldDelegate.h"
#include "util/ui/CVRatingIndicator.h"

#include <QTextEdit>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class CVInfoField;
class CVItem;
class CVLibrary;
class CVTag;
class CVWhereController;

namespace platform {
class ArrayController;
class Binding;
class FunctionObserver;
class ManagedObjectContext;
class ObjectController;
class View;
}

// The info panel: icon, name, extension, label, kind, dates, size, rating, comments, tags and the Where
// section of the selected items, shown and edited through bindings. A library-window panel follows the
// selection of an items array controller ("itemsArrayController.selection"); an item tab's panel shows
// its one item ("selection" of its item controller). Several selected items show the platform's
// multiple-values marker where they differ; an edit then reaches each of them, and every edit made in
// the panel is one undo step, however many items it changes.
//
// The tall and wide panels lay the same fields out; this base makes, binds and edits them. Main thread.
//
// CVTallInfoController: Information over a split view of Comments, Tags and Where, panes of at least 50
// points, the Information grip as the column's resize handle. CVWideInfoController: icon, name, label and
// rating at the left, one section at the right chosen by segments and shared by every wide panel through
// "CVSelectedWideInfoSection". Each field is bound through a CVInfoField (it shows what the binding gives,
// placeholders included, and writes edits back through the binding). Until the items array controller is
// connected, the selected items come through setSelectedItems. The label is set item by item through
// CVItem::setLabel; tags change by difference (tokens added go to each item, tokens removed leave each item,
// each keeps its other tags; items whose tag sets differ show no tokens, so an edit only adds). The panel's
// transformers (CVFileStatusColorTransformer, CVInfoButtonImageTransformer, CVSetToArrayTransformer,
// CVTagsSetToArrayTransformer, CVFilenameDirectoryTransformer) are registered by the shell under their class
// names. CVFileIconView is the icon well (a link to the one shown item is dragged from it).
class CVInfoController : public QObject,
                         public platform::Object,
                         public platform::TokenFieldDelegate,
                         public CVFileIconViewDelegate {
    Q_OBJECT

public:
    // A library-window panel over the selection of itemsArrayController (or, until one is connected,
    // of the items given to setSelectedItems).
    explicit CVInfoController(platform::ArrayController* itemsArrayController);
    // An item tab's panel for its one item.
    explicit CVInfoController(CVItem* item);
    ~CVInfoController() override;

    // The panel's root view, which the host adds to its container.
    platform::View* infoView() const { return m_infoView; }

    CVItem* item() const { return m_item; }
    void setItem(CVItem* item);
    platform::ArrayController* itemsArrayController() const { return m_itemsArrayController; }
    void setItemsArrayController(platform::ArrayController* controller);
    // The selected items as the panel's input while no items array controller is connected: they become
    // the selection of a controller of the panel's own.
    void setSelectedItems(const QList<CVItem*>& items);
    // The items an edit applies to: the tab's item, or the selection.
    QList<CVItem*> selectedItems() const;
    // The one item shown: the tab's item, or the selection's when exactly one is selected.
    CVItem* shownItem() const;

    void bindFieldsToArrayController();
    void bindFieldsToItem();
    // Ends editing in the panel, writing what is being typed; never refuses.
    bool commitEditing();
    // Writes what is being typed to the shown items, the editing going on.
    void writeEditing();

    // -- The fields (made by the base, placed by the layouts).
    CVFileIconView* iconView() const { return m_iconView; }
    platform::TextField* nameField() const { return m_nameField; }
    platform::Button* extensionCheckbox() const { return m_extensionCheckbox; }
    platform::PopUpButton* labelPopup() const { return m_labelPopup; }
    platform::TextField* kindField() const { return m_kindField; }
    platform::TextField* createdField() const { return m_createdField; }
    platform::TextField* modifiedField() const { return m_modifiedField; }
    platform::TextField* importedField() const { return m_importedField; }
    platform::TextField* sizeField() const { return m_sizeField; }
    CVRatingIndicator* ratingIndicator() const { return m_ratingIndicator; }
    QTextEdit* commentsText() const { return m_commentsText; }
    platform::TokenField* tagsField() const { return m_tagsField; }
    CVWhereController* whereController() const { return m_whereController.get(); }
    // The bound end of a field by its view's name ("name", "kind", "tags", ...): what it shows now.
    CVInfoField* field(const QString& name) const;

    CVLibrary* library() const;
    platform::ManagedObjectContext* managedObjectContext() const;

    // -- Actions of the fields.
    Q_INVOKABLE void nameFieldAction(QObject* sender);
    Q_INVOKABLE void extensionCheckboxAction(QObject* sender);
    Q_INVOKABLE void ratingIndicatorAction(QObject* sender);
    Q_INVOKABLE void setLabel(QObject* sender);
    Q_INVOKABLE void tagsFieldAction(QObject* sender);
    // A date typed into the created or modified field goes to each selected item's file.
    Q_INVOKABLE void dateFieldAction(QObject* sender);
    static QDateTime dateFromString(const QString& text);
    // Writes the comments typed so far.
    void commentsDidEndEditing();

    // -- The tags field's delegate.
    QStringList completionsForSubstring(platform::TokenField* field, const QString& substring, int tokenIndex,
                                        int* selectedIndex) override;
    QVariantList shouldAddObjects(platform::TokenField* field, const QVariantList& objects, int index) override;
    std::optional<QString> displayStringForRepresentedObject(platform::TokenField* field, const QVariant& object) override;
    std::optional<QString> editingStringForRepresentedObject(platform::TokenField* field, const QVariant& object) override;
    std::optional<QVariant> representedObjectForEditingString(platform::TokenField* field, const QString& string) override;
    std::optional<bool> writeRepresentedObjects(platform::TokenField* field, const QVariantList& objects,
                                                platform::Pasteboard& pasteboard) override;
    std::optional<QVariantList> readFromPasteboard(platform::TokenField* field, platform::Pasteboard& pasteboard) override;
    // The tags a pasted text names: pieces between commas, trimmed; blanks skipped; tags the shown item
    // already carries left out; unknown names made into new tags.
    QVariantList tagsFromString(const QString& string);

    CVItem* fileIconViewItemForDragEvent(CVFileIconView* view, const platform::Event& event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    QString className() const override { return QStringLiteral("CVInfoController"); }

protected:
    // One-time set-up after the layout is built; subclasses call the base first.
    virtual void setupFields();
    // Makes every field binding to object at prefix + "." + key.
    void bindFieldsToObject(platform::Object* object, const QString& prefix);
    // Runs change inside one undo group of the library's main context (named when a name is given).
    void asOneUndoStep(const std::function<void()>& change, const QString& actionName = QString());
    // The layouts hand the panel its root view.
    void setInfoView(platform::View* view);

    const platform::KeyValueAccessors* accessors() const override;

private:
    void makeFields();
    void unbindFields();
    void registerObservers();
    void reloadLabels();
    // Writes a field's entered value back within one undo step.
    bool write(CVInfoField* field, const QVariant& value, const QString& name = QStringLiteral("value"));
    // The label menu from the labels' names and colours.
    void rebuildLabelMenu();
    void showSelectedLabel();
    QList<CVTag*> tagsInField() const;
    void showTags(const QVariantList& tags);
    // Marks the web and mail addresses in the comments while "CheckForLinks" is on.
    void detectLinksInComments();
    static bool isMultipleValuesPlaceholder(const QVariant& value);

    CVItem* m_item = nullptr;
    platform::ArrayController* m_itemsArrayController = nullptr;
    std::unique_ptr<platform::ArrayController> m_ownSelection;
    std::unique_ptr<platform::ObjectController> m_itemController;
    std::unique_ptr<platform::ArrayController> m_labelsArrayController;
    std::unique_ptr<CVWhereController> m_whereController;
    std::unique_ptr<platform::FunctionObserver> m_thumbnailsObserver;

    QPointer<platform::View> m_infoView;
    QPointer<CVFileIconView> m_iconView;
    QPointer<platform::TextField> m_nameField;
    QPointer<platform::Button> m_extensionCheckbox;
    QPointer<platform::PopUpButton> m_labelPopup;
    QPointer<platform::TextField> m_kindField;
    QPointer<platform::TextField> m_createdField;
    QPointer<platform::TextField> m_modifiedField;
    QPointer<platform::TextField> m_importedField;
    QPointer<platform::TextField> m_sizeField;
    QPointer<CVRatingIndicator> m_ratingIndicator;
    QPointer<QTextEdit> m_commentsText;
    QPointer<platform::TokenField> m_tagsField;

    std::map<QString, std::unique_ptr<CVInfoField>> m_fields;
    QStringList m_labelNames;
    QList<QColor> m_labelColors;
    QVariant m_shownLabel;
    QHash<platform::TextField*, bool> m_datesEditable;
    // The tags the field showed last (none while the items differ).
    QList<CVTag*> m_shownTags;
    bool m_tagsDiffer = false;
    bool m_showingComments = false;
    bool m_fieldsBound = false;
    bool m_readingIcon = false;
};
