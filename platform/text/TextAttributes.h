#pragma once

#include <QString>

namespace platform {

// Names of the character attributes of attributed strings and the types of their values. They are the
// names other programs' archives use for the same attributes, so archived typing attributes stay readable.
//   Font                TextFont
//   ForegroundColor     QColor
//   BackgroundColor     QColor
//   Underline           int: 0 none, 1 single, 2 thick, 9 double
//   Strikethrough       int: 0 none, 1 single, 9 double
//   Superscript         int: 1 superscript, -1 subscript
//   BaselineOffset      double, points (positive raises)
//   Link                QUrl
//   ToolTip             QString
//   ParagraphStyle      ParagraphStyle (the same value over a whole paragraph)
//   Attachment          TextAttachment (on a U+FFFC character)
// Any other name is an in-memory attribute: kept, copied and compared, never written to a file.
inline const QString FontAttributeName = QStringLiteral("NSFont");
inline const QString ForegroundColorAttributeName = QStringLiteral("NSColor");
inline const QString BackgroundColorAttributeName = QStringLiteral("NSBackgroundColor");
inline const QString UnderlineStyleAttributeName = QStringLiteral("NSUnderline");
inline const QString StrikethroughStyleAttributeName = QStringLiteral("NSStrikethrough");
inline const QString SuperscriptAttributeName = QStringLiteral("NSSuperScript");
inline const QString BaselineOffsetAttributeName = QStringLiteral("NSBaselineOffset");
inline const QString LinkAttributeName = QStringLiteral("NSLink");
inline const QString ToolTipAttributeName = QStringLiteral("NSToolTip");
inline const QString ParagraphStyleAttributeName = QStringLiteral("NSParagraphStyle");
inline const QString AttachmentAttributeName = QStringLiteral("NSAttachment");

// Tab stops (ParagraphStyle::TabStop) align Left, Right or Center, or on the decimal point: that last
// kind keeps the number archives give it.
inline constexpr int DecimalTabAlignment = 3;

enum UnderlineStyle { UnderlineStyleNone = 0, UnderlineStyleSingle = 1, UnderlineStyleThick = 2, UnderlineStyleDouble = 9 };

// Document attributes, kept in a QVariantMap beside the text.
//   DocumentType        QString, one of the document types below
//   ViewMode            int: 0 normal, 1 page layout (RTF \viewkind)
//   ViewZoom            double, percent (RTF \viewscale)
//   ViewSize            QSizeF, points (RTF \vieww, \viewh)
//   BackgroundColor     QColor
//   PaperSize           QSizeF, points
//   LeftMargin, RightMargin, TopMargin, BottomMargin   double, points
//   DefaultTabInterval  double, points
//   CharacterEncoding   QString, the IANA name of the encoding 8-bit text was read in
inline const QString DocumentTypeDocumentAttribute = QStringLiteral("DocumentType");
inline const QString ViewModeDocumentAttribute = QStringLiteral("ViewMode");
inline const QString ViewZoomDocumentAttribute = QStringLiteral("ViewZoom");
inline const QString ViewSizeDocumentAttribute = QStringLiteral("ViewSize");
inline const QString BackgroundColorDocumentAttribute = QStringLiteral("BackgroundColor");
inline const QString PaperSizeDocumentAttribute = QStringLiteral("PaperSize");
inline const QString LeftMarginDocumentAttribute = QStringLiteral("LeftMargin");
inline const QString RightMarginDocumentAttribute = QStringLiteral("RightMargin");
inline const QString TopMarginDocumentAttribute = QStringLiteral("TopMargin");
inline const QString BottomMarginDocumentAttribute = QStringLiteral("BottomMargin");
inline const QString DefaultTabIntervalDocumentAttribute = QStringLiteral("DefaultTabInterval");
inline const QString CharacterEncodingDocumentAttribute = QStringLiteral("CharacterEncoding");
// Whether plain text began with a byte-order mark; saving writes it again.
inline const QString ByteOrderMarkDocumentAttribute = QStringLiteral("CVByteOrderMark");

inline const QString PlainTextDocumentType = QStringLiteral("NSPlainText");
inline const QString RTFTextDocumentType = QStringLiteral("NSRTF");
inline const QString RTFDTextDocumentType = QStringLiteral("NSRTFD");
inline const QString MacSimpleTextDocumentType = QStringLiteral("NSMacSimpleText");
inline const QString HTMLTextDocumentType = QStringLiteral("NSHTML");
inline const QString DocFormatTextDocumentType = QStringLiteral("NSDocFormat");
inline const QString WordMLTextDocumentType = QStringLiteral("NSWordML");
inline const QString WebArchiveTextDocumentType = QStringLiteral("NSWebArchive");
inline const QString OfficeOpenXMLTextDocumentType = QStringLiteral("NSOfficeOpenXML");
inline const QString OpenDocumentTextDocumentType = QStringLiteral("NSOpenDocument");

// The error domain of reading and writing text.
inline const QString TextErrorDomain = QStringLiteral("TextErrorDomain");
enum TextErrorCode {
    TextReadCorruptError = 259,
    TextReadUnknownEncodingError = 264,
    TextReadNoSuchFileError = 260,
    TextWriteFailedError = 512,
    TextFormatUnavailableError = 3328,
};

} // namespace platform
