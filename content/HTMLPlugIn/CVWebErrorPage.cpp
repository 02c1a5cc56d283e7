/*
 * Builds a self-contained error page by filling a fixed HTML template with an escaped title and
 * message.
 */
#include "content/HTMLPlugIn/CVWebErrorPage.h"

#include "platform/core/LocalizedString.h"

namespace {

const char* const Template = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>%ERROR-TITLE%</title>
<style>
body { font-family: sans-serif; background: #f4f4f4; color: #333; margin: 0; }
div.box { margin: 15% auto 0 auto; max-width: 32em; background: white; border: 1px solid #ccc;
          border-radius: 8px; padding: 1.5em 2em; }
h1 { font-size: 1.1em; margin: 0 0 0.8em 0; }
p { margin: 0; color: #555; }
</style></head>
<body><div class="box"><h1>%ERROR-TITLE%</h1><p>%ERROR-MESSAGE%</p></div></body></html>
)";

} // namespace

QString CVWebErrorPage::htmlWithTitle(const QString& title, const QString& message)
{
    QString page = QString::fromUtf8(Template);
    // The title's placeholder stands in both the title element and the heading, and replace()
    // fills both. Escaping turns "<b>" into "&lt;b&gt;", so it shows as text rather than acting as
    // markup.
    page.replace(QStringLiteral("%ERROR-TITLE%"), title.toHtmlEscaped());
    page.replace(QStringLiteral("%ERROR-MESSAGE%"), message.toHtmlEscaped());
    return page;
}

QString CVWebErrorPage::htmlForError(const QString& title, const QString& description)
{
    // The fallback is chosen before htmlWithTitle runs, so the translated sentence is escaped like
    // any other message.
    return htmlWithTitle(title, description.isEmpty()
                                    ? platform::localizedString(QStringLiteral("An unknown error occurred."))
                                    : description);
}
