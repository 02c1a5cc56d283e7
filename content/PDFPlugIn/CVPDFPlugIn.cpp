/*
 * Connects PDF files to their editor and preferences pane, and turns PDF data on a pasteboard into
 * a new file. The format list and pasteboard types state what is accepted, and writeDataOfType
 * checks the type again before it writes.
 */
#include "content/PDFPlugIn/CVPDFPlugIn.h"

#include "content/PDFPlugIn/CVPDFEditor.h"
#include "content/PDFPlugIn/CVPDFPlugInPrefsController.h"
#include "platform/core/LocalizedString.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"

#include <QSaveFile>

CVPlugInFormatList CVPDFPlugIn::supportedFileFormats()
{
    return {std::make_shared<CVPlugInFormat>(QStringList{QStringLiteral("pdf"), QStringLiteral("'PDF '")},
                                             platform::localizedString(QStringLiteral("PDF Document")),
                                             classIdentifier(), 2)};
}

QStringList CVPDFPlugIn::readablePasteboardTypes() const { return {platform::PasteboardType::Pdf}; }

CVPlugInEditor* CVPDFPlugIn::editorForItem(CVItem* item) { return new CVPDFEditor(item, this); }

// The name is the same for any type and pasteboard content; neither argument is read.
QString CVPDFPlugIn::suggestedNameForDataOfType(const QString&, platform::Pasteboard&)
{
    return platform::localizedString(QStringLiteral("New PDF Document")) + QStringLiteral(".pdf");
}

bool CVPDFPlugIn::writeDataOfType(const QString& type, platform::Pasteboard& pasteboard, const QString& path)
{
    if (type != platform::PasteboardType::Pdf)
        return false;
    const QByteArray data = pasteboard.dataForType(type);
    // No data is no document: an empty file would be reported as a new item.
    if (data.isEmpty())
        return false;
    // QSaveFile writes to a temporary file and puts it in place on commit. If opening, a short
    // write or the commit fails, the result is false and a file already at the path is kept.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
}

CVPlugInPrefsViewController* CVPDFPlugIn::prefsViewController() { return new CVPDFPlugInPrefsController; }
