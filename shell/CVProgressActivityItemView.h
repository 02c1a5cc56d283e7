#pragma once

#include "shell/CVActivityItemView.h"

class QString;

namespace platform {
class Button;
class ProgressIndicator;
class TextField;
} // namespace platform

// The activity row of a background job that reports its progress: a bold title, a bar under it, a line
// of information beneath, and, for jobs the user may stop, a Stop button beside the bar that sends
// stopJob: to the row. The rows of the index updates, the tag export and the automatic tagging are
// made of it; each follows its own job and says what that job does.
class CVProgressActivityItemView : public CVActivityItemView {
    Q_OBJECT

public:
    enum class StopButton { None, Shown };

    CVProgressActivityItemView(const QRectF& frame, QWidget* parent, StopButton stopButton);
    ~CVProgressActivityItemView() override;

    platform::View* progressView() const { return m_progressView; }
    platform::ProgressIndicator* updateProgress() const { return m_updateProgress; }
    // Null for rows without one.
    platform::Button* stopButton() const { return m_stopButton; }
    QString titleMessage() const;
    void setTitleMessage(const QString& message);
    QString informationMessage() const;
    void setInformationMessage(const QString& message);

protected:
    // The title given, no information, and the bar running empty without a measure.
    void showPreparing(const QString& title);
    // The bar runs without a measure: the job prepares, finishes or is being cancelled.
    void showIndeterminateProgress();
    // The bar measures count steps from none done.
    void showDeterminateProgress(double count);
    // "%.0lf%% complete" of the steps done so far.
    void showPercentComplete();

private:
    platform::View* m_progressView = nullptr;
    platform::ProgressIndicator* m_updateProgress = nullptr;
    platform::TextField* m_titleField = nullptr;
    platform::TextField* m_informationField = nullptr;
    platform::Button* m_stopButton = nullptr;
};
