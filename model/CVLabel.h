#pragma once

#include "model/CVGroup.h"

#include <QColor>
#include <QByteArray>

// A coloured label: its members are the items carrying it ("items", inverse "label" of the item). The
// colour is stored as the keyed archive of a colour in "colorData" and kept once read or set.
//
// A new label is red.
class CVLabel : public CVGroup {
public:
    static inline const QString CVLabelNameDidChangeNotification = QStringLiteral("CVLabelNameDidChangeNotification");
    static inline const QString CVLabelColorDidChangeNotification = QStringLiteral("CVLabelColorDidChangeNotification");

    CVLabel();
    ~CVLabel() override;

    // A new label is red.
    void awakeFromInsert() override;
    int groupOrder() const override;
    bool isTagGroup() const override;

    // After the group rename every member refreshes its label name, then CVLabelNameDidChangeNotification.
    void setName(const QString& name) override;

    // The kept colour, else the one unarchived from colorData; invalid when neither is there.
    QColor color() const;
    void setColor(const QColor& color);
    QByteArray colorData() const;
    void setColorData(const QByteArray& data);
    // Orders by name, case-sensitively.
    int compare(const CVLabel* other) const;

    // Each member passed in refreshes its label name, also when its membership did not change.
    void addItemsObject(CVItem* item) override;
    void removeItemsObject(CVItem* item) override;
    void addItems(const QList<CVItem*>& items) override;
    void removeItems(const QList<CVItem*>& items) override;

    static QByteArray archivedColor(const QColor& color);
    static QColor unarchivedColor(const QByteArray& data);

protected:
    const platform::KeyValueAccessors* accessors() const override;

private:
    QColor m_color;
};
