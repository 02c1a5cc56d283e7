#pragma once

#include "platform/text/AttributedString.h"

// The text a text editor or source-code editor holds between its file and its view.
class CVTextFile {
public:
    const platform::AttributedString& textString() const { return m_textString; }
    void setTextString(const platform::AttributedString& text) { m_textString = text; }

private:
    platform::AttributedString m_textString;
};
