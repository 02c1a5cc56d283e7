/*
 * Runs a sheet that settles two values, the import location context and the new library's path,
 * and hands an end code to a callback. showSheetOnWindow() proposes the path and stores the
 * callback, the controls change the values through the setters, and Import or Cancel goes through
 * endSheet(). The values may be set before the window is built, so makeWindow() starts from them
 * and the setters skip controls that don't exist yet. The callback is taken out of its member
 * before it is called, so it runs once for each showing.
 */
#include "shell/CVZYMCustomLibraryImportPanel.h"

#include "exchange/CVZYMImportPanel.h"
#include "platform/core/Accessors.h"
#include "platform/core/LocalizedString.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/panel/SavePanel.h"
#include "platform/ui/window/Window.h"
#include "util/StringExtensions.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

using platform::localizedString;

CVZYMCustomLibraryImportPanel::CVZYMCustomLibraryImportPanel() = default;
CVZYMCustomLibraryImportPanel::~CVZYMCustomLibraryImportPanel() = default;

std::unique_ptr<platform::Window> CVZYMCustomLibraryImportPanel::makeWindow()
{
    auto window = std::make_unique<platform::Window>(QRectF(0, 0, 480, 190), platform::Window::Titled);
    window->setTitle(localizedString(QStringLiteral("Import ZYM Library")));
    platform::View* content = window->contentView();
    auto* message = platform::TextField::labelWithString(localizedString("Where should the ZYM library be imported?"));
    message->setFrame(QRectF(20, 154, 440, 18));
    content->addSubview(message);
    m_newLibraryChoice = new platform::Button(QRectF(20, 126, 440, 20));
    m_newLibraryChoice->setButtonType(platform::ButtonCell::ButtonType::Radio);
    m_newLibraryChoice->setTitle(localizedString("Into a new library at:"));
    // The tags of the two radio buttons, 1 here and 0 below, are the context values
    // chooseImportLocation() reads back; changing one means changing the other side too.
    m_newLibraryChoice->setTag(1);
    m_newLibraryChoice->setTarget(this);
    m_newLibraryChoice->setAction(QStringLiteral("chooseImportLocation:"));
    content->addSubview(m_newLibraryChoice);
    // Starts with the stored path, because showSheetOnWindow() sets it before it asks for the
    // window.
    m_locationField = platform::TextField::labelWithString(m_customLocation);
    m_locationField->setFrame(QRectF(40, 102, 320, 18));
    content->addSubview(m_locationField);
    auto* choose = new platform::Button(QRectF(370, 96, 90, 28));
    choose->setTitle(localizedString("Choose\u2026"));
    choose->setTarget(this);
    choose->setAction(QStringLiteral("chooseLibraryLocation:"));
    content->addSubview(choose);
    m_openLibraryChoice = new platform::Button(QRectF(20, 70, 440, 20));
    m_openLibraryChoice->setButtonType(platform::ButtonCell::ButtonType::Radio);
    m_openLibraryChoice->setTitle(localizedString("Into the open library"));
    m_openLibraryChoice->setTag(0);
    m_openLibraryChoice->setTarget(this);
    m_openLibraryChoice->setAction(QStringLiteral("chooseImportLocation:"));
    content->addSubview(m_openLibraryChoice);
    auto* cancel = new platform::Button(QRectF(286, 12, 82, 28));
    cancel->setTitle(localizedString("Cancel"));
    // Escape presses Cancel; Return presses Import below.
    cancel->setKeyEquivalent(QStringLiteral("\x1b"));
    cancel->setTarget(this);
    cancel->setAction(QStringLiteral("cancelImport:"));
    content->addSubview(cancel);
    auto* import = new platform::Button(QRectF(378, 12, 82, 28));
    import->setTitle(localizedString("Import"));
    import->setKeyEquivalent(QStringLiteral("\r"));
    import->setTarget(this);
    import->setAction(QStringLiteral("import:"));
    content->addSubview(import);
    // Sets both radio buttons from the stored context, which they don't reflect until now; it must
    // follow their creation.
    setImportLocationContext(m_importLocationContext);
    return window;
}

void CVZYMCustomLibraryImportPanel::setImportLocationContext(int context)
{
    // The value is stored as given, but only 1 marks the new library: a context of 5 stays 5 and
    // marks the open library. Exactly one of the two buttons is on afterwards.
    changeValue(m_importLocationContext, context, QStringLiteral("importLocationContext"));
    if (m_newLibraryChoice)
        m_newLibraryChoice->setState(context == 1 ? 1 : 0);
    if (m_openLibraryChoice)
        m_openLibraryChoice->setState(context == 1 ? 0 : 1);
}

void CVZYMCustomLibraryImportPanel::setCustomLocation(const QString& location)
{
    changeValue(m_customLocation, location, QStringLiteral("customLocation"));
    // Null until makeWindow() has run; the stored path then reaches the label when it is made.
    if (m_locationField)
        m_locationField->setStringValue(location);
}

void CVZYMCustomLibraryImportPanel::chooseImportLocation(QObject* sender)
{
    // Both radio buttons send this action. A sender that is not a button counts as the open
    // library.
    auto* button = qobject_cast<platform::Button*>(sender);
    setImportLocationContext(button && button->tag() == 1 ? 1 : 0);
}

void CVZYMCustomLibraryImportPanel::showSheetOnWindow(platform::Window* window, const QString& folder,
                                                      std::function<void(int code)> didEnd)
{
    // Cleaning drops a trailing slash, without which the folder would be taken for its own parent:
    // "/home/u/Old/" becomes "/home/u/Old", its parent is "/home/u", and the proposal is
    // "/home/u/Corvale" when that name is free.
    const QString cleaned = QDir::cleanPath(folder);
    if (CVZYMImportPanel::isVolumeRootPath(cleaned)) {
        // A volume's root has no place beside it on the same volume, so the library is proposed
        // inside: "/media/disk" gives "/media/disk/Corvale".
        setCustomLocation(QDir(cleaned).filePath(QStringLiteral("Corvale")));
    } else {
        const QString parent = QFileInfo(cleaned).absolutePath();
        setCustomLocation(QDir(parent).filePath(HSExtensions::makeFilenameUniqueInDirectory(QStringLiteral("Corvale"), parent)));
    }
    m_didEnd = std::move(didEnd);
    platform::Window* sheet = this->window();
    // With no window to attach to, no sheet begins; the callback stays stored, and endSheet()
    // calls it directly.
    if (!window) {
        return;
    }
    window->beginSheet(sheet, [this](platform::Window*, qint64 code, const QVariant&) {
        // Moved out and cleared before the call, so that a callback that shows the sheet again can
        // store a new one without losing it.
        std::function<void(int)> done = std::move(m_didEnd);
        m_didEnd = nullptr;
        if (done)
            done(int(code));
    });
}

bool CVZYMCustomLibraryImportPanel::panelValidateURL(platform::SavePanel*, const QUrl& url, platform::Error* error)
{
    // A new library is made in a new folder: a place already taken is refused.
    if (!QFileInfo::exists(url.toLocalFile()))
        return true;
    platform::setError(error, platform::Error::make(QStringLiteral("NSCocoaErrorDomain"), 516,
                                                    localizedString("A file or folder with that name already exists.")));
    return false;
}

void CVZYMCustomLibraryImportPanel::chooseLibraryLocation(QObject*)
{
    auto* panel = new platform::SavePanel;
    panel->setParent(this);
    panel->setMessage(localizedString("Choose where to save the new library:"));
    panel->setPrompt(localizedString("Choose"));
    panel->setCanCreateDirectories(true);
    panel->setDelegate(this);
    // Splits the current path for the panel: "/home/u/Corvale" opens it in "/home/u" with the name
    // "Corvale".
    const QFileInfo proposed(m_customLocation);
    panel->setDirectoryURL(QUrl::fromLocalFile(proposed.absolutePath()));
    panel->setNameFieldStringValue(proposed.fileName());
    panel->beginSheetModalForWindow(window(), [this, panel](qint64 result) {
        const QUrl chosen = panel->URL();
        // Deleted later rather than at once, since this runs inside the panel's own completion
        // call.
        panel->deleteLater();
        // The place is tested again because something may have been created there after
        // panelValidateURL() accepted it. Any refusal leaves the path and the choice as they were.
        if (result != platform::SavePanel::OKButton || !chosen.isLocalFile() || QFileInfo::exists(chosen.toLocalFile()))
            return;
        setCustomLocation(QDir::cleanPath(chosen.toLocalFile()));
        // Choosing a place also selects the new library, even when the open library was marked
        // before.
        setImportLocationContext(1);
    });
}

void CVZYMCustomLibraryImportPanel::endSheet(int code)
{
    platform::Window* sheet = window();
    sheet->orderOut(nullptr);
    // As a sheet, the window is ended through its parent, which brings the code to the handler
    // given to beginSheet(), and that one calls the callback. Without a parent no handler would
    // run, so the callback is called below.
    if (platform::Window* parent = sheet->sheetParent()) {
        parent->endSheet(sheet, code);
        return;
    }
    std::function<void(int)> done = std::move(m_didEnd);
    m_didEnd = nullptr;
    if (done)
        done(code);
}

void CVZYMCustomLibraryImportPanel::import(QObject*)
{
    endSheet(1);
}

void CVZYMCustomLibraryImportPanel::cancelImport(QObject*)
{
    endSheet(0);
}

const platform::KeyValueAccessors* CVZYMCustomLibraryImportPanel::accessors() const
{
    // Built once, on the first call, and shared by all panels, on top of the base class's table.
    // Writing by key goes through the setters, so the label and radio buttons follow.
    static const platform::Accessors<CVZYMCustomLibraryImportPanel> table =
        platform::Accessors<CVZYMCustomLibraryImportPanel>(WindowController::accessors())
            .property("customLocation", &CVZYMCustomLibraryImportPanel::customLocation, &CVZYMCustomLibraryImportPanel::setCustomLocation)
            .property("importLocationContext", &CVZYMCustomLibraryImportPanel::importLocationContext,
                      &CVZYMCustomLibraryImportPanel::setImportLocationContext);
    return &table;
}
