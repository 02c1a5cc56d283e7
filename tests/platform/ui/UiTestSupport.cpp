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

void UiTest::SetUp()
{
    auto presenter = std::make_unique<platform::ScriptedPresenter>();
    m_presenter = presenter.get();
    platform::Presenter::install(std::move(presenter));
    platform::Application::sharedApplication().setDelegate(nullptr);
}

void UiTest::TearDown()
{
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
