/*
 * Reads the JSON rules for migrating data from one model to another and checks the entities they
 * name against both models. Each entity mapping ends up with lists of property mappings, whose
 * expressions are parsed here but evaluated elsewhere. Copy mappings are completed with entries
 * for properties the file does not mention. A folder search picks the file whose declared source
 * and destination match the two models, then hands its bytes to the same parser.
 */
#include "platform/store/MappingModel.h"

#include "platform/store/StoreError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace platform {

namespace {
Error mappingError(const QString& reason)
{
    return StoreError::make(StoreError::MigrationMissingMappingModel, QStringLiteral("The mapping model could not be loaded."), reason);
}

// Turns an object of property names and expression texts into mappings. On failure the entries
// parsed so far remain in the output list, which does not matter here because the caller abandons
// the whole model.
bool parseMappings(const QJsonObject& object, QList<PropertyMapping>* out, const QString& mappingName, Error* error)
{
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        PropertyMapping mapping;
        mapping.name = it.key();
        static const QRegularExpression plainSourceKey(QStringLiteral("^\\$source\\.([A-Za-z_][A-Za-z0-9_]*)$"));
        // Records the key only when the expression is a bare source property: "$source.title"
        // gives "title", while "$source.folder.name" does not match. The expression itself is
        // still parsed below in either case.
        if (const QRegularExpressionMatch match = plainSourceKey.match(it.value().toString().trimmed()); match.hasMatch())
            mapping.sourceKey = match.captured(1);
        // An explicit null yields a mapping without an expression. The entry still counts as
        // listed, so a copy mapping will not add its automatic one for that property.
        if (!it.value().isNull()) {
            Error parseError;
            mapping.valueExpression = Expression::expressionWithFormat(it.value().toString(), {}, &parseError);
            if (!mapping.valueExpression) {
                setError(error, mappingError(QStringLiteral("The value of \"%1\" in %2: %3")
                                                 .arg(it.key(), mappingName, parseError.localizedFailureReason())));
                return false;
            }
        }
        out->append(mapping);
    }
    return true;
}
} // namespace

// Both models are needed only during parsing, to check names and complete copy mappings. The
// file's own "source" and "destination" are stored without being compared to them;
// findMappingModel does that comparison.
std::shared_ptr<const MappingModel> MappingModel::mappingModelFromJson(const QByteArray& json, const ManagedObjectModel& source,
                                                                       const ManagedObjectModel& destination, Error* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (!document.isObject()) {
        setError(error, mappingError(parseError.errorString()));
        return nullptr;
    }
    const QJsonObject root = document.object();
    auto model = std::make_shared<MappingModel>();
    model->m_source = root.value(QLatin1String("source")).toString();
    model->m_destination = root.value(QLatin1String("destination")).toString();
    for (const QJsonValue& value : root.value(QLatin1String("entityMappings")).toArray()) {
        const QJsonObject object = value.toObject();
        EntityMapping mapping;
        mapping.name = object.value(QLatin1String("name")).toString();
        // The type is read without regard to case and defaults to copy.
        const QString type = object.value(QLatin1String("type")).toString(QStringLiteral("copy")).toLower();
        if (type == QLatin1String("copy"))
            mapping.type = EntityMapping::Type::Copy;
        else if (type == QLatin1String("add"))
            mapping.type = EntityMapping::Type::Add;
        else if (type == QLatin1String("remove"))
            mapping.type = EntityMapping::Type::Remove;
        else if (type == QLatin1String("transform"))
            mapping.type = EntityMapping::Type::Transform;
        else if (type == QLatin1String("custom"))
            mapping.type = EntityMapping::Type::Custom;
        else {
            setError(error, mappingError(QStringLiteral("The entity mapping \"%1\" has an unknown type \"%2\".").arg(mapping.name, type)));
            return nullptr;
        }
        mapping.sourceEntityName = object.value(QLatin1String("source")).toString();
        mapping.destinationEntityName = object.value(QLatin1String("destination")).toString();
        mapping.entityMigrationPolicyClassName = object.value(QLatin1String("policy")).toString();
        mapping.includesSubentities = object.value(QLatin1String("includesSubentities")).toBool(false);
        // The predicate is kept as text and is not parsed at this point.
        mapping.sourcePredicateFormat = object.value(QLatin1String("predicate")).toString();
        mapping.userInfo = object.value(QLatin1String("userInfo")).toObject().toVariantMap();
        // An add mapping has nothing to read from and a remove mapping nothing to write to; the
        // other types need both entities.
        const bool needsSource = mapping.type != EntityMapping::Type::Add;
        const bool needsDestination = mapping.type != EntityMapping::Type::Remove;
        // A missing name is looked up as an empty string, which no entity can have, so it gives
        // null like an unknown name.
        const EntityDescription* sourceEntity = source.entityNamed(mapping.sourceEntityName);
        const EntityDescription* destinationEntity = destination.entityNamed(mapping.destinationEntityName);
        if (mapping.name.isEmpty() || (needsSource && !sourceEntity) || (needsDestination && !destinationEntity)) {
            setError(error, mappingError(QStringLiteral("The entity mapping \"%1\" names entities the models do not have.").arg(mapping.name)));
            return nullptr;
        }
        if (!parseMappings(object.value(QLatin1String("attributes")).toObject(), &mapping.attributeMappings, mapping.name, error)
            || !parseMappings(object.value(QLatin1String("relationships")).toObject(), &mapping.relationshipMappings, mapping.name, error))
            return nullptr;
        // Only copy mappings are filled in; transform and custom keep just what the file lists.
        if (mapping.type == EntityMapping::Type::Copy && sourceEntity && destinationEntity) {
            auto listed = [](const QList<PropertyMapping>& list, const QString& name) {
                for (const PropertyMapping& each : list) {
                    if (each.name == name)
                        return true;
                }
                return false;
            };
            for (const PropertyDescription* property : destinationEntity->properties()) {
                // A property that is new in the destination has no source to copy from, so it gets
                // no automatic entry.
                if (property->isTransient() || !sourceEntity->propertyNamed(property->name()))
                    continue;
                // An entry from the file wins over the automatic one. The property must also be of
                // the same kind on both sides: one that changed from attribute to relationship
                // matches neither branch.
                if (property->isAttribute() && sourceEntity->attributeNamed(property->name())
                    && !listed(mapping.attributeMappings, property->name())) {
                    // For an attribute "title" this builds the key path "$source.title".
                    mapping.attributeMappings.append(
                        {property->name(), Expression::keyPath(QStringLiteral("$source.") + property->name()), {}, property->name()});
                } else if (property->isRelationship() && sourceEntity->relationshipNamed(property->name())
                           && !listed(mapping.relationshipMappings, property->name())) {
                    // The source value of a relationship refers to objects of the old store, so it
                    // is passed through a function along with the manager and the property name.
                    // Whoever evaluates the expression must supply both the "manager" and "source"
                    // variables.
                    mapping.relationshipMappings.append(
                        {property->name(),
                         Expression::function(DestinationInstancesFunction,
                                              {Expression::variable(QStringLiteral("manager")), Expression::constant(property->name()),
                                               Expression::keyPath(QStringLiteral("$source.") + property->name())}),
                         {},
                         {}});
                }
            }
        }
        model->m_entityMappings.append(mapping);
    }
    return model;
}

std::shared_ptr<const MappingModel> MappingModel::mappingModelFromFile(const QString& path, const ManagedObjectModel& source,
                                                                       const ManagedObjectModel& destination, Error* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, mappingError(file.errorString()));
        return nullptr;
    }
    return mappingModelFromJson(file.readAll(), source, destination, error);
}

// Files are tried in name order and the first match decides. If that file then fails to parse, the
// result is null and later files are not tried.
std::shared_ptr<const MappingModel> MappingModel::findMappingModel(const QString& folder, const ManagedObjectModel& source,
                                                                   const ManagedObjectModel& destination)
{
    // A model answers to its version identifier and to its file name without the extension:
    // identifier "3" in "Library 3.json" gives "3" and "Library 3". Empty names are removed, so a
    // mapping file that lacks "source" cannot match a model without an identifier.
    auto names = [](const ManagedObjectModel& model) {
        QStringList result{model.versionIdentifier()};
        if (!model.path().isEmpty())
            result << QFileInfo(model.path()).completeBaseName();
        result.removeAll(QString());
        return result;
    };
    const QStringList sourceNames = names(source);
    const QStringList destinationNames = names(destination);
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QFileInfo& info : files) {
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        const QJsonObject root = QJsonDocument::fromJson(bytes).object();
        // Other JSON files in the folder are passed over here. Unreadable JSON is too, since it
        // becomes an empty object.
        if (!root.contains(QLatin1String("entityMappings")))
            continue;
        if (sourceNames.contains(root.value(QLatin1String("source")).toString())
            && destinationNames.contains(root.value(QLatin1String("destination")).toString()))
            return mappingModelFromJson(bytes, source, destination);
    }
    return nullptr;
}

// Names are not checked for duplicates, so the first one wins. The pointer refers into this
// model's list and is valid only while the model lives.
const EntityMapping* MappingModel::entityMappingNamed(const QString& name) const
{
    for (const EntityMapping& mapping : m_entityMappings) {
        if (mapping.name == name)
            return &mapping;
    }
    return nullptr;
}

} // namespace platform
