#pragma once

#include "model/CVNoteAttributes.h"
#include "platform/core/Error.h"
#include "platform/core/Object.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class ZYMLibrary;

// Reads the archives of a predecessor (ZYM) library and owns every object read from them.
//
// The archives come from outside: only the ZYM classes and the platform's value classes are decoded,
// every value must be of the type its key holds (a group's members items, a rule set's members rules,
// names strings, ratings finite numbers), a reference back into an object being read (a cycle) or
// nesting past the unarchiver's bound fails the archive, and the archive file is read only up to
// MaximumArchiveSize. A failure reads nothing: the catalogue is whole or there is none.
class ZYMArchiveReader {
public:
    // The catalogue of a library holds no file contents; larger files are no catalogue.
    static constexpr qint64 MaximumArchiveSize = qint64(256) * 1024 * 1024;
    static constexpr qint64 MaximumNoteAttributesSize = qint64(1) << 20;
    // Codes of the failures the import tells apart (the domain is the platform's property-list one).
    enum class Failure { None, Unreadable, UnknownClass };

    ZYMArchiveReader();
    ~ZYMArchiveReader();
    ZYMArchiveReader(const ZYMArchiveReader&) = delete;
    ZYMArchiveReader& operator=(const ZYMArchiveReader&) = delete;

    // The catalogue of the archive at path, or null with the unarchiver's error; failure tells an
    // archive naming a class that has no reader (or is not allowed) from any other failure.
    ZYMLibrary* readLibraryAtPath(const QString& path, platform::Error* error = nullptr, Failure* failure = nullptr);
    ZYMLibrary* library() const { return m_library; }

    // A note's "NoteAttributes" archive as the program's note attributes; none (logged) when it cannot
    // be read.
    static std::optional<CVNoteAttributes> noteAttributesAtPath(const QString& path);

    // The names of the classes the archives may hold.
    static QStringList allowedClassNames();
    // Registers the codings of the ZYM classes (once; from any thread).
    static void registerCodings();

    // While a reader decodes on this thread, the object made for an archived object: owned by that
    // reader. Outside a reader's reading (nothing in the program decodes these classes otherwise) the
    // objects are kept to the end of the process.
    template <typename T, typename... Args>
    static T* make(Args&&... args)
    {
        auto object = std::make_unique<T>(std::forward<Args>(args)...);
        T* made = object.get();
        keep(std::move(object));
        return made;
    }

private:
    static void keep(std::unique_ptr<platform::Object> object);

    std::vector<std::unique_ptr<platform::Object>> m_objects;
    ZYMLibrary* m_library = nullptr;
};
