#pragma once

#include "platform/ui/view/View.h"

#include <QString>

#include <mutex>

// A white view with one grey message centred in it, cut in its middle when it does not fit: what the
// preview pane shows when it has no editor to show, and what an editor shows when its file failed.
class CVBlankView : public platform::View {
    Q_OBJECT

public:
    explicit CVBlankView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

    // The message; empty draws no text. Read and written under a lock, from any thread.
    QString messageString() const;
    // Redraws the view.
    void setMessageString(const QString& message);

    bool isFlipped() const override { return true; }
    bool isOpaque() const override { return true; }
    void drawRect(const QRectF& dirtyRect) override;

    // Where the message is drawn in bounds: as wide and high as the text, but 10 points clear of every
    // edge, centred on whole points. Empty for an empty message.
    static QRectF messageRectInBounds(const QString& message, const QRectF& bounds);

private:
    mutable std::mutex m_mutex;
    QString m_messageString;
};
