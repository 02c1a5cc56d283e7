/*
 * Assembles a library-style window from the platform's controls, shows it with an alert, and saves
 * one composed picture as a PNG. Two small views paint the panes and their header, while a toolbar
 * delegate hands out prebuilt items by identifier. The test sets up menu, window, delegates and
 * toolbar first, then the content, and waits for exposure before settling positions that depend on
 * real widths. Menu, delegates and toolbar live on the test's stack, so they are detached before
 * they go out of scope.
 */
#include "platform/ui/app/Application.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/LevelIndicator.h"
#include "platform/ui/control/ProgressIndicator.h"
#include "platform/ui/control/SearchField.h"
#include "platform/ui/control/SegmentedControl.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/drawing/Gradient.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/panel/AlertPanel.h"
#include "platform/ui/toolbar/Toolbar.h"
#include "platform/ui/toolbar/ToolbarDelegate.h"
#include "platform/ui/toolbar/ToolbarItem.h"
#include "platform/ui/toolbar/ToolbarItemGroup.h"
#include "platform/ui/window/Window.h"
#include "platform/ui/window/WindowDelegate.h"
#include "tests/platform/ui/UiTestSupport.h"

#include "tests/support/TestHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QMenuBar>
#include <QPainter>
#include <QSplitter>
#include <QWindow>

using namespace platform;

namespace {

// A header bar over the source list: grey gradient, bottom line, centred title.
class HeaderView : public View {
public:
    explicit HeaderView(const QString& title) : View(QRectF(0, 0, 180, 20)), m_title(title)
    {
        setAutoresizingMask(WidthSizable | MinYMargin);
    }
    void drawRect(const QRectF&) override
    {
        GraphicsContext* context = GraphicsContext::current();
        const QRectF box = bounds();
        // The view is unflipped, so y 0 is the bottom edge and angle 270 runs the gradient from
        // light at the top to dark at the bottom. Raising the box's lower edge by 1 leaves that
        // row to the line drawn next.
        Gradient(Color::calibratedWhite(0.9), Color::calibratedWhite(0.55)).drawInRect(box.adjusted(0, 1, 0, 0), 270);
        context->fillRect(QRectF(0, 0, box.width(), 1), Color::calibratedWhite(0.4));
        TextAttributes attributes;
        attributes.font = TextAttributes::boldSystemFont(11);
        attributes.alignment = TextAlignment::Center;
        context->drawString(m_title, box.adjusted(0, 2, 0, -2), attributes);
    }

private:
    QString m_title;
};

// Paints a fixed set of rows with no selection state. Being flipped, it lays them out from the top
// down.
class ListView : public View {
public:
    explicit ListView(QStringList rows, QColor background) : m_rows(std::move(rows)), m_background(background) {}
    bool isFlipped() const override { return true; }
    void drawRect(const QRectF&) override
    {
        GraphicsContext* context = GraphicsContext::current();
        context->fillRect(bounds(), m_background);
        TextAttributes attributes;
        attributes.font = TextAttributes::systemFont(12);
        // Rows start below the 20-high header that covers the source list's top edge. Row i has
        // its text at 28 + 20 * i, so the sixth row sits at 128.
        double y = 28;
        for (int i = 0; i < m_rows.size(); ++i, y += 20) {
            // The second row is drawn as the selected one, with a band from 46 to 66 around text
            // at 48. Both branches set the colour because the attributes are shared across the
            // loop, and white would otherwise carry over to the next row.
            if (i == 1) {
                context->fillRect(QRectF(0, y - 2, bounds().width(), 20), Color::alternateSelectedControlColor());
                attributes.foregroundColor = Qt::white;
            } else {
                attributes.foregroundColor = Qt::black;
            }
            context->drawString(m_rows[i], QRectF(16, y, bounds().width() - 20, 18), attributes);
        }
    }

private:
    QStringList m_rows;
    QColor m_background;
};

// Builds its items once in the constructor and returns those same instances on request, so the
// test can check an item's state through the table.
class LibraryToolbarItems : public QObject, public ToolbarDelegate {
public:
    QHash<QString, ToolbarItem*> items;
    LibraryToolbarItems()
    {
        const auto plain = [this](const QString& identifier, const QString& imageName) {
            auto* item = new ToolbarItem(identifier, this);
            item->setLabel(identifier == QLatin1String("NewNote") ? QStringLiteral("New Note") : identifier);
            item->setImage(Image::imageNamed(imageName));
            item->setAction(QStringLiteral("newNote:"));
            items.insert(identifier, item);
        };
        plain(QStringLiteral("NewNote"), QStringLiteral("NSAddTemplate"));
        plain(QStringLiteral("ViewOptions"), QStringLiteral("NSActionTemplate"));
        plain(QStringLiteral("Remove"), QStringLiteral("NSStopProgressTemplate"));
        // The group is the single table entry for search. Its spinner and field are subitems
        // outside the table, so asking for SearchField by identifier yields null.
        auto* search = new ToolbarItemGroup(QStringLiteral("Search"), this);
        auto* progress = new ToolbarItem(QStringLiteral("SearchProgress"));
        auto* spinner = new ProgressIndicator(QRectF(0, 0, 16, 16));
        spinner->setStyle(ProgressIndicator::Style::Spinning);
        spinner->startAnimation(nullptr);
        progress->setView(spinner);
        progress->setMinSize(QSizeF(16, 16));
        progress->setMaxSize(QSizeF(16, 16));
        auto* field = new ToolbarItem(QStringLiteral("SearchField"));
        field->setLabel(QStringLiteral("Search"));
        field->setView(new SearchField(QRectF(0, 0, 180, 22)));
        field->setMinSize(QSizeF(100, 22));
        field->setMaxSize(QSizeF(250, 22));
        search->setSubitems({progress, field});
        items.insert(QStringLiteral("Search"), search);
    }
    // An identifier missing from the table yields a null pointer, the standard separator and
    // flexible space included.
    ToolbarItem* itemForItemIdentifier(Toolbar*, const QString& identifier, bool) override { return items.value(identifier); }
    QStringList allowedItemIdentifiers(Toolbar*) override { return items.keys(); }
    QStringList defaultItemIdentifiers(Toolbar*) override
    {
        return {QStringLiteral("NewNote"), QStringLiteral("ViewOptions"), ToolbarItem::SeparatorItemIdentifier,
                QStringLiteral("Remove"), ToolbarItem::FlexibleSpaceItemIdentifier, QStringLiteral("Search")};
    }
};

} // namespace

TEST(Demo, LibraryWindowWithToolbarSplitViewMenuAndAlertRendersToPng)
{
    Application& application = Application::sharedApplication();
    Menu mainMenu;
    for (const QString& title : {QStringLiteral("File"), QStringLiteral("Edit"), QStringLiteral("View"), QStringLiteral("Help")}) {
        MenuItem* item = mainMenu.addItemWithTitle(title);
        auto* submenu = new Menu(title);
        submenu->addItemWithTitle(QStringLiteral("New Note"), QStringLiteral("newNote:"), QStringLiteral("n"));
        submenu->addItem(MenuItem::separatorItem());
        submenu->addItemWithTitle(QStringLiteral("Close"), QStringLiteral("performClose:"), QStringLiteral("w"));
        item->setSubmenu(submenu);
    }
    application.setMainMenu(&mainMenu);

    Window window(QRectF(40, 40, 760, 460));
    window.setTitle(QStringLiteral("Corvale"));
    window.setShowsMainMenu(true);
    // The split host starts at y 32 to clear this border, and the label and segments are placed
    // inside it, so these numbers change together.
    window.setContentBorderThickness(32, Window::Edge::MinY);
    // Someone in the responder chain performs the toolbar's actions, so its items are enabled.
    struct Controller : uitest::Responder, WindowDelegate {} controller;
    window.setDelegate(&controller);
    LibraryToolbarItems items;
    Toolbar toolbar(QStringLiteral("DemoToolbar"));
    toolbar.setDelegate(&items);
    toolbar.setDisplayMode(Toolbar::DisplayMode::IconAndLabel);
    window.setToolbar(&toolbar);

    // The split view stand-in: source list on the left, items on the right, above the bottom bar.
    View* content = window.contentView();
    auto* splitHost = new View(QRectF(0, 32, 760, content->frame().height() - 32));
    splitHost->setAutoresizingMask(View::WidthSizable | View::HeightSizable);
    content->addSubview(splitHost);
    // The splitter is a plain Qt widget with no layout around it, so its geometry is set by hand,
    // now and again once the window is shown.
    auto* splitter = new QSplitter(Qt::Horizontal, splitHost);
    auto* sourceList = new ListView({QStringLiteral("Library"), QStringLiteral("Recent Imports"), QStringLiteral("Notes"),
                                     QStringLiteral("Web Pages"), QStringLiteral("Smart Group"), QStringLiteral("Trash")},
                                    Color::calibratedRGB(0.87, 0.89, 0.92));
    auto* header = new HeaderView(QStringLiteral("Groups"));
    sourceList->addSubview(header);
    auto* itemsPane = new ListView({QStringLiteral("Meeting notes"), QStringLiteral("Holiday plans"), QStringLiteral("Reading list")},
                                   Qt::white);
    auto* rating = new LevelIndicator(QRectF(0, 0, 65, 13));
    rating->setLevelIndicatorStyle(LevelIndicatorCell::Style::Rating);
    rating->setDoubleValue(3);
    itemsPane->addSubview(rating);
    splitter->addWidget(sourceList);
    splitter->addWidget(itemsPane);
    // Sizes apply to widgets already added, so this follows both addWidget calls. 200 and 560 add
    // up to the window's 760; the later width checks leave room for the handle.
    splitter->setSizes({200, 560});
    splitter->setGeometry(QRect(QPoint(0, 0), splitHost->size()));
    auto* status = TextField::labelWithString(QStringLiteral("3 items"));
    status->cell()->setBackgroundStyle(Cell::BackgroundStyle::Raised);
    content->addSubview(status);
    status->setFrameOrigin(QPointF(330, 8));
    auto* segments = new SegmentedControl(QRectF(10, 5, 80, 22));
    segments->setSegmentCount(2);
    segments->setLabel(QStringLiteral("Groups"), 0);
    segments->setLabel(QStringLiteral("Tags"), 1);
    segments->setSelectedSegment(0);
    // Fits the width to the labels, so it comes after they are set; the 80 above is provisional.
    segments->sizeToFit();
    content->addSubview(segments);

    window.makeKeyAndOrderFront(nullptr);
    // The handle is null until the native window exists, hence the check before isExposed. The
    // placement and grabbing below rely on a shown window, so a timeout ends the test here.
    ASSERT_TRUE(test::runUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    splitter->setGeometry(QRect(QPoint(0, 0), splitHost->size()));
    // The rating is 65 wide, so an origin 80 from the right edge leaves a margin of 15. In the
    // flipped pane, y 30 puts it beside the first row.
    rating->setFrameOrigin(QPointF(itemsPane->width() - 80, 30));
    header->setFrame(QRectF(0, 0, sourceList->width(), 20));
    test::runFor(50);

    Alert alert;
    alert.setMessageText(QStringLiteral("Are you sure you want to remove this group?"));
    alert.setInformativeText(QStringLiteral("The items will remain in the library."));
    alert.addButtonWithTitle(QStringLiteral("Remove"));
    alert.addButtonWithTitle(QStringLiteral("Cancel"));
    alert.setShowsSuppressionButton(true);
    AlertPanel* panel = alert.window();
    // Shows the panel without a modal loop, so the test carries on and can grab it separately.
    panel->orderFront(nullptr);
    test::runFor(50);

    // The window, with the alert where a sheet hangs: centred under the toolbar.
    QImage image = window.grab().toImage();
    const QImage sheet = panel->grab().toImage();
    QPainter painter(&image);
    const int sheetTop = window.menuBar()->height() + 62;
    // The shadow is the sheet's rectangle moved 3 right and 3 down, painted first so that the
    // sheet covers it except along the right and bottom edges. With an image 760 wide and a sheet
    // 420 wide, the sheet starts at x 170 and the shadow at 173.
    painter.fillRect(QRect((image.width() - sheet.width()) / 2 + 3, sheetTop + 3, sheet.width(), sheet.height()),
                     QColor(0, 0, 0, 60));
    painter.drawImage((image.width() - sheet.width()) / 2, sheetTop, sheet);
    painter.end();
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("demo-library-window.png"));
    ASSERT_TRUE(image.save(path));
    std::cout << "demonstration: " << path.toStdString() << std::endl;

    // What the picture must show: the menu bar's titles, a toolbar, the split view's two panes.
    EXPECT_TRUE(window.menuBar()->isVisible());
    EXPECT_EQ(window.menuBar()->actions().size(), 4);
    EXPECT_EQ(toolbar.items().size(), 6);
    EXPECT_TRUE(items.items.value(QStringLiteral("NewNote"))->isEnabled());
    EXPECT_GT(sourceList->width(), 150);
    EXPECT_GT(itemsPane->width(), 450);
    EXPECT_EQ(alert.buttonTitles(), (QStringList{"Remove", "Cancel"}));
    panel->orderOut(nullptr);
    // Locals are destroyed in reverse order, so toolbar, items and controller go before the
    // window, and the menu goes before the shared application. Clearing the pointers first keeps
    // either from holding a dangling one.
    window.setToolbar(nullptr);
    window.setDelegate(nullptr);
    application.setMainMenu(nullptr);
}
