/*
 * Offers HTML and XHTML files as item type 7, opens them in a CVHTMLEditor and turns pasteboard
 * HTML into new files. For an import, one method derives a file name from the HTML's text and
 * another writes the raw bytes to a given path. The two read the pasteboard separately and share
 * no state.
 */
#include "content/HTMLPlugIn/CVHTMLPlugIn.h"

#include "content/HTMLPlugIn/CVWebPlugInPrefsController.h"
#include "util/ApplicationExtensions.h"
#include "content/HTMLPlugIn/CVHTMLEditor.h"
#include "platform/core/LocalizedString.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "util/CVStringExtensions.h"

#include <QSaveFile>
#include <QTextDocumentFragment>

CVHTMLPlugIn::CVHTMLPlugIn()
{
    // Both formats carry 7, the same number itemType() returns. The list is built once, so
    // supportedFileFormats() hands out the same shared objects each time.
    m_formats = {std::make_shared<CVPlugInFormat>(
                     QStringList{QStringLiteral("html"), QStringLiteral("htm"), QStringLiteral("'HTML'"),
                                 QStringLiteral("shtml"), QStringLiteral("jhtml")},
                     platform::localizedString(QStringLiteral("HTML Document")), classIdentifier(), 7),
                 std::make_shared<CVPlugInFormat>(QStringList{QStringLiteral("xhtml"), QStringLiteral("xhtm")},
                                                  platform::localizedString(QStringLiteral("XHTML Document")),
                                                  classIdentifier(), 7)};
}

QStringList CVHTMLPlugIn::readablePasteboardTypes() const { return {platform::PasteboardType::Html}; }

CVPlugInEditor* CVHTMLPlugIn::editorForItem(CVItem* item) { return new CVHTMLEditor(item, this); }

QString CVHTMLPlugIn::suggestedNameForDataOfType(const QString& type, platform::Pasteboard& pasteboard)
{
    const QByteArray data = pasteboard.dataForType(type);
    // Parsing drops the markup: "<h1>Tea</h1>" yields "Tea" for generateFilename. Markup without
    // text leaves nothing, and the fallback name below steps in.
    const QString text = QTextDocumentFragment::fromHtml(QString::fromUtf8(data)).toPlainText().trimmed();
    QString name = CVExtensions::generateFilename(text);
    if (name.isEmpty())
        name = platform::localizedString(QStringLiteral("New HTML Document"));
    return name + QStringLiteral(".html");
}

bool CVHTMLPlugIn::writeDataOfType(const QString& type, platform::Pasteboard& pasteboard, const QString& path)
{
    if (type != platform::PasteboardType::Html)
        return false;
    const QByteArray data = pasteboard.dataForType(type);
    QSaveFile file(path);
    // QSaveFile replaces the target only on commit, so a failed open or short write returns false
    // and leaves an existing file as it was.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
}

CVPlugInPrefsViewController* CVHTMLPlugIn::prefsViewController() { return new CVWebPlugInPrefsController(HSExtensions::applicationName()); }
