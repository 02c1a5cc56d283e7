/*
 * Model and target objects for exercising key-value access and bindings. Person publishes its
 * properties through an accessor table, and its setters report changes under the same keys.
 * BoundField and Plain sit at the receiving end and simply record what reaches them, so a test can
 * compare the raw values afterwards.
 */
#pragma once

#include "platform/core/Accessors.h"
#include "platform/core/Object.h"
#include "platform/ui/binding/Binding.h"
#include "platform/ui/binding/BindingReceiver.h"

#include <QLineEdit>

namespace test {

// A small model object: a name, a size and a flag.
class Person : public platform::Object {
public:
    explicit Person(const QString& name = {}, qint64 size = 0)
        : m_name(name)
        , m_size(size)
    {
    }
    // A null string reads as an invalid QVariant, while an empty but non-null one reads as an
    // empty string. Since an invalid QVariant converts to a null string, setName(QVariant())
    // brings back the unset state.
    QVariant name() const { return m_name.isNull() ? QVariant() : QVariant(m_name); }
    void setName(const QVariant& name) { changeValue(m_name, name.toString(), QStringLiteral("name")); }
    qint64 size() const { return m_size; }
    void setSize(qint64 size) { changeValue(m_size, size, QStringLiteral("size")); }
    bool flag() const { return m_flag; }
    void setFlag(bool flag) { changeValue(m_flag, flag, QStringLiteral("flag")); }
    QVariantList children() const { return m_children; }
    void setChildren(const QVariantList& children)
    {
        // The assignment must stay between the two calls, which use the same key, so that the old
        // list is still in place at the first and the new one at the second.
        willChangeValueForKey(QStringLiteral("children"));
        m_children = children;
        didChangeValueForKey(QStringLiteral("children"));
    }
    // Checks and normalises without storing: "  Ann " passes and comes back in value as "Ann",
    // which the caller must still set. Blank input leaves value untouched.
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
        // Built on the first call and shared by all instances, starting from the base class's
        // table. The keys must match those the setters announce.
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

// A text field that shows its bound "value" and writes what the user types back through the binding.
class BoundField : public QLineEdit, public platform::Object, public platform::BindingReceiver {
public:
    void setValueForBinding(const QVariant& value, const QString& name, const platform::Binding& binding) override
    {
        if (name == QLatin1String("value")) {
            // Keeps the variant itself, because the text loses its type: an invalid value and an
            // empty string both show as an empty field.
            shown = value;
            setText(value.toString());
            // Editability is refreshed only when a "value" arrives.
            setReadOnly(!binding.isEditable());
        } else {
            others.insert(name, value);
        }
    }
    QVariant shown;
    QVariantMap others;
};

// A bound object without a receiver: bindings reach it through setValueForKey.
class Plain : public platform::Object {
public:
    // Accepts any key without consulting accessors; a repeated key keeps only the latest value.
    void setValueForKey(const QVariant& value, const QString& key) override { values.insert(key, value); }
    QVariantMap values;
};

} // namespace test
