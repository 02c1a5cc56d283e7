#pragma once

#include "model/CVItemGroup.h"

#include <QDateTime>

class CVRecentImportsGroup;

// The items of one import, shown under Recent Imports.
class CVImportGroup : public CVItemGroup {
public:
    CVImportGroup();
    ~CVImportGroup() override;

    // Also stamps the import date (quietly).
    void awakeFromInsert() override;

    // 300 plus the group's position among the recent imports group's import groups.
    int groupOrder() const override;
    bool canEditName() const override;
    bool canEditIconImage() const override;
    bool canAcceptNewItems() const override;

    QDateTime importDate() const;
    CVRecentImportsGroup* recentImportsGroup() const;
};
