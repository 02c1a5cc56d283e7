/*
 * Shows the selected items in the info panel and writes edits back to them. makeFields builds the
 * controls and gives each bound end a receiver; bindFieldsToObject ties these ends to the
 * selection of an array controller or of a single item, and changed values reach the views through
 * the receivers. Edits return through the action methods, which write through the binding or, for
 * dates, labels and tags, change each selected item directly. setupFields has to run before
 * binding, since it creates the Where controller. Typed text is committed before the selection
 * source is replaced, so it reaches the items it was typed for.
 */
#include "items/CVInfoController.h"

#include "items/CVInfoField.h"
#include "items/CVWhereController.h"
#include "model/CVGroup.h"
#include "model/CVGroupPasteboard.h"
#include "model/CVItem.h"
#include "model/CVLabel.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryManager.h"
#include "model/CVRecentImportsGroup.h"
#include "model/CVTag.h"
#include "platform/binding/ArrayController.h"
#include "platform/binding/Binding.h"
#include "platform/binding/BindingMarker.h"
#include "platform/binding/BindingOptions.h"
#include "platform/binding/KeyValueBinding.h"
#include "platform/binding/ObjectController.h"
#include "platform/binding/UserDefaultsController.h"
#include "platform/binding/ValueTransformer.h"
#include "platform/core/Accessors.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UndoManager.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/SortDescriptor.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/PopUpButton.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/control/TokenField.h"
#include "platform/ui/drawing/BezierPath.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/window/Window.h"
#include "search/CVColorImageTransformer.h"
#include "search/CVLabelsPopupButton.h"
#include "util/CVDataSizeFormatter.h"
#include "util/ui/CVRatingIndicator.h"
#include "util/ui/TextViewExtensions.h"
#include "platform/core/UserDefaults.h"

#include <QEvent>
#include <QLocale>
#include <QSet>
#include <QTextEdit>

#include <algorithm>

using namespace platform;

namespace {

// The names a panel's "CVActiveLibraryWillChangeNotification" and the tag transformer go by.
const QString ActiveLibraryWillChangeNotification = QStringLiteral("CVActiveLibraryWillChangeNotification");
const QString LinkPrefsDidChangeNotification = QStringLiteral("CVLinkPrefsDidChangeNotification");
const QString CheckForLinksKey = QStringLiteral("CheckForLinks");
// The bindings name their transformers by these strings, and the tags receiver also looks this one
// up itself to arrange a list it has put together.
const QString TagsTransformerName = QStringLiteral("CVTagsSetToArrayTransformer");
const QString FileStatusColorTransformerName = QStringLiteral("CVFileStatusColorTransformer");
const QString FileExistsTransformerName = QStringLiteral("CVFileExistsValueTransformer");

QString noItemSelected() { return localizedString(QStringLiteral("No Item Selected")); }
QString multipleItemsSelected() { return localizedString(QStringLiteral("Multiple Items Selected")); }

// What a text field shows for a bound value: a placeholder or the value as text.
QString displayText(const QVariant& value)
{
    // Markers and null values become empty text here; the "--" of a missing date comes from the
    // binding's null placeholder, and below for a date that is invalid.
    if (isMarker(value) || isNullValue(value))
        return QString();
    if (value.userType() == QMetaType::QDateTime) {
        const QDateTime date = value.toDateTime();
        return date.isValid() ? QLocale().toString(date, QLocale::ShortFormat) : QStringLiteral("--");
    }
    return value.toString();
}

Image labelSwatch(const QColor& color)
{
    return CVColorImageTransformer::swatchForColor(color);
}

// Makes a flat, read-only text field. The created and modified dates use it too and become
// editable later, when their bindings allow it.
TextField* makeLabelField()
{
    auto* field = new TextField(QRectF(0, 0, 120, 16));
    field->setEditable(false);
    field->setBordered(false);
    field->setBezeled(false);
    field->setDrawsBackground(false);
    field->setFont(TextAttributes::systemFont(TextAttributes::smallSystemFontSize()));
    return field;
}

} // namespace

// The panel's own selection is created even when a controller is passed in, so that
// setItemsArrayController has something to fall back on when it is later given null.
CVInfoController::CVInfoController(ArrayController* itemsArrayController)
    : m_itemsArrayController(itemsArrayController), m_ownSelection(std::make_unique<ArrayController>())
{
    // Until an items array controller is connected the panel follows a selection of its own (empty).
    if (!m_itemsArrayController)
        m_itemsArrayController = m_ownSelection.get();
    makeFields();
}

// A panel for one fixed item. It has no selection controller; selectedItems and shownItem answer
// with the item itself.
CVInfoController::CVInfoController(CVItem* item) : m_item(item)
{
    makeFields();
}

// Takes the connections apart before the objects they lead to. Observers and bindings go first, so
// no notification or value arrives half-way; then the views lose their pointers to this
// controller, and the info view is deleted last.
CVInfoController::~CVInfoController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    m_thumbnailsObserver.reset();
    unbindFields();
    unbindAll(this);
    if (m_tagsField)
        m_tagsField->setTokenDelegate(nullptr);
    if (m_iconView)
        m_iconView->setDelegate(nullptr);
    if (m_commentsText)
        m_commentsText->removeEventFilter(this);
    delete m_infoView.data();
}

void CVInfoController::makeFields()
{
    m_itemController = std::make_unique<ObjectController>();
    if (m_item)
        m_itemController->setContent(fromObject(m_item));
    // The label menu follows this controller's arrangement, sorted by name. The bound names, the
    // bound colours and the represented objects all come from it, so the same index means the same
    // label in each.
    m_labelsArrayController = std::make_unique<ArrayController>();
    m_labelsArrayController->setSortDescriptors({SortDescriptor(QStringLiteral("name"), true)});
    // Only its arrangement is used: it selects no label, so it holds on to none beyond the list (the
    // labels may go with the library before the panel does).
    m_labelsArrayController->setAvoidsEmptySelection(false);

    m_iconView = new CVFileIconView(QRectF(0, 0, 64, 64));
    m_nameField = new TextField(QRectF(0, 0, 140, 20));
    m_nameField->setBordered(false);
    m_nameField->setDrawsBackground(false);
    m_nameField->setFont(TextAttributes::boldSystemFont(12));
    m_nameField->setTarget(this);
    m_nameField->setAction(QStringLiteral("nameFieldAction:"));
    // Ending the edit sends the action too, so a name is written when the user leaves the field
    // and not just on Return.
    m_nameField->setSendsActionOnEndEditing(true);

    m_extensionCheckbox = new Button(QRectF(0, 0, 140, 18));
    m_extensionCheckbox->setButtonType(ButtonCell::ButtonType::Switch);
    m_extensionCheckbox->setTitle(localizedString(QStringLiteral("Hide extension")));
    m_extensionCheckbox->setFont(TextAttributes::systemFont(TextAttributes::smallSystemFontSize()));
    m_extensionCheckbox->setTarget(this);
    m_extensionCheckbox->setAction(QStringLiteral("extensionCheckboxAction:"));

    m_labelPopup = new CVLabelsPopupButton(QRectF(0, 0, 120, 20));
    m_labelPopup->setFont(TextAttributes::systemFont(TextAttributes::smallSystemFontSize()));
    m_labelPopup->setTarget(this);
    m_labelPopup->setAction(QStringLiteral("setLabel:"));

    m_kindField = makeLabelField();
    m_createdField = makeLabelField();
    m_modifiedField = makeLabelField();
    m_importedField = makeLabelField();
    // The import date is left out: it gets no action, because it is shown but not edited.
    for (TextField* date : {m_createdField.data(), m_modifiedField.data()}) {
        date->setTarget(this);
        date->setAction(QStringLiteral("dateFieldAction:"));
        date->setSendsActionOnEndEditing(true);
    }
    m_sizeField = makeLabelField();

    m_ratingIndicator = new CVRatingIndicator(QRectF(0, 0, 65, 13));
    m_ratingIndicator->setTarget(this);
    m_ratingIndicator->setAction(QStringLiteral("ratingIndicatorAction:"));

    m_commentsText = new QTextEdit;
    // Comments are stored as plain text, so pasted formatting is not accepted.
    m_commentsText->setAcceptRichText(false);
    m_commentsText->setFrameShape(QFrame::NoFrame);
    // A QTextEdit has no action for the end of editing, so the filter watches for the loss of
    // focus instead.
    m_commentsText->installEventFilter(this);

    m_tagsField = new TokenField(QRectF(0, 0, 140, 40));
    // As the token delegate, this controller turns typed text into tags and tags back into text.
    m_tagsField->setTokenDelegate(this);
    m_tagsField->setTarget(this);
    m_tagsField->setAction(QStringLiteral("tagsFieldAction:"));
    m_tagsField->setSendsActionOnEndEditing(true);

    // The bound ends. Each hands what its bindings show to its view.
    auto add = [this](const QString& name, CVInfoField::Receiver receiver) {
        // The receivers capture this controller, so the fields must not outlive it; m_fields owns
        // them.
        m_fields[name] = std::make_unique<CVInfoField>(std::move(receiver));
    };
    add(QStringLiteral("icon"), [this](const QString& name, const QVariant& value, const Binding&) {
        if (name == QLatin1String("value") && m_iconView)
            m_iconView->setValue(value);
    });
    add(QStringLiteral("name"), [this](const QString& name, const QVariant& value, const Binding& binding) {
        if (!m_nameField)
            return;
        if (name == QLatin1String("value")) {
            m_nameField->setStringValue(displayText(value));
            // Editability is read again with each value, because it depends on the selection: the
            // name binding does not allow several items to be edited at once.
            m_nameField->setEditable(binding.isEditable());
        } else if (name == QLatin1String("textColor")) {
            // A value that holds no valid colour, such as a marker for an empty selection, falls
            // back to the normal text colour.
            m_nameField->setTextColor(value.value<QColor>().isValid() ? value.value<QColor>() : Color::textColor());
        }
    });
    add(QStringLiteral("extension"), [this](const QString& name, const QVariant& value, const Binding& binding) {
        if (!m_extensionCheckbox)
            return;
        if (name == QLatin1String("value")) {
            // The mixed state is allowed just while the items differ. Otherwise clicking could
            // step the checkbox into a state that cannot be written to an item.
            m_extensionCheckbox->setAllowsMixedState(isMultipleValuesMarker(value));
            m_extensionCheckbox->setState(isMultipleValuesMarker(value) ? ButtonCell::MixedState
                                          : value.toBool()                ? ButtonCell::OnState
                                                                          : ButtonCell::OffState);
            (void)binding;
        } else if (name == QLatin1String("enabled")) {
            // A marker, for example for no selection, disables the checkbox even though it is not
            // a false value.
            m_extensionCheckbox->setEnabled(!isMarker(value) && value.toBool());
        }
    });
    add(QStringLiteral("label"), [this](const QString& name, const QVariant& value, const Binding&) {
        // Names and colours arrive through two separate bindings, each of which rebuilds the menu.
        // Between the two the lists can differ in length, which rebuildLabelMenu allows for. A
        // change of the selected label just moves the selection and returns early.
        if (name == QLatin1String("labelNames"))
            m_labelNames = isMarker(value) ? QStringList() : value.toStringList();
        else if (name == QLatin1String("labelColors")) {
            m_labelColors.clear();
            for (const QVariant& color : value.toList())
                m_labelColors.append(color.value<QColor>());
        } else if (name == QLatin1String("selectedObject")) {
            m_shownLabel = value;
            showSelectedLabel();
            return;
        }
        rebuildLabelMenu();
    });
    for (const char* textField : {"kind", "created", "modified", "imported"}) {
        // Capturing the bare pointer is fine, because it points to a string literal, which lives
        // as long as the program.
        add(QString::fromLatin1(textField), [this, textField](const QString& name, const QVariant& value, const Binding& binding) {
            TextField* field = this->field(QString::fromLatin1(textField)) == nullptr ? nullptr
                             : QLatin1String(textField) == QLatin1String("kind")       ? m_kindField.data()
                             : QLatin1String(textField) == QLatin1String("created")    ? m_createdField.data()
                             : QLatin1String(textField) == QLatin1String("modified")   ? m_modifiedField.data()
                                                                                        : m_importedField.data();
            if (!field)
                return;
            const bool isDate = field != m_kindField.data();
            if (name == QLatin1String("value")) {
                field->setStringValue(displayText(value));
                // Two conditions have to hold: the binding allows editing, and the "editable"
                // binding has reported that the file exists. They arrive in either order, so both
                // receiver branches test both. A field without an entry counts as not editable,
                // which keeps the import date read-only, as nothing is bound to its "editable".
                if (isDate)
                    field->setEditable(m_datesEditable.value(field) && binding.isEditable());
            } else if (name == QLatin1String("editable") && isDate) {
                // A date is typed only while the file is there (and, with several items, given to each).
                m_datesEditable.insert(field, !isMarker(value) && value.toBool());
                field->setEditable(m_datesEditable.value(field) && this->field(QString::fromLatin1(textField))->isEditable());
            }
        });
    }
    add(QStringLiteral("size"), [this](const QString& name, const QVariant& value, const Binding&) {
        if (name != QLatin1String("value") || !m_sizeField)
            return;
        // A placeholder arrives as a string and is shown as it stands; a number goes through the
        // size formatter.
        if (value.userType() == QMetaType::QString)
            m_sizeField->setStringValue(value.toString());
        else
            m_sizeField->setStringValue(CVDataSizeFormatter().stringForObjectValue(value));
    });
    add(QStringLiteral("rating"), [this](const QString& name, const QVariant& value, const Binding& binding) {
        if (name != QLatin1String("value") || !m_ratingIndicator)
            return;
        // The rating binding has no placeholders, so an empty or differing selection arrives as a
        // marker and is shown as zero.
        m_ratingIndicator->setDoubleValue(isMarker(value) ? 0 : value.toDouble());
        m_ratingIndicator->setEnabled(binding.isEditable());
    });
    add(QStringLiteral("comments"), [this](const QString& name, const QVariant& value, const Binding& binding) {
        if (name != QLatin1String("value") || !m_commentsText)
            return;
        m_showingComments = true;
        // The placeholders arrive as ordinary strings and are recognised by their text. They go
        // into the editor's placeholder and not its contents, so that they cannot be edited or
        // written to an item as a comment.
        const bool placeholder = value.userType() == QMetaType::QString &&
                                 (value.toString() == noItemSelected() || value.toString() == multipleItemsSelected());
        m_commentsText->setPlaceholderText(placeholder ? value.toString() : QString());
        m_commentsText->setPlainText(placeholder ? QString() : displayText(value));
        detectLinksInComments();
        // Cleared after the text is set and links are marked, since both touch the document.
        // commentsDidEndEditing goes by this flag, and text that was merely shown must not be
        // written back.
        m_commentsText->document()->setModified(false);
        m_commentsText->setReadOnly(!binding.isEditable());
        m_showingComments = false;
    });
    add(QStringLiteral("tags"), [this](const QString& name, const QVariant& value, const Binding&) {
        if (name != QLatin1String("value") || !m_tagsField)
            return;
        // m_shownTags is what tagsFieldAction compares an edit with, so it is reset with each new
        // value.
        m_shownTags.clear();
        // Tags arrive as a list; a string or a marker means that the field has no common list to
        // show.
        m_tagsDiffer = value.userType() == QMetaType::QString || isMarker(value);
        if (m_tagsDiffer && isMultipleValuesPlaceholder(value)) {
            // Tags are a set: items holding the same tags in another order hold the same tags.
            const QList<CVItem*> items = selectedItems();
            const auto setOf = [](const CVItem* item) {
                const QList<CVTag*> tags = item->tags();
                return QSet<CVTag*>(tags.begin(), tags.end());
            };
            const QSet<CVTag*> first = items.isEmpty() ? QSet<CVTag*>() : setOf(items.first());
            // Two items tagged red, blue and blue, red are treated as equal here, although their
            // lists differ. An empty selection is excluded first, because all_of is true for an
            // empty range.
            if (!items.isEmpty() && std::all_of(items.begin(), items.end(), [&](CVItem* item) { return setOf(item) == first; })) {
                QVariantList same;
                for (CVTag* tag : first)
                    same.append(fromObject(tag));
                // A set has no dependable order, so the list goes through the same transformer
                // that the tags binding uses. Without the transformer it is shown in the order the
                // set gave.
                if (ValueTransformer* sorted = ValueTransformer::valueTransformerForName(TagsTransformerName))
                    same = sorted->transformedValue(same).toList();
                // showTags clears m_tagsDiffer, so tokens can also be removed from these items.
                showTags(same);
                return;
            }
        }
        if (m_tagsDiffer) {
            // Several items with different tags (or none): no tokens, the placeholder instead.
            m_tagsField->setPlaceholderString(isMarker(value) ? QString() : value.toString());
            m_tagsField->setObjectValue(QVariantList());
            return;
        }
        showTags(value.toList());
    });
}

// Shows a common list of tags and records it as the baseline for the next edit. The field must
// exist; the receiver that calls this has checked it.
void CVInfoController::showTags(const QVariantList& tags)
{
    m_tagsDiffer = false;
    m_shownTags.clear();
    for (const QVariant& tag : tags)
        if (auto* object = dynamic_cast<CVTag*>(toObject(tag)))
            m_shownTags.append(object);
    m_tagsField->setPlaceholderString(QString());
    m_tagsField->setObjectValue(tags);
}

// Accepts both forms in which differing values arrive: the marker itself, or the text that the
// binding options put in its place.
bool CVInfoController::isMultipleValuesPlaceholder(const QVariant& value)
{
    return isMultipleValuesMarker(value) || (value.userType() == QMetaType::QString && value.toString() == multipleItemsSelected());
}

// An unknown name gives null, which write() treats as not editable.
CVInfoField* CVInfoController::field(const QString& name) const
{
    const auto found = m_fields.find(name);
    return found == m_fields.end() ? nullptr : found->second.get();
}

// The destructor deletes this view, so the controller owns it from here on.
void CVInfoController::setInfoView(View* view) { m_infoView = view; }

CVLibrary* CVInfoController::library() const { return CVLibraryManager::sharedManager().library(); }

ManagedObjectContext* CVInfoController::managedObjectContext() const
{
    return CVLibraryManager::sharedManager().openManagedObjectContext();
}

// The change is announced for observers of "item", and the object controller that bindFieldsToItem
// uses gets the same item. Null empties it, which the fields show as no selection.
void CVInfoController::setItem(CVItem* item)
{
    willChangeValueForKey(QStringLiteral("item"));
    m_item = item;
    didChangeValueForKey(QStringLiteral("item"));
    m_itemController->setContent(item ? fromObject(item) : QVariant());
}

void CVInfoController::setItemsArrayController(ArrayController* controller)
{
    // A panel without a fixed item always keeps a controller, so the bound path still leads to a
    // selection, even if an empty one.
    if (!controller && !m_item)
        controller = m_ownSelection.get();
    if (controller == m_itemsArrayController)
        return;
    // This has to come before the swap: the bindings still lead to the old selection, so
    // unfinished text is written to the items it was typed for.
    commitEditing();
    willChangeValueForKey(QStringLiteral("itemsArrayController"));
    m_itemsArrayController = controller;
    didChangeValueForKey(QStringLiteral("itemsArrayController"));
}

void CVInfoController::setSelectedItems(const QList<CVItem*>& items)
{
    // As in setItemsArrayController, pending edits go to the old selection before it is replaced.
    commitEditing();
    if (!m_ownSelection)
        m_ownSelection = std::make_unique<ArrayController>();
    QVariantList objects;
    for (CVItem* item : items)
        objects.append(fromObject(item));
    // The content is set before the selection, because an array controller selects among the
    // objects it holds.
    m_ownSelection->setContent(objects);
    m_ownSelection->setSelectedObjects(objects);
    // The controller is switched in after it has been filled, so the fields go straight to the new
    // items without showing an empty selection in between.
    if (m_itemsArrayController != m_ownSelection.get())
        setItemsArrayController(m_ownSelection.get());
}

QList<CVItem*> CVInfoController::selectedItems() const
{
    // The fixed item takes precedence over a selection controller, even if one was set later.
    if (m_item)
        return {m_item};
    QList<CVItem*> items;
    if (m_itemsArrayController)
        for (const QVariant& object : m_itemsArrayController->selectedObjects())
            if (auto* item = dynamic_cast<CVItem*>(toObject(object)))
                items.append(item);
    return items;
}

// Gives the item that single-item features work on, or null when no item or more than one is
// selected.
CVItem* CVInfoController::shownItem() const
{
    if (m_item)
        return m_item;
    const QList<CVItem*> items = selectedItems();
    return items.size() == 1 ? items.first() : nullptr;
}

// -- Set-up and bindings.

void CVInfoController::setupFields()
{
    m_iconView->setDelegate(this);
    m_ratingIndicator->setMinValue(0);
    m_ratingIndicator->setMaxValue(5);
    m_ratingIndicator->setAlwaysDrawDots(true);
    m_commentsText->setFont(TextAttributes::systemFont(TextAttributes::smallSystemFontSize()));
    m_tagsField->setBordered(false);
    m_tagsField->setDrawsBackground(false);
    m_tagsField->textFieldCell()->setWraps(true);
    // Needed before binding: bindFieldsToObject hands this controller to bind() without testing
    // it.
    m_whereController = std::make_unique<CVWhereController>();
    reloadLabels();
    registerObservers();
}

// The label menu lists the library's labels as they are now: added and removed ones too.
void CVInfoController::reloadLabels()
{
    CVLibrary* library = this->library();
    QVariantList labels;
    if (library)
        for (CVLabel* label : library->labels())
            if (!label->isDeleted())
                labels.append(fromObject(label));
    // An unchanged list is not set again. The context observer can call this often, and each new
    // content would rebuild the label menu.
    if (labels != m_labelsArrayController->contentList())
        m_labelsArrayController->setContent(labels);
}

void CVInfoController::registerObservers()
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, CVLibrary::CVLibraryLabelsDidChangeNotification, nullptr,
                       [this](const Notification&) { reloadLabels(); });
    // A label inserted or deleted without the library's announcement (an undo, a sync).
    if (ManagedObjectContext* context = CVLibraryManager::sharedManager().managedObjectContext())
        center.addObserver(this, ManagedObjectContext::ObjectsDidChangeNotification, context, [this](const Notification& notification) {
            // A label added and taken away before a save shows only as a change of the library.
            CVLibrary* library = this->library();
            // Inserted and deleted labels call for a reload, while a label that was just updated
            // does not, since its name and colour reach the menu through their bindings. For
            // objects that are not labels, only the library itself counts, under any of the three
            // keys. One hit is enough, so the search ends there.
            for (const QString& key : {ManagedObjectContext::InsertedObjectsKey, ManagedObjectContext::DeletedObjectsKey,
                                       ManagedObjectContext::UpdatedObjectsKey})
                for (const QVariant& value : notification.userInfo.value(key).toList()) {
                    platform::Object* object = toObject(value);
                    if (dynamic_cast<CVLabel*>(object) ? key != ManagedObjectContext::UpdatedObjectsKey : object == library) {
                        reloadLabels();
                        return;
                    }
                }
        });
    center.addObserver(this, CVItem::CVItemNameDidChangeNotification, nullptr, [this](const Notification& notification) {
        CVItem* shown = shownItem();
        // With several items selected shownItem is null, so a rename of one of them does not
        // overwrite the placeholder.
        if (shown && notification.object == shown && m_nameField)
            m_nameField->setStringValue(shown->name());
    });
    center.addObserver(this, CVItem::CVItemIconDidChangeNotification, nullptr, [this](const Notification& notification) {
        CVItem* shown = shownItem();
        // Reading the icon may announce it for the first time: that announcement finds the flag set.
        if (!shown || notification.object != shown || !m_iconView || m_readingIcon)
            return;
        m_readingIcon = true;
        m_iconView->setImage(Image(shown->iconImage()));
        m_readingIcon = false;
    });
    center.addObserver(this, LinkPrefsDidChangeNotification, nullptr, [this](const Notification&) {
        // Adding or removing link formatting can mark the document as modified. The flag is kept
        // and put back, so switching the preference neither drops an unsaved comment nor makes an
        // untouched one look edited.
        const bool modified = m_commentsText && m_commentsText->document()->isModified();
        if (!m_commentsText)
            return;
        if (UserDefaults::standardUserDefaults().boolForKey(CheckForLinksKey))
            detectLinksInComments();
        else
            HSExtensions::removeTemporaryLinks(m_commentsText);
        m_commentsText->document()->setModified(modified);
    });
    // Both announce something that is about to happen, so what has been typed can still be written
    // before it does.
    for (const QString& name : {CVRecentImportsGroup::CVRecentImportGroupWillChangeNotification, ActiveLibraryWillChangeNotification})
        center.addObserver(this, name, nullptr, [this](const Notification&) { commitEditing(); });
    if (!m_item) {
        // Items about to leave a computed group: what is typed for the shown one is written first. The
        // editing goes on: the group may be one the list does not show (a tag typed here takes the item out
        // of Untagged), and the user is still typing.
        center.addObserver(this, CVGroup::CVGroupWillUpdateItemsNotification, nullptr,
                           [this](const Notification& notification) {
                               CVItem* shown = shownItem();
                               if (!shown)
                                   return;
                               for (const QVariant& leaving : notification.userInfo.value(ManagedObjectContext::DeletedObjectsKey).toList())
                                   if (toObject(leaving) == shown) {
                                       writeEditing();
                                       return;
                                   }
                           });
    }
    // Switching thumbnails on or off changes what the icon looks like, so the shown item's icon is
    // read again when the preference changes.
    m_thumbnailsObserver = std::make_unique<FunctionObserver>(
        UserDefaultsController::sharedUserDefaultsController().values(), CVItem::GenerateItemThumbnailsKey,
        ObservingOption::New, [this](const QString&, Object*, const KeyValueChange&) {
            if (CVItem* shown = shownItem(); shown && m_iconView)
                m_iconView->setImage(Image(shown->iconImage()));
        });
}

// The path starts at this controller and runs through its "itemsArrayController" key. Because
// setItemsArrayController announces that key's change, the fields follow a new controller without
// being bound again.
void CVInfoController::bindFieldsToArrayController()
{
    bindFieldsToObject(this, QStringLiteral("itemsArrayController.selection"));
}

void CVInfoController::bindFieldsToItem() { bindFieldsToObject(m_itemController.get(), QStringLiteral("selection")); }

void CVInfoController::unbindFields()
{
    for (auto& [name, field] : m_fields)
        unbindAll(field.get());
    // Before setupFields there is no Where controller, and unbinding then has to work without it.
    if (m_whereController)
        unbind(m_whereController.get(), BindingName::Value);
    m_fieldsBound = false;
}

void CVInfoController::bindFieldsToObject(Object* object, const QString& prefix)
{
    // Existing bindings are removed first, so the panel can be switched between sources without a
    // field listening to both.
    unbindFields();
    const QVariantMap A{{BindingOption::NoSelectionPlaceholder, noItemSelected()}};
    const QVariantMap B{{BindingOption::NoSelectionPlaceholder, noItemSelected()},
                        {BindingOption::MultipleValuesPlaceholder, multipleItemsSelected()}};
    // For the name: a new name is validated at once, and several items cannot be edited together,
    // because that would give them all the same name.
    QVariantMap C = B;
    C.insert(BindingOption::ValidatesImmediately, true);
    C.insert(BindingOption::AllowsEditingMultipleValuesSelection, false);
    QVariantMap D = B;
    // For the dates: an item without the date shows "--" and not an empty field.
    D.insert(BindingOption::NullPlaceholder, QStringLiteral("--"));
    // For the extension checkbox: no selection reads as 0, so it is unchecked, and one click may
    // set several items at once.
    const QVariantMap E{{BindingOption::NoSelectionPlaceholder, 0}, {BindingOption::AllowsEditingMultipleValuesSelection, true}};
    const QVariantMap F{{BindingOption::ContinuouslyUpdatesValue, true}};
    // For the tags: the text for differing values is also what isMultipleValuesPlaceholder looks
    // for, so it has to stay the same string in both places.
    const QVariantMap I{{BindingOption::MultipleValuesPlaceholder, multipleItemsSelected()},
                        {BindingOption::NoSelectionPlaceholder, QString()},
                        {BindingOption::ValueTransformerName, TagsTransformerName}};
    // The Where controller has placeholders of its own, by which it can tell no selection from
    // several items.
    const QVariantMap J{{BindingOption::MultipleValuesPlaceholder, CVWhereController::CVWhereViewMultipleValuesPlaceholder},
                        {BindingOption::NoSelectionPlaceholder, CVWhereController::CVWhereViewNoSelectionPlaceholder}};
    // With the prefix "itemsArrayController.selection" the key "name" gives
    // "itemsArrayController.selection.name"; for a single item it is "selection.name".
    auto path = [&prefix](const QString& key) { return QString(prefix + QLatin1Char('.') + key); };
    auto link = [&](const QString& field, const QString& binding, const QString& key, const QVariantMap& options = {}) {
        Error error;
        // A binding that fails is reported, and the remaining fields are still bound.
        if (!bind(this->field(field), binding, object, path(key), options, &error))
            std::fprintf(stderr, "Unable to bind the info panel's %s to %s: %s\n", qPrintable(field), qPrintable(key),
                         qPrintable(error.description()));
    };
    link(QStringLiteral("icon"), BindingName::Value, QStringLiteral("iconImage"), A);
    link(QStringLiteral("name"), BindingName::Value, QStringLiteral("name"), C);
    link(QStringLiteral("name"), BindingName::TextColor, QStringLiteral("fileStatus"),
         {{BindingOption::ValueTransformerName, FileStatusColorTransformerName}});
    link(QStringLiteral("extension"), BindingName::Value, QStringLiteral("extensionHidden"), E);
    link(QStringLiteral("extension"), BindingName::Enabled, QStringLiteral("fileExists"));
    // The menu's entries come from the labels controller and not from the selected items, so these
    // two do not go through link, which always binds to the item source.
    bind(field(QStringLiteral("label")), QStringLiteral("labelNames"), m_labelsArrayController.get(),
         QStringLiteral("arrangedObjects.name"));
    bind(field(QStringLiteral("label")), QStringLiteral("labelColors"), m_labelsArrayController.get(),
         QStringLiteral("arrangedObjects.color"));
    // Bound without placeholders on purpose of the receiver: showSelectedLabel tests for the raw
    // markers to tell no selection from differing labels.
    link(QStringLiteral("label"), BindingName::SelectedObject, QStringLiteral("label"));
    link(QStringLiteral("kind"), BindingName::Value, QStringLiteral("kind"), B);
    link(QStringLiteral("created"), BindingName::Value, QStringLiteral("dateCreated"), D);
    // The same status number that colours the name decides here, through another transformer,
    // whether the date may be typed.
    link(QStringLiteral("created"), BindingName::Editable, QStringLiteral("fileStatus"),
         {{BindingOption::ValueTransformerName, FileExistsTransformerName}});
    link(QStringLiteral("modified"), BindingName::Value, QStringLiteral("dateModified"), D);
    link(QStringLiteral("modified"), BindingName::Editable, QStringLiteral("fileStatus"),
         {{BindingOption::ValueTransformerName, FileExistsTransformerName}});
    link(QStringLiteral("imported"), BindingName::Value, QStringLiteral("dateAdded"), D);
    // The sum runs over the selected items: sizes of 100 and 250 are shown as a total of 350.
    link(QStringLiteral("size"), BindingName::Value, QStringLiteral("@sum.size"), B);
    link(QStringLiteral("rating"), BindingName::Value, QStringLiteral("rating"), F);
    link(QStringLiteral("comments"), BindingName::Value, QStringLiteral("comments"), B);
    link(QStringLiteral("tags"), BindingName::Value, QStringLiteral("tags"), I);
    Error error;
    if (!bind(m_whereController.get(), BindingName::Value, object, path(QStringLiteral("identifier")), J, &error))
        std::fprintf(stderr, "Unable to bind the Where section: %s\n", qPrintable(error.description()));
    m_fieldsBound = true;
}

// -- Editing.

void CVInfoController::asOneUndoStep(const std::function<void()>& change, const QString& actionName)
{
    // The undo manager comes from the first selected item's context. Without a selection or an
    // undo manager the change still runs, but without a group.
    ManagedObjectContext* context = nullptr;
    if (CVItem* first = selectedItems().value(0))
        context = first->managedObjectContext();
    UndoManager* undo = context ? context->undoManager() : nullptr;
    if (!undo) {
        change();
        return;
    }
    // Whatever the change registers falls into one group, so labelling five items is taken back by
    // a single undo.
    undo->beginUndoGrouping();
    change();
    if (!actionName.isEmpty())
        undo->setActionName(actionName);
    undo->endUndoGrouping();
}

// Writes through the field's binding, which passes the value on to the selection. The result is
// false when the field is null or not editable, and otherwise what the binding reports.
bool CVInfoController::write(CVInfoField* field, const QVariant& value, const QString& name)
{
    if (!field || !field->isEditable(name))
        return false;
    bool written = false;
    asOneUndoStep([&] { written = field->writeValue(value, name); });
    return written;
}

void CVInfoController::nameFieldAction(QObject*)
{
    if (m_nameField && m_nameField->isEditable())
        write(field(QStringLiteral("name")), m_nameField->stringValue());
}

QDateTime CVInfoController::dateFromString(const QString& text)
{
    // Lenient: the locale's short and long forms, with or without the time, or ISO 8601.
    const QString trimmed = text.trimmed();
    const QLocale locale;
    for (QLocale::FormatType type : {QLocale::ShortFormat, QLocale::LongFormat}) {
        // Date and time are tried before the date alone, so a typed time is not lost. A date
        // without a time becomes the start of that day.
        QDateTime date = locale.toDateTime(trimmed, type);
        if (date.isValid())
            return date;
        const QDate day = locale.toDate(trimmed, type);
        if (day.isValid())
            return day.startOfDay();
    }
    // Reached when no local form fits, for example with "2024-03-05T10:30" in a locale that writes
    // dates another way. If this fails as well, the result is an invalid date, which
    // dateFieldAction tests for.
    QDateTime iso = QDateTime::fromString(trimmed, Qt::ISODate);
    if (iso.isValid())
        return iso;
    const QDate isoDay = QDate::fromString(trimmed, Qt::ISODate);
    return isoDay.isValid() ? isoDay.startOfDay() : QDateTime();
}

void CVInfoController::dateFieldAction(QObject* sender)
{
    // Both date fields share this action and are told apart by the sender; another sender gives
    // null and is ignored.
    TextField* field = sender == m_createdField.data() ? m_createdField.data() : sender == m_modifiedField.data() ? m_modifiedField.data() : nullptr;
    if (!field || !field->isEditable())
        return;
    const bool created = field == m_createdField.data();
    CVInfoField* bound = this->field(created ? QStringLiteral("created") : QStringLiteral("modified"));
    const QDateTime date = dateFromString(field->stringValue());
    if (!date.isValid()) {
        // Not a date: the field shows the item's date again.
        field->setStringValue(displayText(bound->shownValue()));
        return;
    }
    // The date is set on each selected item directly and not through the binding, with one undo
    // step for all of them.
    const QList<CVItem*> items = selectedItems();
    asOneUndoStep([&] {
        for (CVItem* item : items) {
            if (created)
                item->setDateCreated(date);
            else
                item->setDateModified(date);
        }
    });
}

void CVInfoController::extensionCheckboxAction(QObject*)
{
    if (!m_extensionCheckbox)
        return;
    // What is written is a plain yes or no: on hides the extension, and any other state writes
    // false. For several items the one value goes to each.
    m_extensionCheckbox->setAllowsMixedState(false);
    write(field(QStringLiteral("extension")), m_extensionCheckbox->state() == ButtonCell::OnState);
}

void CVInfoController::ratingIndicatorAction(QObject*)
{
    if (m_ratingIndicator)
        write(field(QStringLiteral("rating")), m_ratingIndicator->doubleValue());
}

void CVInfoController::setLabel(QObject*)
{
    if (!m_labelPopup || !m_labelPopup->selectedItem())
        return;
    // The "None" entry has no represented object, so the cast gives null, and setting null takes
    // the label away.
    auto* label = dynamic_cast<CVLabel*>(toObject(m_labelPopup->selectedItem()->representedObject()));
    const QList<CVItem*> items = selectedItems();
    if (items.isEmpty())
        return;
    asOneUndoStep([&] {
        // Items that already have the label are skipped, so they are not marked as changed.
        for (CVItem* item : items)
            if (item->label() != label)
                item->setLabel(label);
    });
}

// Reads the tokens in their order, leaves out those that are not tags and returns a tag entered
// twice once.
QList<CVTag*> CVInfoController::tagsInField() const
{
    QList<CVTag*> tags;
    if (!m_tagsField)
        return tags;
    for (const QVariant& object : m_tagsField->objects())
        if (auto* tag = dynamic_cast<CVTag*>(toObject(object)); tag && !tags.contains(tag))
            tags.append(tag);
    return tags;
}

void CVInfoController::tagsFieldAction(QObject*)
{
    const QList<CVItem*> items = selectedItems();
    if (items.isEmpty())
        return;
    // What changed against what the field showed: tokens added go to every item, tokens removed leave
    // every item, and each item keeps its other tags (with differing tags nothing was shown, so an edit
    // only adds).
    const QList<CVTag*> now = tagsInField();
    // If the field showed red and blue and now holds blue and green, green is added and red
    // removed. Both lists are complete before an item is touched, because changing tags can run
    // the receiver, which replaces m_shownTags.
    QList<CVTag*> added, removed;
    for (CVTag* tag : now)
        if (!m_shownTags.contains(tag))
            added.append(tag);
    for (CVTag* tag : m_shownTags)
        if (!now.contains(tag))
            removed.append(tag);
    if (added.isEmpty() && removed.isEmpty())
        return;
    asOneUndoStep([&] {
        for (CVTag* tag : added) {
            // Only items that lack the tag are passed on, in one call per tag; when each item has
            // it already, nothing is called.
            QList<CVItem*> missing;
            for (CVItem* item : items)
                if (!item->tags().contains(tag))
                    missing.append(item);
            if (!missing.isEmpty())
                tag->addItems(missing);
        }
        for (CVTag* tag : removed) {
            QList<CVItem*> carrying;
            for (CVItem* item : items)
                if (item->tags().contains(tag))
                    carrying.append(item);
            if (!carrying.isEmpty())
                tag->removeItems(carrying);
        }
    });
    if (m_tagsDiffer) {
        // The field shows the placeholder again; what was added is on every item now.
        m_tagsField->setObjectValue(QVariantList());
    } else {
        // The field's present tokens become the new baseline, so a second action without further
        // typing finds no difference and writes nothing.
        m_shownTags = now;
    }
}

void CVInfoController::detectLinksInComments()
{
    // Does nothing while the preference is off; links that are already marked are removed by the
    // observer of the preference instead.
    if (m_commentsText && UserDefaults::standardUserDefaults().boolForKey(CheckForLinksKey)) {
        m_showingComments = true;
        HSExtensions::checkForLinks(m_commentsText);
        m_showingComments = false;
    }
}

void CVInfoController::commentsDidEndEditing()
{
    if (!m_commentsText || !m_commentsText->document()->isModified())
        return;
    // Cleared before writing, so that the focus loss and a following commitEditing do not write
    // the same text twice. An untouched comment does not get this far.
    m_commentsText->document()->setModified(false);
    write(field(QStringLiteral("comments")), m_commentsText->toPlainText());
}

bool CVInfoController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_commentsText && event->type() == QEvent::FocusOut)
        commentsDidEndEditing();
    // The event is only watched, not consumed, so the text view still handles its own loss of
    // focus.
    return QObject::eventFilter(watched, event);
}

bool CVInfoController::commitEditing()
{
    // Ending the edit makes the field send its action, and that is what writes the tags; the name
    // below works the same way. A field without an editor has nothing pending.
    if (m_tagsField && m_tagsField->currentEditor())
        if (Window* window = m_tagsField->window())
            window->endEditingFor(m_tagsField);
    if (m_nameField && m_nameField->currentEditor())
        if (Window* window = m_nameField->window())
            window->endEditingFor(m_nameField);
    commentsDidEndEditing();
    // The controllers come after the panel's own fields, to commit what other editors may still
    // hold. The result is true in every case, so a caller is not held up.
    if (m_itemController)
        m_itemController->commitEditing();
    if (m_itemsArrayController)
        m_itemsArrayController->commitEditing();
    return true;
}

// Sends the field actions without ending the edit, so the editor and the insertion point stay
// where they are. commitEditing, by contrast, closes the editors.
void CVInfoController::writeEditing()
{
    if (m_tagsField)
        m_tagsField->validateEditingAndSendAction();
    if (m_nameField)
        m_nameField->validateEditingAndSendAction();
    commentsDidEndEditing();
}

// -- Label menu.

void CVInfoController::rebuildLabelMenu()
{
    if (!m_labelPopup)
        return;
    m_labelPopup->removeAllItems();
    // "None" takes index 0 and has no represented object, so label i of the arrangement sits at
    // menu index i + 1.
    m_labelPopup->addItemWithTitle(localizedString(QStringLiteral("None")));
    m_labelPopup->itemAtIndex(0)->setImage(labelSwatch(QColor()));
    const QVariantList labels = m_labelsArrayController->arrangedObjects();
    for (qsizetype i = 0; i < labels.size(); ++i) {
        // The names and colours may lag behind the arranged labels while their bindings update one
        // after the other. Missing ones give an empty title or an empty swatch until the next
        // rebuild.
        const QString title = i < m_labelNames.size() ? m_labelNames.at(i) : QString();
        m_labelPopup->addItemWithTitle(title);
        MenuItem* item = m_labelPopup->lastItem();
        // The label object ties the entry to the model: setLabel reads it, and showSelectedLabel
        // finds the entry by it.
        item->setRepresentedObject(labels.at(i));
        item->setImage(labelSwatch(i < m_labelColors.size() ? m_labelColors.at(i) : QColor()));
    }
    // Emptying the menu lost its selection, so the shown label is selected again.
    showSelectedLabel();
}

void CVInfoController::showSelectedLabel()
{
    if (!m_labelPopup || m_labelPopup->numberOfItems() == 0)
        return;
    if (isMarker(m_shownLabel)) {
        // No item, or items with different labels: nothing is checked.
        m_labelPopup->selectItemAtIndex(-1);
        // Items with different labels leave the menu usable, so one label can be given to them
        // all; without a selection it is disabled.
        m_labelPopup->setEnabled(!isNoSelectionMarker(m_shownLabel));
        return;
    }
    m_labelPopup->setEnabled(true);
    // A label that is not in the menu gives a negative index, which is raised to 0, so "None" is
    // selected.
    const int index = isNullValue(m_shownLabel) ? 0 : m_labelPopup->indexOfItemWithRepresentedObject(m_shownLabel);
    m_labelPopup->selectItemAtIndex(std::max(0, index));
}

// -- Tags field.

std::optional<QVariant> CVInfoController::representedObjectForEditingString(TokenField*, const QString& string)
{
    const QString name = string.trimmed();
    // Blank text becomes an empty string and not a tag, and shouldAddObjects then drops it.
    if (name.isEmpty())
        return QVariant(QString());
    // An existing tag is looked up first, so typing its name again uses the same tag.
    if (CVTag* existing = CVTag::existingTagWithName(name))
        return fromObject(existing);
    return fromObject(CVTag::tagWithName(name));
}

QVariantList CVInfoController::shouldAddObjects(TokenField*, const QVariantList& objects, int)
{
    // Only tags pass. Anything else, such as the empty string for blank input, does not become a
    // token.
    QVariantList tags;
    for (const QVariant& object : objects)
        if (dynamic_cast<CVTag*>(toObject(object)))
            tags.append(object);
    return tags;
}

std::optional<QString> CVInfoController::displayStringForRepresentedObject(TokenField*, const QVariant& object)
{
    if (auto* tag = dynamic_cast<CVTag*>(toObject(object)))
        return tag->name();
    return std::nullopt;
}

std::optional<QString> CVInfoController::editingStringForRepresentedObject(TokenField* field, const QVariant& object)
{
    return displayStringForRepresentedObject(field, object);
}

std::optional<bool> CVInfoController::writeRepresentedObjects(TokenField*, const QVariantList& objects, Pasteboard& pasteboard)
{
    QList<CVGroup*> tags;
    for (const QVariant& object : objects)
        if (auto* tag = dynamic_cast<CVTag*>(toObject(object)))
            tags.append(tag);
    // Without tags, or if the model writes no types, the result is false and the pasteboard keeps
    // what it had.
    if (tags.isEmpty())
        return false;
    const CVGroupPasteboard::Contents contents = CVGroupPasteboard::writeGroups(tags);
    if (contents.types.isEmpty())
        return false;
    // The types are declared before their data is set, because declaring starts new contents on
    // the pasteboard.
    pasteboard.declareTypes(contents.types, nullptr);
    for (const QString& type : contents.types) {
        const QVariant value = contents.data.value(type);
        if (value.userType() == QMetaType::QString)
            pasteboard.setString(value.toString(), type);
        else
            pasteboard.setPropertyList(value, type);
    }
    return true;
}

QVariantList CVInfoController::tagsFromString(const QString& string)
{
    QVariantList tags;
    // With several items selected, the first one stands in for the test of which tags are already
    // there.
    CVItem* shown = shownItem();
    if (!shown)
        shown = selectedItems().value(0);
    // The text "red, , blue" gives two names, since blank pieces are skipped. If the item already
    // has red, only blue is returned. A name without a tag goes to tagWithName.
    for (const QString& piece : string.split(QLatin1Char(','))) {
        const QString name = piece.trimmed();
        if (name.isEmpty())
            continue;
        if (CVTag* existing = CVTag::existingTagWithName(name)) {
            if (!shown || !shown->tags().contains(existing))
                tags.append(fromObject(existing));
        } else {
            tags.append(fromObject(CVTag::tagWithName(name)));
        }
    }
    return tags;
}

std::optional<QVariantList> CVInfoController::readFromPasteboard(TokenField*, Pasteboard& pasteboard)
{
    const QString text = pasteboard.stringForType(CVGroupPasteboard::StringPboardType);
    // Without text there is no answer, which is different from an empty list: that means text was
    // read but held no new tags.
    if (text.isEmpty())
        return std::nullopt;
    return tagsFromString(text);
}

QStringList CVInfoController::completionsForSubstring(TokenField*, const QString& substring, int, int*)
{
    QStringList completions;
    if (substring.isEmpty())
        return completions;
    const QList<CVTag*> present = tagsInField();
    for (CVTag* tag : CVTag::tagsWithPrefix(substring)) {
        const QString name = tag->name();
        // Tags already in the field are not offered again, and the prefix is compared without
        // regard to case.
        if (present.contains(tag) || !name.startsWith(substring, Qt::CaseInsensitive))
            continue;
        // The typed letters stay as they are and just the rest is added: "pa" with the tag "Paris"
        // gives "paris".
        completions.append(substring + name.mid(substring.size()));
    }
    std::sort(completions.begin(), completions.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // Keeping the typed letters can make two names equal: for "pa", the tags "Paris" and "paris"
    // both complete to "paris", and one of them is dropped.
    completions.removeDuplicates();
    return completions;
}

// With no item or several selected this is null, and the icon then starts no drag.
CVItem* CVInfoController::fileIconViewItemForDragEvent(CVFileIconView*, const Event&) { return shownItem(); }

const KeyValueAccessors* CVInfoController::accessors() const
{
    // The table is built once, on top of the base class's accessors. Its "itemsArrayController"
    // key is the one the field bindings pass through, so renaming it would break their paths.
    static const Accessors<CVInfoController> table =
        Accessors<CVInfoController>(Object::accessors())
            .value(QStringLiteral("itemsArrayController"),
                   [](const CVInfoController* self) {
                          return self->m_itemsArrayController ? fromObject(self->m_itemsArrayController) : QVariant();
                      })
            .value(QStringLiteral("item"),
                   [](const CVInfoController* self) { return self->m_item ? fromObject(self->m_item) : QVariant(); });
    return &table;
}
