#pragma once

#include "content/core/CVPlugInFormat.h"

#include <QFlags>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class CVItem;
class CVPlugInEditor;
class CVPlugInPrefsViewController;

namespace platform {
class Pasteboard;
}

// A content plug-in: a built-in class that says which files it understands (its formats), which item
// type it gives the items it makes, which pasteboard data it turns into a new item file, which formats
// its editor saves copies in, which editor shows an item and which preferences sub-pane it adds.
//
// The abilities beyond the formats are optional; a plug-in names the ones it has in capabilities(), and
// the hosts ask for them there before calling the hooks. Every hook has a default that answers an
// unsupported request (no editor, no sub-pane, no name, no file), so a host that calls one anyway gets
// "nothing", never an error.
//
// The contract is free of widgets: the editor and sub-pane come back as new objects the caller owns
// (wrap them in a std::unique_ptr at once), so the registry and its lookups link no user interface.
class CVPlugIn {
public:
    enum Capability : unsigned {
        NoCapabilities = 0,
        // editorForItem makes an editor for the plug-in's items.
        EditorCapability = 1 << 0,
        // suggestedNameForDataOfType and writeDataOfType turn pasteboard data into a new item file.
        PasteboardImportCapability = 1 << 1,
        // prefsViewController makes a sub-pane of the Previews preferences.
        PreferencesCapability = 1 << 2,
        // The editor prints the item itself; without it, printing hands the file to the desktop.
        PrintCapability = 1 << 3,
    };
    Q_DECLARE_FLAGS(Capabilities, Capability)

    virtual ~CVPlugIn() = default;

    // A new plug-in of class T, as the registry's load list makes them.
    template <class T>
    static std::unique_ptr<CVPlugIn> plugin()
    {
        return std::make_unique<T>();
    }

    // The class's identifier: "com.halvern." and the class name (every concrete class overrides both
    // this and the static classIdentifier() it answers). Stored in "CVExcludedPlugIns" and compared by
    // the hosts, so it never changes.
    virtual QString identifier() const { return QString(); }

    virtual Capabilities capabilities() const { return NoCapabilities; }
    bool hasCapability(Capability capability) const { return capabilities().testFlag(capability); }
    bool canPrint() const { return hasCapability(PrintCapability); }

    // The item type of items made from pasteboard data (2, document, unless overridden); also the sort key
    // of the preferences sub-panes.
    virtual int itemType() const { return 2; }
    // The formats the plug-in opens; the registry asks once, at load.
    virtual CVPlugInFormatList supportedFileFormats() { return {}; }
    // Pasteboard types from which the plug-in writes a new item file, in its order of preference.
    virtual QStringList readablePasteboardTypes() const { return {}; }
    // The formats of the editor's Save As; none switches Save As off.
    virtual CVPlugInFormatList exportableFileFormats() { return {}; }

    // A new editor for item, made for this plug-in; null without EditorCapability. The caller owns it.
    virtual CVPlugInEditor* editorForItem(CVItem* item) { return nullptr; }
    // A new sub-pane of the Previews preferences; null without PreferencesCapability. The caller owns it.
    virtual CVPlugInPrefsViewController* prefsViewController() { return nullptr; }
    // The file name, with extension, for the data of type on the pasteboard; empty when there is none.
    virtual QString suggestedNameForDataOfType(const QString& type, platform::Pasteboard& pasteboard)
    {
        return QString();
    }
    // Writes the data of type as a file of the plug-in's kind at path; false when it cannot.
    virtual bool writeDataOfType(const QString& type, platform::Pasteboard& pasteboard, const QString& path)
    {
        return false;
    }

    // A text made into a new file of the plug-in's kind in two steps, so a long text's file is made away
    // from the main thread: textFileWriter is called on the main thread (it reads the settings the file
    // needs) and the writer it answers runs on any thread. The writer writes the text's file in folder,
    // named as suggestedNameForDataOfType names a string's file, and answers that name; empty, with the
    // reason in error and nothing left behind, when it cannot. Null when the plug-in takes no text.
    using TextFileWriter = std::function<QString(const QString& folder, QString* error)>;
    virtual TextFileWriter textFileWriter(const QString& text) { return {}; }

protected:
    CVPlugIn() = default;
    CVPlugIn(const CVPlugIn&) = delete;
    CVPlugIn& operator=(const CVPlugIn&) = delete;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(CVPlugIn::Capabilities)
