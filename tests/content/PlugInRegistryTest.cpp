/*
 * Tests how the plug-in manager builds its registry from a load list and answers look-ups by
 * identifier, file type, pasteboard type and item type. The fake plug-ins overlap on purpose: text
 * and html both claim "txt" and "HTML", and three of them share item type 2, so that the rules for
 * conflicts can be seen. The order of the load list decides who wins, so changing fakeList()
 * changes the expected values of several tests.
 */
#include "content/core/CVPlugInManager.h"
#include "tests/content/ContentTestSupport.h"

#include <gtest/gtest.h>

namespace {

QStringList identifiers(const QList<CVPlugIn*>& plugIns)
{
    QStringList list;
    for (CVPlugIn* plugIn : plugIns)
        list.append(plugIn->identifier());
    return list;
}

// The note, encrypted-item and Quick Look plug-ins have fields of their own, apart from the
// optional list. That separation is what lets an exclusion apply to the optional ones alone.
CVPlugInLoadList fakeList()
{
    CVPlugInLoadList list;
    list.notePlugIn = FakePlugIn::factory("note", 1, {"cvnote"});
    list.optionalPlugIns = {
        FakePlugIn::factory("text", 2, {"txt", "public.text"}, {"RTF", "HTML", "String"}),
        FakePlugIn::factory("image", 3, {"png"}, {"TIFF"}),
        FakePlugIn::factory("html", 7, {"html", "txt"}, {"HTML"}),
    };
    list.encryptedItemPlugIn = FakePlugIn::factory("encrypted", 2, {"cvencryptnote"});
    list.quickLookPlugIn = FakePlugIn::factory("quicklook", 2, {"eml"});
    return list;
}

} // namespace

TEST(PlugInRegistryTest, LoadsInOrderAndExcludesOnlyOptionalPlugIns)
{
    const CVPlugInManager all(fakeList());
    EXPECT_EQ(identifiers(all.allPlugIns()), (QStringList{"note", "text", "image", "html", "encrypted", "quicklook"}));
    EXPECT_EQ(all.notePlugIn()->identifier(), "note");
    EXPECT_EQ(all.quickLookPlugIn()->identifier(), "quicklook");

    // The note, encrypted-item and Quick Look plug-ins cannot be left out.
    const CVPlugInManager some(fakeList(), {"image", "note", "encrypted", "quicklook"});
    EXPECT_EQ(identifiers(some.allPlugIns()), (QStringList{"note", "text", "html", "encrypted", "quicklook"}));
    // An excluded plug-in must leave nothing behind in any index, so its identifier, file type and
    // pasteboard type are each tried.
    EXPECT_EQ(some.pluginWithIdentifier("image"), nullptr);
    EXPECT_EQ(some.pluginForFileType("png"), nullptr);
    EXPECT_EQ(some.plugInForReadablePasteboardType("TIFF"), nullptr);
}

TEST(PlugInRegistryTest, LaterRegistrationsWinAndPasteboardTypesKeepDuplicates)
{
    const CVPlugInManager manager(fakeList());
    // "txt" is claimed by text, then html: the later plug-in owns it.
    EXPECT_EQ(manager.pluginForFileType("txt")->identifier(), "html");
    EXPECT_EQ(manager.itemTypeForFileType("txt"), 7);
    EXPECT_EQ(manager.plugInForReadablePasteboardType("HTML")->identifier(), "html");
    EXPECT_EQ(manager.plugInForReadablePasteboardType("String")->identifier(), "text");
    // The list follows loading order and is not made unique: HTML appears once for text and again
    // for html, although a look-up of HTML gives html alone.
    EXPECT_EQ(manager.readablePasteboardTypes(), (QStringList{"RTF", "HTML", "String", "TIFF", "HTML"}));
    EXPECT_EQ(manager.readablePasteboardTypesForItemType(2), (QStringList{"RTF", "HTML", "String"}));
    EXPECT_TRUE(manager.readablePasteboardTypesForItemType(5).isEmpty());

    // Within one plug-in the later format wins.
    CVPlugInLoadList list;
    // A single plug-in with two formats that both claim "b". The second format wins it with item
    // type 4, while "a" stays with the first at type 2.
    list.quickLookPlugIn = [] {
        return std::make_unique<FakePlugIn>(
            "ql", 2,
            CVPlugInFormatList{FakePlugIn::format({"a", "b"}, "ql", 2), FakePlugIn::format({"b"}, "ql", 4)});
    };
    const CVPlugInManager within(list);
    EXPECT_EQ(within.itemTypeForFileType("b"), 4);
    // A format registered under two file types counts once for each.
    EXPECT_EQ(within.formatsForItemType(2).size(), 1);
    EXPECT_EQ(within.formatsForItemType(4).size(), 1);
    // "public.text", "cvencryptnote" and "eml"; "txt" went to the HTML plug-in.
    EXPECT_EQ(manager.formatsForItemType(2).size(), 3);
}

TEST(PlugInRegistryTest, StringLookupsAreExactAndUnknownsAnswerTheDefaults)
{
    const CVPlugInManager manager(fakeList());
    EXPECT_EQ(manager.formatForFileType("CVNOTE"), nullptr);
    // With no matching format the item type falls back to 2 instead of reporting an error. The
    // lower-case name would have given the note plug-in's type 1.
    EXPECT_EQ(manager.itemTypeForFileType("CVNOTE"), 2);
    EXPECT_EQ(manager.itemTypeForFileType(""), 2);
    EXPECT_EQ(manager.pluginWithIdentifier("nothing"), nullptr);
    EXPECT_EQ(manager.plugInForReadablePasteboardType("nothing"), nullptr);
    EXPECT_EQ(manager.pluginForItem(nullptr), nullptr);
    EXPECT_EQ(manager.pluginForFileAtPath(QString()), nullptr);

    // An empty load list makes an empty registry, which still types files by their kind.
    const CVPlugInManager empty{CVPlugInLoadList{}};
    EXPECT_TRUE(empty.allPlugIns().isEmpty());
    // The type 3 cannot come from a plug-in here, as the next check confirms, so callers must not
    // take a known type as proof that a plug-in exists.
    EXPECT_EQ(empty.itemTypeForFileAtPath("Picture.png"), 3);
    EXPECT_EQ(empty.pluginForFileAtPath("Picture.png"), nullptr);
}
