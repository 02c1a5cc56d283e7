/*
 * Fills the name and location of the bookmark sheet and turns them into an item. The values come
 * from the pasteboard or the caller before the base class opens the sheet. On Create the base
 * class runs takeFields, checkFields and makeItem in that order: the first trims and completes
 * what was typed, so the other two can work from the stored strings instead of the controls.
 */
#include "shell/CVNewBookmarkPanel.h"

#include "model/CVFolder.h"
#include "model/CVItem.h"
#include "platform/core/LocalizedString.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "util/CVStringToURLTransformer.h"

using platform::localizedString;

namespace {

const QString OWDictionaryBookmarkType = QStringLiteral("OWDictionaryBookmarkPasteboardType");

// Used by both checkFields and makeItem, so the address that was checked is the one the item gets.
QUrl urlForString(const QString& urlString)
{
    return CVStringToURLTransformer().reverseTransformedValue(urlString).toUrl();
}

} // namespace

CVNewBookmarkPanel::CVNewBookmarkPanel() : CVNewWebItemPanel(localizedString(QStringLiteral("New Bookmark")), true) {}

void CVNewBookmarkPanel::setName(const QString& name)
{
    m_name = name;
    // nameField() loads the window when needed. The name has to be put in here, because makeWindow
    // fills in only the location.
    if (platform::TextField* field = nameField())
        field->setStringValue(name);
}

QString CVNewBookmarkPanel::validatedUrlString(const QString& urlString)
{
    if (urlString.contains(QLatin1String("://")) || urlString.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        return urlString;
    if (urlString.contains(QLatin1Char('@')))
        return QStringLiteral("mailto:") + urlString;
    return QStringLiteral("http://") + urlString;
}

void CVNewBookmarkPanel::prefillFromPasteboard(const platform::Pasteboard& pasteboard)
{
    // Listed by preference: the first two types bring a title along with the address.
    const QString type = pasteboard.availableTypeFromArray(
        {platform::PasteboardType::WebUrlsWithTitles, OWDictionaryBookmarkType, platform::PasteboardType::Url,
         platform::PasteboardType::String});
    if (type == platform::PasteboardType::WebUrlsWithTitles) {
        // Two parallel lists, addresses first and titles second, of which the first pair is used.
        // value() gives an empty result past the end, so a missing title clears the name, while a
        // missing address leaves both fields alone.
        const QVariantList lists = pasteboard.propertyListForType(type).toList();
        const QVariantList urls = lists.value(0).toList();
        const QVariantList titles = lists.value(1).toList();
        if (!urls.isEmpty()) {
            setName(titles.value(0).toString());
            setUrlString(urls.first().toString());
        }
        return;
    }
    if (type == OWDictionaryBookmarkType) {
        const QVariantMap bookmark = pasteboard.propertyListForType(type).toList().value(0).toMap();
        // Data of another shape converts to an empty map and changes nothing.
        if (!bookmark.isEmpty()) {
            setName(bookmark.value(QStringLiteral("label")).toString());
            setUrlString(bookmark.value(QStringLiteral("address")).toString());
        }
        return;
    }
    QUrl url;
    if (type == platform::PasteboardType::Url) {
        url = pasteboard.url();
    } else if (type == platform::PasteboardType::String) {
        const QString string = pasteboard.stringForType(type).trimmed();
        // Ordinary copied words must not replace the location, so plain text needs one of these
        // marks.
        if (!string.contains(QLatin1String("://")) && !string.contains(QLatin1Char('@')))
            return;
        url = QUrl(string);
    }
    // If none of the types was offered, url is still default-constructed, which is invalid, and
    // the last values stay.
    if (!url.isValid())
        return;
    // Another address than the one shown: the name shown belonged to that one.
    if (urlString() != url.toString()) {
        setName(QString());
        setUrlString(url.toString());
    }
}

void CVNewBookmarkPanel::showSheetOnWindow(platform::Window* window, CVGroup* group, DidEndHandler didEnd)
{
    prefillFromPasteboard(platform::Pasteboard::generalPasteboard());
    beginSheet(window, group, std::move(didEnd));
}

void CVNewBookmarkPanel::showSheetOnWindow(platform::Window* window, CVGroup* group, const QString& name,
                                           const QString& urlString, DidEndHandler didEnd)
{
    setName(name);
    setUrlString(urlString);
    beginSheet(window, group, std::move(didEnd));
}

void CVNewBookmarkPanel::takeFields()
{
    // Must come first: it brings the typed location into urlString(), which is read below.
    CVNewWebItemPanel::takeFields();
    platform::TextField* field = nameField();
    if (field->currentEditor())
        field->validateEditing();
    m_name = field->stringValue().trimmed();
    const QString typed = urlString().trimmed();
    if (!typed.isEmpty())
        setUrlString(validatedUrlString(typed));
}

QPair<QString, QString> CVNewBookmarkPanel::checkFields() const
{
    // Only the first problem found is reported, the name before the location; an empty pair means
    // the fields are accepted.
    if (m_name.isEmpty())
        return {localizedString(QStringLiteral("No Name Entered")),
                localizedString(QStringLiteral("Please enter the name of the bookmark and try again."))};
    if (urlString().isEmpty())
        return {localizedString(QStringLiteral("No Location Entered")),
                localizedString(QStringLiteral("Please enter the URL of the bookmark and try again."))};
    if (!urlForString(urlString()).isValid())
        return {localizedString(QStringLiteral("Invalid Location")),
                localizedString(QStringLiteral("Please enter the URL of the bookmark and try again."))};
    return {};
}

CVItem* CVNewBookmarkPanel::makeItem()
{
    // A group that is not a folder is passed as null.
    return CVItem::bookmarkItemWithName(m_name, urlForString(urlString()), dynamic_cast<CVFolder*>(group()));
}
