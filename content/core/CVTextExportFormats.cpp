/*
 * Builds the export format list from a fixed table whose row order becomes the list order,
 * dropping the rows that TextDocumentIO reports it cannot write.
 */
#include "content/core/CVTextExportFormats.h"

#include "platform/core/LocalizedString.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextDocumentIO.h"

CVPlugInFormatList CVTextExportFormats()
{
    // The name is the untranslated key; localizedString looks it up when the format is built.
    struct Row {
        const char* extension;
        const char* name;
        const QString& documentType;
    };
    const Row rows[] = {
        {"txt", "Plain Text", platform::PlainTextDocumentType},
        {"rtf", "Rich Text Format (RTF)", platform::RTFTextDocumentType},
        {"rtfd", "RTF with attachments (RTFD)", platform::RTFDTextDocumentType},
        {"", "HTML", platform::HTMLTextDocumentType},
        {"doc", "Word 97 Format (doc)", platform::DocFormatTextDocumentType},
        {"xml", "Word 2003 XML Format", platform::WordMLTextDocumentType},
        {"docx", "Word 2007 Format (docx)", platform::OfficeOpenXMLTextDocumentType},
        {"odt", "OpenDocument Text (odt)", platform::OpenDocumentTextDocumentType},
    };
    CVPlugInFormatList formats;
    for (const Row& row : rows) {
        // A format this system cannot write (Word 97 needs an office suite) is not offered.
        if (!platform::TextDocumentIO::canWriteDocumentType(row.documentType))
            continue;
        // A new object is made for each row on each call, so a caller that changes a format does
        // not affect another caller's list.
        auto format = std::make_shared<CVPlugInFormat>();
        const QString extension = QString::fromLatin1(row.extension);
        // The HTML row keeps its file types unset; without this test it would claim the empty
        // string as a file type.
        if (!extension.isEmpty())
            format->setFileTypes({extension});
        format->setLocalizedName(platform::localizedString(QString::fromLatin1(row.name)));
        format->setDocumentType(row.documentType);
        formats.append(format);
    }
    return formats;
}
