#pragma once

#include "util/ui/CVSourceHeaderView.h"

// The header of the info panels' sections: a source header of its own class for their layouts.
class CVInfoHeaderView : public CVSourceHeaderView {
    Q_OBJECT

public:
    using CVSourceHeaderView::CVSourceHeaderView;
};
