/*
 * Checks bindings from the value transformers up to user defaults. A binding joins a name on one
 * object to a key path of another: a model change passes through transformer and placeholders to
 * the bound object, and setModelValue takes an edit back through the reverse transformation and,
 * if asked for, validation. Controllers can stand in between as the observed object, with key
 * paths through "selection" or "values", so the same bind call serves one object, several selected
 * ones or stored defaults. Tests that go on using a field after a step rely on the text that step
 * left in it.
 */
#include "platform/core/PropertyList.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/ArchiveCoding.h"
#include "platform/data/Coder.h"
#include "platform/data/KeyedArchiveRegistry.h"
#include "platform/data/KeyedUnarchiver.h"
#include "platform/binding/BindingMarker.h"
#include "platform/binding/BindingOptions.h"
#include "platform/binding/KeyValueBinding.h"
#include "platform/binding/UnarchiveFromDataTransformer.h"
#include "platform/binding/ValueTransformer.h"
#include "platform/binding/ArrayController.h"
#include "platform/binding/ObjectController.h"
#include "platform/binding/UserDefaultsController.h"
#include "tests/platform/binding/TestObjects.h"
#include "tests/support/TestHelpers.h"

#include <QColor>
#include <QPoint>

#include <gtest/gtest.h>

using namespace platform;

TEST(ValueTransformerTest, StandardTransformersByName)
{
    struct Case {
        QString name;
        QVariant input;
        QVariant expected;
    };
    // An invalid QVariant plays nil. It counts as false, so negating it gives true, and
    // fromObject(nullptr) must count as nil too. The number 0 is a value and not nil, which is why
    // NSIsNotNil answers true for it.
    const QList<Case> cases = {
        { "NSNegateBoolean", true, false },
        { "NSNegateBoolean", false, true },
        { "NSNegateBoolean", QVariant(), true },
        { "NSIsNil", QVariant(), true },
        { "NSIsNil", QStringLiteral("x"), false },
        { "NSIsNil", fromObject(nullptr), true },
        { "NSIsNotNil", QVariant(), false },
        { "NSIsNotNil", 0, true },
    };
    for (const Case& c : cases) {
        ValueTransformer* transformer = ValueTransformer::valueTransformerForName(c.name);
        // Stops the test before a null transformer is used on the next line; the streamed name
        // tells which row failed.
        ASSERT_TRUE(transformer) << qPrintable(c.name);
        EXPECT_EQ(transformer->transformedValue(c.input), c.expected) << qPrintable(c.name);
    }
    // Negation is its own inverse, while the answer of NSIsNil does not tell what the input was,
    // so that one refuses the reverse direction.
    EXPECT_TRUE(ValueTransformer::valueTransformerForName("NSNegateBoolean")->allowsReverseTransformation());
    EXPECT_EQ(ValueTransformer::valueTransformerForName("NSNegateBoolean")->reverseTransformedValue(true), false);
    EXPECT_FALSE(ValueTransformer::valueTransformerForName("NSIsNil")->allowsReverseTransformation());
    EXPECT_EQ(ValueTransformer::valueTransformerForName("NoSuchTransformer"), nullptr);
}

TEST(ValueTransformerTest, UnarchiveFromDataReadsKeyedArchivesOfAllowedClassesOnly)
{
    ValueTransformer* transformer = ValueTransformer::valueTransformerForName("NSUnarchiveFromData");
    const QVariantMap dictionary { { "red", 0.5 }, { "name", "Link" } };
    const QColor colour = QColor::fromRgbF(0.25f, 0.5f, 0.75f);
    // The reverse direction turns a value into data and the forward one reads it back. The middle
    // check reads the same bytes with KeyedUnarchiver directly, so a private format that just this
    // transformer understands would fail.
    for (const QVariant& value : { QVariant(dictionary), QVariant(colour) }) {
        const QVariant data = transformer->reverseTransformedValue(value);
        ASSERT_EQ(data.metaType().id(), QMetaType::QByteArray);
        // The one form is the keyed archive.
        EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithData(data.toByteArray(), KeyedUnarchiver::valueClasses()), value);
        EXPECT_EQ(transformer->transformedValue(data), value);
    }
    // Three inputs must give an invalid variant and no crash: bytes that are no archive, a
    // well-formed binary property list that is not a keyed archive, and no data at all.
    EXPECT_FALSE(transformer->transformedValue(QByteArray("not an archive")).isValid());
    EXPECT_FALSE(transformer->transformedValue(PropertyList::toData(dictionary, PropertyListFormat::Binary)).isValid());
    EXPECT_FALSE(transformer->transformedValue(QVariant()).isValid());

    // A program class is made only once the program allows it (a fresh name each run: allowing lasts).
    static int run = 0;
    // The static counter matters when the tests are repeated in one process: with a fixed name,
    // the refusal expected below would fail in the second round.
    const QString className = QStringLiteral("CVTestLabelPoint%1").arg(++run);
    // Ties QPoint to the new class name. The encoder and the decoder must agree on the keys "x"
    // and "y" and on the 32-bit width.
    KeyedArchiveRegistry::shared().registerCoding(ArchiveCoding {
        className, {}, QMetaType::fromType<QPoint>(),
        [](const QVariant& value, Coder& coder) {
            coder.encodeInt32(value.toPoint().x(), "x");
            coder.encodeInt32(value.toPoint().y(), "y");
        },
        [](Coder& coder) { return QVariant(QPoint(coder.decodeInt32("x"), coder.decodeInt32("y"))); } });
    // Writing works before the class is allowed. Reading the same bytes is refused until
    // addAllowedClasses names the class, so registering a coding is not enough by itself.
    const QVariant data = transformer->reverseTransformedValue(QPoint(3, 4));
    ASSERT_TRUE(data.isValid());
    EXPECT_FALSE(transformer->transformedValue(data).isValid());
    UnarchiveFromDataTransformer::addAllowedClasses({ className });
    EXPECT_EQ(transformer->transformedValue(data), QVariant(QPoint(3, 4)));
}

namespace {

// Shows model text in capitals and sends edits back in small letters. A null stays an invalid
// variant instead of becoming an empty string, which keeps "no value" distinct. The two directions
// are not exact inverses: "Ann" shows as "ANN" and would come back as "ann".
class UpperCase final : public ValueTransformer {
public:
    QVariant transformedValue(const QVariant& value) const override
    {
        return value.isNull() ? QVariant() : QVariant(value.toString().toUpper());
    }
    bool allowsReverseTransformation() const override { return true; }
    QVariant reverseTransformedValue(const QVariant& value) const override { return value.toString().toLower(); }
};

} // namespace

TEST(BindingTest, BoundFieldShowsPlaceholdersAndWritesBack)
{
    test::Person person;
    test::BoundField field;
    // The new person has no name yet, so the field has to start with the placeholder.
    ASSERT_TRUE(bind(&field, "value", &person, "name", { { BindingOption::NullPlaceholder, "--" } }));
    EXPECT_EQ(field.text(), "--");

    person.setName(QStringLiteral("Ann"));
    EXPECT_EQ(field.text(), "Ann");

    Binding* binding = bindingForName(&field, "value");
    ASSERT_TRUE(binding);
    // Sends an edit from the field's side to the model. The field follows the changed name, which
    // is why it still shows "Bea" after the unbind below.
    EXPECT_TRUE(binding->setModelValue(QStringLiteral("Bea")));
    EXPECT_EQ(person.name(), QVariant("Bea"));

    // A live binding describes itself as a map of observed object, key path and options; the map
    // is empty once the binding has ended.
    const QVariantMap info = infoForBinding(&field, "value");
    EXPECT_EQ(toObject(info.value(BindingInfo::ObservedObject)), &person);
    EXPECT_EQ(info.value(BindingInfo::ObservedKeyPath), QVariant("name"));
    EXPECT_EQ(info.value(BindingInfo::Options).toMap().value(BindingOption::NullPlaceholder), QVariant("--"));

    unbind(&field, "value");
    EXPECT_TRUE(infoForBinding(&field, "value").isEmpty());
    person.setName(QStringLiteral("Cy"));
    EXPECT_EQ(field.text(), "Bea");
}

TEST(BindingTest, TransformersValidationAndRefusals)
{
    // Options refer to transformers by name, so the registration has to come before the bind that
    // uses it. A name that is not registered makes bind fail and appears in the error text.
    ValueTransformer::setValueTransformer(std::make_unique<UpperCase>(), "UpperCaseTransformer");
    test::Person person(QStringLiteral("ann"));
    test::BoundField field;
    Error error;
    EXPECT_FALSE(bind(&field, "value", &person, "name", { { BindingOption::ValueTransformerName, "Missing" } }, &error));
    EXPECT_TRUE(error.localizedDescription().contains("Missing"));

    ASSERT_TRUE(bind(&field, "value", &person, "name",
                     { { BindingOption::ValueTransformerName, "UpperCaseTransformer" },
                       { BindingOption::ValidatesImmediately, true } }));
    EXPECT_EQ(field.text(), "ANN");
    Binding* binding = bindingForName(&field, "value");
    // The reverse transformation, then the validator (which trims) decide what the model gets.
    EXPECT_TRUE(binding->setModelValue(QStringLiteral("  BOB  ")));
    EXPECT_EQ(person.name(), QVariant("bob"));
    EXPECT_EQ(field.text(), "BOB");
    // Blanks alone are refused by the validator: the call returns false, the validator's error
    // reaches the caller and the old name stays.
    EXPECT_FALSE(binding->setModelValue(QStringLiteral("   "), &error));
    EXPECT_EQ(error.code(), 7);
    EXPECT_EQ(person.name(), QVariant("bob"));

    // Without a receiver the value arrives through setValueForKey under the binding's name.
    test::Plain plain;
    ASSERT_TRUE(bind(&plain, "hidden", &person, "flag", { { BindingOption::ValueTransformerName, "NSNegateBoolean" } }));
    // flag has not been set, so its negation is true; setting it turns hidden to false.
    EXPECT_EQ(plain.values.value("hidden"), QVariant(true));
    person.setFlag(true);
    EXPECT_EQ(plain.values.value("hidden"), QVariant(false));
    unbind(&plain, "hidden");
}

TEST(BindingTest, SelectionProxyAnswersMarkersAndSetsEverySelectedObject)
{
    test::Person a(QStringLiteral("Same"), 1), b(QStringLiteral("Same"), 2), c(QStringLiteral("Other"), 3);
    ArrayController controller;
    controller.setContent(QVariantList { fromObject(&a), fromObject(&b), fromObject(&c) });
    controller.setSelectionIndexes({ 0, 1, 2 });

    // The names differ among the selected objects, so there is no single answer and the key path
    // gives a marker. The field's binding turns that marker into the placeholder set for it.
    EXPECT_TRUE(isMultipleValuesMarker(controller.valueForKeyPath("selection.name")));

    test::BoundField field;
    test::BoundField sizeField;
    ASSERT_TRUE(bind(&field, "value", &controller, "selection.name",
                     { { BindingOption::MultipleValuesPlaceholder, "Multiple Items Selected" },
                       { BindingOption::NoSelectionPlaceholder, "No Item Selected" } }));
    // The sum is taken over the selected objects, 1 + 2 + 3 = 6. It is one value however much the
    // sizes differ, so no marker appears.
    ASSERT_TRUE(bind(&sizeField, "value", &controller, "selection.@sum.size"));
    EXPECT_EQ(field.text(), "Multiple Items Selected");
    EXPECT_EQ(sizeField.shown.toLongLong(), 6);
    EXPECT_FALSE(field.isReadOnly());

    // A single write sets the name of all three, and as the names now agree the placeholder gives
    // way to the text.
    ASSERT_TRUE(bindingForName(&field, "value")->setModelValue(QStringLiteral("All")));
    for (test::Person* person : { &a, &b, &c })
        EXPECT_EQ(person->name(), QVariant("All"));
    EXPECT_EQ(field.text(), "All");

    // A change of any selected object reaches the binding.
    b.setName(QStringLiteral("Changed"));
    EXPECT_EQ(field.text(), "Multiple Items Selected");
    c.setSize(10);
    // 1 + 2 + 10, after a change of c alone.
    EXPECT_EQ(sizeField.shown.toLongLong(), 13);

    // A single selected object gives its own value. With nothing selected the binding shows its
    // placeholder, makes the field read-only and refuses the write.
    controller.setSelectionIndexes({ 1 });
    EXPECT_EQ(field.text(), "Changed");
    controller.setSelectionIndexes({});
    EXPECT_EQ(field.text(), "No Item Selected");
    EXPECT_TRUE(field.isReadOnly());
    EXPECT_FALSE(bindingForName(&field, "value")->setModelValue(QStringLiteral("x")));

    // A multiple selection that must not be edited stays as it is.
    controller.setSelectionIndexes({ 0, 1 });
    // Binding the same name again replaces the earlier binding together with its placeholders, so
    // the bare marker reaches the field. The names do differ here: a is "All" and b is "Changed".
    ASSERT_TRUE(bind(&field, "value", &controller, "selection.name",
                     { { BindingOption::AllowsEditingMultipleValuesSelection, false } }));
    EXPECT_TRUE(isMultipleValuesMarker(field.shown));
    EXPECT_TRUE(field.isReadOnly());
    EXPECT_FALSE(bindingForName(&field, "value")->setModelValue(QStringLiteral("x")));
    EXPECT_EQ(a.name(), QVariant("All"));

    unbind(&sizeField, "value");

    // A key that one selected object lacks does not apply: the placeholder shows and nothing is written.
    test::Plain keyless;
    controller.setContent(QVariantList { fromObject(&a), fromObject(&keyless) });
    controller.setSelectionIndexes({ 0, 1 });
    ASSERT_TRUE(bind(&field, "value", &controller, "selection.name",
                     { { BindingOption::NotApplicablePlaceholder, "Not Applicable" } }));
    EXPECT_TRUE(isNotApplicableMarker(controller.valueForKeyPath("selection.name")));
    EXPECT_EQ(field.text(), "Not Applicable");
    EXPECT_TRUE(field.isReadOnly());
    // The write is refused as a whole: a has the key and could take the value, but must keep
    // "All".
    EXPECT_FALSE(bindingForName(&field, "value")->setModelValue(QStringLiteral("x")));
    EXPECT_EQ(a.name(), QVariant("All"));
    EXPECT_TRUE(keyless.values.isEmpty());
    controller.setSelectionIndexes({ 0 });
    EXPECT_EQ(field.text(), "All");
    unbind(&field, "value");
}

TEST(BindingTest, ObserversOfSelectionKeysHearChangesWithoutReadingFirst)
{
    test::Person a(QStringLiteral("A"));
    ObjectController controller;
    controller.setContent(fromObject(&a));
    int calls = 0;
    QVariant last;
    // Nothing reads selection.name between this line and the rename, so the observer has to be
    // connected to the selected object by the act of observing alone.
    FunctionObserver observer(&controller, "selection.name", ObservingOption::New,
                              [&](const QString&, Object*, const KeyValueChange& change) {
                                  ++calls;
                                  last = change.newValue;
                              });
    a.setName(QStringLiteral("B"));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(controller.valueForKeyPath("selection.name"), QVariant("B"));
    controller.setContent(QVariant());
    EXPECT_TRUE(isNoSelectionMarker(controller.valueForKeyPath("selection.name")));
    // A lower bound, because clearing the content may be reported in more than one call.
    EXPECT_GE(calls, 2);
}

TEST(BindingTest, BindingsEndWithTheirObjects)
{
    test::Person person(QStringLiteral("A"));
    auto field = std::make_unique<test::BoundField>();
    ASSERT_TRUE(bind(field.get(), "value", &person, "name"));
    // Kept as an address to look up after the field is destroyed; the test itself does not read
    // through it.
    test::BoundField* raw = field.get();
    field.reset();
    EXPECT_TRUE(infoForBinding(raw, "value").isEmpty());
    person.setName(QStringLiteral("B")); // nobody left to tell

    test::BoundField other;
    {
        // The controller is the observed object here and ends with this block, while the person
        // behind it and the bound field live on.
        auto controller = std::make_unique<ObjectController>();
        controller->setContent(fromObject(&person));
        ASSERT_TRUE(bind(&other, "value", controller.get(), "selection.name"));
        EXPECT_EQ(other.text(), "B");
    }
    // The controller went away: the binding remains as information but observes nothing.
    person.setName(QStringLiteral("C"));
    EXPECT_EQ(other.text(), "B");
    // The binding is still on record although its controller is gone, so it is ended by hand and
    // unbind has to cope with that.
    unbind(&other, "value");
}

TEST(BindingTest, UserDefaultsValuesAreBindable)
{
    // A file in a temporary folder keeps the values written here out of the standard defaults.
    UserDefaults defaults(test::makeTemporaryFolder() + "/defaults.plist");
    UserDefaultsController controller(&defaults);
    defaults.setBool(true, "ShowDateCreatedColumn");
    test::Plain column;
    // The stored true must show at once as hidden = false, without waiting for a change.
    // keyPathForKey builds the path that the second binding below spells out as "values.LinkName".
    ASSERT_TRUE(bind(&column, "hidden", &controller, UserDefaultsController::keyPathForKey("ShowDateCreatedColumn"),
                     { { BindingOption::ValueTransformerName, ValueTransformer::NegateBooleanTransformerName } }));
    EXPECT_EQ(column.values.value("hidden"), QVariant(false));
    defaults.setBool(false, "ShowDateCreatedColumn");
    EXPECT_EQ(column.values.value("hidden"), QVariant(true));

    test::BoundField field;
    // No LinkName is stored, so the placeholder shows. The edit then lands under the bare key,
    // without the "values" prefix.
    ASSERT_TRUE(bind(&field, "value", &controller, "values.LinkName", { { BindingOption::NullPlaceholder, "none" } }));
    EXPECT_EQ(field.text(), "none");
    ASSERT_TRUE(bindingForName(&field, "value")->setModelValue(QStringLiteral("blue")));
    EXPECT_EQ(defaults.stringForKey("LinkName"), "blue");
    // Compares addresses: the shared controller must work on the standard defaults object itself
    // and not on a copy.
    EXPECT_EQ(&UserDefaultsController::sharedUserDefaultsController().defaults()[0], &UserDefaults::standardUserDefaults());
    unbind(&field, "value");
    unbind(&column, "hidden");
}

TEST(BindingTest, UserDefaultsControllerInitialValuesHeldChangesAndRevert)
{
    UserDefaults defaults(test::makeTemporaryFolder() + "/defaults.plist");
    UserDefaultsController controller(&defaults);
    // Initial values are a fallback for reading and are not written: the field shows "#" while the
    // defaults lack the key, a stored "@" wins over it, and removing that brings "#" back.
    controller.setInitialValues({ { "TagPrefix", "#" }, { "ListIconSize", 32 } });
    test::BoundField prefix;
    ASSERT_TRUE(bind(&prefix, "value", &controller, "values.TagPrefix"));
    EXPECT_EQ(prefix.text(), "#");
    EXPECT_FALSE(defaults.hasKey("TagPrefix"));
    defaults.setObject(QStringLiteral("@"), "TagPrefix");
    EXPECT_EQ(prefix.text(), "@");
    defaults.removeObjectForKey("TagPrefix");
    EXPECT_EQ(prefix.text(), "#");

    // Held changes show at once but reach the defaults only when saved; revert drops them.
    controller.setAppliesImmediately(false);
    ASSERT_TRUE(bindingForName(&prefix, "value")->setModelValue(QStringLiteral("+")));
    EXPECT_EQ(prefix.text(), "+");
    EXPECT_TRUE(controller.hasUnappliedChanges());
    EXPECT_FALSE(defaults.hasKey("TagPrefix"));
    defaults.setObject(QStringLiteral("%"), "TagPrefix"); // hidden by the held change
    EXPECT_EQ(prefix.text(), "+");
    // Dropping the held "+" uncovers the "%" stored in the meantime, so revert leads to the
    // present defaults and not to the value shown before the edit.
    controller.revert();
    EXPECT_FALSE(controller.hasUnappliedChanges());
    EXPECT_EQ(prefix.text(), "%");
    ASSERT_TRUE(bindingForName(&prefix, "value")->setModelValue(QStringLiteral("+")));
    // Saving puts the held "+" over the stored "%".
    controller.save();
    EXPECT_EQ(defaults.stringForKey("TagPrefix"), "+");
    EXPECT_EQ(prefix.text(), "+");

    // Reverting to the initial values writes them.
    controller.setAppliesImmediately(true);
    // Moves the size away from its initial 32, so that the call below has two values to put back:
    // this one and the saved "+".
    defaults.setInteger(64, "ListIconSize");
    controller.revertToInitialValues();
    EXPECT_EQ(defaults.stringForKey("TagPrefix"), "#");
    EXPECT_EQ(defaults.integerForKey("ListIconSize"), 32);
    EXPECT_EQ(prefix.text(), "#");
    unbind(&prefix, "value");
}
