/*
 * Writes the initial values of settings that a user's stored settings do not have yet, in steps
 * chosen by the version and build numbers found there. setupDefaultPreferences reads both numbers
 * before it writes anything and tests its gates against those copies, so one step cannot open or
 * close the gate of another. The steps run in a fixed order that matters, because a later one
 * reads values an earlier one may just have written. Settings go straight into the UserDefaults
 * object, while work for the rest of the program is gathered in the returned Result. The private
 * helpers serve only the first step, apart from the system version test.
 */
#include "shell/CVDefaultPreferences.h"

#include "platform/core/PropertyList.h"
#include "platform/core/UserDefaults.h"
#include "platform/binding/ValueTransformer.h"
#include "platform/ui/drawing/Color.h"
#include "util/ApplicationExtensions.h"

#include <QFile>
#include <QFontDatabase>

namespace {

// The program's settings keys and their types are the stored form other code reads: keep them as
// they stand.
void writeBool(platform::UserDefaults& defaults, const QString& key, bool value)
{
    // The explicit QVariant keeps the stored type a boolean, so other code reading the key finds a
    // truth value and not a number.
    defaults.setObject(QVariant(value), key);
}

// The family names of the user's standard and fixed-pitch fonts. The size does not change the name.
QString userFontName()
{
    // The name is looked up when the setting is written. A later change of the desktop's font
    // leaves the stored setting as it is.
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

QString userFixedPitchFontName()
{
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

// The bundle version has to be a plain whole number: "1700" gives 1700, while a missing entry or a
// text such as "1.7" gives 0, because toInt answers 0 for what it cannot read in full.
int bundleVersionOfRunningBuild()
{
    return HSExtensions::mainBundleInfoDictionary().value(HSExtensions::BundleVersionKey).toString().toInt();
}

} // namespace

// m_predecessor points into the object that m_ownPredecessor owns. Members are initialised in the
// order of their declaration, so m_ownPredecessor must stay declared before m_predecessor in the
// class.
CVDefaultPreferences::CVDefaultPreferences()
    : m_defaults(platform::UserDefaults::standardUserDefaults())
    , m_ownPredecessor(platform::UserDefaults::foreignDomain(PredecessorDomain))
    , m_predecessor(m_ownPredecessor.get())
    , m_bundleVersion(bundleVersionOfRunningBuild())
{
}

// Neither object is taken over: defaults is kept as a reference and predecessor as a plain
// pointer, so both must outlive this object. m_ownPredecessor stays empty here.
CVDefaultPreferences::CVDefaultPreferences(platform::UserDefaults& defaults,
                                           const platform::UserDefaults* predecessor, int bundleVersion)
    : m_defaults(defaults)
    , m_predecessor(predecessor)
    , m_bundleVersion(bundleVersion)
{
}

// Defined here because the header only forward-declares UserDefaults, and the unique_ptr member
// needs the complete type to delete it.
CVDefaultPreferences::~CVDefaultPreferences() = default;

// The transformer's normal direction turns stored data into a colour, so storing a colour uses the
// reverse direction. When no transformer is registered under the name, an invalid QVariant comes
// back.
QVariant CVDefaultPreferences::archivedColor(const QVariant& color)
{
    const platform::ValueTransformer* transformer = platform::ValueTransformer::valueTransformerForName(
        platform::ValueTransformer::UnarchiveFromDataTransformerName);
    return transformer ? transformer->reverseTransformedValue(color) : QVariant();
}

// The counterpart of archivedColor, with the same answer of an invalid QVariant when the
// transformer is not registered.
QVariant CVDefaultPreferences::unarchivedColor(const QVariant& data)
{
    const platform::ValueTransformer* transformer = platform::ValueTransformer::valueTransformerForName(
        platform::ValueTransformer::UnarchiveFromDataTransformerName);
    return transformer ? transformer->transformedValue(data) : QVariant();
}

// A stored version opens each gate whose limit it does not exceed. With version 215, for example,
// the steps for 219, 223 and 229 run, while those for 199 to 214 are passed over. The steps write
// without looking at a value already present, so raising the limit of a gate would reset choices
// that users of the added versions have made.
CVDefaultPreferences::Result CVDefaultPreferences::setupDefaultPreferences()
{
    Result result;
    const int version = int(m_defaults.integerForKey(VersionKey));
    const int build = int(m_defaults.integerForKey(BuildKey));
    result.previousVersion = version;
    result.previousBuild = build;

    // First start, or an upgrade from the program's first generation.
    if (version <= 199) {
        // Without a predecessor domain the version counts as 0, which leads to the fresh settings.
        // takeOverPredecessorSettings can therefore use m_predecessor without a null test.
        const int predecessorVersion =
            m_predecessor ? int(m_predecessor->integerForKey(PredecessorVersionKey)) : 0;
        if (predecessorVersion >= 1)
            takeOverPredecessorSettings(result);
        else
            writeFreshSettings();
        // Runs after both branches. The shelf settings of a user coming from the predecessor are
        // written only here.
        writeCommonSettings(result);
    }

    if (version <= 202) {
        for (const char* key : { "ConfirmItemDelete", "ConfirmFolderDelete", "ConfirmGroupDelete",
                                 "ConfirmLabelDelete", "ConfirmTagDelete" })
            writeBool(m_defaults, QString::fromLatin1(key), true);
    }

    if (version <= 204)
        writeBool(m_defaults, QStringLiteral("CVShelfShowLibraryName"), true);

    if (version <= 209) {
        m_defaults.setObject(userFontName(), QStringLiteral("DefaultRichTextFontName"));
        m_defaults.setDouble(12.0, QStringLiteral("DefaultRichTextFontSize"));
        m_defaults.setObject(userFixedPitchFontName(), QStringLiteral("DefaultPlainTextFontName"));
        m_defaults.setDouble(10.0, QStringLiteral("DefaultPlainTextFontSize"));
        // Full red and green without blue is yellow. Colours have to pass through archivedColor,
        // since readers expect the transformer's data under these keys.
        m_defaults.setObject(archivedColor(platform::Color::calibratedRGB(1.0, 1.0, 0.0)),
                             QStringLiteral("HighlightColor"));
        m_defaults.setInteger(1, QStringLiteral("DefaultPDFDisplayMode"));
        m_defaults.setObject(archivedColor(platform::Color::calibratedWhite(0.5, 1.0)),
                             QStringLiteral("DefaultPDFBackgroundColor"));
        writeBool(m_defaults, QStringLiteral("AutoRenameBookmarks"), true);
        writeBool(m_defaults, QStringLiteral("GenerateWebThumbnails"), false);
        // Both size modes are read back by the step for versions up to 229. On a first start, mode
        // 0 here becomes a list icon size of 16 and mode 1 a thumbnail size of 48.
        m_defaults.setInteger(0, QStringLiteral("ListIconSizeMode"));
        m_defaults.setInteger(1, QStringLiteral("ThumbnailsIconSizeMode"));
        writeBool(m_defaults, QStringLiteral("AutoImportFiles"), true);
        writeBool(m_defaults, QStringLiteral("ImportSpotlightComments"), true);
        writeBool(m_defaults, QStringLiteral("ImportSpotlightKeywords"), false);
        writeBool(m_defaults, QStringLiteral("CVExportTagsToSpotlightComments"), false);
        writeBool(m_defaults, QStringLiteral("CVPrefixExportedTags"), true);
        m_defaults.setObject(QStringLiteral("&"), QStringLiteral("CVExportedTagsPrefix"));
        writeBool(m_defaults, QStringLiteral("ShowCommentsColumn"), false);
        writeBool(m_defaults, QStringLiteral("ShowTagsColumn"), false);
        writeBool(m_defaults, QStringLiteral("ShowDateImportedColumn"), false);
    }

    // Early builds made item thumbnails on systems whose preview service could not cope.
    if (build <= 1661 && systemVersionNeedsItemThumbnailsOff())
        writeBool(m_defaults, QStringLiteral("GenerateItemThumbnails"), false);

    if (version <= 214) {
        writeBool(m_defaults, QStringLiteral("CVShelfSaveQuickNoteWhenClosed"), true);
        writeBool(m_defaults, QStringLiteral("UseSmartQuotes"), true);
    }

    if (version <= 219) {
        result.showWhatsNew = true;
        writeBool(m_defaults, QStringLiteral("ConfirmTagBundleDelete"), true);
        writeBool(m_defaults, QStringLiteral("AutoTagSavedItems"), true);
        writeBool(m_defaults, QStringLiteral("AutoTagImportedItems"), true);
        m_defaults.setInteger(5, QStringLiteral("MaxAutoTagsCount"));
        m_defaults.setFloat(1.0f, QStringLiteral("AutoTagMinScoreFactor"));
        m_defaults.setFloat(1.0f, QStringLiteral("DefaultNoteScaleFactor"));
        m_defaults.setFloat(1.0f, QStringLiteral("DefaultTextScaleFactor"));
        m_defaults.setFloat(640.0f, QStringLiteral("WebPDFMinWidth"));
        m_defaults.setFloat(100.0f, QStringLiteral("WebPDFMinHeight"));
    }

    if (version <= 223) {
        writeBool(m_defaults, QStringLiteral("CVISyncAtStartup"), true);
        result.performFullRescan = true;
    }

    if (version <= 229) {
        result.showWhatsNew = true;
        // The stored mode is turned into a size: 1 gives 32, 2 gives 48, and 0 or an unexpected
        // number gives 16.
        const qint64 listMode = m_defaults.integerForKey(QStringLiteral("ListIconSizeMode"));
        m_defaults.setFloat(listMode == 1 ? 32.0f : listMode == 2 ? 48.0f : 16.0f, QStringLiteral("ListIconSize"));
        // The thumbnail scale starts one size higher: 0 gives 32, 1 gives 48, and other numbers
        // give 64.
        const qint64 thumbnailsMode = m_defaults.integerForKey(QStringLiteral("ThumbnailsIconSizeMode"));
        m_defaults.setFloat(thumbnailsMode == 0 ? 32.0f : thumbnailsMode == 1 ? 48.0f : 64.0f,
                            QStringLiteral("ThumbnailsIconSize"));
        // The imported-date column was renamed; it existed from version 210 on.
        if (version > 209)
            m_defaults.setObject(m_defaults.objectForKey(QStringLiteral("ShowDateImportedColumn")),
                                 QStringLiteral("ShowDateAddedColumn"));
        for (const char* key : { "WebKitDebugFullPageZoomPreferenceKey", "UseSmartQuotes", "UseSmartDashes",
                                 "UseSmartInsertDelete", "AutoCorrectSpelling", "UseDataDetectors",
                                 "UseTextReplacement", "ImportOpenMetaTags", "AnimateImages" })
            writeBool(m_defaults, QString::fromLatin1(key), true);
        // Version 0 means that no settings version was stored. Export of these tags is switched on
        // for such a first start only; an upgrade leaves the key as it was.
        if (version == 0)
            writeBool(m_defaults, QStringLiteral("CVExportOpenMetaTags"), true);
    } else if (version >= 230 && version <= 239) {
        // Versions up to 229 get these two keys from the list in the branch above, so this branch
        // serves 230 to 239 alone. From 240 on neither branch runs.
        writeBool(m_defaults, QStringLiteral("ImportOpenMetaTags"), true);
        writeBool(m_defaults, QStringLiteral("AnimateImages"), true);
        result.showWhatsNew = true;
    }

    // Stored on each run, whether or not a step ran, and last, because the build gate needs the
    // number of the previous run. Once a build above 1661 is stored, that gate stays closed.
    m_defaults.setInteger(m_bundleVersion, BuildKey);
    return result;
}

// Called only when the predecessor's stored version is at least 1. The keys are copied in their
// stored form, so archived colours move over without being decoded.
void CVDefaultPreferences::takeOverPredecessorSettings(Result& result)
{
    result.showWhatsNew = true;
    writeBool(m_defaults, QStringLiteral("CheckForLinks"), true);
    // Each key takes the predecessor's value; a key the predecessor lacks is removed.
    const auto copy = [this](const char* from, const char* to) {
        m_defaults.setObject(m_predecessor->objectForKey(QString::fromLatin1(from)), QString::fromLatin1(to));
    };
    for (const char* key : { "LinkColor", "DefaultNoteFontName", "DefaultNoteFontSize", "DefaultNoteTextColor",
                             "DefaultNoteBackgroundColor", "AutoCheckSpelling" })
        copy(key, key);
    // Here and for the info view the setting changes its name on the way; the value keeps its
    // meaning and type.
    copy("DefaultDragAction", "DefaultFileImportAction");
    copy("DefaultWebLinkDragAction", "DefaultWebLinkDragAction");
    copy("PreserveSearchField", "PreserveSearchField");
    copy("InfoDrawerVisible", "InfoViewVisible");
}

// Gives fixed values to most of the keys that the takeover would copy. "DefaultWebLinkDragAction"
// and "InfoViewVisible" are not among them and stay unset after a first start.
void CVDefaultPreferences::writeFreshSettings()
{
    writeBool(m_defaults, QStringLiteral("CheckForLinks"), true);
    m_defaults.setObject(archivedColor(platform::Color::calibratedRGB(0.0, 0.0, 1.0)), QStringLiteral("LinkColor"));
    m_defaults.setObject(userFontName(), QStringLiteral("DefaultNoteFontName"));
    m_defaults.setDouble(12.0, QStringLiteral("DefaultNoteFontSize"));
    m_defaults.setObject(archivedColor(platform::Color::textColor()), QStringLiteral("DefaultNoteTextColor"));
    m_defaults.setObject(archivedColor(platform::Color::whiteColor()), QStringLiteral("DefaultNoteBackgroundColor"));
    writeBool(m_defaults, QStringLiteral("AutoCheckSpelling"), true);
    m_defaults.setInteger(0, QStringLiteral("DefaultFileImportAction"));
    writeBool(m_defaults, QStringLiteral("PreserveSearchField"), false);
    writeBool(m_defaults, QStringLiteral("ShowShelf"), true);
    m_defaults.setInteger(1, QStringLiteral("ShelfTabPosition"));
    writeBool(m_defaults, QStringLiteral("ShowDateCreatedColumn"), false);
}

void CVDefaultPreferences::writeCommonSettings(Result& result)
{
    m_defaults.setInteger(0, QStringLiteral("DefaultOpenItemsAction"));
    m_defaults.setInteger(1, QStringLiteral("DefaultNewItemsAction"));
    writeBool(m_defaults, QStringLiteral("ShowLabelColors"), true);
    writeBool(m_defaults, QStringLiteral("GenerateItemThumbnails"), false);
    writeBool(m_defaults, QStringLiteral("ShowGroupItemCounts"), true);
    writeBool(m_defaults, QStringLiteral("ShowTagItemCounts"), true);
    // Handed back in the result instead of being written here, as it is not one of the program's
    // own settings. 86400 seconds are one day.
    result.softwareUpdateSchedule = SoftwareUpdateSchedule { true, 86400.0 };
    m_defaults.setInteger(0, QStringLiteral("PreviewOrientation"));
    writeBool(m_defaults, QStringLiteral("SaveEncryptionPassword"), true);
    writeBool(m_defaults, QStringLiteral("ShowShelf"), true);
    m_defaults.setInteger(1, QStringLiteral("ShelfTabPosition"));
    m_defaults.setInteger(0, QStringLiteral("ShelfScreenEdge"));
}

bool CVDefaultPreferences::systemVersionNeedsItemThumbnailsOff() const
{
    // Linux has no such file; a missing or unreadable one counts as version 0.0.0.
    QFile file(m_systemVersionFilePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // At most 64 KiB are read. Content that is no property list gives an empty map, hence an empty
    // version text, whose parts all count as 0.
    const QVariantMap info = platform::PropertyList::fromData(file.read(64 * 1024)).toMap();
    const QStringList parts = info.value(QStringLiteral("ProductVersion")).toString().split(QLatin1Char('.'));
    const auto part = [&parts](int index) { return index < parts.size() ? parts.at(index).toInt() : 0; };
    // True for 10.5 and for 10.5.0 to 10.5.2; false for 10.5.3 and 10.4.11. A missing third part
    // counts as 0, which is why plain "10.5" matches.
    return part(0) == 10 && part(1) == 5 && part(2) <= 2;
}
