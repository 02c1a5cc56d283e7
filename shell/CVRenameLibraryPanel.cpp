/*
 * Builds the rename sheet in code and keeps its proposed name, error text and Rename button in
 * step. Typing arrives at controlTextDidChange, is made file-name safe through validateName and
 * reaches setName, which stores it and works out the error; the bindings carry errorMessage and
 * canRename to the controls. rename and cancel both finish through endSheet, whose return code
 * comes back to the handler given to showRenameSheetOnWindow. Nothing on disk is renamed here: the
 * handler receives the panel and can read the name from it.
 */
#include "shell/CVRenameLibraryPanel.h"

#include "model/CVLibraryFile.h"
#include "platform/core/Accessors.h"
#include "platform/core/LocalizedString.h"
#include "platform/binding/KeyValueBinding.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/window/Window.h"
#include "util/StringExtensions.h"

#include <QDir>
#include <QFileInfo>

CVRenameLibraryPanel::CVRenameLibraryPanel() = default;

CVRenameLibraryPanel::~CVRenameLibraryPanel()
{
    // The bindings made in awakeFromNib watch this object, so they are dropped before it goes
    // away.
    platform::unbindAll(this);
}

std::unique_ptr<platform::Window> CVRenameLibraryPanel::makeWindow()
{
    auto window = std::make_unique<platform::Window>(QRectF(0, 0, 360, 124), platform::Window::Titled);
    window->setTitle(platform::localizedString(QStringLiteral("Rename Library")));
    platform::View* content = window->contentView();

    auto* label = platform::TextField::labelWithString(platform::localizedString(QStringLiteral("Library name:")));
    label->setFrame(QRectF(20, 94, 320, 20));
    content->addSubview(label);

    m_nameField = new platform::TextField(QRectF(20, 66, 320, 22));
    m_nameField->setEditable(true);
    m_nameField->setBezeled(true);
    m_nameField->setDrawsBackground(true);
    m_nameField->setBackgroundColor(platform::Color::textBackgroundColor());
    m_nameField->setDelegate(this);
    content->addSubview(m_nameField);

    m_errorField = platform::TextField::labelWithString(QString());
    m_errorField->setFrame(QRectF(20, 42, 320, 20));
    m_errorField->setTextColor(platform::Color::calibratedRGB(0.8, 0.0, 0.0));
    content->addSubview(m_errorField);

    // The buttons share the name field's right edge: Rename ends at 258 + 82 = 340, as the field
    // does at 20 + 320, and Cancel ends at 172 + 82 = 254, four units before Rename starts.
    auto* cancelButton = new platform::Button(QRectF(172, 8, 82, 28));
    cancelButton->setTitle(platform::localizedString(QStringLiteral("Cancel")));
    cancelButton->setKeyEquivalent(QStringLiteral("\x1b"));
    cancelButton->setTarget(this);
    cancelButton->setAction(QStringLiteral("cancel:"));
    content->addSubview(cancelButton);

    m_renameButton = new platform::Button(QRectF(258, 8, 82, 28));
    m_renameButton->setTitle(platform::localizedString(QStringLiteral("Rename")));
    // Return triggers rename: and Escape, set above, triggers cancel:.
    m_renameButton->setKeyEquivalent(QStringLiteral("\r"));
    m_renameButton->setTarget(this);
    m_renameButton->setAction(QStringLiteral("rename:"));
    content->addSubview(m_renameButton);
    return window;
}

// Needs the controls that makeWindow creates. From here on the button and the error label follow
// canRename and errorMessage, so no other method sets them directly.
void CVRenameLibraryPanel::awakeFromNib()
{
    platform::bind(m_renameButton, QStringLiteral("enabled"), this, QStringLiteral("canRename"));
    platform::bind(m_errorField, QStringLiteral("value"), this, QStringLiteral("errorMessage"));
}

void CVRenameLibraryPanel::showRenameSheetOnWindow(platform::Window* parent, CVLibraryFile* libraryFile,
                                                   DidEndHandler handler)
{
    // Asked for before the name field is used, because the field exists only once makeWindow has
    // run.
    platform::Window* sheet = window();
    // canRename depends on libraryFile, so the change is announced for the button to be judged
    // again, even when the new library has the same name as the last one.
    willChangeValueForKey(QStringLiteral("libraryFile"));
    m_libraryFile = libraryFile;
    didChangeValueForKey(QStringLiteral("libraryFile"));
    m_handler = std::move(handler);
    // A sheet shown again starts from the library's name, not from what was typed last time.
    if (m_nameField->currentEditor())
        m_nameField->abortEditing();
    // Comes after m_libraryFile is set, since setName judges the error message against the current
    // library.
    setName(libraryFile ? libraryFile->name() : QString());
    m_nameField->setStringValue(m_name);
    if (parent) {
        parent->beginSheet(sheet, [this](platform::Window*, qint64 code, const QVariant&) {
            // The handler is taken out of the member before it runs, so it may show the sheet
            // again and store a new handler without that one being cleared afterwards.
            DidEndHandler done = std::move(m_handler);
            m_handler = nullptr;
            if (done)
                done(this, code);
        });
    }
    sheet->makeFirstResponder(m_nameField);
}

void CVRenameLibraryPanel::rename(QObject*)
{
    // Return in the field reaches here even while the button is disabled.
    if (!canRename())
        return;
    endSheet(1);
}

void CVRenameLibraryPanel::cancel(QObject*)
{
    endSheet(0);
}

// Hides the sheet, then ends it on its parent, which is what brings the code to the handler. For a
// sheet without a parent the handler is not called from here.
void CVRenameLibraryPanel::endSheet(qint64 returnCode)
{
    platform::Window* sheet = window();
    sheet->orderOut(nullptr);
    if (platform::Window* parent = sheet->sheetParent())
        parent->endSheet(sheet, returnCode);
}

// The error message is worked out last because it reads the new m_name. May run before the window
// is built, hence the null check on the field.
void CVRenameLibraryPanel::setName(const QString& name)
{
    changeValue(m_name, name, QStringLiteral("name"));
    // The field shows the name, except while the user is typing it.
    if (m_nameField && !m_nameField->currentEditor() && m_nameField->stringValue() != m_name)
        m_nameField->setStringValue(m_name);
    updateErrorMessage();
}

bool CVRenameLibraryPanel::validateName(QVariant& value, platform::Error*)
{
    value = HSExtensions::stringSanitizedForFileName(value.toString());
    return true;
}

void CVRenameLibraryPanel::controlTextDidChange(platform::TextField* field)
{
    if (field != m_nameField)
        return;
    // Brings the text still in the editor into the field, so that stringValue below is what was
    // just typed.
    if (field->currentEditor())
        field->validateEditing();
    QVariant value = field->stringValue();
    // Goes through the validator registered under "name" in accessors. The cleaned name lands in
    // m_name while the field keeps the text as typed, because setName leaves a field being edited
    // alone.
    if (validateValueForKey(value, QStringLiteral("name")))
        setName(value.toString());
}

// Looks for an entry of that name beside the library folder: with the library at /data/Books and
// the name Papers, it tests /data/Papers. An empty name is turned away first, since it would
// resolve to the parent folder itself, which exists.
bool CVRenameLibraryPanel::nameIsTaken(const QString& name) const
{
    if (!m_libraryFile || name.isEmpty())
        return false;
    const QString libraryFolder = m_libraryFile->directoryPath();
    if (libraryFolder.isEmpty())
        return false;
    const QString parent = QFileInfo(libraryFolder).path();
    const QFileInfo candidate(QDir(parent).filePath(name));
    // exists() follows links and is false for a link whose target is gone, yet such a link still
    // occupies the name, so it is tested separately.
    return candidate.exists() || candidate.isSymLink();
}

// Looks at the disk again on each call, so rename() also notices an entry that appeared after the
// last keystroke.
bool CVRenameLibraryPanel::canRename() const
{
    if (m_name.isEmpty() || !m_libraryFile)
        return false;
    if (m_name == m_libraryFile->name())
        return false;
    return !nameIsTaken(m_name);
}

void CVRenameLibraryPanel::updateErrorMessage()
{
    // An empty or unchanged name disables Rename without showing a message; the text appears just
    // for a name that something else holds.
    const bool taken = !m_name.isEmpty() && m_libraryFile && m_name != m_libraryFile->name() && nameIsTaken(m_name);
    changeValue(m_errorMessage, taken ? platform::localizedString(FileExistsMessage) : QString(),
                QStringLiteral("errorMessage"));
}

// canRename has no stored value to announce, so its observers are told whenever one of these two
// keys changes. Another value that canRename comes to depend on must be added here, or the button
// goes stale.
QStringList CVRenameLibraryPanel::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    if (key == QLatin1String("canRename"))
        return { QStringLiteral("name"), QStringLiteral("libraryFile") };
    return WindowController::keyPathsForValuesAffectingValueForKey(key);
}

const platform::KeyValueAccessors* CVRenameLibraryPanel::accessors() const
{
    // Built once and shared by all panels, on top of the base class's table. The names are the
    // keys used by the bindings and by validateValueForKey; of these, just "name" has a setter.
    static const platform::Accessors<CVRenameLibraryPanel> table =
        platform::Accessors<CVRenameLibraryPanel>(WindowController::accessors())
            .property("name", &CVRenameLibraryPanel::name, &CVRenameLibraryPanel::setName)
            .property("errorMessage", &CVRenameLibraryPanel::errorMessage)
            .property("canRename", &CVRenameLibraryPanel::canRename)
            .value("libraryFile", [](const CVRenameLibraryPanel* panel) {
                return platform::fromObject(panel->m_libraryFile);
            })
            .validator("name", &CVRenameLibraryPanel::validateName);
    return &table;
}
