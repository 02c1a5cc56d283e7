#pragma once

#include "util/ui/CVEditToolbarView.h"

class CVMultiActionSegmentedControl;

namespace platform {
class PopUpButton;
class SegmentedControl;
} // namespace platform

// The strip above the rich-text editors: the style control (font panel, colour panel, ruler), the link
// control (mark links now), the utilities control (find, spelling panel; tag 1) and the zoom pop-up of
// the CVTextZoom steps. Every control sends its action to the editor, or along the responder chain for
// the panels the application shows.
class CVTextEditorStrip : public CVEditToolbarView {
    Q_OBJECT
public:
    explicit CVTextEditorStrip(QObject* editor, QWidget* parent = nullptr);

    CVMultiActionSegmentedControl* styleControl() const { return m_style; }
    platform::SegmentedControl* linkControl() const { return m_link; }
    CVMultiActionSegmentedControl* utilitiesControl() const { return m_utilities; }
    platform::PopUpButton* zoomPopup() const { return m_zoom; }

    // Selects the step of a factor that is one of the steps.
    void selectScaleFactor(double factor);

    // The controls from the left, the zoom pop-up at the right edge.
    void resizeSubviewsWithOldSize(const QSizeF& oldSize) override;

private:
    void placeControls();

    CVMultiActionSegmentedControl* m_style = nullptr;
    platform::SegmentedControl* m_link = nullptr;
    CVMultiActionSegmentedControl* m_utilities = nullptr;
    platform::PopUpButton* m_zoom = nullptr;
};
