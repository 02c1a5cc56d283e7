/*
 * Reads a mail message into plain strings with GMime. messageAtPath() loads the file, cuts away a
 * leading byte count and what follows the counted bytes, and hands the rest to messageFromData().
 * That parses the bytes, copies the headers and searches the tree of parts for text, in up to two
 * passes. The GMime objects live only within messageFromData(); the result holds strings of its
 * own.
 */
#include "content/QuickLookPlugIn/CVMailMessage.h"

#include <QFile>

#include <gmime/gmime.h>

namespace {

void initializeMime()
{
    // A local static is initialized once even when several threads arrive together, so concurrent
    // callers share one g_mime_init().
    static const bool initialized = [] {
        g_mime_init();
        return true;
    }();
    Q_UNUSED(initialized);
}

QString addresses(InternetAddressList* list)
{
    if (!list || internet_address_list_length(list) == 0)
        return QString();
    // The list is written unencoded (FALSE), so names stay readable. The returned string is the
    // caller's to free.
    gchar* text = internet_address_list_to_string(list, nullptr, FALSE);
    const QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
}

// The text of the first part of mime type subtype under object ("plain", else any when subtype is null).
QString textOfPart(GMimeObject* object, const char* subtype)
{
    if (!object)
        return QString();
    // An enclosed message keeps its text to itself: it is not taken for the text of the message
    // that carries it.
    if (GMIME_IS_MESSAGE_PART(object))
        return QString();
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        const int count = g_mime_multipart_get_count(multipart);
        for (int index = 0; index < count; ++index) {
            const QString text = textOfPart(g_mime_multipart_get_part(multipart, index), subtype);
            // Null means that no part matched, while a matching part without text gives an empty
            // string that is not null and ends the search.
            if (!text.isNull())
                return text;
        }
        return QString();
    }
    if (!GMIME_IS_TEXT_PART(object))
        return QString();
    GMimeContentType* type = g_mime_object_get_content_type(object);
    if (subtype && !g_mime_content_type_is_type(type, "text", subtype))
        return QString();
    // An attached text file is not the message's own text.
    if (GMIME_IS_PART(object) && g_mime_part_is_attachment(GMIME_PART(object)))
        return QString();
    gchar* text = g_mime_text_part_get_text(GMIME_TEXT_PART(object));
    const QString result = text ? QString::fromUtf8(text) : QString(QLatin1String(""));
    g_free(text);
    return result;
}

} // namespace

std::optional<CVMailMessage> CVMailMessage::messageAtPath(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaximumSize)
        return std::nullopt;
    QByteArray data = file.readAll();
    // The mail program's own files lead with the message's byte count on a line of its own.
    const qsizetype newline = data.indexOf('\n');
    bool isCount = false;
    // A file starting with "1234" and a line break has its break at index 4, so the message is the
    // 1234 bytes from index 5 on. A first line that is no number, such as a header, leaves the
    // data whole.
    const qint64 count = newline > 0 && newline < 20 ? data.left(newline).trimmed().toLongLong(&isCount) : 0;
    if (isCount && count > 0)
        data = data.mid(newline + 1, count);
    return messageFromData(std::move(data));
}

std::optional<CVMailMessage> CVMailMessage::messageFromData(QByteArray data)
{
    initializeMime();
    if (data.isEmpty())
        return std::nullopt;
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(data.constData(), size_t(data.size()));
    // The parser holds its own reference to the stream, so this function's can be released at
    // once.
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    g_object_unref(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    if (!message)
        return std::nullopt;

    CVMailMessage result;
    result.from = addresses(g_mime_message_get_from(message));
    result.to = addresses(g_mime_message_get_to(message));
    result.cc = addresses(g_mime_message_get_cc(message));
    result.subject = QString::fromUtf8(g_mime_message_get_subject(message));
    if (GDateTime* date = g_mime_message_get_date(message)) {
        gchar* text = g_date_time_format(date, "%Y-%m-%d %H:%M %z");
        result.date = QString::fromUtf8(text);
        g_free(text);
    }
    GMimeObject* body = g_mime_message_get_mime_part(message);
    result.text = textOfPart(body, "plain");
    // An empty plain part is not null, so it stops this second pass.
    if (result.text.isNull())
        result.text = textOfPart(body, nullptr);
    // The parser can build a message from data that is no mail, so a sender, subject, recipient or
    // date is required; a cc alone does not count. The date belongs to the message and must be
    // tested before the unref.
    const bool hasHeaders = !result.from.isEmpty() || !result.subject.isEmpty() || !result.to.isEmpty() ||
                            g_mime_message_get_date(message);
    g_object_unref(message);
    if (!hasHeaders)
        return std::nullopt;
    return result;
}
