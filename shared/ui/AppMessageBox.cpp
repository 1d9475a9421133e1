/*
 * Shows program text in a message box after converting it for display; one function-local string
 * holds the caption, which the setter replaces and AppMessageBox reads.
 */
#include "shared/ui/AppMessageBox.h"

#include "platform/ui/MessageBox.h"
#include "shared/TextConvert.h"

#include <string>

namespace {

std::string& Caption()
{
    static std::string caption = "QorW";
    return caption;
}

} // namespace

int AppMessageBox(HWND owner, const char* text, UINT type)
{
    // A private copy: text may be the shared buffer that ConvertText writes.
    const std::string copy = text ? text : "";
    const char* shown = ConvertText(copy.c_str());
    return MessageBoxA(owner, shown, Caption().c_str(), type);
}

void SetAppMessageBoxCaption(const char* caption)
{
    Caption() = caption ? caption : "";
}

const char* AppMessageBoxCaption()
{
    // The pointer leads into the shared string, so a later SetAppMessageBoxCaption can invalidate
    // it.
    return Caption().c_str();
}

int ShowNotSupportedInTraditional()
{
    AppMessageBox(nullptr, "繁体版暂不支持此功能!", MB_OK | MB_ICONWARNING);
    return 1;
}
