/*
 * Holds the strings by which bindings, their options and their info are looked up, so that the
 * code storing an entry and the code reading it share one spelling. Binding looks up BindingOption
 * keys in its option map and answers info() under the BindingInfo keys. A BindingName tells a
 * receiver which attribute a value is for, or serves directly as the key when the bound object is
 * not a BindingReceiver.
 */
#pragma once

#include <QString>

namespace platform {

// The option keys of bind() and the binding names views and controllers expose. The keys are the
// platform's own names, so option dictionaries read as the program's layouts give them.
namespace BindingOption {
// Looked up after the transformer has run, so it stands in for a null result and not just for a
// null in the model.
inline const QString NullPlaceholder = QStringLiteral("NSNullPlaceholder");
// This and the next two replace markers. When the matching key is absent, the marker itself goes
// to the bound object.
inline const QString NoSelectionPlaceholder = QStringLiteral("NSNoSelectionPlaceholder");
inline const QString MultipleValuesPlaceholder = QStringLiteral("NSMultipleValuesPlaceholder");
inline const QString NotApplicablePlaceholder = QStringLiteral("NSNotApplicablePlaceholder");
// Binding is handed a ready ValueTransformer pointer and doesn't look this name up itself.
inline const QString ValueTransformerName = QStringLiteral("NSValueTransformerName");
inline const QString ContinuouslyUpdatesValue = QStringLiteral("NSContinuouslyUpdatesValue");
// Counts as false when absent. When on, Binding::setModelValue() asks the owner of the last key to
// validate before it writes, and a refusal leaves the model as it was.
inline const QString ValidatesImmediately = QStringLiteral("NSValidatesImmediately");
// Counts as true when absent. An explicit false makes Binding::isEditable() refuse for as long as
// the selected objects disagree.
inline const QString AllowsEditingMultipleValuesSelection = QStringLiteral("NSAllowsEditingMultipleValuesSelection");
inline const QString AllowsNullArgument = QStringLiteral("NSAllowsNullArgument");
inline const QString ConditionallySetsEditable = QStringLiteral("NSConditionallySetsEditable");
inline const QString ConditionallySetsEnabled = QStringLiteral("NSConditionallySetsEnabled");
inline const QString RaisesForNotApplicableKeys = QStringLiteral("NSRaisesForNotApplicableKeys");
inline const QString DeletesObjectsOnRemove = QStringLiteral("NSDeletesObjectsOnRemove");
} // namespace BindingOption

// The keys of infoForBinding()'s answer.
namespace BindingInfo {
inline const QString ObservedObject = QStringLiteral("NSObservedObject");
inline const QString ObservedKeyPath = QStringLiteral("NSObservedKeyPath");
// Holds the complete option map the binding was made with, including keys that Binding itself
// doesn't read.
inline const QString Options = QStringLiteral("NSOptions");
} // namespace BindingInfo

namespace BindingName {
inline const QString Value = QStringLiteral("value");
inline const QString Enabled = QStringLiteral("enabled");
inline const QString Hidden = QStringLiteral("hidden");
inline const QString Editable = QStringLiteral("editable");
inline const QString Title = QStringLiteral("title");
inline const QString TextColor = QStringLiteral("textColor");
inline const QString Content = QStringLiteral("content");
inline const QString ContentArray = QStringLiteral("contentArray");
inline const QString ContentSet = QStringLiteral("contentSet");
inline const QString ContentObject = QStringLiteral("contentObject");
inline const QString SelectedObject = QStringLiteral("selectedObject");
inline const QString SelectedIndex = QStringLiteral("selectedIndex");
// For an ArrayController these are positions in the arranged objects, not in the content, so
// sorting or filtering can give the same selected object another index.
inline const QString SelectionIndexes = QStringLiteral("selectionIndexes");
inline const QString SelectionIndexPaths = QStringLiteral("selectionIndexPaths");
inline const QString SortDescriptors = QStringLiteral("sortDescriptors");
inline const QString FilterPredicate = QStringLiteral("filterPredicate");
inline const QString AttributedString = QStringLiteral("attributedString");
inline const QString ContinuousSpellCheckingEnabled = QStringLiteral("continuousSpellCheckingEnabled");
inline const QString GrammarCheckingEnabled = QStringLiteral("grammarCheckingEnabled");
inline const QString AutomaticQuoteSubstitutionEnabled = QStringLiteral("automaticQuoteSubstitutionEnabled");
inline const QString SmartInsertDeleteEnabled = QStringLiteral("smartInsertDeleteEnabled");
inline const QString AutomaticDashSubstitutionEnabled = QStringLiteral("automaticDashSubstitutionEnabled");
inline const QString AutomaticSpellingCorrectionEnabled = QStringLiteral("automaticSpellingCorrectionEnabled");
inline const QString AutomaticDataDetectionEnabled = QStringLiteral("automaticDataDetectionEnabled");
inline const QString AutomaticTextReplacementEnabled = QStringLiteral("automaticTextReplacementEnabled");
} // namespace BindingName

} // namespace platform
