/*
 * Builds a read-only model from JSON in two phases. The first copies each declared entity and its
 * properties into description objects, leaving parents, destinations and inverses as plain names.
 * The second needs the full set of entities: it numbers them, turns those names into pointers,
 * lays out the property tables and computes the version hashes. The file and versioned-folder
 * loaders end in the same byte parser. A failure in either phase drops the half-built model, so a
 * caller gets a complete model or null with an error.
 */
#include "platform/store/ManagedObjectModel.h"

#include "platform/store/StoreError.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

namespace platform {

namespace {

// Content failures share this code and message, so only the reason tells them apart. A model file
// that cannot be opened is reported under a different code in modelFromFile.
Error modelError(const QString& reason)
{
    return StoreError::make(StoreError::ModelLoad, QStringLiteral("The model could not be loaded."), reason);
}

// Accepts a letter or underscore followed by letters, digits or underscores, where letters are
// those of Unicode: "_item2" passes, "2nd" and "my-name" do not. The version hash relies on this
// rule, because its separator characters can then never occur inside a name.
bool validName(const QString& name)
{
    // The emptiness test must come first, since at(0) needs at least one character.
    if (name.isEmpty() || !(name.at(0).isLetter() || name.at(0) == QLatin1Char('_')))
        return false;
    for (QChar c : name) {
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_')))
            return false;
    }
    return true;
}

// Converts a JSON default to the variant form used for the attribute type. False means the JSON
// value does not fit the type, which load turns into an error.
bool defaultValueFromJson(AttributeType type, const QJsonValue& json, QVariant* out)
{
    // Having no default is legal: a missing key and an explicit null both give an invalid QVariant
    // and succeed.
    if (json.isUndefined() || json.isNull()) {
        *out = QVariant();
        return true;
    }
    switch (type) {
    // The three integer widths share one representation, qint64, so code reading a default need
    // not care about the declared width.
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
        if (!json.isDouble())
            return false;
        *out = QVariant::fromValue<qint64>(json.toInteger());
        return true;
    case AttributeType::Double:
    case AttributeType::Float:
        if (!json.isDouble())
            return false;
        *out = json.toDouble();
        return true;
    case AttributeType::Boolean:
        if (!json.isBool())
            return false;
        *out = json.toBool();
        return true;
    case AttributeType::String:
        if (!json.isString())
            return false;
        *out = json.toString();
        return true;
    case AttributeType::Date: {
        // toString() gives an empty string for a value that is not a JSON string, and that parses
        // to an invalid date. The one validity check therefore covers both a wrong JSON kind and
        // malformed date text.
        const QDateTime date = QDateTime::fromString(json.toString(), Qt::ISODateWithMs);
        if (!date.isValid())
            return false;
        *out = date;
        return true;
    }
    case AttributeType::Binary:
        if (!json.isString())
            return false;
        *out = QByteArray::fromBase64(json.toString().toLatin1());
        return true;
    // A transformable default keeps whatever variant the JSON maps to, without a type check.
    // Undefined does not arrive from load, which rejects that type before asking for a default.
    case AttributeType::Transformable:
    case AttributeType::Undefined:
        *out = json.toVariant();
        return true;
    }
    // Reached only for a value outside the enumerators handled above.
    return false;
}

} // namespace

ManagedObjectModel::~ManagedObjectModel() = default;

// Parses the bytes and runs both build phases. The returned pointer is to const, so callers share
// the model without being able to change it.
std::shared_ptr<const ManagedObjectModel> ManagedObjectModel::modelFromJson(const QByteArray& json, Error* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (document.isNull() || !document.isObject()) {
        setError(error, modelError(QStringLiteral("The model file is not valid JSON: %1 at offset %2.")
                                       .arg(parseError.errorString())
                                       .arg(parseError.offset)));
        return nullptr;
    }
    // The constructor is private, which std::make_shared could not call. The heap address also
    // matters: every entity stores a raw pointer back to its model, so the model must not move.
    std::shared_ptr<ManagedObjectModel> model(new ManagedObjectModel);
    // The order is fixed by the short circuit: resolve looks names up in the table that load
    // fills, so it runs only after load has succeeded.
    if (!model->load(document.object(), error) || !model->resolve(error))
        return nullptr;
    return model;
}

std::shared_ptr<const ManagedObjectModel> ManagedObjectModel::modelFromFile(const QString& path, Error* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Error failure = StoreError::make(StoreError::FileNoSuchFile, QStringLiteral("The model could not be loaded."),
                                         file.errorString());
        failure.setFilePath(path);
        setError(error, failure);
        return nullptr;
    }
    // The parser knows nothing of files, so its error is caught locally and given the path before
    // it is passed on.
    Error loadError;
    auto model = modelFromJson(file.readAll(), &loadError);
    if (!model) {
        loadError.setFilePath(path);
        setError(error, loadError);
        return nullptr;
    }
    // The object was created non-const in modelFromJson and no one else holds it yet, so writing
    // the path through the cast is well defined. Once the model has been returned, it must be
    // treated as immutable.
    const_cast<ManagedObjectModel*>(model.get())->m_path = path;
    return model;
}

// Only composes the path; whether the file exists shows when it is opened.
QString ManagedObjectModel::pathOfVersion(const QString& folder, const QString& versionName)
{
    return QDir(folder).filePath(versionName + QStringLiteral(".json"));
}

std::shared_ptr<const ManagedObjectModel> ManagedObjectModel::modelFromVersionedFolder(const QString& folder,
                                                                                       Error* error)
{
    QFile info(QDir(folder).filePath(QStringLiteral("VersionInfo.json")));
    if (!info.open(QIODevice::ReadOnly)) {
        setError(error, modelError(QStringLiteral("The versioned model at %1 has no version information.").arg(folder)));
        return nullptr;
    }
    // Invalid JSON, a root that is not an object, a missing key and a value that is not a string
    // all end as an empty string here, so the next test handles them together.
    const QString current = QJsonDocument::fromJson(info.readAll()).object().value(QLatin1String("current")).toString();
    // The name has to be a plain file name inside the folder. "Library 3" is accepted, while
    // "../Library 3" and ".hidden" are refused.
    if (current.isEmpty() || current.contains(QLatin1Char('/')) || current.startsWith(QLatin1Char('.'))) {
        setError(error, modelError(QStringLiteral("The versioned model at %1 names no current version.").arg(folder)));
        return nullptr;
    }
    return modelFromFile(pathOfVersion(folder, current), error);
}

// Numbers start at 1, one above the list index. With three entities, 1 to 3 map to indexes 0 to 2,
// and 0 or 4 gives null.
const EntityDescription* ManagedObjectModel::entityWithNumber(int number) const
{
    if (number < 1 || number > int(m_entityList.size()))
        return nullptr;
    return m_entityList[size_t(number - 1)];
}

// Copies the JSON into descriptions and checks what can be judged from one entity alone. Missing
// optional keys take the defaults written at each read, and a missing "entities" array gives a
// model without entities.
bool ManagedObjectModel::load(const QJsonObject& root, Error* error)
{
    m_name = root.value(QLatin1String("name")).toString();
    m_versionIdentifier = root.value(QLatin1String("versionIdentifier")).toString();
    const QJsonArray entities = root.value(QLatin1String("entities")).toArray();
    for (const QJsonValue& entityValue : entities) {
        const QJsonObject object = entityValue.toObject();
        auto entity = std::make_unique<EntityDescription>();
        entity->m_name = object.value(QLatin1String("name")).toString();
        if (!validName(entity->m_name)) {
            setError(error, modelError(QStringLiteral("The entity name \"%1\" is not valid.").arg(entity->m_name)));
            return false;
        }
        // Names must be unique because parents and destinations are looked up by them. A second
        // insert would replace the first entry in the hash while both entities stayed in the
        // owning list.
        if (m_entitiesByName.contains(entity->m_name)) {
            setError(error, modelError(QStringLiteral("The entity \"%1\" is declared twice.").arg(entity->m_name)));
            return false;
        }
        entity->m_className = object.value(QLatin1String("class")).toString(entity->m_name);
        entity->m_superName = object.value(QLatin1String("parent")).toString();
        entity->m_abstract = object.value(QLatin1String("abstract")).toBool(false);
        entity->m_userInfo = object.value(QLatin1String("userInfo")).toObject().toVariantMap();
        entity->m_model = this;

        // Fills the fields attributes and relationships have in common and checks the name against
        // the properties already added. An attribute and a relationship of one entity therefore
        // cannot share a name either. It must run before the property is pushed, or the property
        // would clash with itself. Clashes with inherited names are left to resolve, as the parent
        // may not have been read yet.
        auto readCommon = [&](PropertyDescription* property, const QJsonObject& json) -> bool {
            property->m_name = json.value(QLatin1String("name")).toString();
            property->m_entity = entity.get();
            property->m_optional = json.value(QLatin1String("optional")).toBool(true);
            property->m_transient = json.value(QLatin1String("transient")).toBool(false);
            property->m_indexed = json.value(QLatin1String("indexed")).toBool(false);
            property->m_userInfo = json.value(QLatin1String("userInfo")).toObject().toVariantMap();
            if (!validName(property->m_name)) {
                setError(error, modelError(QStringLiteral("The property name \"%1\" of entity \"%2\" is not valid.")
                                               .arg(property->m_name, entity->m_name)));
                return false;
            }
            for (const auto& other : entity->m_ownProperties) {
                if (other->name() == property->m_name) {
                    setError(error, modelError(QStringLiteral("The property \"%1\" of entity \"%2\" is declared twice.")
                                                   .arg(property->m_name, entity->m_name)));
                    return false;
                }
            }
            return true;
        };

        for (const QJsonValue& value : object.value(QLatin1String("attributes")).toArray()) {
            const QJsonObject json = value.toObject();
            auto attribute = std::make_unique<AttributeDescription>();
            if (!readCommon(attribute.get(), json))
                return false;
            attribute->m_type = AttributeDescription::typeFromName(json.value(QLatin1String("type")).toString());
            if (attribute->m_type == AttributeType::Undefined) {
                setError(error, modelError(QStringLiteral("The attribute \"%1\" of entity \"%2\" has an unknown type \"%3\".")
                                               .arg(attribute->name(), entity->m_name,
                                                    json.value(QLatin1String("type")).toString())));
                return false;
            }
            // The type has to be set by now, because it decides how the default is read.
            if (!defaultValueFromJson(attribute->m_type, json.value(QLatin1String("default")), &attribute->m_defaultValue)) {
                setError(error, modelError(QStringLiteral("The default value of attribute \"%1\" of entity \"%2\" does not fit its type.")
                                               .arg(attribute->name(), entity->m_name)));
                return false;
            }
            attribute->m_transformerName = json.value(QLatin1String("transformer")).toString();
            for (const QJsonValue& name : json.value(QLatin1String("allowedClasses")).toArray())
                attribute->m_allowedClassNames << name.toString();
            entity->m_ownProperties.push_back(std::move(attribute));
        }
        for (const QJsonValue& value : object.value(QLatin1String("relationships")).toArray()) {
            const QJsonObject json = value.toObject();
            auto relationship = std::make_unique<RelationshipDescription>();
            if (!readCommon(relationship.get(), json))
                return false;
            // Destination and inverse stay as names for now, since the destination may be declared
            // further down the file or be this very entity.
            relationship->m_destinationName = json.value(QLatin1String("destination")).toString();
            relationship->m_inverseName = json.value(QLatin1String("inverse")).toString();
            relationship->m_toMany = json.value(QLatin1String("toMany")).toBool(false);
            relationship->m_ordered = json.value(QLatin1String("ordered")).toBool(false);
            relationship->m_minCount = json.value(QLatin1String("minCount")).toInt(0);
            relationship->m_maxCount = json.value(QLatin1String("maxCount")).toInt(0);
            // Nullify applies when the key is missing or is not a string; a string that names no
            // known rule is an error.
            const QString rule = json.value(QLatin1String("deleteRule")).toString(QStringLiteral("nullify"));
            if (!RelationshipDescription::deleteRuleFromName(rule, &relationship->m_deleteRule)) {
                setError(error, modelError(QStringLiteral("The relationship \"%1\" of entity \"%2\" has an unknown delete rule \"%3\".")
                                               .arg(relationship->name(), entity->m_name, rule)));
                return false;
            }
            entity->m_ownProperties.push_back(std::move(relationship));
        }
        // The raw pointer is taken before the move empties the unique_ptr. It stays valid as the
        // vector grows, because only the owning pointers are relocated, not the entities.
        m_entitiesByName.insert(entity->m_name, entity.get());
        m_entities.push_back(std::move(entity));
    }
    return true;
}

// Runs once on a freshly loaded model, in passes that depend on each other: inheritance loops are
// ruled out before the tables are built, inverse lookups need the tables and all destinations, and
// the hashes need tables and destinations. Keep that order when adding a pass.
bool ManagedObjectModel::resolve(Error* error)
{
    // Entities are numbered in name order, so the numbers do not depend on the order of the file.
    std::vector<EntityDescription*> sorted;
    for (const auto& entity : m_entities)
        sorted.push_back(entity.get());
    // Load has rejected duplicate names, so there are no ties and the order is fully determined.
    // Adding an entity can shift the numbers of those sorted after it.
    std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->m_name < b->m_name; });
    for (size_t i = 0; i < sorted.size(); ++i) {
        sorted[i]->m_number = int(i + 1);
        m_entityList.push_back(sorted[i]);
    }

    for (EntityDescription* entity : sorted) {
        if (entity->m_superName.isEmpty())
            continue;
        // The lookup table holds const pointers, but the parent's list of subentities has to grow
        // here. An undeclared name gives null.
        auto* parent = const_cast<EntityDescription*>(m_entitiesByName.value(entity->m_superName));
        if (!parent) {
            setError(error, modelError(QStringLiteral("The entity \"%1\" names an unknown parent \"%2\".")
                                           .arg(entity->m_name, entity->m_superName)));
            return false;
        }
        entity->m_super = parent;
        parent->m_subentities.append(entity);
    }
    for (EntityDescription* entity : sorted) {
        int depth = 0;
        for (const EntityDescription* e = entity; e; e = e->m_super) {
            // A chain without a loop visits each entity at most once, so a depth above the entity
            // count proves a loop. If A and B name each other as parent, the count reaches 3 with
            // 2 entities. The table pass starts only at entities without a parent, so it would
            // never reach such a loop and would leave its members without tables.
            if (++depth > int(sorted.size())) {
                setError(error, modelError(QStringLiteral("The entity \"%1\" inherits from itself.").arg(entity->m_name)));
                return false;
            }
        }
    }

    // Property tables, parents before children.
    std::function<bool(EntityDescription*)> build = [&](EntityDescription* entity) -> bool {
        // Starting from a copy of the parent's table gives an inherited property the same index in
        // every subentity. If the parent has two properties at 0 and 1, the child's first own
        // property gets 2. The copied pointers still refer to descriptions owned by the parent.
        if (entity->m_super) {
            entity->m_allProperties = entity->m_super->m_allProperties;
            entity->m_indexByName = entity->m_super->m_indexByName;
        }
        for (const auto& property : entity->m_ownProperties) {
            // Without this check the insert below would redirect the name to a new index, while
            // the inherited property kept its slot in the list.
            if (entity->m_indexByName.contains(property->name())) {
                setError(error, modelError(QStringLiteral("The property \"%1\" of entity \"%2\" hides an inherited one.")
                                               .arg(property->name(), entity->m_name)));
                return false;
            }
            entity->m_indexByName.insert(property->name(), int(entity->m_allProperties.size()));
            entity->m_allProperties.push_back(property.get());
        }
        // Subentities come last because they copy this entity's table, which must be complete by
        // then.
        for (const EntityDescription* sub : entity->m_subentities) {
            if (!build(const_cast<EntityDescription*>(sub)))
                return false;
        }
        return true;
    };
    // Starting at the roots reaches each entity exactly once, as an entity has at most one parent.
    for (EntityDescription* entity : sorted) {
        if (!entity->m_super && !build(entity))
            return false;
    }

    // All destinations are set before any inverse is examined, because the inverse check reads the
    // destination of a relationship that may belong to an entity later in the list.
    for (EntityDescription* entity : sorted) {
        for (const auto& property : entity->m_ownProperties) {
            if (!property->isRelationship())
                continue;
            auto* relationship = static_cast<RelationshipDescription*>(property.get());
            relationship->m_destination = m_entitiesByName.value(relationship->m_destinationName);
            if (!relationship->m_destination) {
                setError(error, modelError(QStringLiteral("The relationship \"%1\" of entity \"%2\" names an unknown destination \"%3\".")
                                               .arg(relationship->name(), entity->m_name, relationship->m_destinationName)));
                return false;
            }
        }
    }
    for (EntityDescription* entity : sorted) {
        for (const auto& property : entity->m_ownProperties) {
            if (!property->isRelationship())
                continue;
            auto* relationship = static_cast<RelationshipDescription*>(property.get());
            if (relationship->m_inverseName.isEmpty())
                continue;
            const RelationshipDescription* inverse =
                relationship->m_destination->relationshipNamed(relationship->m_inverseName);
            // Both sides must agree. If Item.folder names the inverse "items", then Folder.items
            // must name "folder" as its inverse, and Item must be a kind of the entity
            // Folder.items leads to. That last test lets a relationship point at a parent entity.
            if (!inverse || inverse->m_inverseName != relationship->name()
                || !entity->isKindOfEntity(inverse->m_destination)) {
                setError(error, modelError(QStringLiteral("The relationship \"%1\" of entity \"%2\" names an inverse \"%3\" that does not lead back to it.")
                                               .arg(relationship->name(), entity->m_name, relationship->m_inverseName)));
                return false;
            }
            relationship->m_inverse = inverse;
        }
    }

    // The hash covers the entity name, the parent name and every stored property, inherited ones
    // included, so a change in a parent also changes its subentities. Optionality, defaults,
    // indexing, delete rules and counts are left out and can change without affecting
    // compatibility. Altering the text format would change the hashes and stop existing stores
    // from matching their model.
    for (EntityDescription* entity : sorted) {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(entity->m_name.toUtf8());
        // The separator keeps entity and parent name apart, so "AB" with parent "C" differs from
        // "A" with parent "BC".
        hash.addData(QByteArrayView("\x1f", 1));
        hash.addData(entity->m_superName.toUtf8());
        QStringList parts;
        for (const PropertyDescription* property : entity->m_allProperties) {
            // Transient properties do not count, so adding or removing one leaves the hash as it
            // was.
            if (property->isTransient())
                continue;
            QString part = property->name() + QLatin1Char(':');
            if (property->isAttribute()) {
                part += AttributeDescription::nameOfType(static_cast<const AttributeDescription*>(property)->attributeType());
            } else {
                const auto* relationship = static_cast<const RelationshipDescription*>(property);
                // A to-one relationship gives for example "folder:rel>Folder1/items", an ordered
                // to-many one "items:rel>Item*o/folder". Without an inverse, nothing follows the
                // slash.
                part += QStringLiteral("rel>") + relationship->destinationEntity()->name()
                        + (relationship->isToMany() ? QStringLiteral("*") : QStringLiteral("1"))
                        + (relationship->isOrdered() ? QStringLiteral("o") : QString())
                        + QLatin1Char('/') + relationship->m_inverseName;
            }
            parts << part;
        }
        // Sorting makes the hash independent of the order in which properties are declared.
        parts.sort();
        hash.addData(parts.join(QLatin1Char('\x1e')).toUtf8());
        entity->m_versionHash = hash.result();
    }
    return true;
}

// Each SHA-256 hash becomes 64 hex digits.
QVariantMap ManagedObjectModel::entityVersionHashesByName() const
{
    QVariantMap hashes;
    for (const EntityDescription* entity : m_entityList)
        hashes.insert(entity->name(), QString::fromLatin1(entity->versionHash().toHex()));
    return hashes;
}

// The match is exact in both directions: an entity added, removed or renamed makes the models
// incompatible, just as a changed hash does.
bool ManagedObjectModel::isCompatibleWithEntityHashes(const QVariantMap& hashes) const
{
    return hashes == entityVersionHashesByName();
}

} // namespace platform
