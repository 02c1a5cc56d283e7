#pragma once

#include "platform/core/Object.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <type_traits>

namespace platform {

// Fills a template written with the program's printf-style specifiers: %@ (a value's description), %d %i
// %u %x %X %o with the h, hh, l, ll, q, z length letters, %f %e %g (with flags, width and .precision), %c,
// %C, %s, %S, %p, %% and positional forms such as %1$@ and %2$d. A specifier without an argument, or one it
// cannot read, is left in the text as written, so a bad template never crashes.
QString format(const QString& templ, const QVariantList& args);

// The text %@ shows for a value: an Object's description, strings as they are, numbers, dates in the
// default date form, lists and dictionaries in their bracketed forms, "(null)" for nothing.
QString describe(const QVariant& value);

namespace detail {
template <class T>
QVariant formatArgument(const T& value)
{
    if constexpr (std::is_pointer_v<T> && std::is_base_of_v<Object, std::remove_cv_t<std::remove_pointer_t<T>>>)
        return fromObject(const_cast<Object*>(static_cast<const Object*>(value)));
    else if constexpr (std::is_convertible_v<T, const char*>)
        return QString::fromUtf8(value);
    else if constexpr (std::is_same_v<T, QVariant>)
        return value;
    else
        return QVariant::fromValue(value);
}
} // namespace detail

template <class... A>
QString formatString(const QString& templ, const A&... args)
{
    return format(templ, QVariantList { detail::formatArgument(args)... });
}

} // namespace platform
