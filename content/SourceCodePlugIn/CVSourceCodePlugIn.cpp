/*
 * Registers the resources, then turns the property list into formats that m_formats keeps for
 * later queries. Each format carries this plug-in's identifier and item type 2. A list that cannot
 * be read costs only the languages, since the general source-code format is added before the file
 * is opened.
 */
#include "content/SourceCodePlugIn/CVSourceCodePlugIn.h"

#include "content/SourceCodePlugIn/CVSourceCodeEditor.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/PropertyList.h"
#include "platform/data/FileTypes.h"
#include "util/LogLine.h"

#include <mutex>

// The resource file lives in a static library: it is registered on first use.
static void initContentResources()
{
    // However many plug-ins are built, the registration runs once.
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(content); });
}

CVSourceCodePlugIn::CVSourceCodePlugIn()
{
    // The path in FormatsResource cannot be opened until the registration has run.
    initContentResources();
    m_formats = formatsFromList(FormatsResource);
}

CVPlugInFormatList CVSourceCodePlugIn::formatsFromList(const QString& path)
{
    CVPlugInFormatList formats;
    formats.append(std::make_shared<CVPlugInFormat>(QStringList{platform::FileTypes::SourceCode},
                                                    platform::localizedString(QStringLiteral("Source Code")),
                                                    classIdentifier(), 2));
    platform::Error error;
    // The list is small; anything larger is not ours.
    const QVariant list = platform::PropertyList::fromFile(path, nullptr, &error, 1 << 20);
    if (list.metaType() != QMetaType::fromType<QVariantList>()) {
        util::logLine(QStringLiteral("Source code formats not read from %1: %2").arg(path, error.localizedDescription()));
        return formats;
    }
    for (const QVariant& row : list.toList()) {
        const QVariantMap entry = row.toMap();
        const QString name = entry.value(QStringLiteral("name")).toString();
        QStringList fileTypes;
        for (const QVariant& type : entry.value(QStringLiteral("fileTypes")).toList()) {
            // An entry that is empty or not a string is dropped: ["c", 5, ""] leaves ["c"].
            if (type.metaType() == QMetaType::fromType<QString>() && !type.toString().isEmpty())
                fileTypes.append(type.toString());
        }
        // A row left without a name or types is skipped, and the later rows still count.
        if (name.isEmpty() || fileTypes.isEmpty())
            continue;
        formats.append(std::make_shared<CVPlugInFormat>(fileTypes, name, classIdentifier(), 2));
    }
    return formats;
}

CVPlugInEditor* CVSourceCodePlugIn::editorForItem(CVItem* item)
{
    return new CVSourceCodeEditor(item, this);
}
