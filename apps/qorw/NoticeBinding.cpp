#include "apps/qorw/NoticeBinding.h"

#include "terminal/market/UserNotice.h"

#include "shared/ui/AppMessageBox.h"

#include "platform/desktop/OpenUrl.h"

namespace {

class TerminalNotice final : public UserNotice {
public:
    int Ask(HWND owner, const char* text, UINT type) override { return AppMessageBox(owner, text, type); }
    bool OpenAddress(const std::string& target) override { return plat::OpenUrl(target); }
};

} // namespace

void BindUserNotice()
{
    static TerminalNotice notice;
    UserNotice::Provide(&notice);
}
