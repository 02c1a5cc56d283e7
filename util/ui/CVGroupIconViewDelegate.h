#pragma once

#include <QImage>

#include <optional>

class CVGroupIconView;

// Told by the group icon view about pasted icon families and clears; every method has a default that
// stands for "not answered".
class CVGroupIconViewDelegate {
public:
    virtual ~CVGroupIconViewDelegate() = default;

    // Whether the delegate takes pasted icon families; without it the view pastes as any image view.
    virtual bool takesIconFamilies() const { return false; }
    // An icon family (the image of its largest representation) was pasted.
    virtual void groupIconViewDidPasteIconFamily(CVGroupIconView* view, const QImage& iconFamily) {}
    // Whether the shown icon can be cleared; nothing leaves the answer to whether an image is shown.
    virtual std::optional<bool> groupIconViewCanClearIcon(CVGroupIconView* view) { return std::nullopt; }
    // The shown icon was cleared (cut or deleted).
    virtual void groupIconViewDidClearIcon(CVGroupIconView* view) {}
};
