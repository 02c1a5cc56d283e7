#include "shell/CVOpenRequests.h"

#include "shell/CVStandInLog.h"

void CVOpenRequests::openLink(const QUrl& url)
{
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("x-corvale-item"))
        openItemLink(url);
    else if (scheme == QLatin1String("x-corvale-group"))
        openGroupLink(url);
    else if (scheme == QLatin1String("x-corvale"))
        openActionLink(url);
}

void CVOpenRequests::openItemLink(const QUrl& url)
{
    CVStandInLog::record(QStringLiteral("CVOpenRequests openItemLink ") + url.toString());
}

void CVOpenRequests::openGroupLink(const QUrl& url)
{
    CVStandInLog::record(QStringLiteral("CVOpenRequests openGroupLink ") + url.toString());
}

void CVOpenRequests::openActionLink(const QUrl& url)
{
    CVStandInLog::record(QStringLiteral("CVOpenRequests openActionLink ") + url.toString());
}

void CVOpenRequests::importFilesDraggedOntoIcon(const QStringList& paths)
{
    CVStandInLog::record(QStringLiteral("CVOpenRequests importFilesDraggedOntoIcon ") + paths.join(QLatin1Char(' ')));
}
