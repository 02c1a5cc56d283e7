#pragma once

#include "platform/data/ParagraphStyle.h"
#include "platform/text/AttributedString.h"
#include "platform/text/TextAttachment.h"

#include <QByteArray>
#include <QColor>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

namespace platform {

// Rich text cut into what both Word writers (DocxWriter, WordMLWriter) write: paragraphs of runs, each
// run one set of character properties, its link, and text or a picture. Values are already in the units
// Word documents count in.
namespace wordtext {

struct RunProperties {
    QString fontFamily;
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    // "single", "thick", "double" or empty.
    QString underline;
    bool strike = false;
    bool doubleStrike = false;
    // "superscript", "subscript" or empty.
    QString verticalAlign;
    // Raised (positive) or lowered, in half points.
    int position = 0;
    QColor color;
    QColor background;
};

struct Picture {
    QByteArray data;
    // "png", "jpeg" or "gif": what the data is.
    QString extension;
    QString mimeType;
    QSizeF sizeInPoints;
};

struct Run {
    RunProperties properties;
    QUrl link;
    // Text with tabs (\t), line breaks (\u2028) and page breaks (\f) left in; characters XML cannot carry
    // are already gone.
    QString text;
    std::optional<Picture> picture;
};

struct Paragraph {
    std::optional<ParagraphStyle> style;
    std::vector<Run> runs;
    // For an empty paragraph, the properties of its paragraph end, which set the empty line's height.
    std::optional<RunProperties> mark;
};

std::vector<Paragraph> paragraphs(const AttributedString& text);

// Word's alignment keyword for a paragraph style ("left", "right", "center", "both"), empty for natural.
QString alignment(const ParagraphStyle& style);
// Points as twentieths of a point, kept to what a page can hold.
int twips(double points);
// "RRGGBB".
QString hexColor(const QColor& color);
// The text without the characters XML cannot carry (most control characters, lone surrogates); tabs,
// line feeds, carriage returns and form feeds stay for the caller to turn into Word's own elements.
QString xmlSafe(const QString& text);
// The picture an attachment holds, as a format Word shows; nothing when it is not an image.
std::optional<Picture> picture(const TextAttachment& attachment);

} // namespace wordtext

} // namespace platform
