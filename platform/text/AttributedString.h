#pragma once

#include "platform/text/TextRange.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <vector>

namespace platform {

// Text with attributes: a UTF-16 string and a list of attribute runs that covers it without gaps.
// Attribute names and value types are in TextAttributes.h. A value type: copies are independent
// (QVariantMap and QString share their data until one side changes).
//
// Runs are kept normalised (no empty run, no two neighbours with equal attributes), so two strings are
// equal exactly when their text and runs are equal. Ranges outside the string are clamped to it.
class AttributedString {
public:
    struct Run {
        TextRange range;
        QVariantMap attributes;
        friend bool operator==(const Run&, const Run&) = default;
    };

    AttributedString() = default;
    explicit AttributedString(const QString& string, const QVariantMap& attributes = {});

    const QString& string() const { return m_string; }
    qsizetype length() const { return m_string.size(); }
    bool isEmpty() const { return m_string.isEmpty(); }

    // The attributes of the character at index and, when asked, the run over which they hold. An index
    // at or past the end answers no attributes and an empty range at the end.
    QVariantMap attributesAt(qsizetype index, TextRange* effectiveRange = nullptr) const;
    QVariant attributeAt(const QString& name, qsizetype index, TextRange* effectiveRange = nullptr) const;

    void setAttributes(const QVariantMap& attributes, TextRange range);
    void addAttribute(const QString& name, const QVariant& value, TextRange range);
    void addAttributes(const QVariantMap& attributes, TextRange range);
    void removeAttribute(const QString& name, TextRange range);

    AttributedString attributedSubstring(TextRange range) const;

    // New plain text takes the attributes of the first replaced character, or when nothing is replaced
    // those of the character before (after, at the start).
    void replaceCharacters(TextRange range, const QString& text);
    void replaceCharacters(TextRange range, const AttributedString& text);
    void insert(qsizetype index, const AttributedString& text);
    void append(const AttributedString& text);
    void append(const QString& text, const QVariantMap& attributes);
    void deleteCharacters(TextRange range);

    // The runs over the range, clipped to it; the callback answers false to stop.
    void enumerateAttributes(TextRange range,
                             const std::function<bool(const QVariantMap&, TextRange)>& callback) const;
    // The runs of one attribute (invalid QVariant where it is absent), neighbours with equal values merged.
    void enumerateAttribute(const QString& name, TextRange range,
                            const std::function<bool(const QVariant&, TextRange)>& callback) const;
    std::vector<Run> runs() const;

    TextRange fullRange() const { return TextRange(0, length()); }
    bool containsAttachments() const;

    friend bool operator==(const AttributedString& a, const AttributedString& b);

private:
    struct Segment {
        qsizetype start = 0;
        QVariantMap attributes;
        friend bool operator==(const Segment&, const Segment&) = default;
    };

    TextRange clamped(TextRange range) const;
    qsizetype segmentEnd(size_t segment) const;
    size_t segmentAt(qsizetype index) const;
    size_t splitAt(qsizetype index);
    void mergeAround(size_t first, size_t last);

    QString m_string;
    std::vector<Segment> m_segments;
};

} // namespace platform
