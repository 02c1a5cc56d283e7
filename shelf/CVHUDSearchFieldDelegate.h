#pragma once

#include "platform/ui/view/Event.h"

#include <optional>

class CVHUDSearchField;

// What the HUD search field asks while the user moves through results from the keyboard. Every call is
// optional: a question the delegate does not answer answers nothing, and an action it does not take
// answers false, so the key goes on to the field's editor.
class CVHUDSearchFieldDelegate {
public:
    virtual ~CVHUDSearchFieldDelegate() = default;
    // Return or Enter (also with Command).
    virtual bool searchFieldDidPressEnterWithEvent(CVHUDSearchField* field, const platform::Event& event)
    {
        (void)field, (void)event;
        return false;
    }
    virtual std::optional<bool> searchFieldCanSelectPreviousResult(CVHUDSearchField* field) { (void)field; return std::nullopt; }
    virtual bool searchFieldSelectPreviousResult(CVHUDSearchField* field) { (void)field; return false; }
    virtual std::optional<bool> searchFieldCanSelectNextResult(CVHUDSearchField* field) { (void)field; return std::nullopt; }
    virtual bool searchFieldSelectNextResult(CVHUDSearchField* field) { (void)field; return false; }
    virtual std::optional<bool> searchFieldCanPageUpResults(CVHUDSearchField* field) { (void)field; return std::nullopt; }
    virtual bool searchFieldPageUpResults(CVHUDSearchField* field) { (void)field; return false; }
    virtual std::optional<bool> searchFieldCanPageDownResults(CVHUDSearchField* field) { (void)field; return std::nullopt; }
    virtual bool searchFieldPageDownResults(CVHUDSearchField* field) { (void)field; return false; }
};
