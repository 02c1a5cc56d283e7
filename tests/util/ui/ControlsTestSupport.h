#pragma once

#include "platform/ui/app/Application.h"
#include "platform/ui/control/Control.h"
#include "platform/ui/panel/Presenter.h"
#include "platform/ui/panel/ScriptedPresenter.h"
#include "platform/ui/view/View.h"
#include "platform/ui/window/Window.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QObject>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>

namespace controlstest {

// Records the actions it is sent, with their senders.
class Recorder : public QObject {
    Q_OBJECT

public:
    QStringList received;
    QList<QObject*> senders;

    Q_INVOKABLE void first(QObject* sender) { record(QStringLiteral("first:"), sender); }
    Q_INVOKABLE void second(QObject* sender) { record(QStringLiteral("second:"), sender); }
    Q_INVOKABLE void third(QObject* sender) { record(QStringLiteral("third:"), sender); }
    Q_INVOKABLE void changed(QObject* sender) { record(QStringLiteral("changed:"), sender); }

private:
    void record(const QString& action, QObject* sender)
    {
        received.append(action);
        senders.append(sender);
    }
};

// A window for the controls under test, with scripted panels and no application delegate.
class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previousPresenter = platform::Presenter::install(std::make_unique<platform::ScriptedPresenter>());
        platform::Application::sharedApplication().setDelegate(nullptr);
        window = std::make_unique<platform::Window>(QRectF(0, 0, 400, 300));
    }
    void TearDown() override
    {
        window.reset();
        platform::Presenter::install(std::move(m_previousPresenter));
    }

    platform::View* content() const { return window->contentView(); }

    std::unique_ptr<platform::Window> window;

private:
    std::unique_ptr<platform::Presenter> m_previousPresenter;
};

// A mouse event at a point of a view (in its own coordinates).
inline platform::Event mouse(platform::Event::Type type, platform::View* view, const QPointF& point)
{
    return platform::Event::mouseEvent(type, view->convertPointToView(point, nullptr), 0,
                                       platform::Event::currentTimestamp(), view->window());
}

// Clicks a control at down, drags through the points and lets go at up, through its tracking loop.
inline void click(platform::Control* control, const QPointF& down, const QList<QPointF>& drags, const QPointF& up)
{
    platform::Application& application = platform::Application::sharedApplication();
    for (const QPointF& point : drags)
        application.postEvent(mouse(platform::Event::Type::LeftMouseDragged, control, point), false);
    application.postEvent(mouse(platform::Event::Type::LeftMouseUp, control, up), false);
    control->mouseDown(mouse(platform::Event::Type::LeftMouseDown, control, down));
}

// The widget and its subviews drawn into an image of its size over white.
inline QImage render(QWidget* widget, QColor background = Qt::white)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    widget->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    return image;
}

// Keeps a render to look at: build/tests/util/ui/rendered/<name>.png, beside the test program.
inline void keepRender(const QImage& image, const QString& name)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/rendered");
    QDir().mkpath(folder);
    image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The grey level of a pixel (its red component: the controls draw greys).
inline int grey(const QImage& image, int x, int y) { return qRed(image.pixel(x, y)); }

} // namespace controlstest
