/*
 * Runs the sheet shared by the panels that make an item from a web location. beginSheet stores the
 * group and the end handler and opens the window. create then calls takeFields, checkFields and
 * makeItem in that order and ends the sheet with 1, while cancel ends it with 0 and no item. The
 * location and the checkbox state are kept in members besides the controls, so they can be set
 * before the window is built.
 */
#include "shell/CVNewWebItemPanel.h"

#include "model/CVFolder.h"
#include "model/CVItem.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/window/Window.h"
#include "shell/CVWindowAlertPresenter.h"
#include "util/LogLine.h"
#include "util/StringExtensions.h"

#include <QDir>
#include <QUrl>

using platform::localizedString;

namespace {

// A field starts at 20 + 90 + 10 = 120 and ends at 420, which leaves the same margin of 20 on the
// right as on the left.
constexpr double SheetWidth = 440;
constexpr double FieldWidth = 300;
constexpr double LabelWidth = 90;

platform::TextField* makeField(platform::View* content, double y)
{
    auto* field = new platform::TextField(QRectF(20 + LabelWidth + 10, y, FieldWidth, 22));
    field->setEditable(true);
    field->setBezeled(true);
    field->setDrawsBackground(true);
    field->setBackgroundColor(platform::Color::textBackgroundColor());
    content->addSubview(field);
    return field;
}

void addLabel(platform::View* content, const QString& text, double y)
{
    auto* label = platform::TextField::labelWithString(text);
    label->setFrame(QRectF(20, y + 2, LabelWidth, 20));
    content->addSubview(label);
}

platform::Button* addButton(platform::View* content, QObject* target, const QString& title, const QString& action,
                            const QString& key, double x)
{
    auto* button = new platform::Button(QRectF(x, 10, 82, 28));
    button->setTitle(title);
    button->setKeyEquivalent(key);
    button->setTarget(target);
    button->setAction(action);
    content->addSubview(button);
    return button;
}

} // namespace

CVNewWebItemPanel::CVNewWebItemPanel(QString title, bool hasNameField)
    : m_title(std::move(title)), m_hasNameField(hasNameField)
{
}

CVNewWebItemPanel::~CVNewWebItemPanel() = default;

std::unique_ptr<platform::Window> CVNewWebItemPanel::makeWindow()
{
    // The two heights differ by 32, the step of one row. With a name, 150 puts the name at 108 and
    // the location at 76; without one, 118 puts the location at 76 too. Options push these rows up
    // by their height.
    const double height = (m_hasNameField ? 150 : 118) + optionsHeight();
    auto window = std::make_unique<platform::Window>(QRectF(0, 0, SheetWidth, height), platform::Window::Titled);
    window->setTitle(m_title);
    platform::View* content = window->contentView();
    double y = height - 42;
    if (m_hasNameField) {
        addLabel(content, localizedString(QStringLiteral("Name:")), y);
        m_nameField = makeField(content, y);
        y -= 32;
    }
    addLabel(content, localizedString(QStringLiteral("Location:")), y);
    m_urlField = makeField(content, y);
    m_urlField->setPlaceholderString(QStringLiteral("https://"));
    m_urlField->setStringValue(m_urlString);

    m_removeOriginalBox = new platform::Button(QRectF(20 + LabelWidth + 10, y - 30, FieldWidth, 20));
    m_removeOriginalBox->setButtonType(platform::ButtonCell::ButtonType::Switch);
    m_removeOriginalBox->setTitle(localizedString(QStringLiteral("Move the original item to the trash")));
    m_removeOriginalBox->setState(m_removeOriginal ? 1 : 0);
    m_removeOriginalBox->setHidden(!m_showRemoveOriginalButton);
    content->addSubview(m_removeOriginalBox);

    // The buttons reach from 10 to 38, so options start just above them at 44.
    if (optionsHeight() > 0)
        addOptions(content, 44);

    // Escape cancels and Return creates. Cancel spans 252 to 334 and Create 338 to 420, in line
    // with the right edge of the fields.
    addButton(content, this, localizedString(QStringLiteral("Cancel")), QStringLiteral("cancel:"), QStringLiteral("\x1b"),
              SheetWidth - 20 - 82 - 4 - 82);
    addButton(content, this, localizedString(QStringLiteral("Create")), QStringLiteral("create:"), QStringLiteral("\r"),
              SheetWidth - 20 - 82);
    return window;
}

platform::TextField* CVNewWebItemPanel::urlField()
{
    window();
    return m_urlField;
}

platform::TextField* CVNewWebItemPanel::nameField()
{
    window();
    // Stays null for a panel made without a name field, even once the window is loaded.
    return m_nameField;
}

void CVNewWebItemPanel::setUrlString(const QString& urlString)
{
    m_urlString = urlString;
    // Does not load the window: makeWindow copies m_urlString into the field when it is built
    // later.
    if (m_urlField)
        m_urlField->setStringValue(urlString);
}

bool CVNewWebItemPanel::removeOriginal() const
{
    // Once the box exists it has the last word, since a click changes its state but not
    // m_removeOriginal.
    return m_removeOriginalBox ? m_removeOriginalBox->state() != 0 : m_removeOriginal;
}

void CVNewWebItemPanel::setRemoveOriginal(bool removeOriginal)
{
    m_removeOriginal = removeOriginal;
    if (m_removeOriginalBox)
        m_removeOriginalBox->setState(removeOriginal ? 1 : 0);
}

void CVNewWebItemPanel::setShowRemoveOriginalButton(bool show)
{
    m_showRemoveOriginalButton = show;
    if (m_removeOriginalBox)
        m_removeOriginalBox->setHidden(!show);
}

void CVNewWebItemPanel::beginSheet(platform::Window* parent, CVGroup* group, DidEndHandler didEnd)
{
    // Loaded first, because the fields that take the focus below exist only afterwards.
    platform::Window* sheet = window();
    m_group = group;
    // Forgets the item of an earlier use, so a cancelled sheet does not hand it out again.
    m_newItem = nullptr;
    m_didEnd = std::move(didEnd);
    // Without a parent no sheet is opened, but the group and handler stay set, and endSheet then
    // calls the handler itself.
    if (!parent)
        return;
    parent->beginSheet(sheet, [this](platform::Window*, qint64 code, const QVariant&) {
        // Moved out and cleared before the call, so the handler may open the sheet again and store
        // a new handler without losing it.
        DidEndHandler done = std::move(m_didEnd);
        m_didEnd = nullptr;
        if (done)
            done(code);
    });
    sheet->makeFirstResponder(m_hasNameField ? m_nameField.data() : m_urlField.data());
}

void CVNewWebItemPanel::takeFields()
{
    window();
    // Text still being edited has to be committed first, or stringValue() could miss the last
    // typing.
    if (m_urlField->currentEditor())
        m_urlField->validateEditing();
    m_urlString = m_urlField->stringValue();
}

void CVNewWebItemPanel::create(QObject*)
{
    takeFields();
    const auto [message, informative] = checkFields();
    // An empty message means the fields were accepted. Otherwise the sheet stays open after the
    // alert, so the entry can be corrected.
    if (!message.isEmpty()) {
        CVWindowAlertPresenter presenter;
        presenter.runModalAlert({message, informative, {localizedString(QStringLiteral("OK"))}});
        return;
    }
    m_newItem = makeItem();
    // Without an item the sheet also stays open and the end handler is not called.
    if (!m_newItem)
        return;
    endSheet(1);
}

void CVNewWebItemPanel::cancel(QObject*)
{
    m_newItem = nullptr;
    endSheet(0);
}

void CVNewWebItemPanel::endSheet(qint64 returnCode)
{
    platform::Window* sheet = window();
    sheet->orderOut(nullptr);
    // Here the closure given in beginSheet calls the handler; returning keeps it from being called
    // a second time below.
    if (platform::Window* parent = sheet->sheetParent()) {
        parent->endSheet(sheet, returnCode);
        return;
    }
    DidEndHandler done = std::move(m_didEnd);
    m_didEnd = nullptr;
    if (done)
        done(returnCode);
}

CVItem* CVNewWebItemPanel::makeWebPagePlaceholderItem(const QUrl& url, const QString& extension, const QString& what,
                                                      const std::function<bool(const QString& path)>& write)
{
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    CVLibrary* library = manager.library();
    platform::ManagedObjectContext* context = manager.managedObjectContext();
    if (!library || !context)
        return nullptr;
    // With no group, or one that is not a folder, the file goes to the library's own folder for
    // web pages.
    auto* folder = dynamic_cast<CVFolder*>(group());
    const QString directory = folder ? folder->absoluteFilename() : manager.libraryFolderPathForType(CVWebPageItemType);
    // The host "news" with the extension "x" gives "news.x", which is then sanitised and made
    // unique in the directory.
    const QString filename = HSExtensions::makeFilenameUniqueInDirectory(
        HSExtensions::stringSanitizedForFileName(url.host() + QLatin1Char('.') + extension), directory);
    const QString path = QDir(directory).filePath(filename);
    // The name comes from typed text, so the path must lie inside both the target directory and
    // the library folder before anything is written.
    if (filename.isEmpty() || !HSExtensions::isPathInsideFolder(path, directory) || !manager.isPathInsideLibraryFolder(path))
        return nullptr;
    if (!write(path))
        util::logLine(platform::formatString(QStringLiteral("Unable to write %@ file at path %@"), what, path));
    // The item is given the bare file name, not the path; its absolute name is updated below, once
    // it has joined its folder.
    CVItem* item = CVItem::itemWithItemType(CVWebPageItemType, filename, context);
    if (!item)
        return nullptr;
    if (CVLibraryGroup* libraryGroup = library->libraryGroup())
        libraryGroup->addItemsObject(item);
    // Joining the folder comes on top of joining the library group, not instead of it.
    if (folder)
        folder->addItemsObject(item);
    item->updateAbsoluteFilename();
    item->setExtensionHidden(true);
    return item;
}
