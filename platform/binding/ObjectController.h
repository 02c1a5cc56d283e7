#pragma once

#include "platform/binding/BindingReceiver.h"
#include "platform/binding/Controller.h"
#include "platform/binding/SelectionProxy.h"

#include <QStringList>
#include <QVariantList>

#include <functional>

namespace platform {

// A controller of one content object: its "selection" answers for the content (or the no-selection
// marker without one), and fields bind to "selection.KEY". Its content can itself be bound
// ("contentObject"). add creates a new content object through the object factory; the factory's owner
// (a managed object context, or whoever supplies it) owns what it creates.
class ObjectController : public Controller, public BindingReceiver {
public:
    using ObjectFactory = std::function<QVariant()>;

    ObjectController();
    ~ObjectController() override;

    QVariant content() const { return m_content; }
    virtual void setContent(const QVariant& content);

    // The objects the selection stands for: the content when there is one.
    virtual QVariantList selectedObjects() const;
    SelectionProxy* selection() const { return m_selection.get(); }

    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);
    void setObjectFactory(ObjectFactory factory) { m_factory = std::move(factory); }
    // A new object from the factory (invalid without one).
    virtual QVariant newObject() const;

    virtual bool canAdd() const;
    virtual bool canRemove() const;
    // add makes a new object the content; remove clears the content.
    virtual void add();
    virtual void remove();

    void setValueForBinding(const QVariant& value, const QString& name, const Binding& binding) override;

    // Content as a list: a list stays itself, nothing or a marker is empty, one object is a list of one.
    static QVariantList listFromContent(const QVariant& content);

protected:
    const KeyValueAccessors* accessors() const override;

    // The keys that change whenever the selection does; subclasses add their own.
    virtual QStringList selectionKeys() const;
    void selectionWillChange();
    void selectionDidChange();

private:
    QVariant m_content;
    std::unique_ptr<SelectionProxy> m_selection;
    ObjectFactory m_factory;
    bool m_editable = true;
};

} // namespace platform
