/*
 * Makes a web archive item from a copied or typed web address without loading the page. The
 * address travels as a string in the base class: showSheetOnWindow sets it and the sheet's field
 * may change it. typedURL converts it for both checkFields and makeItem, so the address written to
 * the new file is the one that was checked.
 */
#include "shell/CVNewWebArchivePanel.h"

#include "content/WebArchivePlugIn/CVWebArchiveURLFile.h"
#include "model/CVFolder.h"
#include "model/CVGroupPasteboard.h"
#include "model/CVItem.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "util/CVStringToURLTransformer.h"
#include "util/LogLine.h"
#include "util/StringExtensions.h"

#include <QDir>

using platform::localizedString;

CVNewWebArchivePanel::CVNewWebArchivePanel()
    : CVNewWebItemPanel(localizedString(QStringLiteral("New Web Archive")), false)
{
}

QString CVNewWebArchivePanel::urlStringFromPasteboard(const platform::Pasteboard& pasteboard)
{
    const QString type = pasteboard.availableTypeFromArray({platform::PasteboardType::Url, platform::PasteboardType::String});
    QUrl url;
    if (type == platform::PasteboardType::Url)
        url = pasteboard.url();
    else if (type == platform::PasteboardType::String)
        url = QUrl(pasteboard.stringForType(type).trimmed(), QUrl::TolerantMode);
    // The prefix covers https too. A plain word such as "notes" parses as a valid relative URL,
    // and its empty scheme is what rejects it here.
    if (!url.isValid() || !url.scheme().startsWith(QLatin1String("http"), Qt::CaseInsensitive))
        return QString();
    // Shown decoded, so "a%20b" reads "a b" in the field.
    return QUrl::fromPercentEncoding(url.toEncoded());
}

void CVNewWebArchivePanel::showSheetOnWindow(platform::Window* window, CVGroup* group, DidEndHandler didEnd)
{
    showSheetOnWindow(window, urlStringFromPasteboard(platform::Pasteboard::generalPasteboard()), group, std::move(didEnd));
}

void CVNewWebArchivePanel::showSheetOnWindow(platform::Window* window, const QString& urlString, CVGroup* group,
                                             DidEndHandler didEnd)
{
    // Set even when empty, so the field does not keep the last use's address.
    setUrlString(urlString);
    beginSheet(window, group, std::move(didEnd));
}

QUrl CVNewWebArchivePanel::typedURL() const
{
    return CVStringToURLTransformer().reverseTransformedValue(urlString()).toUrl();
}

// The host is required as well as the scheme, because makeItem's file name is built from it.
QPair<QString, QString> CVNewWebArchivePanel::checkFields() const
{
    const QString again = localizedString(QStringLiteral("Please enter the URL of a web page and try again."));
    if (urlString().trimmed().isEmpty())
        return {localizedString(QStringLiteral("No URL Entered")), again};
    // The editor loads the page from the web: nothing but web addresses.
    if (!CVGroupPasteboard::isAcceptableWebLink(typedURL()) || typedURL().host().isEmpty())
        return {localizedString(QStringLiteral("Invalid Web Archive URL")), again};
    return {};
}

CVItem* CVNewWebArchivePanel::makeItem()
{
    const QUrl url = typedURL();
    // The lambda may hold url by reference because it is called before makeWebPagePlaceholderItem
    // returns and is not kept.
    return makeWebPagePlaceholderItem(url, CVWebArchiveURLFileExtension, QStringLiteral("web archive"),
                                      [&url](const QString& path) { return CVWebArchiveURLFile(url).writeToFile(path); });
}
