#pragma once

#include "platform/binding/BindingReceiver.h"
#include "platform/core/Error.h"
#include "platform/core/Object.h"

#include <QHash>
#include <QVariant>

#include <functional>

namespace platform {
class Binding;
}

// The bound end of one info-panel field: it receives the values its bindings show (under the binding
// names: "value", "textColor", "enabled", "editable", ...), hands them to the view it stands for, and
// writes what the user enters back through the binding of a name, so that an edit reaches every
// selected item the binding's options allow.
class CVInfoField final : public platform::Object, public platform::BindingReceiver {
public:
    using Receiver = std::function<void(const QString& name, const QVariant& value, const platform::Binding& binding)>;

    explicit CVInfoField(Receiver receiver);
    ~CVInfoField() override;

    void setValueForBinding(const QVariant& value, const QString& name, const platform::Binding& binding) override;

    // What the binding of name shows now (placeholders applied), invalid when it is not bound.
    QVariant shownValue(const QString& name = QStringLiteral("value")) const { return m_shown.value(name); }
    // Whether an edit of the binding could be written back now.
    bool isEditable(const QString& name = QStringLiteral("value")) const;
    // Writes an entered value back; false when the binding refuses it or cannot be edited.
    bool writeValue(const QVariant& value, const QString& name = QStringLiteral("value"), platform::Error* error = nullptr);

    QString className() const override { return QStringLiteral("CVInfoField"); }

private:
    Receiver m_receiver;
    QHash<QString, QVariant> m_shown;
};
