#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// The classic resource fork of a file: resources by four-character type and 16-bit ID, each with a
// name. The file system has no forks, so the fork lives, in its classic binary form, in the file's
// extended attribute "user.corvale.resource-fork". Reads of a missing or malformed fork find nothing.
class CVResourceFork {
public:
    static inline const QString AttributeName = QStringLiteral("user.corvale.resource-fork");

    struct Resource {
        quint32 type = 0;
        qint16 identifier = 0;
        QByteArray name;
        QByteArray data;
    };

    // The fork of path; empty when it has none.
    static CVResourceFork forkOfFile(const QString& path);
    // Writes the fork to path's attribute; false when the attribute cannot be written.
    bool writeToFile(const QString& path) const;

    std::optional<QByteArray> dataForResource(quint32 type, qint16 identifier) const;
    // Adds a resource, replacing one of the same type and ID; names longer than 255 bytes are cut.
    void addResource(quint32 type, qint16 identifier, const QByteArray& data, const QByteArray& name);
    const QList<Resource>& resources() const { return m_resources; }

    // The classic binary form, and back (nullopt for malformed data).
    QByteArray data() const;
    static std::optional<CVResourceFork> fromData(const QByteArray& data);

    static quint32 code(const char (&fourCharacters)[5])
    {
        return quint32(quint8(fourCharacters[0])) << 24 | quint32(quint8(fourCharacters[1])) << 16
            | quint32(quint8(fourCharacters[2])) << 8 | quint32(quint8(fourCharacters[3]));
    }

private:
    static quint64 keyOf(quint32 type, qint16 identifier) { return quint64(type) << 16 | quint16(identifier); }

    QList<Resource> m_resources;
    QHash<quint64, qsizetype> m_indexOfResource; // by type and ID

};
