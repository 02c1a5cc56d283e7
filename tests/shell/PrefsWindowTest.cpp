/*
 * Drives the preferences window the way a user would, through toolbar selectors, control actions
 * and button clicks, then compares the stored settings, the alerts and the window's geometry with
 * what is expected. The fixture gives each test its own updater and window controller and puts in
 * a scripted presenter, whose answers are queued before the step that raises an alert. Settings
 * live in a store shared by the whole process, so keys are removed again after a test. The update
 * tests serve records from a loopback server and pump the event loop until checkDidEnd brings an
 * outcome; the scheduling ones also replace the clock, so due times move only when told to.
 */
#include "platform/binding/ValueTransformer.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/PopUpButton.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/panel/ScriptedPresenter.h"
#include "platform/ui/toolbar/Toolbar.h"
#include "platform/ui/toolbar/ToolbarView.h"
#include "platform/ui/view/View.h"
#include "platform/ui/window/Window.h"
#include "shell/CVAdvancedPrefsController.h"
#include "shell/CVAppController.h"
#include "shell/CVGeneralPrefsController.h"
#include "shell/CVPrefsController.h"
#include "shell/CVPrefsToolbarController.h"
#include "shell/CVPrefsWindow.h"
#include "shell/CVPreviewPrefsController.h"
#include "content/CVBuiltInPlugIns.h"
#include "content/CVPlugInPrefsViewController.h"
#include "content/PDFPlugIn/CVPDFPlugIn.h"
#include "content/core/CVPlugInManager.h"
#include "platform/ui/table/TableView.h"
#include "shell/CVSoftwareUpdatePrefsController.h"
#include "shell/CVSoftwareUpdater.h"
#include "framework/HVNSWUpdateChecker.h"
#include "framework/HVNUpdateNotificationPanel.h"
#include "platform/core/ManualClock.h"
#include "platform/core/PropertyList.h"
#include "tests/framework/LoopbackHttpServer.h"
#include "shell/CVImportPrefsController.h"
#include "model/CVLibraryManager.h"
#include "shell/CVTagsPrefsController.h"
#include "tests/support/TestHelpers.h"
#include "util/AutostartLoginItems.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using platform::ScriptedPresenter;
using platform::UserDefaults;

namespace {

// The store is shared by the process, so what a test writes here is still there for the next test
// unless touchedKeys() lists the key or the test removes it itself.
UserDefaults& prefsDefaults() { return UserDefaults::standardUserDefaults(); }

// A pane that refuses to be left while told to, in the shelf's slot.
class RefusingPane : public CVPrefsViewController {
public:
    using CVPrefsViewController::CVPrefsViewController;
    // Using the shelf's own identifier puts this pane into a slot the toolbar already knows, so
    // click() reaches it like any other pane.
    QString identifier() const override { return CVPrefsToolbarController::ShelfPrefsIdentifier; }
    QString prefsTitle() const override { return QStringLiteral("Shelf"); }
    // While this answers false, the test expects both a switch to another pane and the closing of
    // the window to be held back.
    bool endShowPrefs() override { return !refuses; }
    // Changed by the test after the pane is on screen. It starts as false so that the pane lets go
    // unless told otherwise.
    bool refuses = false;

protected:
    QWidget* loadForm() override
    {
        // The widget has no parent here and nothing in this class deletes it, so the caller of
        // loadForm() has to take it over.
        auto* form = new QWidget;
        // A bare widget without a layout has no size hint, so the minimum gives the pane a
        // definite size for the window to follow.
        form->setMinimumSize(600, 420);
        return form;
    }
};

// Adding the height gives the top because y grows upwards in window frames. With y 100 and height
// 400 the top is 500; a pane 300 high keeps it there only if y moves to 200.
double topEdge(platform::Window* window) { return window->frame().y() + window->frame().height(); }
// Stays the same over a resize only if x moves by half the change in width: x 100 with width 200
// and x 50 with width 300 both give 200.
double centreX(platform::Window* window) { return window->frame().x() + window->frame().width() / 2; }

// The value the user sets in a control, handed to its action as a click would.
void chooseInControl(QObject* control, const QVariant& value)
{
    // The pop-up is tried before the button, so an object that is both gets an index and not an
    // on/off state. The value is read to suit the control: an index, a truth value or a text.
    if (auto* popUp = qobject_cast<platform::PopUpButton*>(control))
        popUp->selectItemAtIndex(value.toInt());
    else if (auto* box = qobject_cast<platform::Button*>(control))
        box->setState(value.toBool() ? platform::ButtonCell::OnState : platform::ButtonCell::OffState);
    else if (auto* field = qobject_cast<platform::TextField*>(control))
        field->setStringValue(value.toString());
    // The setters above change what the control shows; the action sent here is what stands for the
    // user's choice. The object passed in must be a platform::Control, since the result of the
    // cast is used directly.
    auto* asControl = qobject_cast<platform::Control*>(control);
    asControl->sendAction(asControl->action(), asControl->target());
}

// An update record of the given version, as the update server sends it.
QByteArray updateRecordResponse(qint64 version)
{
    // Only the version and the text made from it differ between responses: version 7 gives the
    // identifier 7 and the string "2.7". Callers pass the checker's current version for "up to
    // date" and one more for "newer".
    const QVariantMap map{{QStringLiteral("productIdentifier"), QStringLiteral("com.halvern.Corvale")},
                          {QStringLiteral("productName"), QStringLiteral("Corvale")},
                          {QStringLiteral("versionIdentifier"), version},
                          {QStringLiteral("versionString"), QStringLiteral("2.%1").arg(version)},
                          {QStringLiteral("directDownloadURL"), QStringLiteral("https://www.example.org/Corvale.tar.gz")},
                          {QStringLiteral("productPageURL"), QStringLiteral("https://www.example.org/corvale")},
                          {QStringLiteral("updateInfoURL"), QStringLiteral("http://127.0.0.1:9/notes")}};
    // The record travels as an XML property list inside a complete HTTP success response, so the
    // result can be given to a server as it is.
    return test::LoopbackHttpServer::ok(platform::PropertyList::toData(map, platform::PropertyListFormat::Xml), "text/xml");
}

// A loopback server that keeps every request waiting until it is told to answer.
class HeldHttpServer {
public:
    // Counts a request once its headers are complete and then leaves it open, which lets a test do
    // things while an update check is under way. The lambdas capture this, so the object has to
    // stay where it is while the server lives.
    HeldHttpServer()
    {
        // Port 0 lets the system pick a free port, so parallel runs don't collide. url() reads the
        // chosen port back and is therefore of use only after this call.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // One signal may find several connections waiting, so the queue is emptied until it
            // returns null.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                m_sockets.append(socket);
                // The socket is also the context object, so this connection ends with the socket.
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A request can arrive in pieces, even with the blank line split between two
                    // of them, so the bytes are gathered per socket and the search runs over all
                    // received so far.
                    m_received[socket].append(socket->readAll());
                    // The blank line ends the headers. The second condition keeps a socket from
                    // being counted twice when more bytes follow.
                    if (m_received[socket].contains("\r\n\r\n") && !m_complete.contains(socket))
                        m_complete.append(socket);
                });
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/record.plist").arg(m_server.serverPort()); }
    // Counts requests whose headers have arrived, not mere connections. Answered ones stay in the
    // count, so a test can still see afterwards that no further request came.
    qsizetype requestCount() const { return m_complete.size(); }
    // Answers the requests complete at this moment; one that is still arriving gets nothing.
    // Callers therefore wait for requestCount() first.
    void answerAll(const QByteArray& response)
    {
        // The const view keeps the loop from detaching a copy of the list.
        for (QTcpSocket* socket : std::as_const(m_complete)) {
            socket->write(response);
            // The socket closes after the pending bytes have been written, so the response is not
            // cut short, and the close tells the client that nothing more follows.
            socket->disconnectFromHost();
        }
    }

private:
    // Parent of the sockets it accepts, so the raw pointers kept below need no delete.
    QTcpServer m_server;
    QList<QTcpSocket*> m_sockets;
    // Bytes received so far for each socket, joined across reads until the end of the headers can
    // be found.
    QHash<QTcpSocket*, QByteArray> m_received;
    // Sockets whose headers are complete, each entered once; the base of requestCount() and the
    // ones answerAll() writes to.
    QList<QTcpSocket*> m_complete;
};

} // namespace

// Holds what the tests share. The order of the members matters, because C++ destroys them in
// reverse: the window controller goes before the updater whose address it was given, and the
// updater before the clock.
class PrefsWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Bindings and TransformersGiveThePanesTexts look transformers up by name, so they are
        // registered before a pane is built.
        CVAppController::registerValueTransformers();
        auto scripted = std::make_unique<ScriptedPresenter>();
        // The plain pointer is taken before ownership passes to install(), as it is the tests' way
        // to queue answers and read what was presented.
        presenter = scripted.get();
        // install() hands back the presenter that was in place; it is kept so that TearDown can
        // restore it.
        previous = platform::Presenter::install(std::move(scripted));
        // The application delegate registers the shelf's pane for the run; these tests choose their own.
        CVPrefsController::setPaneFactory(CVPrefsToolbarController::ShelfPrefsIdentifier, nullptr);
        // Built after the shelf's factory has been cleared, so this controller starts with no
        // shelf pane. A test that wants one sets a factory and builds a new controller.
        prefs = std::make_unique<CVPrefsController>(&updater);
    }
    // Undoes SetUp in an order that takes the window away first, while the scripted presenter is
    // still in place for whatever its destruction brings up.
    void TearDown() override
    {
        prefs.reset();
        // A test's factory may refer to locals of the test body, which are gone by now, so it must
        // not stay registered.
        CVPrefsController::setPaneFactory(CVPrefsToolbarController::ShelfPrefsIdentifier, nullptr);
        // The scripted presenter is displaced here, so the presenter pointer must not be used
        // after this line.
        platform::Presenter::install(std::move(previous));
        // The scheduling tests hand over the address of the fixture's clock; this drops it before
        // that member is destroyed.
        platform::Clock::setCurrent(nullptr);
        // The keys are removed, not set to a default, so the next test finds them unset. The
        // automatic-check test relies on that for the time of the last check.
        for (const QString& key : touchedKeys())
            prefsDefaults().removeObjectForKey(key);
    }
    // A key newly written by a test belongs in this list, or the test has to remove it itself, as
    // the Previews test does with its two. The last key is listed although no test writes it
    // directly.
    static QStringList touchedKeys()
    {
        return {QStringLiteral("DefaultOpenItemsAction"), QStringLiteral("EditNewItemNameInList"), QStringLiteral("DefaultNewItemsAction"),
                QStringLiteral("GenerateWebThumbnails"), QStringLiteral("SaveTabbedItemsAutomatically"),
                QStringLiteral("CVHideLibraryWindowAtStartup"), QStringLiteral("PreserveSearchField"), QStringLiteral("CVSearchLibraryOnEnter"),
                QStringLiteral("CVHighlightSearchTextInPreview"), QStringLiteral("ConfirmItemDelete"), QStringLiteral("ConfirmFolderDelete"),
                QStringLiteral("ConfirmGroupDelete"), QStringLiteral("ConfirmLabelDelete"), QStringLiteral("ConfirmTagDelete"),
                QStringLiteral("ConfirmTagBundleDelete"), QStringLiteral("AutoTaggingEnabled"), QStringLiteral("AutoTagSavedItems"),
                QStringLiteral("AutoTagImportedItems"), QStringLiteral("MaxAutoTagsCount"), QStringLiteral("AutoTagMinScoreFactor"),
                QStringLiteral("CVExportOpenMetaTags"), QStringLiteral("CVExportTagsToSpotlightComments"), QStringLiteral("CVPrefixExportedTags"),
                QStringLiteral("CVExportedTagsPrefix"), CVSoftwareUpdater::AutomaticChecksKey, CVSoftwareUpdater::CheckIntervalKey,
                CVSoftwareUpdater::FeedURLKey, CVSoftwareUpdater::LastCheckTimeKey, HVNLastSWUpdateVersionKey};
    }
    // Shows a pane through its toolbar item, as a click does.
    void click(const QString& identifier)
    {
        // An unknown identifier ends this helper but not the test that called it, which is why
        // callers go on to check the current pane.
        platform::ToolbarItem* item = prefs->toolbarController()->item(identifier);
        ASSERT_TRUE(item);
        // The action is a selector that ends in a colon, while invokeMethod() wants the bare
        // method name: "performMiniaturize:" would become "performMiniaturize". The argument
        // stands for an absent sender. Window and test share a thread, so the call is direct and
        // the pane has changed when it returns.
        ASSERT_TRUE(QMetaObject::invokeMethod(prefs.get(), item->action().chopped(1).toUtf8().constData(), Q_ARG(QObject*, nullptr)));
    }
    // Presses the pane's reset button and answers the question with code.
    void resetPane(CVPrefsViewController* pane, qint64 code)
    {
        // Queued first, because the click further down is what raises the question.
        presenter->answerAlert(code);
        // The result is ignored; the call is made so that the pane's view is built before its
        // button is used.
        pane->view();
        pane->resetButton()->performClick(nullptr);
        // Waits until the latest presentation is marked as answered instead of assuming that this
        // happened during the click.
        ASSERT_TRUE(test::runUntil([&] { return !presenter->presentations().isEmpty() && presenter->presentations().last().answered; }));
        // One more pass lets work queued by the answer run before the caller reads the settings.
        QCoreApplication::processEvents();
    }

    // Outlives the updater, whose timers may read it.
    platform::ManualClock clock{QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC)};
    // The window controller works on this updater through a pointer, so both the panes and a test
    // that calls it directly change the same object.
    CVSoftwareUpdater updater;
    // Does not own the presenter; valid from SetUp until TearDown puts the previous one back.
    ScriptedPresenter* presenter = nullptr;
    // The presenter displaced in SetUp, owned here for the length of the test.
    std::unique_ptr<platform::Presenter> previous;
    // A test may replace it to pick up a pane factory set after SetUp; TearDown resets whichever
    // one is current.
    std::unique_ptr<CVPrefsController> prefs;
};

// The first showing: General on a centred window, titled after it, with a toolbar of the six panes that
// exist (the shelf's slot is made but not shown) and no way to hide it.
TEST_F(PrefsWindowTest, FirstShowingShowsGeneralCentred)
{
    prefs->showPrefsWindow();
    platform::Window* window = prefs->window();
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(prefs->currentController());
    // No pane has been chosen yet, so this is the controller's own first choice.
    EXPECT_EQ(prefs->currentController()->identifier(), QStringLiteral("GeneralPrefs"));
    EXPECT_EQ(window->title(), QStringLiteral("Preferences - General"));
    platform::Toolbar* toolbar = window->toolbar();
    ASSERT_TRUE(toolbar);
    EXPECT_EQ(toolbar->identifier(), QStringLiteral("Prefs Toolbar"));
    EXPECT_FALSE(toolbar->allowsUserCustomization());
    EXPECT_EQ(toolbar->selectedItemIdentifier(), QStringLiteral("GeneralPrefs"));
    // Two lists are compared on purpose. The toolbar offers six items, while the toolbar
    // controller below knows seven, with the shelf between Previews and Tags; the difference comes
    // from the shelf having no factory.
    EXPECT_EQ(toolbar->itemIdentifiers(), (QStringList{QStringLiteral("GeneralPrefs"), QStringLiteral("ImportPrefs"), QStringLiteral("PreviewPrefs"),
                                                       QStringLiteral("TagsPrefs"), QStringLiteral("SoftwareUpdatePrefs"), QStringLiteral("AdvancedPrefs")}));
    EXPECT_EQ(prefs->toolbarController()->itemIdentifiersArray(),
              (QStringList{QStringLiteral("GeneralPrefs"), QStringLiteral("ImportPrefs"), QStringLiteral("PreviewPrefs"), QStringLiteral("ShelfPrefs"),
                           QStringLiteral("TagsPrefs"), QStringLiteral("SoftwareUpdatePrefs"), QStringLiteral("AdvancedPrefs")}));
    const QRectF screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Two units of slack leave room for rounding when the window is centred.
    EXPECT_NEAR(centreX(window), screen.center().x(), 2);
    // The content is the pane's view, its size the window's.
    EXPECT_EQ(window->contentRectForFrameRect(window->frame()).size(), prefs->currentController()->view()->frame().size());

    // The menu check belongs to the concrete window class, so the window is cast down, and a null
    // result stops the test before it is used.
    auto* prefsWindow = dynamic_cast<CVPrefsWindow*>(window);
    ASSERT_TRUE(prefsWindow);
    // The second item is the counter-check: without it, a window that turned down every menu item
    // would pass too.
    platform::MenuItem hideToolbar(QStringLiteral("Hide Toolbar"), QStringLiteral("toggleToolbarShown:"));
    platform::MenuItem other(QStringLiteral("Minimize"), QStringLiteral("performMiniaturize:"));
    EXPECT_FALSE(prefsWindow->validateMenuItem(&hideToolbar));
    EXPECT_TRUE(prefsWindow->validateMenuItem(&other));

    // A later showing keeps the window where the user left it, with the pane last shown.
    click(QStringLiteral("TagsPrefs"));
    // A corner position that centring would not produce, so a window centred again on the second
    // showing would be noticed.
    window->setFrameOrigin(QPointF(40, 60));
    window->orderOut(nullptr);
    prefs->showPrefsWindow();
    // QRectF calls the point at x and y its top left. As y grows upwards here, that is the
    // window's lower left corner, the very point given to setFrameOrigin().
    EXPECT_EQ(window->frame().topLeft(), QPointF(40, 60));
    EXPECT_EQ(prefs->currentController()->identifier(), QStringLiteral("TagsPrefs"));
}

// Switching keeps the top edge and the horizontal centre while the size follows the pane; panes are made
// once and kept; choosing the pane shown changes nothing.
TEST_F(PrefsWindowTest, SwitchingPanesKeepsTopEdgeAndCentre)
{
    prefs->showPrefsWindow();
    platform::Window* window = prefs->window();
    // Kept to compare the object itself after the round trip; getting the same pointer back shows
    // that the pane was not built anew.
    CVPrefsViewController* general = prefs->currentController();
    // Both reference values are taken once, before the first switch, so small shifts that add up
    // over several switches would show.
    const double top = topEdge(window);
    const double centre = centreX(window);
    // The round ends on General, the pane it began with, which the checks after the loop depend
    // on.
    for (const QString& identifier : {QStringLiteral("AdvancedPrefs"), QStringLiteral("TagsPrefs"), QStringLiteral("SoftwareUpdatePrefs"),
                                      QStringLiteral("GeneralPrefs")}) {
        click(identifier);
        CVPrefsViewController* pane = prefs->currentController();
        ASSERT_EQ(pane->identifier(), identifier);
        EXPECT_EQ(window->toolbar()->selectedItemIdentifier(), identifier);
        // The toolbar marks the pane shown, and only it.
        auto* toolbarView = window->findChild<platform::ToolbarView*>();
        ASSERT_TRUE(toolbarView);
        // Items without a button are passed over, and so is the shelf. For the others the checked
        // state must equal "this is the pane chosen", which tests the marked button and the
        // unmarked ones together.
        for (platform::ToolbarItem* item : window->toolbar()->items())
            if (QToolButton* button = toolbarView->buttonForItem(item); button && item->itemIdentifier() != QStringLiteral("ShelfPrefs"))
                EXPECT_EQ(button->isChecked(), item->itemIdentifier() == identifier)
                    << identifier.toStdString() << " " << item->itemIdentifier().toStdString();
        // One unit of slack covers rounding when a height or width does not divide evenly.
        EXPECT_NEAR(topEdge(window), top, 1) << identifier.toStdString();
        EXPECT_NEAR(centreX(window), centre, 1) << identifier.toStdString();
        EXPECT_EQ(window->contentRectForFrameRect(window->frame()).size(), pane->view()->frame().size());
        // Only the pane shown is in the window, its controls on screen.
        EXPECT_TRUE(pane->view()->isDescendantOf(window->contentView()));
        EXPECT_TRUE(pane->resetButton()->isVisible()) << identifier.toStdString();
        // Read straight after the click with no pass of the event loop in between, so the pane has
        // to be fully opaque by the time the switch returns.
        EXPECT_EQ(pane->view()->alphaValue(), 1.0) << identifier.toStdString();
        // The pane left behind must be taken out of the window, not merely hidden beneath the new
        // one.
        EXPECT_EQ(window->contentView()->subviews().size(), 1);
    }
    EXPECT_EQ(prefs->currentController(), general);
    EXPECT_EQ(window->title(), QStringLiteral("Preferences - General"));
    // A pane can be asked for by identifier while another is shown. Its title has a space that its
    // identifier lacks, so one is not derived by simply reusing the other.
    EXPECT_EQ(prefs->paneForIdentifier(QStringLiteral("SoftwareUpdatePrefs"))->prefsTitle(), QStringLiteral("Software Update"));

    // Serves as a marker. A switch sets the title, so if this text survives the click, choosing
    // the pane already shown did no work.
    window->setTitle(QStringLiteral("unchanged"));
    const QRectF frame = window->frame();
    click(QStringLiteral("GeneralPrefs"));
    EXPECT_EQ(window->title(), QStringLiteral("unchanged"));
    EXPECT_EQ(window->frame(), frame);
}

// A pane that refuses to be left keeps the window on it: the toolbar snaps back and closing is refused,
// Escape included; once it lets go, Escape closes the window. A shelf pane given by the shelf shows its slot.
TEST_F(PrefsWindowTest, PaneThatRefusesKeepsTheWindow)
{
    // Filled in by the factory when the pane is made. The controller owns the pane, so this
    // pointer is good only while the controller exists.
    RefusingPane* shelf = nullptr;
    // The lambda writes to a local of this test, so it must not be called after the test ends;
    // TearDown clears it.
    CVPrefsController::setPaneFactory(CVPrefsToolbarController::ShelfPrefsIdentifier, [&](platform::Window* window) {
        auto pane = std::make_unique<RefusingPane>(window);
        shelf = pane.get();
        return pane;
    });
    // The controller from SetUp was built while the shelf had no factory, so a new one is needed
    // for the shelf to appear.
    prefs = std::make_unique<CVPrefsController>(&updater);
    prefs->showPrefsWindow();
    platform::Window* window = prefs->window();
    // With a factory in place the toolbar shows the complete list, where the first test sees it
    // without the shelf.
    EXPECT_EQ(window->toolbar()->itemIdentifiers(), CVPrefsToolbarController::paneIdentifiers());
    click(QStringLiteral("ShelfPrefs"));
    ASSERT_TRUE(shelf);
    shelf->refuses = true;
    click(QStringLiteral("AdvancedPrefs"));
    EXPECT_EQ(prefs->currentController(), shelf);
    // The click asked for Advanced, so the selection has to be put back to the pane that stayed.
    EXPECT_EQ(window->toolbar()->selectedItemIdentifier(), QStringLiteral("ShelfPrefs"));
    // Refusing concerns what is shown. The pane that was turned away can still be fetched by its
    // identifier.
    EXPECT_EQ(prefs->paneForIdentifier(QStringLiteral("AdvancedPrefs"))->identifier(), QStringLiteral("AdvancedPrefs"));

    // Closing goes through performClose(), which can be refused; orderOut(), used in the first
    // test, just hides the window.
    window->performClose(nullptr);
    EXPECT_TRUE(window->isVisible());
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    // Nothing but the flag changes between the two Escape presses, so the different result comes
    // from the pane's answer alone.
    shelf->refuses = false;
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

// Each pane's reset asks once; "Cancel" leaves every setting, "Reset" writes the pane's values.
TEST_F(PrefsWindowTest, ResetAsksAndWritesEachPanesValues)
{
    prefs->showPrefsWindow();
    // A pane with the values its reset has to write, by key.
    struct Case {
        QString pane;
        QVariantMap values;
    };
    // The type of each value matters: it decides below which opposite value is stored first and
    // how the result is compared. A new entry must be a truth value, a string or a number.
    const QList<Case> cases = {
        {QStringLiteral("GeneralPrefs"), {{QStringLiteral("DefaultOpenItemsAction"), 0}, {QStringLiteral("EditNewItemNameInList"), false},
                                          {QStringLiteral("DefaultNewItemsAction"), 1}, {QStringLiteral("GenerateWebThumbnails"), false},
                                          {QStringLiteral("SaveTabbedItemsAutomatically"), false}}},
        {QStringLiteral("AdvancedPrefs"), {{QStringLiteral("CVHideLibraryWindowAtStartup"), false}, {QStringLiteral("PreserveSearchField"), false},
                                           {QStringLiteral("CVSearchLibraryOnEnter"), false}, {QStringLiteral("CVHighlightSearchTextInPreview"), false},
                                           {QStringLiteral("ConfirmItemDelete"), true}, {QStringLiteral("ConfirmFolderDelete"), true},
                                           {QStringLiteral("ConfirmGroupDelete"), true}, {QStringLiteral("ConfirmLabelDelete"), true},
                                           {QStringLiteral("ConfirmTagDelete"), true}, {QStringLiteral("ConfirmTagBundleDelete"), true}}},
        {QStringLiteral("TagsPrefs"), {{QStringLiteral("AutoTaggingEnabled"), false}, {QStringLiteral("AutoTagSavedItems"), true},
                                       {QStringLiteral("AutoTagImportedItems"), true}, {QStringLiteral("MaxAutoTagsCount"), 5},
                                       {QStringLiteral("AutoTagMinScoreFactor"), 1.0}, {QStringLiteral("CVExportOpenMetaTags"), true},
                                       {QStringLiteral("CVExportTagsToSpotlightComments"), false}, {QStringLiteral("CVPrefixExportedTags"), true},
                                       {QStringLiteral("CVExportedTagsPrefix"), QStringLiteral("&")}}},
        {QStringLiteral("SoftwareUpdatePrefs"), {{CVSoftwareUpdater::AutomaticChecksKey, true}, {CVSoftwareUpdater::CheckIntervalKey, 86400.0}}},
    };
    for (const Case& c : cases) {
        click(c.pane);
        CVPrefsViewController* pane = prefs->currentController();
        ASSERT_EQ(pane->identifier(), c.pane);
        // Every key set away from its reset value.
        for (auto it = c.values.begin(); it != c.values.end(); ++it) {
            // Picks a value sure to differ from the reset value: true becomes false, "&" becomes
            // "#", 5 becomes 12 and 86400 becomes 86407. Without this, a reset that wrote nothing
            // could pass.
            const QVariant away = it->typeId() == QMetaType::Bool ? QVariant(!it->toBool())
                : it->typeId() == QMetaType::QString              ? QVariant(QStringLiteral("#"))
                                                                  : QVariant(it->toDouble() + 7);
            prefsDefaults().setObject(away, it.key());
        }
        // Taken after the values were moved away and before the question, so Cancel is measured
        // against what the store itself held at that point.
        const QVariantMap before = prefsDefaults().dictionaryRepresentation();
        // Empties the record of earlier panes' questions, so the count of one below belongs to
        // this pane.
        presenter->clear();
        // The codes follow the order of the buttons: 1000 is the first, Reset, and 1001 the
        // second, Cancel. Cancel comes first here, while the altered values are still there to be
        // left alone.
        resetPane(pane, 1001);
        ASSERT_EQ(presenter->presentations().size(), 1);
        EXPECT_EQ(presenter->presentations()[0].messageText,
                  QStringLiteral("Are you sure you want to reset these preferences to their original values?"));
        EXPECT_EQ(presenter->presentations()[0].buttonTitles, (QStringList{QStringLiteral("Reset"), QStringLiteral("Cancel")}));
        for (auto it = c.values.begin(); it != c.values.end(); ++it)
            EXPECT_EQ(prefsDefaults().objectForKey(it.key()), before.value(it.key())) << it.key().toStdString();
        resetPane(pane, 1000);
        for (auto it = c.values.begin(); it != c.values.end(); ++it) {
            // Numbers are compared as doubles, so it makes no difference whether 5 was stored as
            // an integer or as 5.0. Truth values and strings have to match as they are.
            const QVariant stored = prefsDefaults().objectForKey(it.key());
            if (it->typeId() == QMetaType::QString || it->typeId() == QMetaType::Bool)
                EXPECT_EQ(stored, *it) << it.key().toStdString();
            else
                EXPECT_DOUBLE_EQ(stored.toDouble(), it->toDouble()) << it.key().toStdString();
        }
    }
}

// A control bound to its setting writes it and follows a change made elsewhere; the hint under a choice
// follows the choice; a number field refuses text that is no number.
TEST_F(PrefsWindowTest, BoundControlsWriteAndFollowTheirSettings)
{
    prefs->showPrefsWindow();
    platform::View* general = prefs->currentController()->view();
    // The test counts on the first pop-up found being the choice for opening items.
    auto popUps = general->findChildren<platform::PopUpButton*>();
    ASSERT_GE(popUps.size(), 2);
    platform::PopUpButton* openAction = popUps[0];
    QList<platform::TextField*> labels = general->findChildren<platform::TextField*>();
    // Finds the hint by the opening words its two versions share, since the rest changes with the
    // choice. The text is read afresh on each call, and an empty string comes back if no label
    // matches.
    auto hintText = [&] {
        for (platform::TextField* label : labels)
            if (label->stringValue().startsWith(QStringLiteral("Hold on the Command key")))
                return label->stringValue();
        return QString();
    };
    // Written to the store and not through the control, so the hint is first seen to follow a
    // change from elsewhere.
    prefsDefaults().setInteger(0, QStringLiteral("DefaultOpenItemsAction"));
    EXPECT_EQ(hintText(), QStringLiteral("Hold on the Command key to open in a new tab instead."));
    // Every choice can be chosen when the menu opens.
    openAction->menu()->prepareToOpen();
    for (int index = 0; index < openAction->numberOfItems(); ++index)
        EXPECT_TRUE(openAction->itemAtIndex(index)->isEnabled()) << index;
    // Index and stored number are the same for this choice: the second entry, index 1, stores 1.
    chooseInControl(openAction, 1);
    EXPECT_EQ(prefsDefaults().integerForKey(QStringLiteral("DefaultOpenItemsAction")), 1);
    EXPECT_EQ(hintText(), QStringLiteral("Hold on the Command key to open in the default application instead."));
    // The other direction again: the store changes and the pop-up has to move back without being
    // touched.
    prefsDefaults().setInteger(0, QStringLiteral("DefaultOpenItemsAction"));
    EXPECT_EQ(openAction->indexOfSelectedItem(), 0);

    // Found by the title the controller itself provides, so a change of wording there does not
    // break the search.
    platform::Button* thumbnails = nullptr;
    for (platform::Button* box : general->findChildren<platform::Button*>())
        if (box->title() == CVGeneralPrefsController::iconPreviewsButtonTitle())
            thumbnails = box;
    ASSERT_TRUE(thumbnails);
    chooseInControl(thumbnails, true);
    EXPECT_TRUE(prefsDefaults().boolForKey(QStringLiteral("GenerateWebThumbnails")));
    prefsDefaults().setBool(false, QStringLiteral("GenerateWebThumbnails"));
    EXPECT_EQ(thumbnails->state(), platform::ButtonCell::OffState);

    click(QStringLiteral("TagsPrefs"));
    QList<platform::TextField*> fields;
    // Labels are text fields as well, so the editable ones are picked out. The count of three
    // guards the positions used below: field 0 is the number of tags and field 2 the prefix.
    for (platform::TextField* field : prefs->currentController()->view()->findChildren<platform::TextField*>())
        if (field->isEditable())
            fields.append(field);
    ASSERT_EQ(fields.size(), 3);
    prefsDefaults().setInteger(5, QStringLiteral("MaxAutoTagsCount"));
    chooseInControl(fields[0], QStringLiteral("8"));
    EXPECT_EQ(prefsDefaults().integerForKey(QStringLiteral("MaxAutoTagsCount")), 8);
    // The text is no number, so the setting keeps the 8 entered before, and the field must return
    // to 8 rather than go on showing "many".
    chooseInControl(fields[0], QStringLiteral("many"));
    EXPECT_EQ(prefsDefaults().integerForKey(QStringLiteral("MaxAutoTagsCount")), 8);
    EXPECT_EQ(fields[0]->stringValue(), QStringLiteral("8"));
    chooseInControl(fields[2], QStringLiteral("#"));
    EXPECT_EQ(prefsDefaults().stringForKey(QStringLiteral("CVExportedTagsPrefix")), QStringLiteral("#"));

    // The update interval: any stored interval but a week or 30 days shows as daily; daily writes a day.
    click(QStringLiteral("SoftwareUpdatePrefs"));
    platform::PopUpButton* interval = prefs->currentController()->view()->findChild<platform::PopUpButton*>();
    ASSERT_TRUE(interval);
    // 604800 seconds are 7 times 86400, the week in the second row.
    updater.setUpdateCheckInterval(604800);
    EXPECT_EQ(interval->indexOfSelectedItem(), 1);
    // An hour matches none of the rows, so the first one is shown. The setting itself is not
    // rewritten by being shown.
    updater.setUpdateCheckInterval(3600);
    EXPECT_EQ(interval->indexOfSelectedItem(), 0);
    // The third row stands for 30 days, and 30 times 86400 is 2592000.
    chooseInControl(interval, 2);
    EXPECT_EQ(updater.updateCheckInterval(), 2592000.0);
    chooseInControl(interval, 0);
    EXPECT_EQ(updater.updateCheckInterval(), 86400.0);
}

// Asks the transformers directly by name, with no window involved; the registration in SetUp is
// all they need.
TEST_F(PrefsWindowTest, TransformersGiveThePanesTexts)
{
    struct Case {
        const char* transformer;
        QVariant input;
        QVariant output;
    };
    // Besides the plain cases there are three edges: file import action 3 has no text and gives an
    // empty variant, web link actions 1 and 2 share one text, and an interval of 3600 falls back
    // to row 0.
    const QList<Case> cases = {
        {"CVFileImportActionTextTransformer", 0, QStringLiteral("While dragging, hold down Control to create links or Command to move files instead.")},
        {"CVFileImportActionTextTransformer", 1, QStringLiteral("While dragging, hold down Option to create copies or Command to move files instead.")},
        {"CVFileImportActionTextTransformer", 2, QStringLiteral("While dragging, hold down Control to create links or Option to copy files instead.")},
        {"CVFileImportActionTextTransformer", 3, QVariant()},
        {"CVWebLinkDragActionTransformer", 0, QStringLiteral("While dragging, hold down Option to create a web archive instead.")},
        {"CVWebLinkDragActionTransformer", 1, QStringLiteral("While dragging, hold down Command to create a bookmark instead.")},
        {"CVWebLinkDragActionTransformer", 2, QStringLiteral("While dragging, hold down Command to create a bookmark instead.")},
        {"CVWebTextImportTypeTransformer", 0, QStringLiteral("Text dragged from web browsers will be saved as a web archive.")},
        {"CVWebTextImportTypeTransformer", 4, QStringLiteral("Text dragged from web browsers will be saved as rich text.")},
        {"CVSWUpdateIntervalToSeconds", 3600, 0},
        {"CVSWUpdateIntervalToSeconds", 604800, 1},
        {"CVSWUpdateIntervalToSeconds", 2592000, 2},
    };
    for (const Case& c : cases) {
        const platform::ValueTransformer* transformer = platform::ValueTransformer::valueTransformerForName(QString::fromUtf8(c.transformer));
        // Stops on a name that is not registered, since the pointer is used in the next line.
        ASSERT_TRUE(transformer) << c.transformer;
        EXPECT_EQ(transformer->transformedValue(c.input), c.output) << c.transformer << " " << c.input.toString().toStdString();
    }
    const platform::ValueTransformer* interval = platform::ValueTransformer::valueTransformerForName(QStringLiteral("CVSWUpdateIntervalToSeconds"));
    // The reverse direction turns a pop-up row into seconds. Row 7 does not exist and gives a day,
    // just as an unknown interval gives row 0.
    EXPECT_EQ(interval->reverseTransformedValue(1).toLongLong(), 604800);
    EXPECT_EQ(interval->reverseTransformedValue(2).toLongLong(), 2592000);
    EXPECT_EQ(interval->reverseTransformedValue(7).toLongLong(), 86400);
    const platform::ValueTransformer* date = platform::ValueTransformer::valueTransformerForName(QStringLiteral("CVTimeDateFormatTransformer"));
    // The hour 23 occurs nowhere in 17 December 2026, so finding "23" in the text would mean that
    // a time was shown. Looking for the year and the hour alone avoids tying the test to one date
    // format.
    const QString shown = date->transformedValue(QDateTime(QDate(2026, 12, 17), QTime(23, 5))).toString();
    EXPECT_TRUE(shown.contains(QStringLiteral("2026"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("23"))) << shown.toStdString();
}

// Start at login is the user's autostart entry: the box shows it, sets and removes it, and the reset
// removes it. A folder that cannot be written is reported and the box shows what is in force.
TEST_F(PrefsWindowTest, StartAtLoginIsTheAutostartEntry)
{
    // The entries go into a folder of the test's own, so the autostart settings of the user
    // running it are not touched.
    const QString root = test::makeTemporaryFolder(QStringLiteral("autostart"));
    // Nothing in the test creates this subfolder, so setting the entry has to work when the folder
    // is not there yet.
    util::AutostartLoginItems items(root + QStringLiteral("/autostart"));
    CVAdvancedPrefsController advanced(nullptr, &items);
    // Builds the form, so that the checkbox exists and shows the current state before it is read.
    advanced.view();
    platform::Button* box = advanced.startAtLoginCheckbox();
    EXPECT_EQ(box->state(), platform::ButtonCell::OffState);
    chooseInControl(box, true);
    EXPECT_TRUE(advanced.startAtLogin());
    // The file itself is counted as well, so the entry must really be on disk and not just be
    // reported by the controller.
    EXPECT_EQ(QDir(root + QStringLiteral("/autostart")).entryList({QStringLiteral("*.desktop")}).size(), 1);
    // Called directly and not through the reset button, so no question is asked and no answer has
    // to be queued.
    advanced.revertToInitialValues();
    EXPECT_FALSE(advanced.startAtLogin());
    EXPECT_EQ(box->state(), platform::ButtonCell::OffState);
    EXPECT_TRUE(QDir(root + QStringLiteral("/autostart")).entryList({QStringLiteral("*.desktop")}).isEmpty());

    // A file where the folder should be: nothing can be written there.
    test::writeFile(root + QStringLiteral("/blocked"), "not a folder");
    // The parent of this path is a regular file, so the folder cannot be made. Unlike removed
    // write permission, this also holds for a privileged user.
    util::AutostartLoginItems blocked(root + QStringLiteral("/blocked/autostart"));
    CVAdvancedPrefsController refused(nullptr, &blocked);
    refused.view();
    // The failure is reported while the box's action is handled, so the answer has to be waiting
    // already.
    presenter->answerAlert(1000);
    chooseInControl(refused.startAtLoginCheckbox(), true);
    EXPECT_FALSE(refused.startAtLogin());
    // The choice had just set the box to on; it must go back to off because no entry came into
    // being.
    EXPECT_EQ(refused.startAtLoginCheckbox()->state(), platform::ButtonCell::OffState);
    ASSERT_EQ(presenter->presentations().size(), 1);
    EXPECT_EQ(presenter->presentations()[0].messageText, QStringLiteral("Corvale could not be set to start at login."));
}

// Closing the window writes the settings out; a settings file that cannot be written is reported, and the
// setting stays in force for the run.
TEST_F(PrefsWindowTest, UnwritableSettingsAreReportedAtClose)
{
    prefs->showPrefsWindow();
    const QString file = UserDefaults::standardFilePath();
    const QString folder = QFileInfo(file).absolutePath();
    // A name next to the folder, so the rename stays within one parent directory and moves nothing
    // between file systems.
    const QString aside = folder + QStringLiteral(".aside");
    // Writes out what is pending first, so that a later failure to save can come only from the
    // blocked folder.
    ASSERT_TRUE(prefsDefaults().synchronize());
    ASSERT_TRUE(QDir().rename(folder, aside));
    // A plain file takes the folder's name, which leaves no place where the settings file could be
    // written.
    test::writeFile(folder, "not a folder");
    // Gives the close something new to save, and a value to look for after the failure.
    prefsDefaults().setInteger(1, QStringLiteral("DefaultOpenItemsAction"));
    presenter->answerAlert(1000);
    prefs->window()->performClose(nullptr);
    // The folder is put back before any further check, so a failed assertion cannot leave the
    // settings folder moved away for later tests.
    QFile::remove(folder);
    QDir().rename(aside, folder);
    // A failed save is reported but does not hold the window open.
    EXPECT_FALSE(prefs->window()->isVisible());
    ASSERT_EQ(presenter->presentations().size(), 1);
    EXPECT_EQ(presenter->presentations()[0].messageText, QStringLiteral("Your preferences could not be saved."));
    EXPECT_EQ(prefsDefaults().integerForKey(QStringLiteral("DefaultOpenItemsAction")), 1);
    // Saving works again once the folder is back, with the setting that had been kept in memory.
    EXPECT_TRUE(prefsDefaults().synchronize());

    // Written, nothing is said.
    prefs->showPrefsWindow();
    // The count stays at the one earlier alert, so a close that saves properly adds none.
    prefs->window()->performClose(nullptr);
    EXPECT_EQ(presenter->presentations().size(), 1);
}

// The sub-pane list: General, then one row per plug-in that offers a sub-pane, by item type; a plug-in the
// settings exclude has none. The reset asks whether to reset the shown sub-pane or all of them.
TEST_F(PrefsWindowTest, PreviewsPaneListsOneSubPanePerPlugInAndResetsOneOrAll)
{
    // Reads the titles in list order, so the comparisons below cover the order of the sub-panes as
    // well as their presence.
    auto titles = [](const CVPreviewPrefsController& pane) {
        QStringList list;
        for (CVPlugInPrefsViewController* controller : pane.controllers())
            list << controller->title();
        return list;
    };
    CVPlugInManager everything(CVBuiltInPlugIns::loadList());
    CVPreviewPrefsController all(nullptr, &everything);
    EXPECT_EQ(titles(all), (QStringList{QStringLiteral("General"), QStringLiteral("Notes"), QStringLiteral("Text Documents"), QStringLiteral("PDFs"),
                                        QStringLiteral("Images"), QStringLiteral("Bookmarks"), QStringLiteral("Web Content")}));
    // The second argument lists the plug-ins to leave out. The expected titles are the same as
    // before without the PDF entry, the others keeping their order.
    CVPlugInManager withoutPDF(CVBuiltInPlugIns::loadList(), {CVPDFPlugIn::classIdentifier()});
    CVPreviewPrefsController fewer(nullptr, &withoutPDF);
    EXPECT_EQ(titles(fewer), (QStringList{QStringLiteral("General"), QStringLiteral("Notes"), QStringLiteral("Text Documents"),
                                          QStringLiteral("Images"), QStringLiteral("Bookmarks"), QStringLiteral("Web Content")}));

    // The window's pane lists the program's registry, as the program installs it.
    CVBuiltInPlugIns::installSharedManager();
    prefs->showPrefsWindow();
    click(QStringLiteral("PreviewPrefs"));
    auto* previews = qobject_cast<CVPreviewPrefsController*>(prefs->currentController());
    ASSERT_TRUE(previews);
    EXPECT_EQ(prefs->window()->title(), QStringLiteral("Preferences - Previews"));
    ASSERT_TRUE(previews->currentViewController());
    EXPECT_EQ(previews->currentViewController()->title(), QStringLiteral("General"));
    // One table row for each controller, which is what allows a row number to be used as an index
    // into controllers() below.
    EXPECT_EQ(previews->controllersTable()->numberOfRows(), qsizetype(previews->controllers().size()));
    // Choosing a row shows its sub-pane, its view made then.
    const qsizetype imagesRow = titles(*previews).indexOf(QStringLiteral("Images"));
    // The row is looked up by title, as its position depends on which plug-ins the registry holds.
    // A title not found gives -1 and stops the test before it is used as an index.
    ASSERT_GE(imagesRow, 0);
    CVPlugInPrefsViewController* images = previews->controllers()[imagesRow];
    // Has to be checked before the row is selected and before view() is called, since either may
    // build the view.
    EXPECT_FALSE(images->isViewLoaded());
    previews->controllersTable()->selectRowIndexes({imagesRow});
    EXPECT_EQ(previews->currentViewController(), images);
    EXPECT_TRUE(images->view()->isVisible());

    // Like resetPane(), but it clears the record first, so presentations()[0] is always the
    // question just asked.
    auto answerReset = [&](qint64 code) {
        presenter->clear();
        presenter->answerAlert(code);
        previews->resetButton()->performClick(nullptr);
        ASSERT_TRUE(test::runUntil([&] { return !presenter->presentations().isEmpty() && presenter->presentations().last().answered; }));
        QCoreApplication::processEvents();
    };
    // The two settings belong to different sub-panes, Images and another, and both start away from
    // their reset values, which are false and true. That makes a reset of one distinguishable from
    // a reset of all.
    prefsDefaults().setBool(true, QStringLiteral("AnimateImages"));
    prefsDefaults().setBool(false, QStringLiteral("AutoRenameBookmarks"));
    answerReset(1001);
    EXPECT_EQ(presenter->presentations()[0].messageText,
              QStringLiteral("Do you want to reset just the Images preferences or all preview preferences?"));
    EXPECT_EQ(presenter->presentations()[0].buttonTitles,
              (QStringList{QStringLiteral("Reset Images"), QStringLiteral("Cancel"), QStringLiteral("Reset All")}));
    // 1001 was the second button, Cancel, so the changed value is still there.
    EXPECT_TRUE(prefsDefaults().boolForKey(QStringLiteral("AnimateImages")));
    // 1000 is the first button, Reset Images: its setting returns to false, while the bookmark
    // setting stays as it was changed.
    answerReset(1000);
    EXPECT_FALSE(prefsDefaults().boolForKey(QStringLiteral("AnimateImages")));
    EXPECT_FALSE(prefsDefaults().boolForKey(QStringLiteral("AutoRenameBookmarks")));
    // 1002 is the third button, Reset All, and now the bookmark setting returns to true as well.
    answerReset(1002);
    EXPECT_TRUE(prefsDefaults().boolForKey(QStringLiteral("AutoRenameBookmarks")));
    // These keys are not in touchedKeys(), so the test removes them itself.
    for (const char* key : {"AnimateImages", "AutoRenameBookmarks"})
        prefsDefaults().removeObjectForKey(QString::fromUtf8(key));
}

// Check Now asks the update checker for the record at the address in the settings, here a loopback
// server: an up-to-date program and a failed check are told in an alert, a newer version brings up the
// release-notes panel, and a missing or non-web address is reported without any request.
TEST_F(PrefsWindowTest, CheckNowAsksTheUpdateCheckerAndTellsTheOutcome)
{
    // The constructor's response serves any path without one of its own, so /missing.plist gets
    // the 404.
    test::LoopbackHttpServer server("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    // The records are built around the version actually running, so "same" and "newer" stay right
    // when the program's version changes.
    const qint64 running = updater.checker()->currentVersion();
    server.setResponse("/same.plist", updateRecordResponse(running));
    server.setResponse("/newer.plist", updateRecordResponse(running + 1));
    prefs->showPrefsWindow();
    click(QStringLiteral("SoftwareUpdatePrefs"));
    auto* pane = qobject_cast<CVSoftwareUpdatePrefsController*>(prefs->currentController());
    ASSERT_TRUE(pane);
    pane->view();
    ASSERT_TRUE(pane->checkNowButton()->isEnabled());

    struct Case {
        QString address;
        // The outcome name that checkDidEnd is expected to pass on.
        QString outcome;
        QString alert; // empty: none
        // Whether the server should see a request; false for addresses that must be turned down
        // before any connection is made.
        bool requested;
    };
    const Case cases[] = {
        {server.url(QStringLiteral("/same.plist")), HVNSoftwareUpToDateNotification, QStringLiteral("You're up to date!"), true},
        {server.url(QStringLiteral("/missing.plist")), HVNUpdateCheckFailedNotificiation, QStringLiteral("Cannot Check for Updates"), true},
        {server.url(QStringLiteral("/newer.plist")), HVNNewSoftwareFoundNotification, QString(), true},
        {QString(), HVNUpdateCheckFailedNotificiation, QStringLiteral("Cannot Check for Updates"), false},
        {QStringLiteral("file:///etc/passwd"), HVNUpdateCheckFailedNotificiation, QStringLiteral("Cannot Check for Updates"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        prefsDefaults().setObject(c.address, CVSoftwareUpdater::FeedURLKey);
        // The server and the presenter are shared by the rounds and are not cleared, so each round
        // is measured as a difference from these counts.
        const qsizetype requestsBefore = server.requests().size();
        const qsizetype alertsBefore = presenter->presentations().size();
        QStringList outcomes;
        // The connection ends with its first signal. The lambda refers to a list that lives for
        // one round, so it must not still be connected in the next.
        QObject::connect(&updater, &CVSoftwareUpdater::checkDidEnd, pane, [&](const QString& outcome) { outcomes << outcome; },
                         Qt::SingleShotConnection);
        // An answer is queued only when an alert is expected, so none is left over for a later
        // round.
        if (!c.alert.isEmpty())
            presenter->answerAlert(platform::Alert::FirstButtonReturn);
        pane->checkNowButton()->performClick(nullptr);
        // A second press while the check runs starts no other.
        if (c.requested) {
            // The event loop has not run since the click, so the server's answer cannot have been
            // handled and the check must still be open.
            EXPECT_TRUE(updater.isChecking());
            pane->checkNowButton()->performClick(nullptr);
        }
        ASSERT_TRUE(test::runUntil([&] { return !outcomes.isEmpty(); }, 20000));
        // Exactly one outcome is expected, which also shows that the second press did not end in
        // one of its own.
        EXPECT_EQ(outcomes, QStringList{c.outcome});
        EXPECT_FALSE(updater.isChecking());
        EXPECT_EQ(server.requests().size() - requestsBefore, c.requested ? 1 : 0);
        if (c.alert.isEmpty()) {
            EXPECT_EQ(presenter->presentations().size(), alertsBefore);
            ASSERT_TRUE(updater.checker()->updatePanel());
            // Answers the release-notes panel, so that it is not left waiting when the next
            // address is tried.
            updater.checker()->updatePanel()->remindLater(nullptr);
        } else {
            ASSERT_EQ(presenter->presentations().size(), alertsBefore + 1);
            EXPECT_EQ(presenter->presentations().last().messageText, c.alert);
        }
    }
}

// Automatic checks start at once when none has ever ended, then come one interval after the last
// check's end; they tell the user nothing but a newer version (the release-notes panel), whatever the
// outcome.
TEST_F(PrefsWindowTest, AutomaticChecksComeWhenDueAndTellOnlyOfANewerVersion)
{
    // Put in place before anything is scheduled, so that every due time below is reckoned from the
    // fixed start, 2 March at 09:00 UTC.
    platform::Clock::setCurrent(&clock);
    test::LoopbackHttpServer server("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    const qint64 running = updater.checker()->currentVersion();
    server.setResponse("/same.plist", updateRecordResponse(running));
    server.setResponse("/newer.plist", updateRecordResponse(running + 1));
    // The settings are complete before start-up is requested, and yet nothing may be scheduled
    // until startAutomaticChecks() is called.
    updater.setAutomaticallyChecksForUpdates(true);
    updater.setUpdateCheckInterval(86400);
    prefsDefaults().setObject(server.url(QStringLiteral("/same.plist")), CVSoftwareUpdater::FeedURLKey);
    QStringList outcomes;
    QObject::connect(&updater, &CVSoftwareUpdater::checkDidEnd, &updater, [&](const QString& outcome) { outcomes << outcome; });

    // Nothing is scheduled before start-up asks for it.
    EXPECT_FALSE(updater.nextCheckDate().isValid());
    updater.startAutomaticChecks();
    // No time of a last check is stored at this point, so the first one is due right now.
    EXPECT_EQ(updater.nextCheckDate(), clock.now());
    ASSERT_TRUE(test::runUntil([&] { return !outcomes.isEmpty(); }, 20000));
    EXPECT_EQ(outcomes, QStringList{HVNSoftwareUpToDateNotification});
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(updater.lastCheckDate(), clock.now());
    // The clock stood still during the check, so it began and ended at 09:00 on 2 March and the
    // next is due at 09:00 on 3 March.
    EXPECT_EQ(updater.nextCheckDate(), clock.now().addSecs(86400));

    // Not a minute early.
    clock.advanceSeconds(86400 - 60);
    // Gives timers and queued work the chance to start a check too early; without these passes the
    // two checks below would prove little.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(updater.isChecking());
    EXPECT_EQ(server.requests().size(), 1);

    struct Case {
        const char* path;
        QString outcome;
        bool panel;
    };
    const Case cases[] = {
        {"/missing.plist", HVNUpdateCheckFailedNotificiation, false},
        {"/same.plist", HVNSoftwareUpToDateNotification, false},
        {"/newer.plist", HVNNewSoftwareFoundNotification, true},
    };
    // The clock already stands 60 seconds before the due time, so the first round needs just
    // those; the later rounds each need a full day from the check before them.
    double step = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        prefsDefaults().setObject(server.url(QString::fromUtf8(c.path)), CVSoftwareUpdater::FeedURLKey);
        // The lambda connected above goes on adding to this same list, so it is emptied for each
        // round.
        outcomes.clear();
        const qsizetype requestsBefore = server.requests().size();
        clock.advanceSeconds(step);
        step = 86400;
        ASSERT_TRUE(test::runUntil([&] { return !outcomes.isEmpty(); }, 20000));
        EXPECT_EQ(outcomes, QStringList{c.outcome});
        EXPECT_EQ(server.requests().size(), requestsBefore + 1);
        // Holds for each of the three outcomes. The same results do raise alerts when the user
        // asks through Check Now, apart from the newer version.
        EXPECT_TRUE(presenter->presentations().isEmpty());
        // The newer version has to be the last case, because its panel is still there after the
        // loop and would spoil the check for cases expecting none.
        EXPECT_EQ(updater.checker()->updatePanel() != nullptr, c.panel);
        // A failed check moves the date on as well, so an address that does not answer is tried
        // once per interval and not over and over.
        EXPECT_EQ(updater.nextCheckDate(), clock.now().addSecs(86400));
    }
    updater.checker()->updatePanel()->remindLater(nullptr);
}

// The switch, the interval and the address move the next check at once, whether the Update pane or
// anything else changes them; a check the user asks for counts as the last one.
TEST_F(PrefsWindowTest, ChangedUpdateSettingsMoveTheNextCheckAtOnce)
{
    platform::Clock::setCurrent(&clock);
    test::LoopbackHttpServer server(updateRecordResponse(updater.checker()->currentVersion()));
    // Stored as the last check, so that start-up schedules one a day ahead instead of checking at
    // once, and used as the base for the dates below.
    const QDateTime last = clock.now();
    prefsDefaults().setObject(last, CVSoftwareUpdater::LastCheckTimeKey);
    updater.setAutomaticallyChecksForUpdates(true);
    updater.setUpdateCheckInterval(86400);
    prefsDefaults().setObject(server.url(QStringLiteral("/record.plist")), CVSoftwareUpdater::FeedURLKey);
    updater.startAutomaticChecks();
    EXPECT_EQ(updater.nextCheckDate(), last.addSecs(86400));

    prefs->showPrefsWindow();
    click(QStringLiteral("SoftwareUpdatePrefs"));
    QWidget* form = prefs->currentController()->view();
    platform::PopUpButton* interval = form->findChild<platform::PopUpButton*>();
    platform::Button* automatic = nullptr;
    // Found by its title, since the form holds other buttons too.
    for (platform::Button* box : form->findChildren<platform::Button*>())
        if (box->title() == QStringLiteral("Check for updates automatically"))
            automatic = box;
    ASSERT_TRUE(interval && automatic);

    // No check runs in this part, so each new date is simply the stored last check plus the chosen
    // interval.
    chooseInControl(interval, 1);
    EXPECT_EQ(updater.nextCheckDate(), last.addSecs(604800));
    chooseInControl(interval, 2);
    EXPECT_EQ(updater.nextCheckDate(), last.addSecs(2592000));
    // Stored intervals the pane never writes: none or nonsense is a day, a few seconds an hour.
    for (const auto& [stored, seconds] : {std::pair{QVariant(), 86400}, std::pair{QVariant(QStringLiteral("soon")), 86400},
                                          std::pair{QVariant(-5.0), 86400}, std::pair{QVariant(2.0), 3600}}) {
        // An invalid variant stands for no stored interval. "soon" and -5 are not usable and
        // become 86400, while 2 is usable but too short and is raised to 3600.
        prefsDefaults().setObject(stored, CVSoftwareUpdater::CheckIntervalKey);
        EXPECT_EQ(updater.nextCheckDate(), last.addSecs(seconds)) << stored.toString().toStdString();
    }
    // Back to a day, because the nonsense values are still in the store and the dates below count
    // on 86400.
    chooseInControl(interval, 0);

    // Switched off: nothing comes, however long.
    chooseInControl(automatic, false);
    EXPECT_FALSE(updater.automaticallyChecksForUpdates());
    EXPECT_FALSE(updater.nextCheckDate().isValid());
    // Twice the interval, so a check left scheduled by mistake would be well overdue by now.
    clock.advanceSeconds(2 * 86400);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_FALSE(updater.isChecking());
    // Without an address there is nothing to schedule until one is set.
    prefsDefaults().removeObjectForKey(CVSoftwareUpdater::FeedURLKey);
    // Switched on again, but with no address the date has to stay invalid.
    chooseInControl(automatic, true);
    EXPECT_FALSE(updater.nextCheckDate().isValid());
    QStringList outcomes;
    QObject::connect(&updater, &CVSoftwareUpdater::checkDidEnd, &updater, [&](const QString& outcome) { outcomes << outcome; });
    // Setting the address alone is enough to schedule; startAutomaticChecks() is not called again.
    prefsDefaults().setObject(server.url(QStringLiteral("/record.plist")), CVSoftwareUpdater::FeedURLKey);
    // Overdue since a day: due at once.
    EXPECT_EQ(updater.nextCheckDate(), last.addSecs(86400));
    ASSERT_TRUE(test::runUntil([&] { return !outcomes.isEmpty(); }, 20000));
    // Two intervals have gone by, but one request is made: missed checks are not caught up one by
    // one.
    EXPECT_EQ(server.requests().size(), 1);

    // A last check dated in the future (the clock was set back) counts as one that ended now.
    clock.advanceSeconds(3600);
    prefsDefaults().setObject(clock.now().addDays(30), CVSoftwareUpdater::LastCheckTimeKey);
    // Changes the interval so that the schedule is worked out again with the future date in the
    // store.
    chooseInControl(interval, 1);
    // Counted from the present. Counting from the stored date would have put the check 30 days
    // further off.
    EXPECT_EQ(updater.nextCheckDate(), clock.now().addSecs(604800));

    // Check Now counts: the next automatic check comes an interval after it.
    presenter->answerAlert(platform::Alert::FirstButtonReturn);
    // The automatic check above already left an outcome in this list, which would end the wait
    // below at once.
    outcomes.clear();
    auto* pane = qobject_cast<CVSoftwareUpdatePrefsController*>(prefs->currentController());
    pane->checkNowButton()->performClick(nullptr);
    ASSERT_TRUE(test::runUntil([&] { return !outcomes.isEmpty(); }, 20000));
    // The stored date lay 30 days ahead, so this also shows that the user's check replaced it.
    EXPECT_EQ(updater.lastCheckDate(), clock.now());
    EXPECT_EQ(updater.nextCheckDate(), clock.now().addSecs(604800));
}

// A check that comes due while another runs starts none: the running one's end schedules the next.
TEST_F(PrefsWindowTest, NoAutomaticCheckStartsWhileOneRuns)
{
    platform::Clock::setCurrent(&clock);
    HeldHttpServer server;
    // A last check dated now keeps startAutomaticChecks() from starting one itself, so the check
    // below is the first to reach the server.
    prefsDefaults().setObject(clock.now(), CVSoftwareUpdater::LastCheckTimeKey);
    updater.setAutomaticallyChecksForUpdates(true);
    updater.setUpdateCheckInterval(86400);
    prefsDefaults().setObject(server.url(), CVSoftwareUpdater::FeedURLKey);
    updater.startAutomaticChecks();
    ASSERT_TRUE(updater.nextCheckDate().isValid());

    QStringList outcomes;
    QObject::connect(&updater, &CVSoftwareUpdater::checkDidEnd, &updater, [&](const QString& outcome) { outcomes << outcome; });
    // The check is requested with a sender, as a control's action would do it, and its outcome is
    // later told in an alert.
    QObject sender;
    updater.checkForUpdates(&sender);
    EXPECT_TRUE(updater.isChecking());
    // The date was valid a moment ago. While a check runs there is no next date, because its end
    // will set one.
    EXPECT_FALSE(updater.nextCheckDate().isValid());
    // The request has to be complete at the server before time is moved on, and answerAll() would
    // pass over one that is not.
    ASSERT_TRUE(test::runUntil([&] { return server.requestCount() == 1; }, 20000));
    // Due twice over while the check waits for its answer; an interval change schedules nothing either.
    clock.advanceSeconds(2 * 86400);
    updater.setUpdateCheckInterval(604800);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // Neither the day that came due nor the changed interval may bring back a date while the first
    // check is open.
    EXPECT_FALSE(updater.nextCheckDate().isValid());
    EXPECT_EQ(server.requestCount(), 1);

    presenter->answerAlert(platform::Alert::FirstButtonReturn);
    // Lets the waiting check finish. The alert's answer was queued just before, as the alert
    // follows from this response.
    server.answerAll(updateRecordResponse(updater.checker()->currentVersion()));
    ASSERT_TRUE(test::runUntil([&] { return !outcomes.isEmpty(); }, 20000));
    EXPECT_EQ(outcomes, QStringList{HVNSoftwareUpToDateNotification});
    // The user asked, so the outcome is told.
    ASSERT_EQ(presenter->presentations().size(), 1);
    EXPECT_EQ(presenter->presentations()[0].messageText, QStringLiteral("You're up to date!"));
    // Counted from the end of the check, two days after it began, and with the interval that was
    // changed while it ran.
    EXPECT_EQ(updater.nextCheckDate(), clock.now().addSecs(604800));
    // A last pass, to show that the checks which came due during the wait are not made up for
    // afterwards.
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requestCount(), 1);
}

// The bookmarklets page is worded for the default browser, written into the temporary folder with the
// program's icon beside it, and handed to that browser; its links hand a page to the program as an
// action link. A page that cannot be shown is reported.
TEST_F(PrefsWindowTest, BookmarkletsPageIsWordedForTheBrowserAndOpenedInIt)
{
    // A default browser's desktop id, the page template expected for it, and the words naming the
    // place where that browser keeps its bookmarks.
    struct Case {
        QString desktopId;
        QString templateName;
        QString place;
    };
    // Some ids end in ".desktop" and some do not, so both forms have to be recognised.
    const Case cases[] = {
        {QStringLiteral("firefox.desktop"), QStringLiteral("BrowserBookmarklets"), QStringLiteral("Bookmarks Toolbar")},
        {QStringLiteral("com.google.Chrome.desktop"), QStringLiteral("BrowserBookmarklets"), QStringLiteral("Bookmarks Bar")},
        {QStringLiteral("chromium.desktop"), QStringLiteral("BrowserBookmarklets"), QStringLiteral("Bookmarks Bar")},
        {QStringLiteral("com.operasoftware.Opera"), QStringLiteral("BrowserBookmarklets"), QStringLiteral("Personal Bar")},
        {QStringLiteral("de.icab.icab"), QStringLiteral("WebKitBookmarklets"), QStringLiteral("Favorites Toolbar")},
        {QStringLiteral("com.omnigroup.OmniWeb5"), QStringLiteral("WebKitBookmarklets"), QStringLiteral("Add Link to Bookmarks")},
    };
    // Removes itself and the pages in it when the test ends.
    QTemporaryDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desktopId.toStdString());
        // The id leads to a browser name, and that name then picks the template, the wording and
        // the file name, so a wrong result here would show in each check below.
        const QString browser = CVImportPrefsController::bookmarkletsBrowserName(c.desktopId);
        EXPECT_EQ(CVImportPrefsController::bookmarkletsTemplateName(browser), c.templateName);
        platform::Error error;
        const QString path = CVImportPrefsController::writeBookmarkletsPage(browser, folder.path(), &error);
        ASSERT_FALSE(path.isEmpty()) << error.localizedDescription().toStdString();
        EXPECT_EQ(QFileInfo(path).fileName(), browser + QStringLiteral(".html"));
        QFile page(path);
        ASSERT_TRUE(page.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(page.readAll());
        // The placeholder must have been replaced by the text for this browser, which the next
        // check looks for.
        EXPECT_FALSE(text.contains(QStringLiteral("%message-text%")));
        EXPECT_TRUE(text.contains(c.place));
        // Each kind of item has its own link. The expected text has "&amp;" and not a bare
        // ampersand, because the link is read here as it stands in the HTML.
        for (const char* kind : {"Bookmark", "WebArchive", "WebPDF"})
            EXPECT_TRUE(text.contains(QStringLiteral("x-corvale://new?kind=%1&amp;name=").arg(QString::fromLatin1(kind))));
    }
    // The name comes from the desktop and becomes a file name: it never leaves the folder.
    EXPECT_EQ(CVImportPrefsController::bookmarkletsBrowserName(QStringLiteral("../../x.desktop")), QStringLiteral("bookmarklets.._.._x"));
    // The id above loses its ".desktop" ending and has its slashes turned into underscores, so
    // "../../x" becomes ".._.._x" after the fixed word "bookmarklets". With no id that word is
    // left alone and still makes a file name.
    EXPECT_EQ(CVImportPrefsController::bookmarkletsBrowserName(QString()), QStringLiteral("bookmarklets"));

    // A folder that cannot be written is an error, not an empty success.
    platform::Error error;
    // The folder is not there and is not expected to be created; the failure shows as an empty
    // path together with a filled error.
    EXPECT_TRUE(CVImportPrefsController::writeBookmarkletsPage(QStringLiteral("firefox"), folder.filePath(QStringLiteral("no/such")), &error).isEmpty());
    EXPECT_FALSE(error.isNull());

    // The button: the page is written and handed to the opener; a failed opening is reported.
    prefs->showPrefsWindow();
    click(QStringLiteral("ImportPrefs"));
    auto* pane = qobject_cast<CVImportPrefsController*>(prefs->currentController());
    ASSERT_TRUE(pane);
    QList<QUrl> opened;
    bool opens = true;
    // Takes the place of the real opening, so no browser starts during the test. It refers to
    // locals of this test, so the button must not be pressed after they are gone.
    pane->setPageOpener([&](const QUrl& url, const QString&, platform::Error* failure) {
        opened << url;
        if (!opens && failure)
            *failure = platform::Error::make(QStringLiteral("NSCocoaErrorDomain"), 1, QStringLiteral("No browser here."));
        return opens;
    });
    // Looked up by object name, which does not depend on the button's title.
    auto* button = pane->view()->findChild<platform::Button*>(QStringLiteral("bookmarkletsButton"));
    ASSERT_TRUE(button);
    const qsizetype alertsBefore = presenter->presentations().size();
    button->performClick(nullptr);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].isLocalFile());
    EXPECT_TRUE(QFileInfo::exists(opened[0].toLocalFile()));
    // Both sides go through absolutePath(), so a trailing slash or a relative form does not count
    // as a difference.
    EXPECT_EQ(QFileInfo(opened[0].toLocalFile()).absolutePath(), QDir(CVLibraryManager::sharedManager().tempFolderPath()).absolutePath());
    EXPECT_EQ(presenter->presentations().size(), alertsBefore);
    // The same opener now fails, so the second press differs from the first in the opening alone.
    opens = false;
    presenter->answerAlert(platform::Alert::FirstButtonReturn);
    button->performClick(nullptr);
    ASSERT_EQ(presenter->presentations().size(), alertsBefore + 1);
    EXPECT_EQ(presenter->presentations().last().messageText, QStringLiteral("The bookmarklets could not be shown."));
    // The alert's main text is fixed, while this part is passed on from the opener's error, so the
    // user learns the actual reason.
    EXPECT_EQ(presenter->presentations().last().informativeText, QStringLiteral("No browser here."));
}
