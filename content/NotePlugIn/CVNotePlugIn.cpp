#include "content/NotePlugIn/CVNotePlugIn.h"

#include "content/NotePlugIn/CVNoteEditor.h"
#include "content/core/CVTextExportFormats.h"
#include "platform/core/LocalizedString.h"
#include "platform/data/FileTypes.h"

CVPlugInFormatList CVNotePlugIn::supportedFileFormats()
{
    return {std::make_shared<CVPlugInFormat>(QStringList{QStringLiteral("cvnote"), platform::FileTypes::Note},
                                             platform::localizedString(QStringLiteral("Corvale Note")),
                                             classIdentifier(), 1)};
}

CVPlugInFormatList CVNotePlugIn::exportableFileFormats()
{
    if (m_exportFormats.isEmpty())
        m_exportFormats = CVTextExportFormats();
    return m_exportFormats;
}

CVPlugInEditor* CVNotePlugIn::editorForItem(CVItem* item)
{
    return new CVNoteEditor(item, this);
}
