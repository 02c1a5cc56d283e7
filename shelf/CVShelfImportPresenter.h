#pragma once

#include <memory>

class CVImportInfo;

// Who shows an import request's options before it runs: the shelf controller, which opens its import
// view for it. The shelf's drop targets hand requests here when "CVShelfShowOptionsForImports" is on.
class CVShelfImportPresenter {
public:
    virtual ~CVShelfImportPresenter() = default;
    virtual void showImportViewWithImportInfo(const std::shared_ptr<CVImportInfo>& info) = 0;
};
