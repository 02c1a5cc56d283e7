#include "tests/platform/ui/UiTestSupport.h"

#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/toolbar/ToolbarItem.h"

#include <QPainter>

namespace uitest {

bool Responder::validateMenuItem(platform::MenuItem* item) { return !disabled.contains(item->action()); }

bool Responder::validateToolbarItem(platform::ToolbarItem* item) { return !disabled.contains(item->action()); }

void RectView::drawRect(const QRectF&)
{
    if (paint) {
        paint(this);
        return;
    }
    platform::GraphicsContext::current()->fillRect(m_fill, QColor(Qt::red));
}

namespace {
// Events posted to the application (or captured from the window system and kept for the next request)
// outlive the test that made them; the next test's tracking loop would take them first. They are taken
// up to a marker posted behind them, so no event loop runs here (it would deliver other tests' work).
void discardPendingEvents()
{
    platform::Application& application = platform::Application::sharedApplication();
    constexpr double MarkerTimestamp = -1.0;
    application.postEvent(platform::Event::mouseEvent(platform::Event::Type::CursorUpdate, QPointF(), 0, MarkerTimestamp, nullptr),
                          false);
    while (true) {
        const platform::Event event = application.nextEventMatchingMask(platform::Event::AnyEventMask, 0);
        if (event.isNull() || (event.type() == platform::Event::Type::CursorUpdate && event.timestamp() == MarkerTimestamp))
            break;
    }
}
} // namespace

void UiTest::SetUp()
{
    discardPendingEvents();
    auto presenter = std::make_unique<platform::ScriptedPresenter>();
    m_presenter = presenter.get();
    platform::Presenter::install(std::move(presenter));
    platform::Application::sharedApplication().setDelegate(nullptr);
}

void UiTest::TearDown()
{
    discardPendingEvents();
    platform::Presenter::install(nullptr);
    m_presenter = nullptr;
}

QImage render(QWidget* widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    widget->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    return image;
}

bool near(QRgb pixel, QColor color, int tolerance)
{
    return std::abs(qRed(pixel) - color.red()) <= tolerance && std::abs(qGreen(pixel) - color.green()) <= tolerance &&
           std::abs(qBlue(pixel) - color.blue()) <= tolerance;
}

} // namespace uitest
