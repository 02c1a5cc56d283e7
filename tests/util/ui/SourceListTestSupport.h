#pragma once

#include "platform/ui/app/Application.h"
#include "platform/ui/cell/Cell.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/view/View.h"
#include "platform/ui/window/Window.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace sourcelisttest {

// A flipped view, as the rows of a list are.
class RowsView : public platform::View {
public:
    using View::View;
    bool isFlipped() const override { return true; }
};

// A list window and another titled window; either can be the key window, and the application can be
// made inactive. Everything goes back to an active application at the end.
class WindowsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        list = std::make_unique<platform::Window>(QRectF(0, 0, 300, 200));
        other = std::make_unique<platform::Window>(QRectF(0, 0, 100, 100));
        rows = new RowsView(QRectF(0, 0, 300, 200));
        list->contentView()->addSubview(rows);
        setListActive(true);
    }
    void TearDown() override
    {
        platform::Application::sharedApplication().activateIgnoringOtherApps(true);
        rows = nullptr;
        other.reset();
        list.reset();
    }
    // The list's window key and in front, or the other one; the application active or not.
    void setListActive(bool active, bool applicationActive = true)
    {
        (active ? list : other)->makeKeyAndOrderFront(nullptr);
        platform::Application& application = platform::Application::sharedApplication();
        if (applicationActive)
            application.activateIgnoringOtherApps(true);
        else
            application.deactivate();
    }

    std::unique_ptr<platform::Window> list;
    std::unique_ptr<platform::Window> other;
    RowsView* rows = nullptr;
};

// A cell drawn into an image of size (white background), in flipped coordinates as a list draws it.
inline QImage drawCell(platform::Cell& cell, const QSizeF& size, platform::View* controlView, const QRectF& frame = QRectF())
{
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    platform::GraphicsContext context(&painter, true);
    platform::GraphicsContext::Scope scope(&context);
    cell.drawWithFrame(frame.isNull() ? QRectF(QPointF(), size) : frame, controlView);
    painter.end();
    return image;
}

inline bool near(QRgb pixel, const QColor& colour, int tolerance = 16)
{
    return std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
           std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

inline bool isWhite(QRgb pixel) { return near(pixel, QColor(Qt::white), 6); }

} // namespace sourcelisttest

#include "platform/core/Accessors.h"
#include "platform/core/Object.h"

namespace sourcelisttest {

// A model object with a name and children, as groups and tags are.
class Entry : public platform::Object {
public:
    explicit Entry(const QString& name = {}) : m_name(name) {}
    QString name() const { return m_name; }
    void setName(const QString& name) { changeValue(m_name, name, QStringLiteral("name")); }
    QVariantList children() const { return m_children; }
    void setChildren(const QVariantList& children)
    {
        willChangeValueForKey(QStringLiteral("children"));
        m_children = children;
        didChangeValueForKey(QStringLiteral("children"));
    }
    QString className() const override { return QStringLiteral("Entry"); }

protected:
    const platform::KeyValueAccessors* accessors() const override
    {
        static const platform::Accessors<Entry> table = platform::Accessors<Entry>(Object::accessors())
                                                             .property("name", &Entry::name, &Entry::setName)
                                                             .property("children", &Entry::children, &Entry::setChildren);
        return &table;
    }

private:
    QString m_name;
    QVariantList m_children;
};

// Entries owned in one place, made by name.
struct Entries {
    std::vector<std::unique_ptr<Entry>> owned;
    Entry* make(const QString& name, const QList<Entry*>& children = {})
    {
        owned.push_back(std::make_unique<Entry>(name));
        QVariantList list;
        for (Entry* child : children)
            list.append(platform::fromObject(child));
        owned.back()->setChildren(list);
        return owned.back().get();
    }
};

} // namespace sourcelisttest
