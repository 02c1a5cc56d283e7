/*
 * Draws thumbnail cells, both info panels and the icon well into images and examines the pixels.
 * Cells are painted straight into an image through a graphics context, while whole views go
 * through grabbed(), which places them in a window for the time of the picture. No reference
 * pictures are compared: drawnPixels() gives a rough count that tells a drawn picture from a blank
 * one, and the icon well's test reads the pixels one by one. Panels get their items from
 * setSelectedItems(), since they are made without an array controller.
 */
#include "items/CVInfoController.h"

#include "items/CVFileIconView.h"
#include "items/CVItemThumbnailCell.h"
#include "items/CVTallInfoController.h"
#include "platform/desktop/ThumbnailService.h"
#include "items/CVWhereController.h"
#include "items/CVWideInfoController.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/window/Window.h"
#include "tests/items/CVInfoControllerFixture.h"
#include "util/ui/ColorExtensions.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>

using namespace platform;

namespace {

// A suite name of its own keeps these tests apart from the other panel tests on the same fixture.
class InfoControllerRenderTest : public CVInfoControllerFixture {};

// Keeps a picture to look at: build/tests/items/rendered/<name>.png, beside the test program.
void keepRender(const QImage& image, const QString& name)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/rendered");
    // QImage::save() does not create missing folders; mkpath() does, and an existing folder is
    // fine with it.
    QDir().mkpath(folder);
    image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Shows the view in a window of exactly the given size and returns its picture. The view comes
// back without a parent and still belongs to the caller, so one panel can be grabbed several times
// in a row.
QImage grabbed(View* view, const QSizeF& size)
{
    Window window(QRectF(QPointF(0, 0), size));
    window.contentView()->addSubview(view);
    view->setFrame(QRectF(QPointF(0, 0), size));
    window.orderFront(nullptr);
    // Lets the event loop run for a moment, so that layout and painting caused by showing the
    // window are done before the picture is taken.
    test::runFor(50);
    const QImage image = view->grab().toImage();
    view->removeFromSuperview();
    // A parent widget deletes its children, and the window is destroyed on return; without this
    // the caller's view could go with it.
    view->setParent(nullptr);
    return image;
}

// Counts the pixels that are neither white nor the window's grey: something was drawn there.
int drawnPixels(const QImage& image)
{
    // Looks at every second pixel in both directions, about a quarter of them. The 360 by 192 list
    // of rows gives 180 * 96 = 17280 samples, of which more than 200 have to count as drawn.
    int count = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QColor colour(image.pixel(x, y));
            // Either a strong colour or a dark tone is enough. White has saturation 0 and
            // lightness 255 and fails both; the blue (56, 117, 215) behind a selected row has a
            // saturation of about 189 and passes on the first.
            if (colour.saturation() > 40 || colour.lightness() < 120)
                ++count;
        }
    return count;
}

} // namespace

// Draws thumbnail rows and both panels as the program shows them and keeps the pictures beside the test
// program (rendered/*.png) to be looked at; the checks only make sure something was drawn.
TEST_F(InfoControllerRenderTest, RendersThumbnailRowsAndBothPanels)
{
    // The thumbnail of a picture from the thumbnail service, and two documents' icons.
    const QString folder = manager.libraryFolderPathForType(CVDocumentItemType);
    // A new QImage has undefined pixels; the gradient, as tall as the image, is painted over its
    // whole area and settles them.
    QImage photo(320, 200, QImage::Format_RGB32);
    QPainter photoPainter(&photo);
    QLinearGradient sky(0, 0, 0, 200);
    sky.setColorAt(0, QColor(90, 150, 230));
    sky.setColorAt(1, QColor(250, 200, 120));
    photoPainter.fillRect(photo.rect(), sky);
    photoPainter.setBrush(QColor(40, 110, 50));
    // Reaches from -60 to 380 across and from 130 to 290 down, beyond the 320 by 200 picture, so
    // just its top shows, like a hill along the lower edge.
    photoPainter.drawEllipse(QRectF(-60, 130, 440, 160));
    // The painter would otherwise stay active on the image until the end of the test; it has to
    // finish before the image is saved.
    photoPainter.end();
    photo.save(folder + QStringLiteral("/Harbour at dusk.png"));
    // The keys are the names that the rows below give in their thumbnail field.
    QHash<QString, QImage> thumbnails;
    thumbnails.insert(QStringLiteral("photo"),
                      platform::ThumbnailService::shared().thumbnailForFile(folder + QStringLiteral("/Harbour at dusk.png"), 62));
    ASSERT_FALSE(thumbnails.value(QStringLiteral("photo")).isNull());
    thumbnails.insert(QStringLiteral("pdf"), Image::iconForFileType(QStringLiteral("pdf")).bitmap());
    thumbnails.insert(QStringLiteral("txt"), Image::iconForFileType(QStringLiteral("txt")).bitmap());

    struct Row {
        // What the loop hands to one cell. Which of value, placeholder and rating matters depends
        // on type: the kind row has a value, the rating row a number, and the tags row an empty
        // value with a placeholder to show in its place.
        const char* name;
        const char* thumbnail;
        int type;
        const char* value;
        const char* placeholder;
        double rating;
        bool locked, selected;
        QColor label;
    };
    // The rows differ on purpose: a picture with its kind, a selected and labelled document whose
    // long name has to wrap, and a locked one without tags.
    const Row rows[] = {
        {"Harbour at dusk.png", "photo", CVItemThumbnailCell::KindInfo, "PNG image", "", 0, false, false, QColor()},
        {"Quarterly report with a rather long name that wraps over two lines.pdf", "pdf", CVItemThumbnailCell::RatingInfo,
         "", "", 4, false, true, CVExtensions::labelOrangeColor()},
        {"Notes.txt", "txt", CVItemThumbnailCell::TagsInfo, "", "No Tags", 0, true, false, QColor()},
    };
    const double rowHeight = 64, width = 360;
    QImage list(int(width), int(rowHeight * 3), QImage::Format_ARGB32_Premultiplied);
    // Starts from white, which drawnPixels() does not count.
    list.fill(Qt::white);
    {
        // The block ends the scope, the context and the painter, in that order, before the image
        // is scaled and saved. Inside it the name context means the graphics context and hides the
        // fixture's context() function.
        QPainter painter(&list);
        GraphicsContext context(&painter, true);
        GraphicsContext::Scope scope(&context);
        for (int i = 0; i < 3; ++i) {
            const Row& row = rows[i];
            // The rows lie directly under one another, at 0, 64 and 128.
            const QRectF frame(0, i * rowHeight, width, rowHeight);
            // The selection colour is painted before the cell, which draws over it; the highlight
            // and the dark background style set below belong to the same state.
            if (row.selected)
                context.fillRect(frame, QColor(56, 117, 215));
            CVItemThumbnailCell cell;
            cell.setStringValue(QString::fromUtf8(row.name));
            cell.setImage(Image(thumbnails.value(QString::fromLatin1(row.thumbnail))));
            cell.setDisplayDate(QDateTime(QDate(2024, 5, 14 + i), QTime(9 + i, 30)));
            // Gives sizes of 2,400,000, 1,200,000 and 800,000, so the rows do not show the same
            // text.
            cell.setFileSize(quint64(2'400'000 / (i + 1)));
            cell.setAdditionalInfoType(row.type);
            cell.setAdditionalInfoValue(QString::fromUtf8(row.value));
            cell.setAdditionalInfoPlaceholder(QString::fromUtf8(row.placeholder));
            cell.setRating(row.rating);
            cell.setIsLocked(row.locked);
            cell.setLabelColor(row.label);
            cell.setShowLabelColors(true);
            cell.setHighlighted(row.selected);
            cell.setBackgroundStyle(row.selected ? Cell::BackgroundStyle::Dark : Cell::BackgroundStyle::Light);
            // No view is passed, and the graphics context is not an argument either, so the scope
            // opened above has to last while the cells draw.
            cell.drawWithFrame(frame, nullptr);
        }
    }
    // The saved picture is doubled to 720 by 384 for easier viewing; the count below uses the
    // unscaled list.
    keepRender(list.scaled(list.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), QStringLiteral("thumbnail-rows"));
    EXPECT_GT(drawnPixels(list), 200);

    // One selected item with tags, a label, a rating and comments, in a folder and two groups.
    CVFolder* projects = newFolder(QStringLiteral("Projects"));
    // Written here instead of through newItem(), which puts the same plain text into any file, so
    // that this one starts with a PDF header.
    test::writeFile(folder + QStringLiteral("/Quarterly report.pdf"), "%PDF-1.4 report");
    CVItem* item = CVItem::itemWithItemType(CVDocumentItemType, QStringLiteral("Quarterly report.pdf"), context());
    library->libraryGroup()->addItemsObject(item);
    ASSERT_TRUE(item->moveToFolder(projects));
    item->setRating(4);
    item->setComments(QStringLiteral("Figures checked with the accounts; send on Friday."));
    // SetUp() has seen to it that the library has a label to take.
    item->setLabel(library->labels().value(0));
    newGroup(QStringLiteral("Board meeting"))->addItemsObject(item);
    newGroup(QStringLiteral("Finance"))->addItemsObject(item);
    tag(QStringLiteral("finance"), {item});
    tag(QStringLiteral("2024"), {item});

    // The panels can also be made from an item, so a bare nullptr would fit both constructors; the
    // cast picks the one for an array controller.
    CVTallInfoController tall(static_cast<ArrayController*>(nullptr));
    tall.setSelectedItems({item});
    const QImage tallImage = grabbed(tall.infoView(), QSizeF(220, 600));
    keepRender(tallImage, QStringLiteral("tall-info-panel"));
    EXPECT_GT(drawnPixels(tallImage), 300);

    CVWideInfoController wide(static_cast<ArrayController*>(nullptr));
    wide.setSelectedItems({item});
    const QImage wideInfo = grabbed(wide.infoView(), QSizeF(720, 150));
    keepRender(wideInfo, QStringLiteral("wide-info-panel"));
    // The choice is stored in the user defaults, and TearDown() removes it. The picture counted
    // further down was taken before it, with the section the panel started in.
    wide.setSelectedSection(CVWideInfoController::WhereSection);
    keepRender(grabbed(wide.infoView(), QSizeF(720, 150)), QStringLiteral("wide-info-panel-where"));
    wide.setSelectedSection(CVWideInfoController::TagsSection);
    keepRender(grabbed(wide.infoView(), QSizeF(720, 150)), QStringLiteral("wide-info-panel-tags"));
    EXPECT_GT(drawnPixels(wideInfo), 200);

    // Several items at once.
    CVTallInfoController several(static_cast<ArrayController*>(nullptr));
    // The two items differ in name and in rating, 4 against 2, so the panel has no single value to
    // show for either.
    several.setSelectedItems({item, newItem(QStringLiteral("Minutes.txt"), 2)});
    keepRender(grabbed(several.infoView(), QSizeF(220, 600)), QStringLiteral("tall-info-panel-several"));
}

// "No Item Selected" drawn in the icon well of either panel stays inside the well: no column at its left
// or right edge holds a drawn pixel, so no word is cut.
TEST_F(InfoControllerRenderTest, TheNoSelectionTextFitsTheIconWell)
{
    for (const double side : {48.0, 64.0}) {
        auto* well = new CVFileIconView(QRectF(0, 0, side, side));
        well->setValue(QStringLiteral("No Item Selected"));
        // The image is a copy of its own and stays valid after the well is deleted, which the test
        // must do itself because grabbed() leaves the view without a parent.
        const QImage image = grabbed(well, QSizeF(side, side)).convertToFormat(QImage::Format_RGB32);
        delete well;
        ASSERT_FALSE(image.isNull());
        int drawn = 0;
        int atEdges = 0;
        // Reads each pixel instead of a sample, since a cut letter may touch the edge in a single
        // one.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor colour(image.pixel(x, y));
                if (colour.lightness() < 200) {
                    ++drawn;
                    // The top and bottom rows are checked along with the left and right columns.
                    if (x == 0 || x == image.width() - 1 || y == 0 || y == image.height() - 1)
                        ++atEdges;
                }
            }
        // An empty well would have clean edges too, so the text must first be shown to be there.
        EXPECT_GT(drawn, 20) << side;
        EXPECT_EQ(atEdges, 0) << side;
    }
}
