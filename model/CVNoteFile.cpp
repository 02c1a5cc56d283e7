/*
 * Holds the text of one note in memory and moves it to and from its package on disk. The path
 * constructor loads it, setNoteText replaces it with undo, and writeToFile converts it to a file
 * wrapper for writeFileWrapper to store. The static helpers give new notes their name and text
 * attributes.
 */
#include "model/CVNoteFile.h"

#include "model/CVLibrary.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/FileAttributes.h"
#include "platform/data/FileManager.h"
#include "platform/data/KeyedUnarchiver.h"
#include "platform/text/RtfdPackage.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextFont.h"
#include "util/LogLine.h"

#include <QColor>
#include <QFileInfo>
#include <QFontDatabase>

#include <cmath>

QString CVNoteFile::nameOfNewNote()
{
    return platform::localizedString(QStringLiteral("New Note"));
}

bool CVNoteFile::noteFileAtPathIsEmpty(const QString& path)
{
    const QFileInfo info(path);
    // The name is tested first, so packages with other names are never read. A prefix is enough,
    // because a name made unique may carry more after it.
    if (info.suffix() != CVLibrary::CVNoteFileExtension || !info.completeBaseName().startsWith(nameOfNewNote()))
        return false;
    return CVNoteFile(path).noteText().length() == 0;
}

QVariantMap CVNoteFile::defaultNoteAttributes()
{
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    const QString family = defaults.stringForKey(DefaultNoteFontNameKey);
    const double size = defaults.floatForKey(DefaultNoteFontSizeKey);
    platform::TextFont font{platform::TextFont::DefaultFamily, 12.0};
    // Family and size are taken together or not at all: an installed family with size 0 gives the
    // default family at 12 points.
    if (!family.isEmpty() && QFontDatabase::families().contains(family, Qt::CaseInsensitive) && std::isfinite(size)
        && size > 0)
        font = platform::TextFont{family, size};
    QVariantMap attributes{{platform::FontAttributeName, QVariant::fromValue(font)}};
    const QByteArray colorData = defaults.dataForKey(DefaultNoteTextColorKey);
    if (!colorData.isEmpty()) {
        const QVariant color =
            platform::KeyedUnarchiver::unarchiveObjectWithData(colorData, platform::KeyedUnarchiver::valueClasses());
        // Data that does not decode to a valid colour leaves the attribute out, as if no colour
        // were set.
        if (color.metaType() == QMetaType::fromType<QColor>() && color.value<QColor>().isValid())
            attributes.insert(platform::ForegroundColorAttributeName, color);
    }
    return attributes;
}

CVNoteFile::CVNoteFile(const QString& path)
{
    platform::Error error;
    if (!platform::RtfdPackage::readFromFolder(path, &m_noteText, &m_documentAttributes, &error)) {
        util::logLine(QStringLiteral("Unable to read note at %1: %2").arg(path, error.localizedDescription()));
        // Clears whatever a failed read may have left, so the note is wholly empty and not half
        // loaded.
        m_noteText = platform::AttributedString();
        m_documentAttributes.clear();
    }
}

CVNoteFile CVNoteFile::copy() const
{
    CVNoteFile file;
    file.m_noteText = m_noteText;
    return file;
}

void CVNoteFile::setNoteText(const platform::AttributedString& text)
{
    if (m_undoManager) {
        const platform::AttributedString previous = m_noteText;
        // The old text is captured by value before it is replaced. Undoing runs through
        // setNoteText again and so registers the redo. The closure holds this object, which must
        // outlive its registration.
        m_undoManager->registerUndo(this, [this, previous] { setNoteText(previous); });
    }
    m_noteText = text;
}

bool CVNoteFile::writeFileWrapper(const platform::FileWrapper& wrapper, const QString& path, platform::Error* error)
{
    platform::FileManager& files = platform::FileManager::defaultManager();
    platform::FileAttributes attributes;
    // Read before the write, which replaces the package and with it these attributes.
    if (const std::optional<platform::FileAttributes> existing = files.attributesOfItem(path)) {
        attributes.creationDate = existing->creationDate;
        if (existing->extensionHidden.value_or(false))
            attributes.extensionHidden = true;
    } else {
        attributes.extensionHidden = true;
    }
    platform::FileWrapper copy = wrapper;
    if (!copy.writeToPath(path, true, false, error))
        return false;
    // Reached only once the package is in place; the result reports the write alone.
    files.setAttributes(attributes, path);
    return true;
}

bool CVNoteFile::writeToFile(const QString& path, platform::Error* error) const
{
    return writeFileWrapper(platform::RtfdPackage::fileWrapper(m_noteText), path, error);
}
