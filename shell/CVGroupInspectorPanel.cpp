/*
 * Builds and drives a floating inspector panel whose controls are bound to one selected group. The
 * window setup makes every header and options view once; a change of selection only swaps which of
 * them sit in the header box and the clip view, then resizes the panel. Values reach the controls
 * through bindings on an object controller, and edits come back through control actions or a
 * commit, both ending in one write routine that validates, stores and refreshes. The field being
 * edited is shared state between the text callbacks, the commit and discard calls and the
 * selection change, so a pending edit has to be settled before the controller gets its next group.
 */
#include "shell/CVGroupInspectorPanel.h"

#include "model/CVGroup.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryManager.h"
#include "model/CVTag.h"
#include "platform/binding/Binding.h"
#include "platform/binding/BindingOptions.h"
#include "platform/binding/KeyValueBinding.h"
#include "platform/binding/ObjectController.h"
#include "platform/core/Accessors.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/cell/ButtonCell.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/control/TokenField.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/Image.h"
#include "platform/ui/drawing/TextAttributes.h"
#include "platform/ui/view/View.h"
#include "platform/ui/window/Panel.h"
#include "shell/CVGroupsController.h"
#include "shell/CVWindowAlertPresenter.h"
#include "util/StringExtensions.h"
#include "util/ui/CVGroupIconView.h"
#include "util/ui/CVImageView.h"

#include <algorithm>

using namespace platform;

namespace {

// Only the starting width: updatePanelForGroup keeps the width the panel has when it resizes, and
// the rows stretch with it.
constexpr double PanelWidth = 300;
constexpr double HeaderHeight = 76;
constexpr double Margin = 12;

// Fields show nothing while no group is selected or the group lacks the key.
const QVariantMap TextOptions = {{BindingOption::NoSelectionPlaceholder, QString()},
                                 {BindingOption::NotApplicablePlaceholder, QString()},
                                 {BindingOption::NullPlaceholder, QString()}};
// The same three cases as TextOptions, but a checkbox takes a state and not a text, so its
// placeholder is 0.
const QVariantMap CheckboxOptions = {{BindingOption::NoSelectionPlaceholder, 0},
                                     {BindingOption::NotApplicablePlaceholder, 0},
                                     {BindingOption::NullPlaceholder, 0}};

TextField* makeLabel(const QString& text, double size = TextAttributes::smallSystemFontSize())
{
    TextField* label = TextField::labelWithString(text);
    label->setFont(TextAttributes::systemFont(size));
    return label;
}

// Returns the field it was given so that creation and setup fit in one expression. Sending the
// action at the end of editing means that leaving a field writes its value, not just pressing
// Return.
TextField* makeEditableField(TextField* field)
{
    field->setEditable(true);
    field->setSelectable(true);
    field->setBezeled(true);
    field->setDrawsBackground(true);
    field->setBackgroundColor(Color::textBackgroundColor());
    field->setSendsActionOnEndEditing(true);
    return field;
}

// A view of rows stacked from its top edge: each row a control of its own height after a gap.
struct Row {
    View* view;
    double height;
    // Space above the row; the space below the last row is the Margin that stackRows starts with.
    double gap;
};

// The height is summed first because y grows upwards here: rows are placed from the top edge down
// by subtracting. For the comments label (17 after 12) and field (22 after 4) the height is 12 +
// 29 + 26 = 67; the label lands at 67 - 29 = 38 and the field at 38 - 26 = 12, which leaves the
// bottom margin.
View* stackRows(const QList<Row>& rows)
{
    double height = Margin;
    for (const Row& row : rows)
        height += row.gap + row.height;
    auto* view = new View(QRectF(0, 0, PanelWidth, height));
    // The view widens with its parent and stays at the parent's top edge, as the flexible space is
    // below it.
    view->setAutoresizingMask(View::WidthSizable | View::MinYMargin);
    double top = height;
    for (const Row& row : rows) {
        top -= row.gap + row.height;
        row.view->setFrame(QRectF(Margin, top, PanelWidth - 2 * Margin, row.height));
        row.view->setAutoresizingMask(View::WidthSizable);
        view->addSubview(row.view);
    }
    return view;
}

} // namespace

CVGroupInspectorPanel::CVGroupInspectorPanel() : m_groupController(std::make_unique<ObjectController>())
{
    setWindowFrameAutosaveName(CVGroupInspectorFrameAutosaveName);
    // Registered with no particular sender, so one registration serves whichever group is selected
    // later; the handler drops notifications about other groups.
    NotificationCenter::defaultCenter().addObserver(this, CVGroup::CVGroupIconDidChangeNotification, nullptr,
                                                    [this](const Notification& notification) {
                                                        if (m_selectedGroup && notification.object == m_selectedGroup)
                                                            showGroupIcon();
                                                    });
}

CVGroupInspectorPanel::~CVGroupInspectorPanel()
{
    // The handler captures this, so it must be gone before the panel is.
    NotificationCenter::defaultCenter().removeObserver(this);
    unbindAll(this);
    // An edit still held is reported as ended, because the controller knows this panel as its
    // editor and must not keep it past this point.
    if (m_editingField)
        m_groupController->objectDidEndEditing(this);
    // The views not shown now have no parent to delete them.
    for (const QPointer<View>& view : m_ownedViews)
        if (view && !view->parent())
            delete view.data();
}

const KeyValueAccessors* CVGroupInspectorPanel::accessors() const
{
    // Built once and shared by all panels, on top of the window controller's own keys. Setting
    // "selectedGroup" by key runs setSelectedGroup, so that path commits pending edits too.
    static const Accessors<CVGroupInspectorPanel> table =
        Accessors<CVGroupInspectorPanel>(WindowController::accessors())
            .property(QStringLiteral("selectedGroup"), &CVGroupInspectorPanel::selectedGroup, &CVGroupInspectorPanel::setSelectedGroup);
    return &table;
}

// -- The layout

void CVGroupInspectorPanel::windowWillLoad()
{
    // Asked before the window takes its autosave name, which saves its frame from then on.
    m_hadSavedFrame = UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("NSWindow Frame ") + CVGroupInspectorFrameAutosaveName).isValid();
}

// Only the header box and the clip view go into the window here. The six views made after them
// stay without a parent until updatePanelForGroup picks from them, and that needs the bindings of
// awakeFromNib only for their contents.
std::unique_ptr<Window> CVGroupInspectorPanel::makeWindow()
{
    auto panel = std::make_unique<Panel>(QRectF(0, 0, PanelWidth, HeaderHeight));
    panel->setTitle(localizedString("Group Inspector"));
    panel->setFloatingPanel(true);
    panel->setDelegate(this);
    View* content = panel->contentView();

    m_headerBox = new View(QRectF(0, 0, PanelWidth, HeaderHeight));
    m_headerBox->setAutoresizingMask(View::WidthSizable | View::MinYMargin);
    content->addSubview(m_headerBox);
    // Starts with no height, since no options view is chosen yet; updatePanelForGroup gives it the
    // height of the one shown.
    m_optionsClipView = new View(QRectF(0, 0, PanelWidth, 0));
    m_optionsClipView->setAutoresizingMask(View::WidthSizable | View::HeightSizable);
    content->addSubview(m_optionsClipView);

    m_headerView = makeHeaderView();
    m_noSelectionHeaderView = makeMessageHeaderView(localizedString("No Group Selected"), false);
    m_noOptionsHeaderView = makeMessageHeaderView(localizedString("No Options"), true);
    // The two flags ask for the tag rows and the subfolder checkbox. The resulting heights are 139
    // for plain groups, 67 for the library's own kinds and 163 for folders, and the panel's
    // content becomes 76 more than that.
    m_groupView = makeOptionsView(m_groupOptions, true, false);
    m_systemGroupView = makeOptionsView(m_systemGroupOptions, false, false);
    m_folderView = makeOptionsView(m_folderOptions, true, true);
    // Each view that can be swapped out belongs in this list; one left out would have nobody to
    // delete it while it is not shown.
    for (View* view : {m_headerView, m_noSelectionHeaderView, m_noOptionsHeaderView, m_groupView, m_systemGroupView, m_folderView})
        m_ownedViews.append(view);
    return panel;
}

View* CVGroupInspectorPanel::makeHeaderView()
{
    auto* header = new View(QRectF(0, 0, PanelWidth, HeaderHeight));
    header->setAutoresizingMask(View::WidthSizable);
    // The icon is centred in the header: 14 below, 48 tall and 14 above make 76. The name field's
    // top edge, 40 + 22 = 62, is level with the icon's.
    m_iconView = new CVGroupIconView(QRectF(Margin, 14, 48, 48));
    m_iconView->setDelegate(this);
    m_iconView->setTarget(this);
    // Actions are found by name at run time, so this text has to change together with the
    // invokable method it names.
    m_iconView->setAction(QStringLiteral("takeIconFromIconView:"));
    m_iconView->setToolTip(localizedString("Paste or drop an image to give the group an icon; delete it to go back to the default icon."));
    header->addSubview(m_iconView);

    m_nameField = makeEditableField(new TextField(QRectF(70, 40, PanelWidth - 70 - Margin, 22)));
    m_nameField->setFont(TextAttributes::boldSystemFont(TextAttributes::systemFontSize()));
    m_nameField->setTarget(this);
    m_nameField->setAction(QStringLiteral("takeValueFromControl:"));
    // The delegate calls are what set m_editingField; without them a commit would find no edit to
    // write.
    m_nameField->setDelegate(this);
    m_nameField->setAutoresizingMask(View::WidthSizable);
    header->addSubview(m_nameField);

    m_kindField = makeLabel(QString());
    m_kindField->setFrame(QRectF(72, 18, PanelWidth - 72 - Margin, 17));
    m_kindField->setTextColor(Color::disabledControlTextColor());
    m_kindField->setAutoresizingMask(View::WidthSizable);
    header->addSubview(m_kindField);
    return header;
}

// The lone message is centred, (76 - 20) / 2 = 28. With showsGroup it moves down to 16 and the
// name takes 42 to 62. That variant also sets m_noOptionsNameField, which bindControls uses
// without a check, so it has to be made once before the binding.
View* CVGroupInspectorPanel::makeMessageHeaderView(const QString& message, bool showsGroup)
{
    auto* header = new View(QRectF(0, 0, PanelWidth, HeaderHeight));
    header->setAutoresizingMask(View::WidthSizable);
    TextField* messageField = makeLabel(message, TextAttributes::systemFontSize());
    messageField->setAlignment(TextAlignment::Center);
    messageField->setTextColor(Color::disabledControlTextColor());
    messageField->setAutoresizingMask(View::WidthSizable);
    if (showsGroup) {
        // The group's name above the message, read-only.
        m_noOptionsNameField = makeLabel(QString(), TextAttributes::systemFontSize());
        m_noOptionsNameField->setFont(TextAttributes::boldSystemFont(TextAttributes::systemFontSize()));
        m_noOptionsNameField->setAlignment(TextAlignment::Center);
        m_noOptionsNameField->setFrame(QRectF(Margin, 42, PanelWidth - 2 * Margin, 20));
        m_noOptionsNameField->setAutoresizingMask(View::WidthSizable);
        header->addSubview(m_noOptionsNameField);
        messageField->setFrame(QRectF(Margin, 16, PanelWidth - 2 * Margin, 20));
    } else {
        messageField->setFrame(QRectF(Margin, 28, PanelWidth - 2 * Margin, 20));
    }
    header->addSubview(messageField);
    return header;
}

// Controls that are not asked for stay null in the given struct, and bindControls relies on that
// to tell which ones to bind.
View* CVGroupInspectorPanel::makeOptionsView(OptionControls& controls, bool tags, bool subfolders)
{
    QList<Row> rows;
    if (tags) {
        rows.append({makeLabel(localizedString("Tags:")), 17, Margin});
        controls.tagsField = new TokenField(QRectF(0, 0, 200, 22));
        makeEditableField(controls.tagsField);
        // Two roles: the token delegate supplies the completions, the plain delegate below reports
        // the start and end of editing.
        controls.tagsField->setTokenDelegate(this);
        controls.tagsField->setDelegate(this);
        controls.tagsField->setTarget(this);
        controls.tagsField->setAction(QStringLiteral("takeValueFromControl:"));
        rows.append({controls.tagsField, 22, 4});
        TextField* hint = makeLabel(subfolders ? localizedString("Items put into this folder are given these tags.")
                                               : localizedString("Items added to this group are given these tags."),
                                    TextAttributes::labelFontSize());
        hint->setTextColor(Color::disabledControlTextColor());
        rows.append({hint, 14, 3});
    }
    if (subfolders) {
        controls.autoTagSubfoldersCheckbox = new Button(QRectF(0, 0, 200, 18));
        controls.autoTagSubfoldersCheckbox->setButtonType(ButtonCell::ButtonType::Switch);
        controls.autoTagSubfoldersCheckbox->setTitle(localizedString("Also tag items put into subfolders"));
        controls.autoTagSubfoldersCheckbox->setTarget(this);
        controls.autoTagSubfoldersCheckbox->setAction(QStringLiteral("takeValueFromControl:"));
        rows.append({controls.autoTagSubfoldersCheckbox, 18, 6});
    }
    rows.append({makeLabel(localizedString("Comments:")), 17, Margin});
    controls.commentsField = makeEditableField(new TextField(QRectF(0, 0, 200, 22)));
    controls.commentsField->setDelegate(this);
    controls.commentsField->setTarget(this);
    controls.commentsField->setAction(QStringLiteral("takeValueFromControl:"));
    rows.append({controls.commentsField, 22, 4});
    return stackRows(rows);
}

void CVGroupInspectorPanel::awakeFromNib()
{
    // A group may have been selected before the window existed; setSelectedGroup then skipped the
    // layout, so it is caught up here for whatever group is set now.
    bindControls();
    updatePanelForGroup();
    // Opened for the first time, the panel stands in the middle of the screen; later where it was left.
    if (!m_hadSavedFrame)
        window()->center();
}

void CVGroupInspectorPanel::bindValue(Object* control, const QString& keyPath)
{
    const bool checkbox = dynamic_cast<Button*>(control) != nullptr;
    bind(control, BindingName::Value, m_groupController.get(), keyPath, checkbox ? CheckboxOptions : TextOptions);
}

// The key paths go through the controller's selection and not through a group, so these bindings
// are made once and follow each later setContent.
void CVGroupInspectorPanel::bindControls()
{
    bindValue(m_nameField, QStringLiteral("selection.name"));
    bindValue(m_kindField, QStringLiteral("selection.kind"));
    bindValue(m_noOptionsNameField, QStringLiteral("selection.name"));
    for (const OptionControls* controls : {&m_groupOptions, &m_systemGroupOptions, &m_folderOptions}) {
        if (controls->tagsField)
            bindValue(controls->tagsField, QStringLiteral("selection.tagsString"));
        if (controls->commentsField)
            bindValue(controls->commentsField, QStringLiteral("selection.comments"));
        if (controls->autoTagSubfoldersCheckbox)
            bindValue(controls->autoTagSubfoldersCheckbox, QStringLiteral("selection.autoTagSubfolders"));
    }
}

// -- The selected group

void CVGroupInspectorPanel::setSelectedGroup(CVGroup* group)
{
    // Selecting the same group again leaves an edit in progress alone.
    if (group == m_selectedGroup)
        return;
    // What is being typed belongs to the group shown until now: written to it, or dropped when it refuses
    // it, never carried over to the next group.
    m_groupController->commitEditing();
    // Still set when the group refused the value or the field has kept the focus; the typed text
    // is dropped here while the old group is still the content.
    if (m_editingField)
        m_editingField->abortEditing();
    willChangeValueForKey(QStringLiteral("selectedGroup"));
    m_selectedGroup = group;
    didChangeValueForKey(QStringLiteral("selectedGroup"));
    // Has to come after the commit: edits are written through the controller's selection, so
    // swapping first would put the old group's text into the new group.
    m_groupController->setContent(group ? fromObject(group) : QVariant());
    // Before the window is loaded there are no views to arrange; awakeFromNib does it later.
    if (isWindowLoaded())
        updatePanelForGroup();
}

// Null before the window is made. updatePanelForGroup leaves a single view in the box, so the
// first one is the one shown.
View* CVGroupInspectorPanel::shownHeaderView() const
{
    const QList<View*> views = m_headerBox ? m_headerBox->subviews() : QList<View*>();
    return views.isEmpty() ? nullptr : views.first();
}

View* CVGroupInspectorPanel::shownOptionsView() const
{
    const QList<View*> views = m_optionsClipView ? m_optionsClipView->subviews() : QList<View*>();
    return views.isEmpty() ? nullptr : views.first();
}

void CVGroupInspectorPanel::updatePanelForGroup()
{
    Window* panel = window();
    // 1. The header and options by the kind of group.
    View* header = m_noOptionsHeaderView;
    View* options = nullptr;
    // No group counts as type 0. Kinds without a case of their own reach the default and keep the
    // header and null options set above.
    switch (m_selectedGroup ? m_selectedGroup->groupType() : 0) {
    case 0:
        header = m_noSelectionHeaderView;
        break;
    case CVLibraryGroupType:
    case CVRecentImportsGroupType:
    case CVImportGroupType:
    case CVItemTypeGroupType:
    case CVSmartGroupType:
        header = m_headerView;
        options = m_systemGroupView;
        break;
    case CVItemGroupType:
        header = m_headerView;
        options = m_groupView;
        break;
    case CVFolderGroupType:
        header = m_headerView;
        options = m_folderView;
        break;
    default:
        break;
    }
    // 2. The header box shows the chosen header; the one it showed is kept for later.
    for (View* shown : m_headerBox->subviews())
        if (shown != header)
            shown->removeFromSuperview();
    if (header->superview() != m_headerBox)
        m_headerBox->addSubview(header);
    header->setFrame(m_headerBox->bounds());
    // 3. The options view at the top of the clip view; the one shown before leaves it.
    View* previous = shownOptionsView();
    const QRectF clip = m_optionsClipView->bounds();
    if (options) {
        if (options->superview() != m_optionsClipView)
            m_optionsClipView->addSubview(options);
        options->setFrame(QRectF(0, clip.height() - options->frame().height(), clip.width(), options->frame().height()));
    }
    // With no options for the new group the old view still leaves, so the clip view ends up empty
    // and shownOptionsView returns null.
    if (previous && previous != options)
        previous->removeFromSuperview();
    // What the group allows.
    if (m_selectedGroup) {
        // A name that cannot change reads as a label.
        const bool editable = m_selectedGroup->canEditName();
        m_nameField->setEditable(editable);
        m_nameField->setBezeled(editable);
        m_nameField->setDrawsBackground(editable);
        m_iconView->setEditable(m_selectedGroup->canEditIconImage());
    }
    // Also run without a group, where it empties the icon view.
    showGroupIcon();
    // 4. and 5. Header and options tall, the top edge where it was.
    const double height = m_headerBox->frame().height() + (options ? options->frame().height() : 0);
    const QRectF frame = panel->frame();
    const QRectF content = panel->contentRectForFrameRect(frame);
    // The content keeps its current width, so a panel the user widened stays wide; only the height
    // follows the group.
    QRectF next = panel->frameRectForContentRect(QRectF(content.x(), content.y(), content.width(), height));
    // y is the lower edge, so a changed height has to move it to hold the top edge. A frame at y
    // 400 and 100 tall that becomes 167 tall moves to 400 + 100 - 167 = 333, and its top stays at
    // 500.
    next.moveTop(frame.y() + frame.height() - next.height());
    panel->setFrame(next, true, false);
    // The box, the clip view and the options get exact frames after the panel's resize, so the
    // result does not depend on how autoresizing stretched them on the way. The header takes the
    // top, the options the rest down to 0.
    m_headerBox->setFrame(QRectF(0, height - m_headerBox->frame().height(), next.width(), m_headerBox->frame().height()));
    m_optionsClipView->setFrame(QRectF(0, 0, next.width(), options ? options->frame().height() : 0));
    if (options)
        options->setFrame(QRectF(0, 0, next.width(), options->frame().height()));
    // A window that shrank is drawn anew: what it showed before is gone on some displays.
    panel->update();
}

void CVGroupInspectorPanel::showGroupIcon()
{
    // An icon notification can arrive before the window, and with it the icon view, is made.
    if (!m_iconView)
        return;
    // The icon the groups list shows: a kind without an icon of its own has its kind's image.
    m_iconView->setImage(m_selectedGroup ? Image(CVGroupsController::iconOfGroup(m_selectedGroup)) : Image());
}

// -- Writing edits back

void CVGroupInspectorPanel::takeValueFromControl(QObject* sender)
{
    // The user has finished with the control, so a refused value is replaced by the group's own;
    // commitEditing asks for the opposite.
    writeValueOfControl(sender, true);
}

// True means nothing is left to write, which includes a sender without a value binding and an
// unchanged value. Callers use false to keep the edit or the panel open.
bool CVGroupInspectorPanel::writeValueOfControl(QObject* sender, bool showGroupsValueOnFailure)
{
    auto* control = dynamic_cast<Object*>(sender);
    Binding* binding = control ? bindingForName(control, BindingName::Value) : nullptr;
    if (!binding)
        return true;
    QVariant value;
    // Token fields are text fields too, so they are tested first. Their tokens are joined with
    // commas: "red" and "blue" are stored as "red,blue".
    if (auto* tokens = qobject_cast<TokenField*>(sender))
        value = tokens->tokens().join(QLatin1Char(','));
    else if (auto* button = qobject_cast<Button*>(sender))
        value = button->state() == ButtonCell::OnState;
    else if (auto* field = qobject_cast<TextField*>(sender))
        value = field->stringValue();
    // An unchanged control stops here, so merely leaving a field neither validates nor stores
    // anything.
    if (value == binding->modelValue())
        return true;
    Error error;
    bool written = true;
    // A name passes the group's own check first: it may be trimmed, refused or, empty, keep the old one.
    if (sender == m_nameField && m_selectedGroup) {
        // validateName may rewrite the name through the pointer, so its result and not the typed
        // text goes on.
        QString name = value.toString();
        written = m_selectedGroup->validateName(&name, &error);
        value = name;
    }
    // Compared again because validation may have changed the value back. If "Photos " is trimmed
    // to the current "Photos", nothing is stored.
    if (written && value != binding->modelValue())
        written = binding->setModelValue(value, &error);
    if (written) {
        // Needed even when nothing was stored: the control may show the typed text where the group
        // holds a corrected one.
        binding->refresh();
        return true;
    }
    // A refused value: the user hears why; the control shows the group's value again unless the edit
    // is to stay for another try.
    if (showGroupsValueOnFailure)
        binding->refresh();
    // A refusal that brings no error is silent but still returns false.
    if (error) {
        CVWindowAlertPresenter presenter;
        presenter.runModalAlert({error.localizedDescription(), error.localizedFailureReason(), {localizedString("OK")}});
    }
    return false;
}

void CVGroupInspectorPanel::takeIconFromIconView(QObject*)
{
    if (!m_selectedGroup || m_iconView->image().isNull())
        return;
    m_selectedGroup->setIconImage(m_iconView->image().bitmap());
    showGroupIcon();
}

// The controller calls this when it commits its editors. With no edit held it succeeds at once, so
// closing the panel is not held up.
bool CVGroupInspectorPanel::commitEditing()
{
    TextField* field = m_editingField;
    if (!field)
        return true;
    // The write reads the field's value, so the text being typed has to be taken into the field
    // first.
    field->validateEditing();
    // On refusal the typed text stays in the field, so the user can correct it.
    return writeValueOfControl(field, false);
}

void CVGroupInspectorPanel::discardEditing()
{
    // A local copy, because controlTextDidEndEditing clears m_editingField and the field is needed
    // again for the refresh.
    TextField* field = m_editingField;
    if (!field)
        return;
    field->abortEditing();
    // The field shows the group's value again, not what was typed.
    if (Binding* binding = bindingForName(field, BindingName::Value))
        binding->refresh();
}

// The controller is told only at the first field, so its begin and end calls stay paired. If the
// comments field starts before the name field has ended, just the pointer moves on.
void CVGroupInspectorPanel::controlTextDidBeginEditing(TextField* field)
{
    if (!m_editingField)
        m_groupController->objectDidBeginEditing(this);
    m_editingField = field;
}

void CVGroupInspectorPanel::controlTextDidEndEditing(TextField* field)
{
    // A late end from a field already left is ignored; it would otherwise end the edit of the
    // field now in use.
    if (m_editingField != field)
        return;
    m_editingField = nullptr;
    m_groupController->objectDidEndEditing(this);
}

// -- Window delegate

bool CVGroupInspectorPanel::windowShouldClose(Window*) { return m_groupController->commitEditing(); }

// The result is not used: the panel has already lost key status, and a refused edit simply stays
// in progress.
void CVGroupInspectorPanel::windowDidResignKey(Window*) { m_groupController->commitEditing(); }

// The result always holds a value, which is a null manager when no library context is open, and is
// never an empty optional.
std::optional<UndoManager*> CVGroupInspectorPanel::windowWillReturnUndoManager(Window*)
{
    ManagedObjectContext* context = CVLibraryManager::sharedManager().openManagedObjectContext();
    return context ? context->undoManager() : nullptr;
}

// -- Tag completions

QStringList CVGroupInspectorPanel::tagCompletions(CVLibrary* library, const QString& substring)
{
    QStringList completions;
    if (!library)
        return completions;
    // Spaces around the typed text do not count, and the completions begin with the trimmed text.
    const QString typed = substring.trimmed();
    for (CVTag* tag : library->tags()) {
        const QString name = tag->name();
        // The typed part replaces the same number of characters of the tag's name: "PH" matched
        // with "photo" gives "PHoto". Tags without items are left out.
        if (tag->countOfItems() > 0 && HSExtensions::startsWith(name, typed))
            completions.append(typed + name.mid(typed.size()));
    }
    // All completions share the typed start, so the rest of the name decides their order, without
    // regard to case.
    std::sort(completions.begin(), completions.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return completions;
}

QStringList CVGroupInspectorPanel::completionsForSubstring(TokenField*, const QString& substring, int, int*)
{
    // With no library open the list is empty; tagCompletions checks for that.
    return tagCompletions(CVLibraryManager::sharedManager().library(), substring);
}

// -- The icon view

void CVGroupInspectorPanel::groupIconViewDidPasteIconFamily(CVGroupIconView*, const QImage& iconFamily)
{
    if (!m_selectedGroup)
        return;
    // The pasted image comes as an argument here, unlike in takeIconFromIconView, which reads it
    // from the icon view.
    m_selectedGroup->setIconImage(iconFamily);
    showGroupIcon();
}

std::optional<bool> CVGroupInspectorPanel::groupIconViewCanClearIcon(CVGroupIconView*)
{
    // Without a group there is nothing to clear, which is a definite no and not an empty answer.
    if (!m_selectedGroup)
        return false;
    // A stored icon counts once it has been read.
    m_selectedGroup->iconImage();
    return m_selectedGroup->hasCustomIconImage();
}

void CVGroupInspectorPanel::groupIconViewDidClearIcon(CVGroupIconView*)
{
    // The stored icon goes with the shown one, so the group keeps its default icon from now on.
    if (m_selectedGroup) {
        // Called for its effect: a stored icon that was not yet read would not count as custom
        // below, and would be left in place.
        m_selectedGroup->iconImage();
        if (m_selectedGroup->hasCustomIconImage())
            m_selectedGroup->setIconImage(QImage());
    }
    // Outside the check, so the view is brought back in line even when no icon was removed.
    showGroupIcon();
}
