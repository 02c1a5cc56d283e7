/*
 * Shows and edits the fonts and user style sheet of a shared web preferences object. Font values
 * are not copied here: getters read the preferences, and setters write them between change
 * notifications, which keep the bound font samples current. A font picked in a sample comes back
 * through the delegate method and goes through those same setters. The style sheet popup has no
 * binding, so its menu is rebuilt from the preferences after each change, normally by a call
 * deferred to the event loop. At most one such rebuild is pending at a time.
 */
#include "content/HTMLPlugIn/CVWebPlugInPrefsController.h"

#include "content/CVPrefsControls.h"
#include "platform/binding/KeyValueBinding.h"
#include "platform/core/Accessors.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/MainThread.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/FontSize.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/panel/OpenPanel.h"
#include "platform/web/WebPreferences.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

using platform::localizedString;

// The preferences are looked up by name and held as a plain pointer, which the destructor does not
// delete. Two controllers given the same identifier are meant to edit the same settings.
CVWebPlugInPrefsController::CVWebPlugInPrefsController(const QString& identifier)
    : m_webPreferences(platform::WebPreferences::preferencesWithIdentifier(identifier))
{
}

CVWebPlugInPrefsController::~CVWebPlugInPrefsController()
{
    // A deferred popup rebuild may still be queued for this object, so it is cancelled first. The
    // samples are bound to this object's keys, so their bindings must go before it does. A sample
    // already destroyed along with its view has left a null QPointer and is skipped.
    platform::MainThread::cancelPendingCalls(this);
    for (CVFontPreviewView* preview : {m_standardFontPreview.data(), m_fixedFontPreview.data()})
        if (preview)
            platform::unbindAll(preview);
}

const platform::KeyValueAccessors* CVWebPlugInPrefsController::accessors() const
{
    using Self = CVWebPlugInPrefsController;
    // Built once for all instances: the base class's keys, extended by the four font keys. The
    // strings must match those passed to fontRow in loadView and those in the change
    // notifications, or the samples would not follow the settings.
    static const platform::Accessors<Self> table = platform::Accessors<Self>(CVPlugInPrefsViewController::accessors())
                                                       .property("standardFontName", &Self::standardFontName, &Self::setStandardFontName)
                                                       .property("standardFontSize", &Self::standardFontSize, &Self::setStandardFontSize)
                                                       .property("fixedFontName", &Self::fixedFontName, &Self::setFixedFontName)
                                                       .property("fixedFontSize", &Self::fixedFontSize, &Self::setFixedFontSize);
    return &table;
}

QString CVWebPlugInPrefsController::title() const { return localizedString(QStringLiteral("Web Content")); }

QString CVWebPlugInPrefsController::standardFontName() const { return m_webPreferences->standardFontFamily(); }
double CVWebPlugInPrefsController::standardFontSize() const { return m_webPreferences->defaultFontSize(); }
QString CVWebPlugInPrefsController::fixedFontName() const { return m_webPreferences->fixedFontFamily(); }
double CVWebPlugInPrefsController::fixedFontSize() const { return m_webPreferences->defaultFixedFontSize(); }

void CVWebPlugInPrefsController::setStandardFontName(const QString& name)
{
    // The write has to sit between the two notifications, under the same key, for observers such
    // as the bound sample to pick up the new family.
    willChangeValueForKey(QStringLiteral("standardFontName"));
    m_webPreferences->setStandardFontFamily(name);
    didChangeValueForKey(QStringLiteral("standardFontName"));
}

void CVWebPlugInPrefsController::setStandardFontSize(double size)
{
    // NaN, infinities and sizes below 1 are dropped before any notification, so the old size stays
    // and observers hear nothing. The test precedes rounding: 0.6 is refused although it would
    // round to 1.
    if (!std::isfinite(size) || size < 1)
        return;
    willChangeValueForKey(QStringLiteral("standardFontSize"));
    // The preferences hold whole sizes, so 12.5 is stored as 13, and standardFontSize() then
    // reports 13.
    m_webPreferences->setDefaultFontSize(int(std::lround(size)));
    didChangeValueForKey(QStringLiteral("standardFontSize"));
}

void CVWebPlugInPrefsController::setFixedFontName(const QString& name)
{
    willChangeValueForKey(QStringLiteral("fixedFontName"));
    m_webPreferences->setFixedFontFamily(name);
    didChangeValueForKey(QStringLiteral("fixedFontName"));
}

void CVWebPlugInPrefsController::setFixedFontSize(double size)
{
    // Same rule as for the standard size: a value that is not finite or is below 1 changes
    // nothing.
    if (!std::isfinite(size) || size < 1)
        return;
    willChangeValueForKey(QStringLiteral("fixedFontSize"));
    m_webPreferences->setDefaultFixedFontSize(int(std::lround(size)));
    didChangeValueForKey(QStringLiteral("fixedFontSize"));
}

QWidget* CVWebPlugInPrefsController::loadView()
{
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    auto* rows = new QFormLayout;
    // The preview member is taken by reference because the lambda creates the sample and stores it
    // there, where the delegate method and the destructor look for it.
    auto fontRow = [&](QPointer<CVFontPreviewView>& preview, const QString& nameKey, const QString& sizeKey) {
        auto* row = new QHBoxLayout;
        // Narrower than the other panes' samples, so that "Fixed-width font:" keeps its whole label.
        preview = new CVFontPreviewView(QRectF(0, 0, 230, 40));
        preview->setFixedSize(230, 40);
        preview->setDelegate(this);
        auto* choose = new platform::Button(QRectF(0, 0, 80, 28));
        choose->setTitle(localizedString(QStringLiteral("Set…")));
        choose->setFixedSize(80, 28);
        // The button acts on the sample, not on this controller. The chosen font returns through
        // fontPreviewView, since this object is the sample's delegate.
        choose->setTarget(preview);
        choose->setAction(QStringLiteral("showFontPanel:"));
        row->addWidget(preview);
        row->addWidget(choose);
        row->addStretch(1);
        // Ties the sample to the named keys of this controller, so a reset or a newly picked font
        // shows without any code here touching the sample.
        platform::bind(preview, QStringLiteral("fontName"), this, nameKey);
        platform::bind(preview, QStringLiteral("fontSize"), this, sizeKey);
        return row;
    };
    rows->addRow(localizedString(QStringLiteral("Standard font:")), fontRow(m_standardFontPreview, QStringLiteral("standardFontName"), QStringLiteral("standardFontSize")));
    rows->addRow(localizedString(QStringLiteral("Fixed-width font:")), fontRow(m_fixedFontPreview, QStringLiteral("fixedFontName"), QStringLiteral("fixedFontSize")));
    m_stylesheetPopup = new platform::PopUpButton(QRectF(0, 0, 220, 26));
    m_stylesheetPopup->setFixedSize(220, 26);
    // Must follow the creation of the popup, because updateStylesheetPopup does nothing while
    // there is none.
    updateStylesheetPopup();
    rows->addRow(localizedString(QStringLiteral("Style sheet:")), m_stylesheetPopup);
    column->addLayout(rows);
    column->addWidget(CVPrefsControls::checkbox(localizedString(QStringLiteral("Zoom whole pages, not only their text")),
                                                QStringLiteral("WebKitDebugFullPageZoomPreferenceKey"), true));
    column->addWidget(CVPrefsControls::label(localizedString(QStringLiteral("Stored web pages never run scripts, plug-ins or Java."))));
    column->addStretch(1);
    return view;
}

void CVWebPlugInPrefsController::fontPreviewView(CVFontPreviewView* view, const QFont& font)
{
    // The fixed-width sample is recognised by its pointer; any other sender counts as the standard
    // one. Family and size are set separately, so a refused size still leaves the new family in
    // place.
    if (view == m_fixedFontPreview) {
        setFixedFontName(font.family());
        setFixedFontSize(platform::fontSize(font));
    } else {
        setStandardFontName(font.family());
        setStandardFontSize(platform::fontSize(font));
    }
}

void CVWebPlugInPrefsController::revertToInitialValues()
{
    // Plug-ins and Java stay off: the program's pages never run them.
    m_webPreferences->setPlugInsEnabled(false);
    m_webPreferences->setJavaEnabled(false);
    // The fonts go through this class's setters rather than straight to the preferences, so that
    // the samples are notified.
    setStandardFontName(QStringLiteral("Times"));
    setStandardFontSize(16);
    setFixedFontName(QStringLiteral("Courier"));
    setFixedFontSize(13);
    platform::UserDefaults::standardUserDefaults().setBool(true, QStringLiteral("WebKitDebugFullPageZoomPreferenceKey"));
    // Only the switch is turned off. The location is kept, so the popup goes on listing the file
    // but selects "None Selected".
    m_webPreferences->setUserStyleSheetEnabled(false);
    updateStylesheetPopup();
}

void CVWebPlugInPrefsController::updateStylesheetPopup()
{
    // Cleared before the early return: left set, it would make scheduleStylesheetPopupUpdate
    // ignore every later request.
    m_stylesheetPopupUpdateScheduled = false;
    if (!m_stylesheetPopup)
        return;
    auto* menu = new platform::Menu(localizedString(QStringLiteral("Style Sheet")));
    platform::MenuItem* none = menu->addItemWithTitle(localizedString(QStringLiteral("None Selected")));
    none->setTarget(this);
    none->setAction(QStringLiteral("chooseStylesheet:"));
    platform::MenuItem* current = nullptr;
    const QUrl location = m_webPreferences->userStyleSheetLocation();
    if (!location.isEmpty()) {
        // A local file shows by its last path component, so /styles/print.css appears as
        // "print.css". A location with no file name shows as the whole URL.
        const QString name = location.isLocalFile() ? QFileInfo(location.toLocalFile()).fileName() : location.fileName();
        current = menu->addItemWithTitle(name.isEmpty() ? location.toDisplayString() : name);
        // The URL travels with the item, and chooseStylesheet reads it back. "None Selected"
        // carries none, which is how that method tells the two apart.
        current->setRepresentedObject(location);
        current->setTarget(this);
        current->setAction(QStringLiteral("chooseStylesheet:"));
    }
    menu->addItem(platform::MenuItem::separatorItem());
    platform::MenuItem* choose = menu->addItemWithTitle(localizedString(QStringLiteral("Choose...")));
    choose->setTarget(this);
    choose->setAction(QStringLiteral("chooseStylesheetFile:"));
    m_stylesheetPopup->setMenu(menu);
    // A remembered but disabled style sheet stays in the menu without being selected.
    m_stylesheetPopup->selectItem(current && m_webPreferences->userStyleSheetEnabled() ? current : none);
}

void CVWebPlugInPrefsController::scheduleStylesheetPopupUpdate()
{
    // Several requests before the event loop runs collapse into one rebuild, which reads the
    // preferences at that moment and so shows the latest state.
    if (m_stylesheetPopupUpdateScheduled)
        return;
    m_stylesheetPopupUpdateScheduled = true;
    QPointer<CVWebPlugInPrefsController> self(this);
    platform::MainThread::performLater([self] {
        if (self)
            self->updateStylesheetPopup();
    }, this);
}

void CVWebPlugInPrefsController::chooseStylesheet(QObject* sender)
{
    auto* item = qobject_cast<platform::MenuItem*>(sender);
    // A sender that is not a menu item, or an item without a URL, gives an empty location and
    // turns the style sheet off.
    const QUrl location = item ? item->representedObject().toUrl() : QUrl();
    if (location.isEmpty()) {
        m_webPreferences->setUserStyleSheetEnabled(false);
    } else {
        // The location is set before the switch, so that enabling does not briefly put the
        // previous style sheet in force.
        m_webPreferences->setUserStyleSheetLocation(location);
        m_webPreferences->setUserStyleSheetEnabled(true);
        // A file that cannot be used is told now, while the user is here.
        m_webPreferences->userStyleSheetText();
    }
    scheduleStylesheetPopupUpdate();
}

void CVWebPlugInPrefsController::chooseStylesheetFile(QObject*)
{
    platform::OpenPanel panel;
    panel.setCanChooseFiles(true);
    panel.setCanChooseDirectories(false);
    panel.setAllowsMultipleSelection(false);
    panel.setAllowedFileTypes({QStringLiteral("css")});
    const QUrl location = m_webPreferences->userStyleSheetLocation();
    // Only a local style sheet has a folder to start in; otherwise the panel keeps its own
    // starting directory.
    if (location.isLocalFile())
        panel.setDirectoryURL(QUrl::fromLocalFile(QFileInfo(location.toLocalFile()).absolutePath()));
    if (panel.runModal() == platform::SavePanel::OKButton && panel.URL().isLocalFile()) {
        m_webPreferences->setUserStyleSheetLocation(panel.URL());
        m_webPreferences->setUserStyleSheetEnabled(true);
        m_webPreferences->userStyleSheetText();
    }
    // Cancelled, the popup shows again what is in force.
    scheduleStylesheetPopupUpdate();
}
