#pragma once
// The system options sheet "系统设置": the main frame opens it on its first
// page (32958), on the block page (9102) or on the tab page (751), and after
// OK applies what the pages changed to the open windows.

#include "terminal/shell/options/GeneralPages.h"
#include "terminal/shell/options/InterfacePages.h"

#include "platform/base/Route.h"

#include <memory>

class CMainFrame;
class CPropertyPage;

// The block manager page: the block library makes it and does the host's
// work when the sheet closes (IDOK or IDCANCEL); without it the sheet keeps
// a blank page in its place.
class OptionsBlockPage : public plat::Routed<OptionsBlockPage> {
public:
    virtual std::unique_ptr<CPropertyPage> Make() = 0;
    virtual void Closed(CPropertyPage* page, int result) = 0;

protected:
    ~OptionsBlockPage() = default;
};

// The sheet's page numbers.
constexpr int kOptionsPageColours = 0, kOptionsPageBlocks = 1, kOptionsPageGeneral = 2, kOptionsPageTabs = 6;

// The page the command opens the sheet on.
int OptionsStartPage(UINT command);

// Runs the sheet modally; IDOK or IDCANCEL.
int RunSystemOptions(CMainFrame* frame, int startPage);

class CColorPage;

// The pages whose values OK applies (a page that was never shown keeps the
// values it was made with).
struct SystemOptionsPages {
    CColorPage* colours = nullptr;
    const COtherPage* general = nullptr;
    const COther2Page* general2 = nullptr;
    const COther4Page* general4 = nullptr;
};

// What OK applies, in order.
void ApplySystemOptions(CMainFrame* frame, const SystemOptionsPages& pages);
