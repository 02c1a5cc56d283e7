/*
 * Holds one content value and presents it as the selection, through a proxy that bindings can
 * observe. Changes of content arrive from setContent, add, remove or a binding, and all end in
 * setContent. It brackets the change with notices for content and for the keys that depend on the
 * selection, and refreshes the proxy in between. Whether an object can be added or removed follows
 * from the editable flag and, for removal, from there being content.
 */
#include "platform/binding/ObjectController.h"

#include "platform/core/Accessors.h"
#include "platform/binding/Binding.h"
#include "platform/binding/BindingMarker.h"
#include "platform/binding/BindingOptions.h"
#include "platform/binding/KeyValueBinding.h"

namespace platform {

ObjectController::ObjectController()
    : m_selection(std::make_unique<SelectionProxy>())
{
}

// The base destructor makes the same call, but it runs after m_selection has been destroyed, which
// is too late for bindings that go through the proxy.
ObjectController::~ObjectController()
{
    // Bindings that observe "selection.…" go before the proxy they observe.
    unbindAll(this);
}

const KeyValueAccessors* ObjectController::accessors() const
{
    static const Accessors<ObjectController> table = Accessors<ObjectController>(Controller::accessors())
        .property("content", &ObjectController::content, &ObjectController::setContent)
        .property("selectedObjects", &ObjectController::selectedObjects)
        .value("selection", [](const ObjectController* c) { return fromObject(c->selection()); })
        .property("canAdd", &ObjectController::canAdd)
        .property("canRemove", &ObjectController::canRemove)
        .property("isEditable", &ObjectController::isEditable, &ObjectController::setEditable)
        .property("editable", &ObjectController::isEditable, &ObjectController::setEditable);
    return &table;
}

QStringList ObjectController::selectionKeys() const
{
    return { QStringLiteral("selection"), QStringLiteral("selectedObjects"), QStringLiteral("canRemove") };
}

void ObjectController::selectionWillChange()
{
    for (const QString& key : selectionKeys())
        willChangeValueForKey(key);
}

void ObjectController::selectionDidChange()
{
    // The proxy gets the new objects before any did-change notice, so observers that read the
    // selection in response see the new state. The notices then go out in reverse, so that each
    // pair nests inside the one opened before it.
    m_selection->setSelectedObjects(selectedObjects());
    const QStringList keys = selectionKeys();
    for (auto it = keys.crbegin(); it != keys.crend(); ++it)
        didChangeValueForKey(*it);
}

void ObjectController::setContent(const QVariant& content)
{
    // A marker stands for a state of the bound selection, not for an object, so it is stored as no
    // content.
    const QVariant value = isMarker(content) ? QVariant() : content;
    // Types are compared too, because variants of different numeric types can be equal: replacing
    // the integer 1 with the double 1.0 still counts as a change.
    if (value == m_content && value.metaType() == m_content.metaType())
        return;
    willChangeValueForKey(QStringLiteral("content"));
    // The will-change notices have to precede the assignment, since selectedObjects and canRemove
    // are computed from m_content.
    selectionWillChange();
    m_content = value;
    selectionDidChange();
    didChangeValueForKey(QStringLiteral("content"));
}

QVariantList ObjectController::selectedObjects() const
{
    if (isNullValue(m_content))
        return {};
    // Content that is itself a list counts as one selected object here; listFromContent is what
    // splits lists.
    return { m_content };
}

void ObjectController::setEditable(bool editable)
{
    if (editable == m_editable)
        return;
    // canAdd and canRemove are computed from the flag, so their notices enclose its change as
    // well.
    willChangeValueForKey(QStringLiteral("isEditable"));
    willChangeValueForKey(QStringLiteral("canAdd"));
    willChangeValueForKey(QStringLiteral("canRemove"));
    m_editable = editable;
    didChangeValueForKey(QStringLiteral("canRemove"));
    didChangeValueForKey(QStringLiteral("canAdd"));
    didChangeValueForKey(QStringLiteral("isEditable"));
}

QVariant ObjectController::newObject() const
{
    return m_factory ? m_factory() : QVariant();
}

bool ObjectController::canAdd() const
{
    return m_editable;
}

bool ObjectController::canRemove() const
{
    return m_editable && !selectedObjects().isEmpty();
}

void ObjectController::add()
{
    if (!canAdd())
        return;
    // The new object replaces the present content. Without a factory, or when it yields null, the
    // content stays as it is.
    const QVariant object = newObject();
    if (!isNullValue(object))
        setContent(object);
}

void ObjectController::remove()
{
    if (canRemove())
        setContent(QVariant());
}

void ObjectController::setValueForBinding(const QVariant& value, const QString& name, const Binding&)
{
    // Content and editability go straight to their setters, and a null value makes the controller
    // not editable. Other names are set as ordinary keys.
    if (name == BindingName::ContentObject || name == BindingName::Content)
        setContent(value);
    else if (name == BindingName::Editable)
        setEditable(value.toBool());
    else
        setValueForKey(value, name);
}

// Gives a list in every case: empty for null or a marker, the elements of a variant or string
// list, and otherwise a list of one. The strings "a" and "b" give two entries, a single string
// gives one.
QVariantList ObjectController::listFromContent(const QVariant& content)
{
    if (isNullValue(content) || isMarker(content))
        return {};
    if (content.metaType().id() == QMetaType::QVariantList || content.metaType().id() == QMetaType::QStringList)
        return content.toList();
    return { content };
}

} // namespace platform
