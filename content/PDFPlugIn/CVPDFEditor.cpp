/*
 * Shows an item's PDF in a view with bars for paging, zoom and layout, and loads the document in
 * the background. startLoading numbers each request; documentDidArrive or loadDidTimeOut then ends
 * it, and both ignore a number that is no longer current. The outcome picks the page of a stacked
 * box: the pages, the progress view, a message or a password form. The editor owns the document
 * while the view only points to it, so the view has to be given its new document, or none, before
 * the old one is destroyed. Changes of layout and scale come back as signals and are stored with
 * the item.
 */
#include "content/PDFPlugIn/CVPDFEditor.h"

#include "content/PDFPlugIn/CVPDFView.h"
#include "model/CVItem.h"
#include "platform/binding/BindingOptions.h"
#include "platform/binding/KeyValueBinding.h"
#include "platform/binding/UserDefaultsController.h"
#include "platform/binding/ValueTransformer.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/UserDefaults.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFView.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/control/ProgressIndicator.h"
#include "platform/ui/menu/MenuItem.h"
#include "util/ui/CVMultiActionSegmentedControl.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Makes a bar with one 36-wide segment for each label; the caller sets actions, targets and menus.
CVMultiActionSegmentedControl* segmentedControl(const QStringList& labels, QWidget* parent)
{
    auto* control = new CVMultiActionSegmentedControl(QRectF(), parent);
    control->setSegmentCount(int(labels.size()));
    for (int segment = 0; segment < labels.size(); ++segment) {
        control->setLabel(labels[segment], segment);
        control->setWidth(36, segment);
    }
    // The fixed width is the sum of the segments plus 4: two labels give 76, four give 148.
    control->setFixedSize(36 * int(labels.size()) + 4, 24);
    return control;
}

} // namespace

CVPDFEditor::CVPDFEditor(CVItem* item, CVPlugIn* plugIn) : CVPlugInEditor(item, plugIn) {}

CVPDFEditor::~CVPDFEditor()
{
    // The view may outlive the editor in its host's tree: it must not keep the document it is losing.
    if (m_pdfView) {
        // The signals are cut before the document is taken away, so that a change reported by the
        // view cannot call into an editor that is being destroyed. m_pdfDocument is freed only
        // after this body, when the view has already let go of it.
        platform::unbind(m_pdfView, QStringLiteral("backgroundColor"));
        m_pdfView->disconnect(this);
        m_pdfView->setPdfDocument(nullptr);
    }
}

QWidget* CVPDFEditor::initialFirstResponder() const { return m_pdfView; }

QWidget* CVPDFEditor::loadView()
{
    auto* root = new QWidget;
    root->setObjectName(nibName());
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(6, 4, 6, 4);
    m_navigationSegmentedControl = segmentedControl({QStringLiteral("◀"), QStringLiteral("▶")}, root);
    m_zoomSegmentedControl = segmentedControl({QStringLiteral("+"), QStringLiteral("−"), QStringLiteral("Fit"),
                                               QStringLiteral("1:1")},
                                              root);
    auto* layoutControl = segmentedControl({platform::localizedString(QStringLiteral("Layout"))}, root);
    // The word needs more room than the 36 set by the helper, so segment and control are widened
    // together, again with 4 to spare: 70 + 4 = 74.
    layoutControl->setWidth(70, 0);
    layoutControl->setFixedSize(74, 24);
    m_pageLayoutMenu = std::make_unique<platform::Menu>(platform::localizedString(QStringLiteral("Page Layout")));
    const QStringList titles = {platform::localizedString(QStringLiteral("Single Page")),
                                platform::localizedString(QStringLiteral("Single Page Continuous")),
                                platform::localizedString(QStringLiteral("Two Pages")),
                                platform::localizedString(QStringLiteral("Two Pages Continuous"))};
    // The tag carries the display mode, so the order of the titles matters: "Two Pages" is tag 2,
    // and choosePageMode passes that 2 to the view. The preferences pane lists the same four in
    // the same order.
    for (int mode = 0; mode < titles.size(); ++mode) {
        platform::MenuItem* entry = m_pageLayoutMenu->addItemWithTitle(titles[mode], QStringLiteral("choosePageMode:"));
        entry->setTag(mode);
        entry->setTarget(this);
    }
    // As the menu's delegate the editor sets the tick in menuNeedsUpdate, so no code has to move
    // it when the mode changes.
    m_pageLayoutMenu->setDelegate(this);
    layoutControl->setMenu(m_pageLayoutMenu.get(), 0);
    bar->addWidget(m_navigationSegmentedControl);
    bar->addSpacing(8);
    bar->addWidget(m_zoomSegmentedControl);
    bar->addSpacing(8);
    bar->addWidget(layoutControl);
    bar->addStretch();
    column->addLayout(bar);

    // The box shows the pages, the progress view while a document loads, or the message of one that
    // did not open.
    m_contentBox = new QStackedWidget(root);
    column->addWidget(m_contentBox, 1);
    m_pdfView = new CVPDFView(m_contentBox);
    m_loadingView = new QWidget(m_contentBox);
    // A plain QWidget does not paint its palette's window colour as a child unless this is on;
    // without it the grey below would not show.
    m_loadingView->setAutoFillBackground(true);
    QPalette grey = m_loadingView->palette();
    grey.setColor(QPalette::Window, QColor(128, 128, 128));
    m_loadingView->setPalette(grey);
    auto* loadingLayout = new QVBoxLayout(m_loadingView);
    m_progressIndicator = new platform::ProgressIndicator(QRectF(0, 0, 32, 32), m_loadingView);
    m_progressIndicator->setStyle(platform::ProgressIndicator::Style::Spinning);
    m_progressIndicator->setIndeterminate(true);
    m_progressIndicator->setFixedSize(32, 32);
    loadingLayout->addWidget(m_progressIndicator, 0, Qt::AlignCenter);
    m_messageLabel = new QLabel(m_contentBox);
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setWordWrap(true);
    m_passwordView = new QWidget(m_contentBox);
    auto* passwordColumn = new QVBoxLayout(m_passwordView);
    passwordColumn->addStretch(1);
    m_passwordMessage = new QLabel(m_passwordView);
    m_passwordMessage->setAlignment(Qt::AlignCenter);
    m_passwordMessage->setWordWrap(true);
    m_passwordField = new QLineEdit(m_passwordView);
    m_passwordField->setEchoMode(QLineEdit::Password);
    m_passwordField->setMaximumWidth(240);
    auto* unlockButton = new QPushButton(platform::localizedString(QStringLiteral("Unlock")), m_passwordView);
    passwordColumn->addWidget(m_passwordMessage);
    passwordColumn->addWidget(m_passwordField, 0, Qt::AlignCenter);
    passwordColumn->addWidget(unlockButton, 0, Qt::AlignCenter);
    passwordColumn->addStretch(1);
    // The text is copied before the field is cleared, so the password does not stay in the form,
    // whether or not it turns out to be right.
    const auto unlock = [this] {
        const QString password = m_passwordField->text();
        m_passwordField->clear();
        unlockDocument(password);
    };
    connect(m_passwordField, &QLineEdit::returnPressed, this, unlock);
    connect(unlockButton, &QPushButton::clicked, this, unlock);
    m_contentBox->addWidget(m_pdfView);
    m_contentBox->addWidget(m_loadingView);
    m_contentBox->addWidget(m_messageLabel);
    m_contentBox->addWidget(m_passwordView);

    // Set-up: no document yet, fitted; the background follows the settings live.
    m_pdfView->setPdfDocument(nullptr);
    m_pdfView->setAutoScales(true);
    platform::UserDefaultsController& defaults = platform::UserDefaultsController::sharedUserDefaultsController();
    // With no colour under the key no binding is made, and the view keeps the background it
    // already has.
    if (platform::UserDefaults::standardUserDefaults().objectForKey(CVDefaultPDFBackgroundColorKey).isValid()) {
        platform::bind(m_pdfView, QStringLiteral("backgroundColor"), &defaults,
                       QStringLiteral("values.%1").arg(CVDefaultPDFBackgroundColorKey),
                       {{platform::BindingOption::ValueTransformerName,
                         platform::ValueTransformer::UnarchiveFromDataTransformerName}});
    }

    // The item's remembered layout and zoom, else the default layout, fitted.
    const QVariantMap state = item() ? item()->userDataDictionary() : QVariantMap();
    const QVariant storedMode = state.value(CVPDFDisplayModeKey);
    const QVariant defaultMode = platform::UserDefaults::standardUserDefaults().objectForKey(CVDefaultPDFDisplayModeKey);
    // Validity is tested, not the number, because 0 is a real mode: a stored 0 with a default of 3
    // gives 0. With neither value the result is 1, "Single Page Continuous".
    m_pdfView->setDisplayMode(storedMode.isValid() ? storedMode.toInt()
                                                   : (defaultMode.isValid() ? defaultMode.toInt() : 1));
    // Set after setAutoScales above, so that a remembered scale has the last word over fitting.
    if (state.contains(CVPDFScaleFactorKey))
        m_pdfView->setScaleFactor(state.value(CVPDFScaleFactorKey).toDouble());

    m_navigationSegmentedControl->setAction(QStringLiteral("goToPreviousPage:"), 0);
    m_navigationSegmentedControl->setTarget(m_pdfView, 0);
    m_navigationSegmentedControl->setAction(QStringLiteral("goToNextPage:"), 1);
    m_navigationSegmentedControl->setTarget(m_pdfView, 1);
    // Only a starting state: the first load below finds no document and calls updateNavigation,
    // which sets both segments from the view.
    m_navigationSegmentedControl->setEnabled(false, 0);
    m_navigationSegmentedControl->setEnabled(true, 1);
    m_zoomSegmentedControl->setAction(QStringLiteral("zoomIn:"), 0);
    m_zoomSegmentedControl->setTarget(m_pdfView, 0);
    m_zoomSegmentedControl->setAction(QStringLiteral("zoomOut:"), 1);
    m_zoomSegmentedControl->setTarget(m_pdfView, 1);
    m_zoomSegmentedControl->setAction(QStringLiteral("zoomToFit:"), 2);
    // Fit and actual size are handled by the editor's own methods, while the two steps before them
    // go straight to the view.
    m_zoomSegmentedControl->setTarget(this, 2);
    m_zoomSegmentedControl->setAction(QStringLiteral("zoomActualSize:"), 3);
    m_zoomSegmentedControl->setTarget(this, 3);

    // Connected only after the remembered layout and scale are in place, so that restoring them
    // does not write them back to the item through storeEditorState.
    connect(m_pdfView, &platform::PDFView::pageChanged, this, &CVPDFEditor::pageDidChange);
    connect(m_pdfView, &platform::PDFView::scaleChanged, this, &CVPDFEditor::scaleDidChange);
    connect(m_pdfView, &platform::PDFView::displayModeChanged, this, &CVPDFEditor::displayModeDidChange);

    // Comes last because startLoading uses the box, the progress indicator and both segmented
    // controls.
    loadDocument();
    return root;
}

// A reload of an unlocked document opens it with the password it was unlocked with.
void CVPDFEditor::loadDocument() { startLoading(m_pdfDocument ? m_pdfDocument->password() : QString()); }

// Read from the visible page of the box, so there is no separate flag to keep in step. Before
// loadView the answer is false.
bool CVPDFEditor::isAskingForPassword() const { return m_contentBox && m_contentBox->currentWidget() == m_passwordView; }

// The flag lasts until documentDidArrive reads it, which is how that method tells an unlock from a
// plain load. A document that still needs a password brings the form back with its message.
void CVPDFEditor::unlockDocument(const QString& password)
{
    m_unlocking = true;
    startLoading(password);
}

// Only redraws the pages; the document itself was already handed to the view by documentDidArrive.
void CVPDFEditor::documentDidUnlock()
{
    if (m_pdfView)
        m_pdfView->viewport()->update();
}

// Starts a request and returns at once; the result comes through documentDidArrive or
// loadDidTimeOut. Without a view there is nothing to load into and no request is made.
void CVPDFEditor::startLoading(const QString& password)
{
    if (!m_pdfView)
        return;
    // Raising the number makes every earlier request stale: if a revert starts load 4 while load 3
    // is running, both the answer and the timer of load 3 no longer match.
    const quint64 generation = ++m_loadGeneration;
    const QString path = item() ? item()->absoluteFilename() : QString();
    m_loading = true;
    // Pages that are already loaded stay visible during a reload. A document waiting for its
    // password counts as not loaded, so an unlock attempt does show the progress view.
    if (!m_pdfDocument || !m_pdfDocument->isLoaded()) {
        m_progressIndicator->startAnimation(nullptr);
        m_contentBox->setCurrentWidget(m_loadingView);
        updateNavigation();
        updateZoom();
    }
    platform::PDFDocument::loadFileInBackground(
        path, this,
        [this, generation, path](std::unique_ptr<platform::PDFDocument> document) {
            documentDidArrive(generation, path, std::move(document));
        },
        password);
    // The timer is not stopped when the answer arrives; loadDidTimeOut sees that the load is over
    // and does nothing. With the editor as context, the timer does not fire into a deleted editor.
    QTimer::singleShot(s_loadTimeoutMs, this, [this, generation] { loadDidTimeOut(generation); });
}

// Takes over the document of a finished load and chooses what the box shows. A document that
// failed to open is kept too, since its message and its need for a password are read from it.
void CVPDFEditor::documentDidArrive(quint64 generation, const QString& path,
                                    std::unique_ptr<platform::PDFDocument> document)
{
    // Only the newest load for the file shown now; anything else is a stale answer.
    const QString shownPath = item() ? item()->absoluteFilename() : QString();
    if (generation != m_loadGeneration || path != shownPath || !m_pdfView)
        return;
    m_loading = false;
    m_progressIndicator->stopAnimation(nullptr);
    const bool loaded = document->isLoaded();
    // The view must get the new pointer before the next line, because the move assignment frees
    // the old document, which the view may still be pointing to.
    m_pdfView->setPdfDocument(loaded ? document.get() : nullptr);
    m_pdfDocument = std::move(document);
    // Worked out before the flag is cleared, so that one attempt to unlock cannot affect a later
    // load.
    const bool unlocked = loaded && m_unlocking;
    m_unlocking = false;
    if (loaded) {
        // errorMessage() reads this label, so it has to be empty once the pages are shown.
        m_messageLabel->clear();
        m_contentBox->setCurrentWidget(m_pdfView);
    } else if (m_pdfDocument->needsPassword()) {
        // The hidden label gets the text as well, so that errorMessage() gives it while the
        // password form is in front.
        m_messageLabel->setText(m_pdfDocument->errorMessage());
        m_passwordMessage->setText(m_pdfDocument->errorMessage());
        m_contentBox->setCurrentWidget(m_passwordView);
        m_passwordField->setFocus();
    } else {
        // A file that does not open says why in place of the pages.
        showMessage(m_pdfDocument->errorMessage());
    }
    // Run for failures too: the view then has no document, and the segments have to follow.
    updateNavigation();
    updateZoom();
    if (unlocked)
        documentDidUnlock();
    // Waits until the view has its document, because highlightOccurrencesOfSearchString does
    // nothing without one.
    if (loaded)
        highlightSearchStringIfNeeded();
    // Sent for pages, password form and error alike; a listener has to ask the editor which it
    // was.
    Q_EMIT documentDidLoad();
}

void CVPDFEditor::loadDidTimeOut(quint64 generation)
{
    // Both tests are needed: a load that finished in time leaves the number unchanged and only
    // clears m_loading, while a newer load sets m_loading again under another number.
    if (generation != m_loadGeneration || !m_loading)
        return;
    // The answer that comes later belongs to no load any more.
    ++m_loadGeneration;
    m_loading = false;
    m_progressIndicator->stopAnimation(nullptr);
    // The view lets go first, then the document is freed. This also removes the old pages that a
    // slow reload had left on show.
    m_pdfView->setPdfDocument(nullptr);
    m_pdfDocument.reset();
    const QString name = item() ? QFileInfo(item()->absoluteFilename()).fileName() : QString();
    showMessage(platform::localizedString(QStringLiteral("The document \"%1\" took too long to open.")).arg(name));
    updateNavigation();
    updateZoom();
    Q_EMIT documentDidLoad();
}

void CVPDFEditor::showMessage(const QString& message)
{
    m_messageLabel->setText(message);
    m_contentBox->setCurrentWidget(m_messageLabel);
}

// Empty before loadView has made the label.
QString CVPDFEditor::errorMessage() const { return m_messageLabel ? m_messageLabel->text() : QString(); }

// The reload has only been started when this returns, and the result is that of the base class, so
// it does not tell whether the file opened. documentDidLoad marks the end.
bool CVPDFEditor::revertToSaved()
{
    loadDocument();
    return CVPlugInEditor::revertToSaved();
}

QVariantMap CVPDFEditor::displayAttributes() const
{
    if (!m_pdfView)
        return {};
    return {{CVPDFDisplayModeKey, m_pdfView->displayMode()}, {CVPDFScaleFactorKey, m_pdfView->scaleFactor()}};
}

// A key that is missing leaves that setting as it is, so a partial map is allowed.
void CVPDFEditor::setDisplayAttributes(const QVariantMap& attributes)
{
    if (!m_pdfView)
        return;
    if (attributes.contains(CVPDFDisplayModeKey))
        m_pdfView->setDisplayMode(attributes.value(CVPDFDisplayModeKey).toInt());
    if (attributes.contains(CVPDFScaleFactorKey))
        m_pdfView->setScaleFactor(attributes.value(CVPDFScaleFactorKey).toDouble());
}

bool CVPDFEditor::shouldHighlightSearchString() const
{
    // Only the preview pane selects the search term; an item tab never does.
    for (QWidget* widget = m_pdfView; widget; widget = widget->parentWidget()) {
        // Compares by class name up the chain of parents, so the answer depends on where the view
        // sits now and may change when it is moved to another host.
        if (widget->inherits("CVPreviewView"))
            return CVPlugInEditor::shouldHighlightSearchString();
    }
    return false;
}

void CVPDFEditor::highlightOccurrencesOfSearchString(const QString& string)
{
    if (!m_pdfView || !m_pdfView->window() || !m_pdfView->pdfDocument())
        return;
    // When nothing is found the current selection stays as it was.
    if (const auto found = m_pdfView->pdfDocument()->findString(string))
        m_pdfView->setCurrentSelection(*found);
}

void CVPDFEditor::unhighlightSearchString()
{
    if (m_pdfView)
        m_pdfView->clearSelection();
}

QString CVPDFEditor::selectedText() const
{
    if (!m_pdfView || m_pdfView->currentSelection().isEmpty())
        return QString();
    return m_pdfView->currentSelection().text;
}

void CVPDFEditor::zoomPreviewActualSize() { zoomActualSize(nullptr); }

void CVPDFEditor::zoomPreviewIn()
{
    if (m_pdfView)
        m_pdfView->zoomIn(nullptr);
}

void CVPDFEditor::zoomPreviewOut()
{
    if (m_pdfView)
        m_pdfView->zoomOut(nullptr);
}

bool CVPDFEditor::canZoomPreviewIn() const { return m_pdfView && m_pdfView->canZoomIn(); }
bool CVPDFEditor::canZoomPreviewOut() const { return m_pdfView && m_pdfView->canZoomOut(); }

void CVPDFEditor::zoomToFit(QObject*)
{
    if (m_pdfView)
        m_pdfView->setAutoScales(true);
}

void CVPDFEditor::zoomActualSize(QObject*)
{
    if (m_pdfView)
        m_pdfView->setScaleFactor(1.0);
}

// A sender that is not a menu item is ignored, so this cannot be used to set a mode without an
// entry and its tag.
void CVPDFEditor::choosePageMode(QObject* sender)
{
    if (auto* entry = qobject_cast<platform::MenuItem*>(sender); entry && m_pdfView)
        m_pdfView->setDisplayMode(entry->tag());
}

// The tags differ, so at most one entry is ticked; without a view all are off.
void CVPDFEditor::menuNeedsUpdate(platform::Menu* menu)
{
    for (platform::MenuItem* entry : menu->items())
        entry->setState(m_pdfView && entry->tag() == m_pdfView->displayMode() ? platform::MenuItem::OnState
                                                                               : platform::MenuItem::OffState);
}

void CVPDFEditor::updateNavigation()
{
    m_navigationSegmentedControl->setEnabled(m_pdfView->canGoToPreviousPage(), 0);
    m_navigationSegmentedControl->setEnabled(m_pdfView->canGoToNextPage(), 1);
}

// Only the two step segments depend on the scale; "Fit" and "1:1" are left alone.
void CVPDFEditor::updateZoom()
{
    m_zoomSegmentedControl->setEnabled(m_pdfView->canZoomIn(), 0);
    m_zoomSegmentedControl->setEnabled(m_pdfView->canZoomOut(), 1);
}

// The QPointer is null once the control has been destroyed, which can happen before the view's
// last signal.
void CVPDFEditor::pageDidChange()
{
    if (m_navigationSegmentedControl)
        updateNavigation();
}

void CVPDFEditor::scaleDidChange()
{
    if (!m_zoomSegmentedControl)
        return;
    updateZoom();
    storeEditorState(CVPDFScaleFactorKey, m_pdfView->scaleFactor());
}

void CVPDFEditor::displayModeDidChange() { storeEditorState(CVPDFDisplayModeKey, m_pdfView->displayMode()); }

// Changes one key in a copy of the item's dictionary and puts the whole back, so other keys
// survive. An equal value is not written again; a key not yet present reads as an invalid
// QVariant, so its first real value is stored.
void CVPDFEditor::storeEditorState(const QString& key, const QVariant& value)
{
    if (!item())
        return;
    QVariantMap state = item()->userDataDictionary();
    if (state.value(key) == value)
        return;
    state.insert(key, value);
    item()->setUserDataDictionary(state);
}
