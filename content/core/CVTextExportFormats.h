#pragma once

#include "content/core/CVPlugInFormat.h"

// The formats the note and text editors save copies in, in the order the Save As menu lists them:
// plain text, RTF, RTFD, HTML (no file types: any name is accepted), Word 97, Word 2003 XML, Word 2007
// and OpenDocument. Word 97 is written by an office suite and is left out when none is installed.
// Export formats carry a name, file types and a document type only.
CVPlugInFormatList CVTextExportFormats();
