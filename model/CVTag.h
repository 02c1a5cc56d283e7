#pragma once

#include "model/CVGroup.h"

// A tag: its members are the items carrying it ("items", inverse "tags" of the item). Tags are found
// and made by name wherever the user types tag names.
//
// Tags are looked up by name with equality ignoring case and diacritics ("name ==[cd] %@", never LIKE);
// completion takes prefixes; a rename to a name another tag with items holds is refused (domain "Tag", 1000),
// one without items gives its name up. A tag travels by name alone (archivedData, tagFromArchivedData: a
// keyed archive of its name, read back as a new tag).
class CVTag : public CVGroup {
public:
    // Error domain of tag renames; code 1000: a tag with the proposed name exists.
    static inline const QString CVTagErrorDomain = QStringLiteral("Tag");
    enum { CVTagNameExistsError = 1000 };

    CVTag();
    ~CVTag() override;

    void awakeFromInsert() override;
    int groupOrder() const override;
    bool isTagGroup() const override;

    // The tags of the main context whose name begins with prefix, ignoring case and diacritics, that have
    // items, in no defined order (name completion). A failed fetch is presented and answers none.
    static QList<CVTag*> tagsWithPrefix(const QString& prefix);
    static QList<CVTag*> tagsWithPrefix(const QString& prefix, platform::ManagedObjectContext* context);
    // The first tag of context (the main context when none is given) that has items and whose name equals
    // name, ignoring case and diacritics (composed and decomposed forms are one); null when there is none.
    // The name is taken literally: "*" and "?" are characters like any other.
    static CVTag* existingTagWithName(const QString& name);
    static CVTag* existingTagWithName(const QString& name, platform::ManagedObjectContext* context);
    // A new tag of that name in context (the main context when none is given), attached to the context's
    // library; it never looks for an existing one.
    static CVTag* tagWithName(const QString& name);
    static CVTag* tagWithName(const QString& name, platform::ManagedObjectContext* context);
    // What a group that tags its new members gives them: for each non-empty name the existing tag of that
    // name in context, else a new one, each tag once; every item gets those of them it lacks.
    static void addTagsWithNamesToItems(const QStringList& names, const QList<CVItem*>& items,
                                        platform::ManagedObjectContext* context);

    // A tag travels by name alone: its archive holds nothing but its name, and reading one back makes a
    // new tag of that name in the main context, even when a tag of that name exists. An archive that is
    // not a tag's (or a name that is no text) answers null.
    QByteArray archivedData() const;
    static CVTag* tagFromArchivedData(const QByteArray& data);
    static CVTag* tagFromArchivedData(const QByteArray& data, platform::ManagedObjectContext* context);

    // A rename recomputes the tag text of every member.
    void setName(const QString& name) override;
    // A name used by another tag (compared exactly) is refused with error 1000, unless that tag has no
    // items: then it is deleted and this tag takes the name over.
    bool validateName(QString* name, platform::Error* error = nullptr) const override;

    // Each member passed in recomputes its tag text, also when its membership did not change.
    void addItemsObject(CVItem* item) override;
    void removeItemsObject(CVItem* item) override;
    void addItems(const QList<CVItem*>& items) override;
    void removeItems(const QList<CVItem*>& items) override;
};
