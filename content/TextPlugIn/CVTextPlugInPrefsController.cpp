/*
 * Builds the preferences pane for the default text fonts and the zoom, and stores what is chosen
 * there. The previews are bound to the user defaults, so they show the stored values, while a font
 * picked in the font panel comes back through fontPreviewView and is written to those same
 * defaults. Plain-text changes are also posted as a notification, after the defaults have been
 * written.
 */
#include "content/TextPlugIn/CVTextPlugInPrefsController.h"

#include "content/TextPlugIn/CVTextEditor.h"
#include "platform/binding/KeyValueBinding.h"
#include "platform/binding/UserDefaultsController.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/FontSize.h"
#include "platform/text/TextAttributes.h"
#include "platform/ui/control/Button.h"

#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

using platform::localizedString;

CVTextPlugInPrefsController::~CVTextPlugInPrefsController()
{
    // The bindings tie the previews to the shared defaults controller, so they are released here.
    // A QPointer is null when the view was never built or is already destroyed, and such a preview
    // is skipped.
    for (CVFontPreviewView* preview : {m_richTextFontPreview.data(), m_plainTextFontPreview.data()})
        if (preview)
            platform::unbindAll(preview);
}

QString CVTextPlugInPrefsController::title() const { return localizedString(QStringLiteral("Text Documents")); }

QWidget* CVTextPlugInPrefsController::loadView()
{
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    auto* rows = new QFormLayout;
    platform::UserDefaultsController& defaults = platform::UserDefaultsController::sharedUserDefaultsController();
    // Builds one row and stores its preview in the member passed by reference, which is how
    // fontPreviewView can later tell the two previews apart.
    auto fontRow = [&](QPointer<CVFontPreviewView>& preview, const QString& nameKey, const QString& sizeKey) {
        auto* row = new QHBoxLayout;
        preview = new CVFontPreviewView(QRectF(0, 0, 260, 40));
        preview->setFixedSize(260, 40);
        preview->setDelegate(this);
        auto* choose = new platform::Button(QRectF(0, 0, 80, 28));
        choose->setTitle(localizedString(QStringLiteral("Set…")));
        choose->setFixedSize(80, 28);
        // The button acts on the preview, not on this controller. The controller hears of the
        // chosen font only as the preview's delegate.
        choose->setTarget(preview);
        choose->setAction(QStringLiteral("showFontPanel:"));
        row->addWidget(preview);
        row->addWidget(choose);
        row->addStretch(1);
        // Family and size live under separate keys, so each needs a binding of its own.
        platform::bind(preview, QStringLiteral("fontName"), &defaults, platform::UserDefaultsController::keyPathForKey(nameKey));
        platform::bind(preview, QStringLiteral("fontSize"), &defaults, platform::UserDefaultsController::keyPathForKey(sizeKey));
        return row;
    };
    rows->addRow(localizedString(QStringLiteral("Rich text font:")),
                 fontRow(m_richTextFontPreview, CVTextEditor::DefaultRichTextFontNameKey, CVTextEditor::DefaultRichTextFontSizeKey));
    rows->addRow(localizedString(QStringLiteral("Plain text font:")),
                 fontRow(m_plainTextFontPreview, CVTextEditor::DefaultPlainTextFontNameKey, CVTextEditor::DefaultPlainTextFontSizeKey));
    rows->addRow(localizedString(QStringLiteral("Zoom:")), makeZoomPopup(CVTextEditor::DefaultTextScaleFactorKey));
    column->addLayout(rows);
    column->addStretch(1);
    return view;
}

void CVTextPlugInPrefsController::postPlainTextFont(const QFont& font)
{
    // The font travels with the notification, so a receiver need not read the defaults again.
    platform::NotificationCenter::defaultCenter().postNotificationName(CVPlainTextDefaultsDidChangeNotification, this,
                                                                      {{platform::FontAttributeName, QVariant::fromValue(font)}});
}

void CVTextPlugInPrefsController::fontPreviewView(CVFontPreviewView* view, const QFont& font)
{
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    // Any view other than the plain-text preview is taken as the rich-text one. Only family and
    // size are stored, so a bold or italic choice is not kept in the defaults.
    const bool plain = view == m_plainTextFontPreview;
    defaults.setObject(font.family(), plain ? CVTextEditor::DefaultPlainTextFontNameKey : CVTextEditor::DefaultRichTextFontNameKey);
    defaults.setFloat(float(platform::fontSize(font)), plain ? CVTextEditor::DefaultPlainTextFontSizeKey : CVTextEditor::DefaultRichTextFontSizeKey);
    if (plain)
        postPlainTextFont(font);
}

void CVTextPlugInPrefsController::revertToInitialValues()
{
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setObject(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family(), CVTextEditor::DefaultRichTextFontNameKey);
    defaults.setDouble(12.0, CVTextEditor::DefaultRichTextFontSizeKey);
    QFont plain = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The size is set on the font itself as well as in the defaults, so the font posted at the end
    // matches the stored 10 points. Rich text goes back to the general system font at 12 points
    // and is not announced.
    platform::setFontSize(plain, 10.0);
    defaults.setObject(plain.family(), CVTextEditor::DefaultPlainTextFontNameKey);
    defaults.setDouble(10.0, CVTextEditor::DefaultPlainTextFontSizeKey);
    setScaleFactor(1.0, true);
    postPlainTextFont(plain);
}
