/*
 * Keeps one process-wide presenter behind a function-local static, built the first time someone
 * asks for it and replaced by passing ownership in and out.
 */
#include "platform/ui/panel/Presenter.h"

#include "platform/ui/panel/InteractivePresenter.h"

namespace platform {

namespace {
std::unique_ptr<Presenter>& installed()
{
    static std::unique_ptr<Presenter> presenter;
    return presenter;
}
} // namespace

Presenter& Presenter::shared()
{
    std::unique_ptr<Presenter>& presenter = installed();
    if (!presenter)
        presenter = std::make_unique<InteractivePresenter>();
    return *presenter;
}

std::unique_ptr<Presenter> Presenter::install(std::unique_ptr<Presenter> presenter)
{
    std::unique_ptr<Presenter> previous = std::move(installed());
    // A null here leaves the slot empty, and the next shared() call fills it with a new
    // InteractivePresenter.
    installed() = std::move(presenter);
    return previous;
}

qint64 Presenter::runPrintPanel(PrintOperation&, Window*) { return 0; }

} // namespace platform
