#pragma once

#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace platform {
class UserDefaults;
}

// The program's one-time settings upgrade. Nothing is registered with the settings: each setting's
// initial value is written into the program's own domain exactly once, in steps gated on the settings
// version ("Corvale Version") and build ("Corvale Build") the previous run stored. A fresh installation
// has neither, so every step runs; an upgrade runs only the steps newer than what was stored. The first
// step also takes over the predecessor program's settings when it was used.
//
// The application delegate runs setupDefaultPreferences() once per launch, after the library is loaded
// and before the library window exists; it stores "Corvale Version" (currentSettingsVersion) itself later
// in the start-up. What the upgrade asks of the delegate and its services comes back in the result.
//
// The predecessor's domain is a read-only foreign domain, which reads as empty here, so the fresh values are
// written. Colours are stored as the data of the "NSUnarchiveFromData" transformer, fonts as a name and a
// size.
class CVDefaultPreferences {
public:
    static inline const QString VersionKey = QStringLiteral("Corvale Version");
    static inline const QString BuildKey = QStringLiteral("Corvale Build");
    // The predecessor's settings domain and its version key.
    static inline const QString PredecessorDomain = QStringLiteral("com.halvern.ZYM");
    static inline const QString PredecessorVersionKey = QStringLiteral("ZYM Version");
    // The settings version this program stores under "Corvale Version".
    static constexpr int currentSettingsVersion = 245;
    // The place the system version is read from for the build-gated step.
    static inline const QString SystemVersionFilePath =
        QStringLiteral("/System/Library/CoreServices/SystemVersion.plist");

    // The software updater's schedule, as the upgrade sets it.
    struct SoftwareUpdateSchedule {
        bool automaticallyChecksForUpdates = true;
        double updateCheckInterval = 86400.0; // seconds
    };

    // What the delegate applies after the upgrade.
    struct Result {
        // The start-up question is due (the delegate's showWhatsNew).
        bool showWhatsNew = false;
        // The file-change manager must rescan every watched folder (performFullRescan).
        bool performFullRescan = false;
        // Set when the software updater's schedule is to be written.
        std::optional<SoftwareUpdateSchedule> softwareUpdateSchedule;
        // The settings version and build read at the start of the upgrade.
        int previousVersion = 0;
        int previousBuild = 0;
    };

    // Upgrades the program's standard settings with the running build's number.
    CVDefaultPreferences();
    // Upgrades defaults; predecessor is the predecessor's domain (read only; null reads as empty);
    // bundleVersion is the running build's number (the bundle version as an integer).
    CVDefaultPreferences(platform::UserDefaults& defaults, const platform::UserDefaults* predecessor,
                         int bundleVersion);
    ~CVDefaultPreferences();

    CVDefaultPreferences(const CVDefaultPreferences&) = delete;
    CVDefaultPreferences& operator=(const CVDefaultPreferences&) = delete;

    // Where the build-gated step reads the system version (a property list with "ProductVersion").
    void setSystemVersionFilePath(const QString& path) { m_systemVersionFilePath = path; }

    // Runs every step whose gate holds, in order, then stores "Corvale Build".
    Result setupDefaultPreferences();

    // The colour setting's stored form (the "NSUnarchiveFromData" transformer's reverse form) and back.
    static QVariant archivedColor(const QVariant& color);
    static QVariant unarchivedColor(const QVariant& data);

private:
    void takeOverPredecessorSettings(Result& result);
    void writeFreshSettings();
    void writeCommonSettings(Result& result);
    bool systemVersionNeedsItemThumbnailsOff() const;

    platform::UserDefaults& m_defaults;
    std::unique_ptr<platform::UserDefaults> m_ownPredecessor;
    const platform::UserDefaults* m_predecessor = nullptr;
    int m_bundleVersion = 0;
    QString m_systemVersionFilePath = SystemVersionFilePath;
};
