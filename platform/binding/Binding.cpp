/*
 * Carries values both ways between a key path of an observed object and a named attribute of a
 * bound object. The constructor registers the binding as observer, and a reported change runs
 * refresh(), which reads the model value, turns it into a display value and hands that to the
 * bound object. An entered value goes the other way through setModelValue(): editability, reverse
 * transformation, optional validation, write, then refresh. The m_writing flag ties the two
 * directions together, so that a write does not trigger its own refresh from the observer side.
 */
#include "platform/binding/Binding.h"

#include "platform/core/KeyValueCoding.h"
#include "platform/core/LocalizedString.h"
#include "platform/binding/BindingMarker.h"
#include "platform/binding/BindingOptions.h"
#include "platform/binding/BindingReceiver.h"
#include "platform/binding/ValueTransformer.h"
#include "platform/binding/SelectionProxy.h"

namespace platform {

namespace {

const QString BindingErrorDomain = QStringLiteral("NSCocoaErrorDomain");
// The platform's "validation failed" code, which editors show like a refused validation.
constexpr qint64 ValidationErrorCode = 1024;

// The fallback applies only when the key is missing or holds an invalid variant, so a stored false
// still wins over a fallback of true.
bool optionFlag(const QVariantMap& options, const QString& key, bool fallback)
{
    const QVariant value = options.value(key);
    return value.isValid() ? value.toBool() : fallback;
}

} // namespace

QVariant resolveKeyPath(Object* root, const QString& keyPath)
{
    QVariant current = fromObject(root);
    QString rest = keyPath;
    while (!rest.isEmpty()) {
        if (rest.startsWith(QLatin1Char('@'))) {
            if (auto* proxy = dynamic_cast<SelectionProxy*>(toObject(current)))
                return proxy->valueForOperatorPath(rest);
            return valueForKeyPath(current, rest);
        }
        const qsizetype dot = rest.indexOf(QLatin1Char('.'));
        const QString first = dot < 0 ? rest : rest.left(dot);
        rest = dot < 0 ? QString() : rest.mid(dot + 1);
        current = valueForKey(current, first);
        // A marker has no keys to follow, so it answers for the whole path: if "address" in
        // "selection.address.city" gives a marker, "city" is not looked up.
        if (isMarker(current))
            return current;
    }
    return current;
}

Binding::Binding(Object* bound, const QString& name, Object* observed, const QString& keyPath,
                 const QVariantMap& options, ValueTransformer* transformer)
    : m_bound(bound)
    , m_name(name)
    , m_observed(observed)
    , m_keyPath(keyPath)
    , m_options(options)
    , m_transformer(transformer)
{
    if (m_observed)
        m_observed->addObserver(this, m_keyPath, ObservingOption::New);
}

Binding::~Binding()
{
    // m_keyPath keeps its value from construction on, so this removal names the same path as the
    // registration. After observedObjectDestroyed() the pointer is null and there is nothing to
    // unregister from.
    if (m_observed)
        m_observed->removeObserver(this, m_keyPath);
}

QVariantMap Binding::info() const
{
    return {
        { BindingInfo::ObservedObject, fromObject(m_observed) },
        { BindingInfo::ObservedKeyPath, m_keyPath },
        { BindingInfo::Options, m_options },
    };
}

bool Binding::continuouslyUpdatesValue() const
{
    return optionFlag(m_options, BindingOption::ContinuouslyUpdatesValue, false);
}

bool Binding::validatesImmediately() const
{
    return optionFlag(m_options, BindingOption::ValidatesImmediately, false);
}

bool Binding::allowsEditingMultipleValuesSelection() const
{
    return optionFlag(m_options, BindingOption::AllowsEditingMultipleValuesSelection, true);
}

QVariant Binding::modelValue() const
{
    if (!m_observed)
        return {};
    return resolveKeyPath(m_observed, m_keyPath);
}

QVariant Binding::displayValueForModelValue(const QVariant& value) const
{
    // Markers are handled before the transformer, which therefore receives only real values or
    // nulls.
    if (isMarker(value)) {
        const QString key = isMultipleValuesMarker(value) ? BindingOption::MultipleValuesPlaceholder
                            : isNoSelectionMarker(value)  ? BindingOption::NoSelectionPlaceholder
                                                          : BindingOption::NotApplicablePlaceholder;
        // A placeholder given as the marker itself (or not given) leaves the marker for the view to test.
        return m_options.contains(key) ? m_options.value(key) : value;
    }
    QVariant shown = m_transformer ? m_transformer->transformedValue(value) : value;
    // The test looks at the transformed result, so a transformer can turn a null into something to
    // show, or a value into a null that brings up the placeholder.
    if (isNullValue(shown) && m_options.contains(BindingOption::NullPlaceholder))
        return m_options.value(BindingOption::NullPlaceholder);
    return shown;
}

bool Binding::isEditable() const
{
    // A path with an operator names a computed result, which has no single place to write to.
    if (!m_observed || m_keyPath.contains(QLatin1Char('@')))
        return false;
    const QVariant value = modelValue();
    if (isNoSelectionMarker(value) || isNotApplicableMarker(value))
        return false;
    if (isMultipleValuesMarker(value))
        return allowsEditingMultipleValuesSelection();
    return true;
}

bool Binding::setModelValue(const QVariant& value, Error* error)
{
    // Passing this test also guarantees that m_observed is set, which the lines below rely on.
    if (!isEditable()) {
        setError(error, Error::make(BindingErrorDomain, ValidationErrorCode,
                                    localizedString(QStringLiteral("The value cannot be changed."))));
        return false;
    }
    QVariant modelValue = value;
    if (m_transformer) {
        if (!m_transformer->allowsReverseTransformation()) {
            setError(error, Error::make(BindingErrorDomain, ValidationErrorCode,
                                        localizedString(QStringLiteral("The value cannot be changed."))));
            return false;
        }
        modelValue = m_transformer->reverseTransformedValue(modelValue);
    }
    // Splits off the last key: "selection.address.city" gives the owner path "selection.address"
    // and the key "city". Without a dot the observed object is the owner and the whole path is the
    // key.
    const qsizetype dot = m_keyPath.lastIndexOf(QLatin1Char('.'));
    const QString key = dot < 0 ? m_keyPath : m_keyPath.mid(dot + 1);
    if (validatesImmediately()) {
        Object* owner = dot < 0 ? m_observed : toObject(resolveKeyPath(m_observed, m_keyPath.left(dot)));
        if (owner && !owner->validateValueForKey(modelValue, key, error))
            return false;
    }
    // The write can notify this binding through observeValueForKeyPath(); the flag holds back that
    // refresh, since the one after the write shows the final value.
    m_writing = true;
    m_observed->setValueForKeyPath(modelValue, m_keyPath);
    m_writing = false;
    // A validator or the model may have changed what was entered, and a multiple selection is now one
    // value: show what the model holds now.
    refresh();
    return true;
}

void Binding::refresh()
{
    if (!m_bound)
        return;
    const QVariant shown = displayValue();
    if (auto* receiver = dynamic_cast<BindingReceiver*>(m_bound))
        receiver->setValueForBinding(shown, m_name, *this);
    else
        m_bound->setValueForKey(shown, m_name);
}

// Only forgets the pointer. From then on modelValue() answers an invalid variant and isEditable()
// answers false.
void Binding::observedObjectDestroyed()
{
    m_observed = nullptr;
}

// The reported change is not used, because refresh() reads the path again and so resolves markers
// and operators as for any other display.
void Binding::observeValueForKeyPath(const QString&, Object*, const KeyValueChange&, void*)
{
    if (!m_writing)
        refresh();
}

} // namespace platform
