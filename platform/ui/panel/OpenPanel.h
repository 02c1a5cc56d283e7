#pragma once

#include "platform/ui/panel/SavePanel.h"

namespace platform {

// The panel that asks for files or folders to open: which kinds may be chosen, the allowed file types,
// whether several may be chosen, and the delegate's veto.
class OpenPanel : public SavePanel {
    Q_OBJECT

public:
    OpenPanel();

    bool canChooseFiles() const { return m_canChooseFiles; }
    void setCanChooseFiles(bool flag) { m_canChooseFiles = flag; }
    bool canChooseDirectories() const { return m_canChooseDirectories; }
    void setCanChooseDirectories(bool flag) { m_canChooseDirectories = flag; }
    bool allowsMultipleSelection() const { return m_allowsMultipleSelection; }
    void setAllowsMultipleSelection(bool flag) { m_allowsMultipleSelection = flag; }
    bool resolvesAliases() const { return m_resolvesAliases; }
    void setResolvesAliases(bool flag) { m_resolvesAliases = flag; }

    bool acceptChoice(const QList<QUrl>& urls, Error* error = nullptr) override;
    bool isURLEnabled(const QUrl& url) override;
    bool isOpenPanel() const override { return true; }

private:
    bool m_canChooseFiles = true;
    bool m_canChooseDirectories = false;
    bool m_allowsMultipleSelection = false;
    bool m_resolvesAliases = true;
};

} // namespace platform
