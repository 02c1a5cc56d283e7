#pragma once

#include "model/CVGroup.h"

// A tag: its members are the items carrying it ("items", inverse "tags" of the item).
class CVTag : public CVGroup {
public:
    CVTag();
    ~CVTag() override;

    void awakeFromInsert() override;
    int groupOrder() const override;
    bool isTagGroup() const override;

    // The first tag of context whose name matches name, ignoring case and diacritics ("*" and "?" are
    // wildcards), among the tags that have items; null when there is none.
    static CVTag* existingTagWithName(const QString& name, platform::ManagedObjectContext* context);
    // A new tag of that name in context, attached to the context's library; it never looks for an
    // existing one.
    static CVTag* tagWithName(const QString& name, platform::ManagedObjectContext* context);
};
