/*
 * Keeps a UTF-16 string and a sorted vector of segments in step; a segment stores its start, and
 * its end is the next start or the end of the text. Attribute edits share one path: clamp the
 * range, cut segment boundaries at both ends with splitAt, change the segments between, then join
 * equal neighbours with mergeAround. Text edits go through replaceCharacters, which also shifts
 * the starts behind the edit, except the plain text append, which adds straight at the end. It all
 * rests on the first segment starting at 0 and an empty string having no segments.
 */
#include "platform/text/AttributedString.h"

#include "platform/text/TextAttachment.h"
#include "platform/text/TextAttributes.h"

#include <algorithm>

namespace platform {

AttributedString::AttributedString(const QString& string, const QVariantMap& attributes)
    : m_string(string)
{
    // An empty string gets no segment and the attributes are dropped, since a segment at 0 would
    // cover nothing and break the rule that no run is empty.
    if (!m_string.isEmpty())
        m_segments.push_back({0, attributes});
}

TextRange AttributedString::clamped(TextRange range) const
{
    // The location is limited first, then the length to what remains after it. With 10 characters,
    // {8, 5} becomes {8, 2}, while {-3, 5} becomes {0, 5}: the length is not shortened by the part
    // cut off in front.
    const qsizetype location = std::clamp<qsizetype>(range.location, 0, length());
    const qsizetype length = std::clamp<qsizetype>(range.length, 0, this->length() - location);
    return TextRange(location, length);
}

qsizetype AttributedString::segmentEnd(size_t segment) const
{
    return segment + 1 < m_segments.size() ? m_segments[segment + 1].start : length();
}

size_t AttributedString::segmentAt(qsizetype index) const
{
    // The last segment starting at or before index.
    auto it = std::upper_bound(m_segments.begin(), m_segments.end(), index,
                               [](qsizetype value, const Segment& segment) { return value < segment.start; });
    // Needs at least one segment and an index of 0 or more; otherwise upper_bound answers begin()
    // and the subtraction wraps round. With starts 0, 4, 9 and index 4, upper_bound stops at 9 and
    // the answer is segment 1.
    return size_t(it - m_segments.begin()) - 1;
}

// Makes a segment boundary at index and returns the segment starting there, or the segment count
// when index is at or past the end. Both halves have equal attributes at first, so callers must
// run mergeAround once they are done.
size_t AttributedString::splitAt(qsizetype index)
{
    if (index >= length())
        return m_segments.size();
    const size_t segment = segmentAt(index);
    if (m_segments[segment].start == index)
        return segment;
    m_segments.insert(m_segments.begin() + qsizetype(segment) + 1, Segment{index, m_segments[segment].attributes});
    return segment + 1;
}

void AttributedString::mergeAround(size_t first, size_t last)
{
    // Merges equal neighbours among segments first-1 .. last (inclusive); everything else is already
    // normalised, so local work keeps the whole list normalised.
    if (m_segments.empty())
        return;
    size_t i = first > 0 ? first - 1 : 0;
    size_t end = std::min(last + 1, m_segments.size());
    while (i + 1 < end) {
        if (m_segments[i].attributes == m_segments[i + 1].attributes) {
            // i stays where it is after a merge, so the joined run is compared with its next
            // neighbour too; end shrinks along with the list.
            m_segments.erase(m_segments.begin() + qsizetype(i) + 1);
            --end;
        } else {
            ++i;
        }
    }
}

QVariantMap AttributedString::attributesAt(qsizetype index, TextRange* effectiveRange) const
{
    if (index < 0 || index >= length()) {
        if (effectiveRange)
            *effectiveRange = TextRange(length(), 0);
        return {};
    }
    const size_t segment = segmentAt(index);
    if (effectiveRange)
        *effectiveRange = TextRange(m_segments[segment].start, segmentEnd(segment) - m_segments[segment].start);
    return m_segments[segment].attributes;
}

QVariant AttributedString::attributeAt(const QString& name, qsizetype index, TextRange* effectiveRange) const
{
    if (index < 0 || index >= length()) {
        if (effectiveRange)
            *effectiveRange = TextRange(length(), 0);
        return {};
    }
    const size_t segment = segmentAt(index);
    const QVariant value = m_segments[segment].attributes.value(name);
    if (effectiveRange) {
        // The effective range of one attribute spans neighbouring runs that agree on it.
        size_t first = segment;
        // An absent attribute reads as an invalid QVariant, so stretches without it are joined as
        // well. With red at {0, 3} and red plus bold at {3, 2}, asking for the colour at index 4
        // gives {0, 5}, where attributesAt gives {3, 2}.
        while (first > 0 && m_segments[first - 1].attributes.value(name) == value)
            --first;
        size_t last = segment;
        while (last + 1 < m_segments.size() && m_segments[last + 1].attributes.value(name) == value)
            ++last;
        *effectiveRange = TextRange(m_segments[first].start, segmentEnd(last) - m_segments[first].start);
    }
    return value;
}

void AttributedString::setAttributes(const QVariantMap& attributes, TextRange range)
{
    range = clamped(range);
    if (range.isEmpty())
        return;
    // The start is cut first: the cut at the end then inserts behind first, which stays a good
    // index. In the other order the second cut could push last one place on.
    const size_t first = splitAt(range.location);
    const size_t last = splitAt(range.end());
    // Segment first carries the new attributes for the whole range, and the others up to last go.
    // The range is not empty here, so first is less than last.
    m_segments.erase(m_segments.begin() + qsizetype(first) + 1, m_segments.begin() + qsizetype(last));
    m_segments[first].attributes = attributes;
    mergeAround(first, first + 1);
}

void AttributedString::addAttribute(const QString& name, const QVariant& value, TextRange range)
{
    addAttributes(QVariantMap{{name, value}}, range);
}

void AttributedString::addAttributes(const QVariantMap& attributes, TextRange range)
{
    range = clamped(range);
    if (range.isEmpty() || attributes.isEmpty())
        return;
    const size_t first = splitAt(range.location);
    const size_t last = splitAt(range.end());
    for (size_t i = first; i < last; ++i) {
        for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
            m_segments[i].attributes.insert(it.key(), it.value());
    }
    mergeAround(first, last);
}

void AttributedString::removeAttribute(const QString& name, TextRange range)
{
    range = clamped(range);
    if (range.isEmpty())
        return;
    const size_t first = splitAt(range.location);
    const size_t last = splitAt(range.end());
    for (size_t i = first; i < last; ++i)
        m_segments[i].attributes.remove(name);
    mergeAround(first, last);
}

AttributedString AttributedString::attributedSubstring(TextRange range) const
{
    range = clamped(range);
    AttributedString result;
    // Appending run by run makes the copy's starts count from 0 and leaves its runs normalised.
    enumerateAttributes(range, [&](const QVariantMap& attributes, TextRange run) {
        result.append(m_string.mid(run.location, run.length), attributes);
        return true;
    });
    return result;
}

void AttributedString::replaceCharacters(TextRange range, const QString& text)
{
    range = clamped(range);
    QVariantMap attributes;
    if (range.length > 0)
        attributes = attributesAt(range.location);
    else if (range.location > 0)
        attributes = attributesAt(range.location - 1);
    else if (!isEmpty())
        attributes = attributesAt(0);
    replaceCharacters(range, AttributedString(text, attributes));
}

void AttributedString::replaceCharacters(TextRange range, const AttributedString& text)
{
    range = clamped(range);
    if (range.isEmpty() && text.isEmpty())
        return;
    // The cuts and the erase below would change text while it is still being read if it were this
    // same object.
    if (&text == this) {
        const AttributedString copy = text;
        replaceCharacters(range, copy);
        return;
    }
    // Both cuts come before m_string changes, because splitAt works with the old length.
    const size_t first = splitAt(range.location);
    const size_t last = splitAt(range.end());
    m_segments.erase(m_segments.begin() + qsizetype(first), m_segments.begin() + qsizetype(last));
    std::vector<Segment> inserted = text.m_segments;
    for (Segment& segment : inserted)
        segment.start += range.location;
    m_segments.insert(m_segments.begin() + qsizetype(first), inserted.begin(), inserted.end());
    // Starts behind the edit move by the change in length. Replacing {1, 4} of a six-character
    // text by two characters cuts at 1 and 5; delta is -2, so the segment at 5 ends up at 3 and
    // the text has four characters.
    const qsizetype delta = text.length() - range.length;
    for (size_t i = first + inserted.size(); i < m_segments.size(); ++i)
        m_segments[i].start += delta;
    m_string.replace(range.location, range.length, text.m_string);
    mergeAround(first, first + inserted.size());
}

void AttributedString::insert(qsizetype index, const AttributedString& text)
{
    replaceCharacters(TextRange(index, 0), text);
}

void AttributedString::append(const AttributedString& text)
{
    replaceCharacters(TextRange(length(), 0), text);
}

void AttributedString::append(const QString& text, const QVariantMap& attributes)
{
    // The readers' hot path: no splitting, only a comparison with the last run.
    if (text.isEmpty())
        return;
    // length() is still the old length here, so the new run starts exactly where the text will be
    // added.
    if (m_segments.empty() || m_segments.back().attributes != attributes)
        m_segments.push_back({length(), attributes});
    m_string.append(text);
}

void AttributedString::deleteCharacters(TextRange range)
{
    replaceCharacters(range, AttributedString());
}

void AttributedString::enumerateAttributes(TextRange range,
                                           const std::function<bool(const QVariantMap&, TextRange)>& callback) const
{
    range = clamped(range);
    if (range.isEmpty())
        return;
    // The callback gets the stored map by reference, so it must not edit this string while the
    // runs are being walked.
    for (size_t i = segmentAt(range.location); i < m_segments.size(); ++i) {
        const qsizetype start = std::max(m_segments[i].start, range.location);
        const qsizetype end = std::min(segmentEnd(i), range.end());
        if (start >= end)
            break;
        if (!callback(m_segments[i].attributes, TextRange(start, end - start)))
            return;
    }
}

void AttributedString::enumerateAttribute(const QString& name, TextRange range,
                                          const std::function<bool(const QVariant&, TextRange)>& callback) const
{
    QVariant pendingValue;
    TextRange pending;
    bool stopped = false;
    // Holds back one stretch until a different value shows where it ends. Runs of red {0, 3}, red
    // {3, 2} and none {5, 4} lead to two calls: red with {0, 5}, then an invalid value with {5,
    // 4}.
    enumerateAttributes(range, [&](const QVariantMap& attributes, TextRange run) {
        const QVariant value = attributes.value(name);
        if (pending.length > 0 && value == pendingValue) {
            pending.length += run.length;
            return true;
        }
        if (pending.length > 0 && !callback(pendingValue, pending)) {
            stopped = true;
            return false;
        }
        pendingValue = value;
        pending = run;
        return true;
    });
    // The last stretch has no run after it to push it out, so it is reported here, unless the
    // callback has already asked to stop.
    if (!stopped && pending.length > 0)
        callback(pendingValue, pending);
}

std::vector<AttributedString::Run> AttributedString::runs() const
{
    std::vector<Run> result;
    result.reserve(m_segments.size());
    for (size_t i = 0; i < m_segments.size(); ++i)
        result.push_back({TextRange(m_segments[i].start, segmentEnd(i) - m_segments[i].start), m_segments[i].attributes});
    return result;
}

bool AttributedString::containsAttachments() const
{
    if (!m_string.contains(QChar(TextAttachment::Character)))
        return false;
    // The character can also occur as ordinary text, so a run with the attachment attribute is
    // needed as well.
    return std::any_of(m_segments.begin(), m_segments.end(),
                       [](const Segment& segment) { return segment.attributes.contains(AttachmentAttributeName); });
}

bool operator==(const AttributedString& a, const AttributedString& b)
{
    return a.m_string == b.m_string && a.m_segments == b.m_segments;
}

} // namespace platform
