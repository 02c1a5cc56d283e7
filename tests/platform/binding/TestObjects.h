/*
 * Supplies a small model and two kinds of binding target for tests of bindings and tree
 * controllers. A setter of Person passes a string key along with the new value, and the accessor
 * table resolves the same key back to the getter and setter, so generic code can work on the
 * object by key alone. Forest links such objects through their children lists, and outline turns
 * the tree nodes built from them into one line of text that a test can compare.
 */
#pragma once

#include "platform/core/Accessors.h"
#include "platform/core/Object.h"
#include "platform/binding/Binding.h"
#include "platform/binding/BindingReceiver.h"
#include "platform/binding/TreeNode.h"
#include "platform/core/KeyValueCoding.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

namespace test {

// A small model object: a name, a size and a flag.
class Person : public platform::Object {
public:
    explicit Person(const QString& name = {}, qint64 size = 0)
        : m_name(name)
        , m_size(size)
    {
    }
    // An unset name reads as an invalid variant, not as an empty string. Writing an invalid
    // variant stores a null string, so that state survives a round trip.
    QVariant name() const { return m_name.isNull() ? QVariant() : QVariant(m_name); }
    void setName(const QVariant& name) { changeValue(m_name, name.toString(), QStringLiteral("name")); }
    qint64 size() const { return m_size; }
    void setSize(qint64 size) { changeValue(m_size, size, QStringLiteral("size")); }
    bool flag() const { return m_flag; }
    void setFlag(bool flag) { changeValue(m_flag, flag, QStringLiteral("flag")); }
    QVariantList children() const { return m_children; }
    // Announces on each call, even when the new list equals the old one. The assignment must stay
    // between the two notifications.
    void setChildren(const QVariantList& children)
    {
        willChangeValueForKey(QStringLiteral("children"));
        m_children = children;
        didChangeValueForKey(QStringLiteral("children"));
    }
    // Works on the variant in place: " Ann " becomes "Ann". A blank or invalid value is rejected
    // and left as it was. The setter does not call this, so a direct setName can still store a
    // blank name.
    bool validateName(QVariant& value, platform::Error* error)
    {
        if (value.toString().trimmed().isEmpty()) {
            platform::setError(error, platform::Error::make(QStringLiteral("Test"), 7, QStringLiteral("empty")));
            return false;
        }
        value = value.toString().trimmed();
        return true;
    }
    QString className() const override { return QStringLiteral("Person"); }

protected:
    const platform::KeyValueAccessors* accessors() const override
    {
        // Built once, on the first call, and shared by all instances. It starts from the base
        // class table, and its keys must match the strings that the setters announce.
        static const platform::Accessors<Person> table = platform::Accessors<Person>(Object::accessors())
            .property("name", &Person::name, &Person::setName)
            .property("size", &Person::size, &Person::setSize)
            .property("flag", &Person::flag, &Person::setFlag)
            .property("children", &Person::children, &Person::setChildren)
            .validator("name", &Person::validateName);
        return &table;
    }

private:
    QString m_name;
    qint64 m_size;
    bool m_flag = false;
    QVariantList m_children;
};

// A stand-in for a text field: it shows its bound "value" and is read-only where the binding cannot be
// edited. A QObject, so it is unbound by itself when it goes away, as a view is.
class BoundField : public QObject, public platform::Object, public platform::BindingReceiver {
public:
    void setValueForBinding(const QVariant& value, const QString& name, const platform::Binding& binding) override
    {
        // Only "value" refreshes the text and the read-only state. Other binding names are just
        // recorded.
        if (name == QLatin1String("value")) {
            shown = value;
            m_text = value.toString();
            m_readOnly = !binding.isEditable();
        } else {
            others.insert(name, value);
        }
    }
    QString text() const { return m_text; }
    bool isReadOnly() const { return m_readOnly; }
    QVariant shown;
    QVariantMap others;

private:
    QString m_text;
    bool m_readOnly = false;
};

// A bound object without a receiver: bindings reach it through setValueForKey.
class Plain : public platform::Object {
public:
    void setValueForKey(const QVariant& value, const QString& key) override { values.insert(key, value); }
    QVariantMap values;
};

// root objects: "b" with children "y", "x"; "a" with child "z" who has "w".
struct Forest {
    // Each object sits behind its own pointer, so the raw pointers below stay valid when the
    // vector grows.
    std::vector<std::unique_ptr<Person>> owned;
    Person* make(const char* name)
    {
        owned.push_back(std::make_unique<Person>(QString::fromLatin1(name)));
        return owned.back().get();
    }
    Person* a;
    Person* b;
    Person* x;
    Person* y;
    Person* z;
    Person* w;
    Forest()
    {
        a = make("a");
        b = make("b");
        x = make("x");
        y = make("y");
        z = make("z");
        w = make("w");
        // Siblings are listed against name order, so sorting by name visibly changes the outline.
        b->setChildren({ platform::fromObject(y), platform::fromObject(x) });
        a->setChildren({ platform::fromObject(z) });
        z->setChildren({ platform::fromObject(w) });
    }
    QVariantList roots() const { return { platform::fromObject(b), platform::fromObject(a) }; }
};

// The node passed in is not printed itself, only what lies below it. For the unsorted forest the
// result is "b(y x) a(z(w))".
inline QString outline(const platform::TreeNode* node)
{
    QStringList parts;
    for (platform::TreeNode* child : node->childNodes()) {
        QString text = platform::valueForKey(child->representedObject(), "name").toString();
        if (child->childCount())
            text += "(" + outline(child) + ")";
        parts.append(text);
    }
    return parts.join(' ');
}

} // namespace test
