#pragma once

#include "platform/ui/splitview/SplitView.h"

// A split view between stacked panes whose divider is as thick as the image "SplitterBar" is high; the
// divider itself is drawn the platform's way.
class CVTexturedSplitView : public platform::SplitView {
    Q_OBJECT

public:
    explicit CVTexturedSplitView(QWidget* parent = nullptr);

    // The height of "SplitterBar".
    static double texturedDividerThickness();
};
