#include "content/ImagePlugIn/CVImageEditor.h"
#include "content/ImagePlugIn/CVImagePlugIn.h"
#include "content/ImagePlugIn/CVImagePlugInPrefsController.h"
#include "content/PDFPlugIn/CVPDFEditor.h"
#include "content/PDFPlugIn/CVPDFPlugIn.h"
#include "content/PDFPlugIn/CVPDFPlugInPrefsController.h"
#include "platform/binding/ValueTransformer.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/ColorWell.h"
#include "platform/ui/control/PopUpButton.h"
#include "platform/ui/drawing/Color.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class PlugInPrefsTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (const QString& key : {CVDefaultPDFDisplayModeKey, CVDefaultPDFBackgroundColorKey, CVAnimateImagesKey})
            defaults().removeObjectForKey(key);
    }
    static platform::UserDefaults& defaults() { return platform::UserDefaults::standardUserDefaults(); }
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
    CVPDFPlugIn plugIn;
    ASSERT_TRUE(plugIn.hasCapability(CVPlugIn::PreferencesCapability));
    std::unique_ptr<CVPlugInPrefsViewController> pane(plugIn.prefsViewController());
    auto* pdf = qobject_cast<CVPDFPlugInPrefsController*>(pane.get());
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->title(), QStringLiteral("PDFs"));
    EXPECT_EQ(pdf->nibName(), QStringLiteral("PDFPlugInPrefs"));
    EXPECT_FALSE(pdf->isViewLoaded());

    defaults().setInteger(3, CVDefaultPDFDisplayModeKey);
    pdf->view();
    EXPECT_EQ(pdf->displayModePopup()->indexOfSelectedItem(), 3);
    // A choice in the pop-up reaches the setting; a change of the setting shows in the pop-up.
    pdf->displayModePopup()->selectItemAtIndex(2);
    pdf->chooseDisplayMode(pdf->displayModePopup());
    EXPECT_EQ(defaults().integerForKey(CVDefaultPDFDisplayModeKey), 2);
    defaults().setInteger(1, CVDefaultPDFDisplayModeKey);
    EXPECT_EQ(pdf->displayModePopup()->indexOfSelectedItem(), 1);

    pdf->backgroundColorWell()->setColor(QColor(10, 20, 30));
    pdf->chooseBackgroundColor(pdf->backgroundColorWell());
    EXPECT_EQ(storedColor(CVDefaultPDFBackgroundColorKey).rgb(), QColor(10, 20, 30).rgb());

    // Reset: single page (not the first-start layout) and the middle grey; the images' key untouched.
    defaults().setBool(true, CVAnimateImagesKey);
    pdf->revertToInitialValues();
    EXPECT_EQ(defaults().integerForKey(CVDefaultPDFDisplayModeKey), 0);
    EXPECT_EQ(pdf->displayModePopup()->indexOfSelectedItem(), 0);
    EXPECT_EQ(storedColor(CVDefaultPDFBackgroundColorKey).rgb(), QColor::fromRgbF(0.5, 0.5, 0.5).rgb());
    EXPECT_TRUE(defaults().boolForKey(CVAnimateImagesKey));
}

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
    images->animateImagesCheckbox()->performClick(nullptr);
    EXPECT_FALSE(defaults().boolForKey(CVAnimateImagesKey));
    defaults().setBool(true, CVAnimateImagesKey);
    EXPECT_EQ(images->animateImagesCheckbox()->state(), platform::ButtonCell::OnState);
    // Reset writes NO, though a first start writes YES.
    images->revertToInitialValues();
    EXPECT_FALSE(defaults().boolForKey(CVAnimateImagesKey));
    EXPECT_TRUE(defaults().objectForKey(CVAnimateImagesKey).isValid());
    EXPECT_EQ(images->animateImagesCheckbox()->state(), platform::ButtonCell::OffState);
}
