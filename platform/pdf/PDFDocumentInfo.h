#pragma once

#include "platform/core/Error.h"

#include <QString>

namespace platform {

// The document information of a PDF file (its Info dictionary): who made it, its title and what it is
// about. Qt's PDF output sets none of these the way the program needs, so they are written afterwards.
struct PDFDocumentInfo {
    QString creator;
    QString title;
    QString subject;

    // The fields read from the file at path; all empty when it cannot be read as a PDF.
    static PDFDocumentInfo read(const QString& path, Error* error = nullptr);
};

inline const QString PDFDocumentInfoErrorDomain = QStringLiteral("PDFDocumentInfo");

// Rewrites the PDF at path with the non-empty fields of info in its document information; empty fields
// keep what the file holds. The file is replaced whole or not at all: a file that does not read as a
// PDF, or a write that fails, leaves it as it was and answers false with the reason.
bool writePDFDocumentInfo(const QString& path, const PDFDocumentInfo& info, Error* error = nullptr);
// The same, field by field.
bool writePDFDocumentInfoFields(const QString& path, const QString& creator, const QString& title, const QString& subject,
                                Error* error);

} // namespace platform
