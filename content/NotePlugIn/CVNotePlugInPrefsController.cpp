/*
 * Builds the pane for the look of new notes and links it to the user defaults. loadView makes the
 * controls and binds four properties of the font sample to default keys, so the sample shows
 * stored values. A font chosen in the panel comes back through fontPreviewView, which writes its
 * name and size to the same keys, and the bindings bring them to the sample. revertToInitialValues
 * also writes to the defaults rather than to the controls.
 */
#include "content/NotePlugIn/CVNotePlugInPrefsController.h"

#include "content/CVPrefsControls.h"
#include "platform/binding/BindingOptions.h"
#include "platform/binding/KeyValueBinding.h"
#include "platform/binding/UserDefaultsController.h"
#include "platform/binding/ValueTransformer.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/FontSize.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/ColorWell.h"
#include "platform/ui/drawing/Color.h"

#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

using platform::localizedString;

CVNotePlugInPrefsController::~CVNotePlugInPrefsController()
{
    // The QPointer is null when the view was never loaded or its widgets were destroyed first. A
    // sample that is still alive must lose its bindings to the shared defaults controller here.
    if (m_fontPreview)
        platform::unbindAll(m_fontPreview);
}

QString CVNotePlugInPrefsController::title() const { return localizedString(QStringLiteral("Notes")); }

QWidget* CVNotePlugInPrefsController::loadView()
{
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    auto* fontRow = new QHBoxLayout;
    m_fontPreview = new CVFontPreviewView(QRectF(0, 0, 260, 40));
    m_fontPreview->setFixedSize(260, 40);
    // The sample reports a chosen font to this controller, which is what leads to fontPreviewView.
    m_fontPreview->setDelegate(this);
    auto* choose = new platform::Button(QRectF(0, 0, 80, 28));
    choose->setTitle(localizedString(QStringLiteral("Set…")));
    choose->setFixedSize(80, 28);
    // The button sends its action to the sample, not to this controller, so the sample must exist
    // before this line.
    choose->setTarget(m_fontPreview);
    choose->setAction(QStringLiteral("showFontPanel:"));
    fontRow->addWidget(m_fontPreview);
    fontRow->addWidget(choose);
    fontRow->addStretch(1);
    auto* rows = new QFormLayout;
    rows->addRow(localizedString(QStringLiteral("Font:")), fontRow);
    rows->addRow(localizedString(QStringLiteral("Text colour:")), CVPrefsControls::colorWell(QStringLiteral("DefaultNoteTextColor")));
    rows->addRow(localizedString(QStringLiteral("Background:")), CVPrefsControls::colorWell(QStringLiteral("DefaultNoteBackgroundColor")));
    rows->addRow(localizedString(QStringLiteral("Zoom:")), makeZoomPopup(QStringLiteral("DefaultNoteScaleFactor")));
    column->addLayout(rows);
    column->addWidget(CVPrefsControls::checkbox(localizedString(QStringLiteral("Show the ruler in new notes")), QStringLiteral("NewNotesShowRuler")));
    column->addWidget(CVPrefsControls::checkbox(localizedString(QStringLiteral("Rename notes from their first line")), QStringLiteral("AutoRenameNotes")));
    column->addStretch(1);

    platform::UserDefaultsController& defaults = platform::UserDefaultsController::sharedUserDefaultsController();
    platform::bind(m_fontPreview, QStringLiteral("fontName"), &defaults, platform::UserDefaultsController::keyPathForKey(QStringLiteral("DefaultNoteFontName")));
    platform::bind(m_fontPreview, QStringLiteral("fontSize"), &defaults, platform::UserDefaultsController::keyPathForKey(QStringLiteral("DefaultNoteFontSize")));
    // The two colours are stored as archived data, so their bindings need a transformer that turns
    // the data back into a colour. The font name and size are plain values and bind without one.
    const QVariantMap archived{{platform::BindingOption::ValueTransformerName, platform::ValueTransformer::UnarchiveFromDataTransformerName}};
    platform::bind(m_fontPreview, QStringLiteral("textColor"), &defaults,
                   platform::UserDefaultsController::keyPathForKey(QStringLiteral("DefaultNoteTextColor")), archived);
    platform::bind(m_fontPreview, QStringLiteral("backgroundColor"), &defaults,
                   platform::UserDefaultsController::keyPathForKey(QStringLiteral("DefaultNoteBackgroundColor")), archived);
    return view;
}

// Stores the family and size only; weight and slant of the chosen font are not kept. The sample is
// not touched here, because its bindings watch these two keys.
void CVNotePlugInPrefsController::fontPreviewView(CVFontPreviewView*, const QFont& font)
{
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setObject(font.family(), QStringLiteral("DefaultNoteFontName"));
    defaults.setFloat(float(platform::fontSize(font)), QStringLiteral("DefaultNoteFontSize"));
}

// Writes explicit starting values instead of removing the keys. The colours go through
// archivedColor, since the bindings in loadView expect archived data under those keys.
void CVNotePlugInPrefsController::revertToInitialValues()
{
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setObject(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family(), QStringLiteral("DefaultNoteFontName"));
    defaults.setDouble(12.0, QStringLiteral("DefaultNoteFontSize"));
    defaults.setObject(archivedColor(platform::Color::textColor()), QStringLiteral("DefaultNoteTextColor"));
    defaults.setObject(archivedColor(platform::Color::whiteColor()), QStringLiteral("DefaultNoteBackgroundColor"));
    setScaleFactor(1.0, true);
    defaults.setBool(false, QStringLiteral("NewNotesShowRuler"));
    defaults.setBool(false, QStringLiteral("AutoRenameNotes"));
}
