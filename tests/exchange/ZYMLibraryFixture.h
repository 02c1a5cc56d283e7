/*
 * Builds a sample library in memory and writes it to disk as an archive with its content files.
 * The constructor makes the categories, items, groups and rules and links them into one object
 * graph with library at its root. write() stores the archived graph beside the files it refers to,
 * while archivedData() gives the archive's bytes alone. The objects belong to one private vector
 * and are linked by raw pointers, so the public pointers hold only as long as the fixture lives.
 * The archive is made when asked for, so changes to the graph after construction still reach it.
 */
#pragma once

// A predecessor (ZYM) library written the way the predecessor wrote one: the archive "ZYM Library" made
// with the keyed archiver from the reader classes, the item files in their type folders, a note folder
// with its text and view state, deleted items, plain groups and a smart group with a rule of every kind.

#include "exchange/ZYMArchiveReader.h"
#include "exchange/ZYMCategory.h"
#include "exchange/ZYMGroup.h"
#include "exchange/ZYMItem.h"
#include "exchange/ZYMLibrary.h"
#include "exchange/ZYMNoteAttributes.h"
#include "exchange/ZYMRuleSet.h"
#include "exchange/ZYMRuleValue.h"
#include "exchange/ZYMSmartGroup.h"
#include "platform/data/KeyedArchiver.h"

#include "tests/support/TestHelpers.h"

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QTimeZone>

#include <memory>
#include <vector>

class ZYMLibraryFixture {
public:
    // The rules of the smart group: predecessor key, condition code and value.
    struct Rule {
        // Handed unchanged to setKeyString().
        QString key;
        // The constructor gives each of its rules a different code, so a new rule should bring a
        // new one too.
        int condition;
        // The held type varies with the key: text, an integer, a double, a date, an object
        // pointer, or nothing for a rule without a value.
        QVariant value;
    };

    // A fixed instant in UTC, so the archive and the expected value agree whatever the machine's
    // clock and time zone are.
    static QDateTime ruleDate() { return QDateTime(QDate(2009, 3, 14), QTime(12, 0), QTimeZone::utc()); }

    // The library folder's objects; the archive is written by write().
    ZYMLibraryFixture()
    {
        // Comes first, so that the codings are registered before any object is made or archived.
        ZYMArchiveReader::registerCodings();
        work = make<ZYMCategory>();
        work->setName(QStringLiteral("Work"));
        work->setColor(QColor(255, 0, 0));
        home = make<ZYMCategory>();
        home->setName(QStringLiteral("Home"));
        home->setColor(QColor(0, 0, 255));

        // One tag has blanks at both ends and the report below has a fractional rating, so the
        // data holds more than tidy values.
        note = item(1, QStringLiteral("Meeting.rtfd"), work, {QStringLiteral("alpha"), QStringLiteral(" spaced ")}, 4, QStringLiteral("minutes"));
        report = item(2, QStringLiteral("Report.txt"), home, {QStringLiteral("alpha")}, 2.5, QStringLiteral("yearly"));
        // The bare case: no category, no tags, no rating and a null comment string.
        picture = item(3, QStringLiteral("Picture.png"), nullptr, {}, 0, QString());
        odd = item(0, QStringLiteral("Odd.txt"), nullptr, {}, 0, QString()); // no type: a document
        missing = item(4, QStringLiteral("Gone.mp3"), nullptr, {}, 1, QString()); // its file is not there
        // Carries the tag "beta", which neither another item nor the library's tag list has.
        deletedDocument = item(2, QStringLiteral("Old.txt"), work, {QStringLiteral("beta")}, 0, QString());
        // A note whose folder name has no extension; write() gives it a text but no view state.
        deletedNote = item(1, QStringLiteral("Scrap"), nullptr, {}, 0, QString());
        stray = item(2, QStringLiteral("Stray.txt"), nullptr, {}, 0, QString()); // in a group only

        // The special groups pass a class name to the constructor, whereas the plain group below
        // relies on the default.
        libraryGroup = make<ZYMGroup>(ZYMGroup::ZYMLibraryGroupClassName);
        libraryGroup->setGroupType(1);
        libraryGroup->setName(QStringLiteral("Library"));
        libraryGroup->setItems({note, report, picture, odd, missing});
        trashGroup = make<ZYMGroup>(ZYMGroup::ZYMTrashGroupClassName);
        trashGroup->setGroupType(2);
        trashGroup->setName(QStringLiteral("Trash"));
        trashGroup->setItems({deletedDocument, deletedNote});

        projects = make<ZYMGroup>();
        projects->setGroupType(ZYMGroup::ZYMPlainGroupType);
        projects->setName(QStringLiteral("Projects"));
        // Mixes two items of the library group, one from the trash and one that belongs to no
        // other group.
        projects->setItems({note, report, deletedDocument, stray});
        lastImport = make<ZYMGroup>(ZYMGroup::ZYMLastImportGroupClassName);
        lastImport->setGroupType(5);
        lastImport->setName(QStringLiteral("Last Import"));
        lastImport->setItems({picture});

        // The category rule points to the same object that the items and the library use, not to a
        // copy. The itemType rule's 3 is the type given to the picture, and the filename rule has
        // an invalid QVariant as its value.
        rules = {{QStringLiteral("name"), 8, QStringLiteral("Meet")},
                 {QStringLiteral("category"), 3, QVariant::fromValue<platform::Object*>(work)},
                 {QStringLiteral("itemType"), 4, qint64(3)},
                 {QStringLiteral("dateCreated"), 6, ruleDate()},
                 {QStringLiteral("rating"), 5, 2.0},
                 {QStringLiteral("comments"), 9, QStringLiteral("draft")},
                 {QStringLiteral("tagsString"), 7, QStringLiteral("al")},
                 {QStringLiteral("fileExtension"), 10, QStringLiteral("txt")},
                 {QStringLiteral("filename"), 12, QVariant()},
                 {QStringLiteral("dateModified"), 0, ruleDate()}};
        ruleSet = make<ZYMRuleSet>();
        ruleSet->setMatchAll(true);
        // Filled in the order of rules, so the rule value at an index belongs to the rule at the
        // same index.
        QList<ZYMRuleValue*> values;
        for (const Rule& rule : rules) {
            auto* value = make<ZYMRuleValue>();
            value->setKeyString(rule.key);
            value->setConditionType(rule.condition);
            value->setValue(rule.value);
            values << value;
        }
        ruleSet->setRuleValues(values);
        smart = make<ZYMSmartGroup>(ZYMSmartGroup::ZYMStandardSmartGroupClassName);
        smart->setGroupType(ZYMGroup::ZYMSmartGroupType);
        smart->setName(QStringLiteral("Smart"));
        smart->setRuleSet(ruleSet);

        library = make<ZYMLibrary>();
        // The library and trash groups are in this list and are also set on their own below; both
        // places refer to the same objects.
        library->setGroups({libraryGroup, trashGroup, projects, lastImport, smart});
        library->setCategories({work, home});
        library->setLibraryGroup(libraryGroup);
        library->setTrashGroup(trashGroup);
        // Besides a tag in use, the list has one that no item carries, with blanks around it, and
        // one made of blanks only.
        library->setAllTags({{QStringLiteral("alpha"), 1}, {QStringLiteral("  gamma "), 1}, {QStringLiteral("   "), 1}});
        library->setVersion(ZYMLibrary::FirstImportableVersion);
    }

    // Writes the library into folder (made when missing): the archive and the files; answers the
    // archive's path.
    QString write(const QString& folder) const
    {
        // Creates missing parent folders as well and succeeds when the folder is already there.
        QDir().mkpath(folder);
        const QString notes = folder + QStringLiteral("/Notes/");
        // A note's filename names a folder, with the text one level further down.
        test::writeFile(notes + note->filename() + QStringLiteral("/NoteText/TXT.rtf"), noteText());
        // Lives on the stack, which is enough because it is archived before this method returns.
        ZYMNoteAttributes attributes;
        attributes.values.fileVersion = 1200;
        attributes.values.backgroundColor = QColor(255, 255, 200);
        attributes.values.rulerVisible = true;
        attributes.values.windowFrame = QRectF(10, 20, 500, 400);
        attributes.values.visibleRect = QRectF(0, 0, 480, 380);
        attributes.values.visibleChars = platform::Range{0, 12};
        attributes.values.selectedChars = platform::Range{3, 4};
        test::writeFile(notes + note->filename() + QStringLiteral("/NoteAttributes"),
                        platform::KeyedArchiver::archivedDataWithRootObject(platform::fromObject(&attributes)));
        // The deleted note's text goes into the same Notes folder as the live one; only the trash
        // group tells them apart.
        test::writeFile(notes + deletedNote->filename() + QStringLiteral("/NoteText/TXT.rtf"), noteText());
        test::writeFile(folder + QStringLiteral("/Documents/Report.txt"), "the yearly report");
        test::writeFile(folder + QStringLiteral("/Documents/Odd.txt"), "odd one");
        test::writeFile(folder + QStringLiteral("/Documents/Old.txt"), "deleted long ago");
        test::writeFile(folder + QStringLiteral("/Documents/Stray.txt"), "in a group only");
        test::writeFile(folder + QStringLiteral("/Images/Picture.png"), pngData());
        const QString archive = folder + QLatin1Char('/') + ZYMLibrary::CVZYMLibraryFilename;
        // Archives the graph as it is at this moment, including what a test changed after
        // construction.
        test::writeFile(archive, archivedData());
        return archive;
    }

    // Each call archives the graph anew and leaves the fixture unchanged.
    QByteArray archivedData() const
    {
        return platform::KeyedArchiver::archivedDataWithRootObject(platform::fromObject(library));
    }

    // Both notes share this text. The doubled backslashes are C++ escapes, so the file has single
    // ones.
    static QByteArray noteText() { return "{\\rtf1\\ansi\\ansicpg1252 {\\fonttbl\\f0\\fswiss Helvetica;} \\f0 Notes of the meeting}"; }

    // Kept as base64 so that binary content can stand in the source as text.
    static QByteArray pngData()
    {
        return QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
    }

    // T must derive from platform::Object, as the vector holds base pointers. When the vector
    // grows it moves the unique_ptrs and not the objects, so pointers returned earlier stay valid.
    // The cast back is right because the last element is the T just added.
    template <typename T, typename... Args>
    T* make(Args&&... args)
    {
        m_objects.push_back(std::make_unique<T>(std::forward<Args>(args)...));
        return static_cast<T*>(m_objects.back().get());
    }

    // The category may be null. The item is in no group until the caller puts it there.
    ZYMItem* item(int type, const QString& filename, ZYMCategory* category, const QStringList& tags, double rating,
                  const QString& comments)
    {
        auto* made = make<ZYMItem>();
        made->setItemType(type);
        made->setFilename(filename);
        made->setCategory(category);
        made->setTags(tags);
        made->setRating(rating);
        made->setComments(comments);
        return made;
    }

    // These pointers own nothing; m_objects frees what they refer to.
    ZYMCategory* work = nullptr;
    ZYMCategory* home = nullptr;
    ZYMItem* note = nullptr;
    ZYMItem* report = nullptr;
    ZYMItem* picture = nullptr;
    ZYMItem* odd = nullptr;
    ZYMItem* missing = nullptr;
    ZYMItem* deletedDocument = nullptr;
    ZYMItem* deletedNote = nullptr;
    ZYMItem* stray = nullptr;
    ZYMGroup* libraryGroup = nullptr;
    ZYMGroup* trashGroup = nullptr;
    ZYMGroup* projects = nullptr;
    ZYMGroup* lastImport = nullptr;
    ZYMSmartGroup* smart = nullptr;
    ZYMRuleSet* ruleSet = nullptr;
    ZYMLibrary* library = nullptr;
    // Read once by the constructor: adding a rule here later makes no rule value in ruleSet.
    QList<Rule> rules;

private:
    // Owns everything made through make() and frees it with the fixture.
    std::vector<std::unique_ptr<platform::Object>> m_objects;
};
