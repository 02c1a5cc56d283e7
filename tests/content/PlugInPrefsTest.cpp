/*
 * Checks the preference sub-panes against the shared user defaults, in both directions: a change
 * made in a control must reach the stored setting, and a change of the setting must show in the
 * control. The PDF, image, note, text and web panes come from their plug-in's
 * prefsViewController() and are cast to the concrete controller, while the general and bookmark
 * panes are constructed directly. Settings are usually written before the first view() call, so
 * that the initial read is tested too. The defaults outlive a test, and so do notification
 * observers, which is why the fixture removes both in its teardown.
 */
#include "content/ImagePlugIn/CVImageEditor.h"
#include "content/ImagePlugIn/CVImagePlugIn.h"
#include "content/ImagePlugIn/CVImagePlugInPrefsController.h"
#include "content/PDFPlugIn/CVPDFEditor.h"
#include "content/PDFPlugIn/CVPDFPlugIn.h"
#include "content/PDFPlugIn/CVPDFPlugInPrefsController.h"
#include "content/BookmarkPlugIn/CVBookmarkPlugInPrefsController.h"
#include "content/CVFontPreviewView.h"
#include "content/CVGeneralPlugInPrefsController.h"
#include "content/CVTextView.h"
#include "content/CVTextViewEditor.h"
#include "content/HTMLPlugIn/CVHTMLPlugIn.h"
#include "content/HTMLPlugIn/CVWebPlugInPrefsController.h"
#include "content/NotePlugIn/CVNotePlugIn.h"
#include "content/NotePlugIn/CVNotePlugInPrefsController.h"
#include "content/TextPlugIn/CVTextEditor.h"
#include "content/TextPlugIn/CVTextPlugIn.h"
#include "content/TextPlugIn/CVTextPlugInPrefsController.h"
#include "platform/binding/ValueTransformer.h"
#include "platform/core/NotificationCenter.h"
#include "platform/data/FontSize.h"
#include "platform/text/TextAttributes.h"
#include "platform/web/WebPreferences.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/ColorWell.h"
#include "platform/ui/control/PopUpButton.h"
#include "platform/ui/drawing/Color.h"

#include <gtest/gtest.h>

#include <QFontDatabase>

#include <memory>

namespace {

// Carries no state of its own; it gives the tests short access to the shared defaults and undoes
// what they stored there.
class PlugInPrefsTest : public ::testing::Test {
protected:
    // GoogleTest runs this even when an ASSERT ended the test body early, so a test that stops
    // halfway does not pass its settings on to the next one.
    void TearDown() override
    {
        // The values are removed rather than overwritten with some default, so the next test finds
        // no value stored by this one, and a check such as objectForKey(key).isValid() keeps its
        // meaning.
        for (const QString& key : {CVDefaultPDFDisplayModeKey, CVDefaultPDFBackgroundColorKey, CVAnimateImagesKey})
            defaults().removeObjectForKey(key);
        // A test that writes a further setting has to add its key here, or the value stays in the
        // shared defaults for the tests that run after it.
        for (const char* key : {"DefaultNoteFontName", "DefaultNoteFontSize", "DefaultNoteTextColor", "DefaultNoteBackgroundColor",
                                "DefaultNoteScaleFactor", "NewNotesShowRuler", "AutoRenameNotes", "DefaultRichTextFontName",
                                "DefaultRichTextFontSize", "DefaultPlainTextFontName", "DefaultPlainTextFontSize", "DefaultTextScaleFactor",
                                "CheckForLinks", "LinkColor", "HighlightColor", "AutoCheckSpelling", "AutoCheckGrammar", "UseSmartQuotes",
                                "UseSmartInsertDelete", "UseSmartDashes", "AutoCorrectSpelling", "UseDataDetectors", "UseTextReplacement",
                                "DefaultBookmarkDisplayMode", "AutoRenameBookmarks", "WebKitDebugFullPageZoomPreferenceKey"})
            defaults().removeObjectForKey(QString::fromUtf8(key));
        // The observers were registered with this fixture as their owner, so it is also the handle
        // for dropping them. Their lambdas refer to local lists of the test body and must not be
        // called in a later test.
        platform::NotificationCenter::defaultCenter().removeObserver(this);
    }
    static platform::UserDefaults& defaults() { return platform::UserDefaults::standardUserDefaults(); }
    // Colour settings hold an archived form, not a QColor, so a direct read would not give the
    // colour. This applies the transformer whose reverse the tests use for writing; a value that
    // yields no QColor comes back as an invalid one, which then fails the comparison.
    static QColor storedColor(const QString& key)
    {
        const platform::ValueTransformer* transformer = platform::ValueTransformer::valueTransformerForName(
            platform::ValueTransformer::UnarchiveFromDataTransformerName);
        return transformer->transformedValue(defaults().objectForKey(key)).value<QColor>();
    }
};

} // namespace

TEST_F(PlugInPrefsTest, PDFSubPaneShowsAndEditsItsSettings)
{
    // Declared before the pane so that it is destroyed after it.
    CVPDFPlugIn plugIn;
    ASSERT_TRUE(plugIn.hasCapability(CVPlugIn::PreferencesCapability));
    // The test takes ownership of the controller; the cast pointer below only borrows it and must
    // not be used once pane is gone.
    std::unique_ptr<CVPlugInPrefsViewController> pane(plugIn.prefsViewController());
    auto* pdf = qobject_cast<CVPDFPlugInPrefsController*>(pane.get());
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->title(), QStringLiteral("PDFs"));
    EXPECT_EQ(pdf->nibName(), QStringLiteral("PDFPlugInPrefs"));
    EXPECT_FALSE(pdf->isViewLoaded());

    // Stored while the view is still unloaded, so the index 3 seen after view() comes from the
    // pane's first read of the setting and not from a later update.
    defaults().setInteger(3, CVDefaultPDFDisplayModeKey);
    pdf->view();
    EXPECT_EQ(pdf->displayModePopup()->indexOfSelectedItem(), 3);
    // A choice in the pop-up reaches the setting; a change of the setting shows in the pop-up.
    pdf->displayModePopup()->selectItemAtIndex(2);
    pdf->chooseDisplayMode(pdf->displayModePopup());
    EXPECT_EQ(defaults().integerForKey(CVDefaultPDFDisplayModeKey), 2);
    // Written straight to the defaults with no call to the controller, so the pop-up has to follow
    // by itself: from item 2, chosen above, to item 1.
    defaults().setInteger(1, CVDefaultPDFDisplayModeKey);
    EXPECT_EQ(pdf->displayModePopup()->indexOfSelectedItem(), 1);

    pdf->backgroundColorWell()->setColor(QColor(10, 20, 30));
    pdf->chooseBackgroundColor(pdf->backgroundColorWell());
    // rgb() reduces both colours to eight bits a channel, so the comparison does not depend on how
    // the archive kept the colour's spec or its finer precision.
    EXPECT_EQ(storedColor(CVDefaultPDFBackgroundColorKey).rgb(), QColor(10, 20, 30).rgb());

    // Reset: single page (not the first-start layout) and the middle grey; the images' key untouched.
    defaults().setBool(true, CVAnimateImagesKey);
    // Before this call the mode is 1, the background is the dark blue chosen above and the image
    // setting is on, so each check below can tell a reset value from one left alone.
    pdf->revertToInitialValues();
    EXPECT_EQ(defaults().integerForKey(CVDefaultPDFDisplayModeKey), 0);
    EXPECT_EQ(pdf->displayModePopup()->indexOfSelectedItem(), 0);
    EXPECT_EQ(storedColor(CVDefaultPDFBackgroundColorKey).rgb(), QColor::fromRgbF(0.5, 0.5, 0.5).rgb());
    EXPECT_TRUE(defaults().boolForKey(CVAnimateImagesKey));
}

// Takes the checkbox through a full round: on from the stored setting, off by a click, on again by
// a write to the defaults, and off by the reset.
TEST_F(PlugInPrefsTest, ImagesSubPaneFollowsAnimateImages)
{
    CVImagePlugIn plugIn;
    std::unique_ptr<CVPlugInPrefsViewController> pane(plugIn.prefsViewController());
    auto* images = qobject_cast<CVImagePlugInPrefsController*>(pane.get());
    ASSERT_TRUE(images);
    EXPECT_EQ(images->title(), QStringLiteral("Images"));
    defaults().setBool(true, CVAnimateImagesKey);
    images->view();
    EXPECT_EQ(images->animateImagesCheckbox()->state(), platform::ButtonCell::OnState);
    // performClick() runs the button's own action, so this tests the connection from the checkbox
    // to the setting and not just a setter.
    images->animateImagesCheckbox()->performClick(nullptr);
    EXPECT_FALSE(defaults().boolForKey(CVAnimateImagesKey));
    defaults().setBool(true, CVAnimateImagesKey);
    EXPECT_EQ(images->animateImagesCheckbox()->state(), platform::ButtonCell::OnState);
    // Reset writes NO, though a first start writes YES.
    images->revertToInitialValues();
    EXPECT_FALSE(defaults().boolForKey(CVAnimateImagesKey));
    // A missing key would also read as false, so this shows that there is a stored NO and that the
    // reset did not simply remove the value.
    EXPECT_TRUE(defaults().objectForKey(CVAnimateImagesKey).isValid());
    EXPECT_EQ(images->animateImagesCheckbox()->state(), platform::ButtonCell::OffState);
}

// The font sample follows the note look settings; a font chosen writes the two font keys; the zoom popup
// shows the step of the stored factor; the reset writes the Notes values and nothing of the other panes.
TEST_F(PlugInPrefsTest, NotesSubPaneFollowsAndWritesTheNoteSettings)
{
    CVNotePlugIn plugIn;
    ASSERT_TRUE(plugIn.hasCapability(CVPlugIn::PreferencesCapability));
    std::unique_ptr<CVPlugInPrefsViewController> pane(plugIn.prefsViewController());
    auto* notes = qobject_cast<CVNotePlugInPrefsController*>(pane.get());
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->title(), QStringLiteral("Notes"));
    // The name matches no installed font on purpose: the size and colour must still be taken from
    // the settings when the family cannot be.
    defaults().setObject(QStringLiteral("No Such Font Family"), QStringLiteral("DefaultNoteFontName"));
    defaults().setDouble(17.0, QStringLiteral("DefaultNoteFontSize"));
    // The setting is expected in archived form, so the colour goes through the reverse
    // transformer, the counterpart of storedColor().
    defaults().setObject(platform::ValueTransformer::valueTransformerForName(platform::ValueTransformer::UnarchiveFromDataTransformerName)
                             ->reverseTransformedValue(QColor(200, 10, 10)),
                         QStringLiteral("DefaultNoteBackgroundColor"));
    notes->view();
    CVFontPreviewView* preview = notes->fontPreview();
    EXPECT_EQ(preview->fontSize(), 17.0);
    EXPECT_EQ(preview->backgroundColor().rgb(), QColor(200, 10, 10).rgb());
    // A family nobody has shows as the system font, at the stored size.
    EXPECT_EQ(preview->sampleText(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family() + QStringLiteral(" 17.0"));

    // The family is asked of the system instead of being named, so the test does not depend on a
    // particular font being installed.
    QFont chosen(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    platform::setFontSize(chosen, 15.0);
    // Hands the controller a chosen font directly, without a font panel. The one call must write
    // the name and the size and also bring the preview up to date.
    notes->fontPreviewView(preview, chosen);
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("DefaultNoteFontName")), chosen.family());
    EXPECT_EQ(defaults().doubleForKey(QStringLiteral("DefaultNoteFontSize")), 15.0);
    EXPECT_EQ(preview->fontName(), chosen.family());

    // One zoom factor to set, the pop-up item it should select and the factor that should end up
    // in the defaults.
    struct ZoomCase {
        double stored;
        int shownIndex;
        double written;
    };
    // 1.0 is itself a step, item 4, and is stored as it is. 1.3 lies between steps and becomes 1.5
    // at item 6, and 40.0 is too large and comes down to 16.0 at item 10. The stored value is
    // therefore the step shown, not the number passed in.
    for (const ZoomCase& c : {ZoomCase{1.0, 4, 1.0}, ZoomCase{1.3, 6, 1.5}, ZoomCase{40.0, 10, 16.0}}) {
        notes->setScaleFactor(c.stored, true);
        EXPECT_EQ(notes->zoomPopup()->indexOfSelectedItem(), c.shownIndex) << c.stored;
        EXPECT_FLOAT_EQ(defaults().floatForKey(QStringLiteral("DefaultNoteScaleFactor")), float(c.written)) << c.stored;
    }
    notes->zoomPopup()->selectItemAtIndex(7);
    // The action receives the menu item and not the pop-up, so the item must carry what is needed
    // to find its factor; item 7 stands for 2.0.
    notes->chooseScaleFactor(notes->zoomPopup()->itemAtIndex(7));
    EXPECT_FLOAT_EQ(defaults().floatForKey(QStringLiteral("DefaultNoteScaleFactor")), 2.0f);

    // The ruler setting is turned on so that its reset can be seen. The rich text size belongs to
    // the text pane, and its 14.0 must still be there at the end.
    defaults().setBool(true, QStringLiteral("NewNotesShowRuler"));
    defaults().setDouble(14.0, QStringLiteral("DefaultRichTextFontSize"));
    notes->revertToInitialValues();
    EXPECT_EQ(defaults().doubleForKey(QStringLiteral("DefaultNoteFontSize")), 12.0);
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("DefaultNoteFontName")), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    EXPECT_EQ(storedColor(QStringLiteral("DefaultNoteBackgroundColor")).rgb(), QColor(Qt::white).rgb());
    EXPECT_FLOAT_EQ(defaults().floatForKey(QStringLiteral("DefaultNoteScaleFactor")), 1.0f);
    // The pop-up stood at item 7 before the reset, so this and the preview's 12.0 below show that
    // the controls follow without the view being loaded again.
    EXPECT_EQ(notes->zoomPopup()->indexOfSelectedItem(), 4);
    EXPECT_FALSE(defaults().boolForKey(QStringLiteral("NewNotesShowRuler")));
    EXPECT_TRUE(defaults().objectForKey(QStringLiteral("AutoRenameNotes")).isValid());
    EXPECT_EQ(preview->fontSize(), 12.0);
    EXPECT_EQ(defaults().doubleForKey(QStringLiteral("DefaultRichTextFontSize")), 14.0);
}

// A plain-text font chosen, or reset, is announced to the open plain-text editors; a rich-text one is not.
TEST_F(PlugInPrefsTest, TextSubPaneAnnouncesThePlainTextFont)
{
    CVTextPlugIn plugIn;
    std::unique_ptr<CVPlugInPrefsViewController> pane(plugIn.prefsViewController());
    auto* text = qobject_cast<CVTextPlugInPrefsController*>(pane.get());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->title(), QStringLiteral("Text Documents"));
    text->view();
    QList<QFont> announced;
    // The font is read from the notification itself, under the font attribute name, so the test
    // sees what an open editor would be told and not what the defaults hold.
    platform::NotificationCenter::defaultCenter().addObserver(this, CVPlainTextDefaultsDidChangeNotification, nullptr,
                                                              [&](const platform::Notification& note) {
                                                                  announced.append(note.userInfo.value(platform::FontAttributeName).value<QFont>());
                                                              });
    QFont font(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    platform::setFontSize(font, 13.0);
    // The preview passed in decides which pair of settings is written: the rich text preview here
    // stores 13.0 under the rich text key and must announce nothing.
    text->fontPreviewView(text->richTextFontPreview(), font);
    EXPECT_TRUE(announced.isEmpty());
    EXPECT_EQ(defaults().doubleForKey(CVTextEditor::DefaultRichTextFontSizeKey), 13.0);
    // A size other than the 13.0 above, so that the announcement and the stored value can be told
    // from those of the rich text font.
    platform::setFontSize(font, 9.0);
    text->fontPreviewView(text->plainTextFontPreview(), font);
    // Must stop the test on failure, because announced[0] is read next and an empty list has no
    // such element.
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(platform::fontSize(announced[0]), 9.0);
    EXPECT_EQ(defaults().doubleForKey(CVTextEditor::DefaultPlainTextFontSizeKey), 9.0);
    EXPECT_EQ(text->plainTextFontPreview()->fontSize(), 9.0);
    text->revertToInitialValues();
    // The reset changes both fonts but adds just one announcement, so the count goes from 1 to 2.
    // The new one carries the plain text font, fixed pitch at 10.0, while the rich text size
    // returns to 12.0 silently.
    ASSERT_EQ(announced.size(), 2);
    EXPECT_EQ(platform::fontSize(announced[1]), 10.0);
    EXPECT_EQ(announced[1].family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    EXPECT_EQ(defaults().doubleForKey(CVTextEditor::DefaultPlainTextFontSizeKey), 10.0);
    EXPECT_EQ(defaults().doubleForKey(CVTextEditor::DefaultRichTextFontSizeKey), 12.0);
}

// Link and highlight settings reach the text views through their notifications, whoever changes them.
TEST_F(PlugInPrefsTest, GeneralSubPaneAnnouncesLinkAndHighlightChanges)
{
    // No view() call follows, so the announcements have to come from the controller's watch on the
    // defaults and not from its controls. The controller must stay alive while the settings
    // change.
    CVGeneralPlugInPrefsController general;
    EXPECT_EQ(general.title(), QStringLiteral("General"));
    QStringList posted;
    // One observer for each name; name is captured by copy because the loop variable is gone when
    // the notification arrives, while posted is shared by reference so that both write to the same
    // list.
    for (const QString& name : {CVLinkPrefsDidChangeNotification, CVTextHighlightColorDidChangeNotification})
        platform::NotificationCenter::defaultCenter().addObserver(this, name, nullptr,
                                                                  [&posted, name](const platform::Notification&) { posted.append(name); });
    defaults().setBool(false, QStringLiteral("CheckForLinks"));
    // Comparing with a list of one name checks two things: that the link notification came once
    // and that the highlight notification did not come with it.
    EXPECT_EQ(posted, QStringList{CVLinkPrefsDidChangeNotification});
    posted.clear();
    defaults().setObject(platform::ValueTransformer::valueTransformerForName(platform::ValueTransformer::UnarchiveFromDataTransformerName)
                             ->reverseTransformedValue(QColor(Qt::green)),
                         QStringLiteral("HighlightColor"));
    EXPECT_EQ(posted, QStringList{CVTextHighlightColorDidChangeNotification});
    defaults().setBool(true, QStringLiteral("UseSmartQuotes"));
    // Smart quotes belong to neither group, so the list still holds just the highlight entry from
    // before.
    EXPECT_EQ(posted.size(), 1);

    defaults().setBool(false, QStringLiteral("UseTextReplacement"));
    general.revertToInitialValues();
    EXPECT_TRUE(defaults().boolForKey(QStringLiteral("CheckForLinks")));
    EXPECT_TRUE(defaults().boolForKey(QStringLiteral("UseTextReplacement")));
    EXPECT_FALSE(defaults().boolForKey(QStringLiteral("AutoCheckGrammar")));
    // Grammar checking resets to NO, which a missing key would also read as, so the key must be
    // seen to have a value as well.
    EXPECT_TRUE(defaults().objectForKey(QStringLiteral("AutoCheckGrammar")).isValid());
    EXPECT_EQ(storedColor(QStringLiteral("LinkColor")).rgb(), QColor(0, 0, 255).rgb());
    EXPECT_EQ(storedColor(QStringLiteral("HighlightColor")).rgb(), QColor(255, 255, 0).rgb());
}

// The web sub-pane edits the shared web preferences' fonts, offers nothing that would run plug-ins, Java
// or a stored page's scripts, and its reset leaves plug-ins and Java off.
TEST_F(PlugInPrefsTest, WebSubPaneEditsTheSharedFontsAndKeepsThePagesSafe)
{
    CVHTMLPlugIn plugIn;
    std::unique_ptr<CVPlugInPrefsViewController> pane(plugIn.prefsViewController());
    auto* web = qobject_cast<CVWebPlugInPrefsController*>(pane.get());
    ASSERT_TRUE(web);
    EXPECT_EQ(web->title(), QStringLiteral("Web Content"));
    platform::WebPreferences* shared = platform::WebPreferences::preferencesWithIdentifier(QStringLiteral("Corvale"));
    // Compares pointers: the pane must edit the very object registered under this identifier, or
    // its changes would not reach others who use it.
    EXPECT_EQ(web->webPreferences(), shared);
    web->view();
    // One call has to arrive in three places: the shared preferences object, the defaults under a
    // key that starts with the identifier, and the font preview.
    web->setStandardFontSize(20);
    EXPECT_EQ(shared->defaultFontSize(), 20);
    EXPECT_EQ(defaults().integerForKey(QStringLiteral("CorvaleWebKitDefaultFontSize")), 20);
    EXPECT_EQ(web->standardFontPreview()->fontSize(), 20.0);
    QFont fixed(QStringLiteral("Monospace"));
    platform::setFontSize(fixed, 11.0);
    web->fontPreviewView(web->fixedFontPreview(), fixed);
    EXPECT_EQ(shared->defaultFixedFontSize(), 11);
    EXPECT_EQ(shared->fixedFontFamily(), QStringLiteral("Monospace"));
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("CorvaleWebKitFixedFont")), QStringLiteral("Monospace"));

    // Searches the buttons at any depth of the pane. contains() is case-sensitive, which is why
    // plug-in is listed in two spellings; Java alone would already match JavaScript.
    for (platform::Button* box : web->view()->findChildren<platform::Button*>())
        for (const char* word : {"Java", "plug-in", "Plug-in", "JavaScript", "script"})
            EXPECT_FALSE(box->title().contains(QString::fromUtf8(word))) << box->title().toStdString();

    // Set through the shared object because the pane has no control for them. They must be on
    // beforehand, or the reset could leave them alone and still pass.
    shared->setPlugInsEnabled(true);
    shared->setJavaEnabled(true);
    defaults().setBool(false, QStringLiteral("WebKitDebugFullPageZoomPreferenceKey"));
    web->revertToInitialValues();
    EXPECT_FALSE(shared->arePlugInsEnabled());
    EXPECT_FALSE(shared->isJavaEnabled());
    EXPECT_EQ(shared->defaultFontSize(), 16);
    EXPECT_EQ(shared->defaultFixedFontSize(), 13);
    EXPECT_EQ(shared->standardFontFamily(), QStringLiteral("Times"));
    EXPECT_EQ(shared->fixedFontFamily(), QStringLiteral("Courier"));
    EXPECT_EQ(web->fixedFontPreview()->fontSize(), 13.0);
    EXPECT_TRUE(defaults().boolForKey(QStringLiteral("WebKitDebugFullPageZoomPreferenceKey")));

    // The bookmark pane is reset without loading a view. Both settings first get a value that
    // differs from the expected one, so display mode 1 must become 0 and renaming must turn back
    // on.
    CVBookmarkPlugInPrefsController bookmarks;
    defaults().setInteger(1, QStringLiteral("DefaultBookmarkDisplayMode"));
    defaults().setBool(false, QStringLiteral("AutoRenameBookmarks"));
    bookmarks.revertToInitialValues();
    EXPECT_EQ(defaults().integerForKey(QStringLiteral("DefaultBookmarkDisplayMode")), 0);
    EXPECT_TRUE(defaults().boolForKey(QStringLiteral("AutoRenameBookmarks")));
}
