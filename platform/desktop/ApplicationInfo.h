#pragma once

#include <QString>

namespace platform {

// An installed application as its desktop entry describes it.
struct ApplicationInfo {
    QString identifier; // desktop entry id ("org.example.Viewer.desktop")
    QString name; // display name
    QString iconName; // icon theme name, or empty
    QString executable; // the program its entry starts

    bool isNull() const { return identifier.isEmpty(); }
    bool operator==(const ApplicationInfo& other) const { return identifier == other.identifier; }
};

} // namespace platform
