#pragma once
// The desktop as the tests see it: each opener a test sets records what the
// client hands over and answers for the desktop; one left empty hands it to
// the real desktop, as the client does.

#include <functional>
#include <string>
#include <vector>

#include "platform/desktop/OpenUrl.h"
#include "platform/sys/Process.h"
#include "trading/shell/DesktopOpeners.h"

namespace shelltest {

class FakeDesktopOpeners final : public DesktopOpeners {
public:
    std::function<bool(const std::string& url)> web;
    std::function<bool(const std::string& winPath)> settingsFile;
    std::function<bool(const std::string& program, const std::vector<std::string>& args)> programs;

    bool OpenWebAddress(const std::string& url) override { return web ? web(url) : plat::OpenUrl(url); }
    bool OpenSettingsFile(const std::string& winPath) override
    {
        return settingsFile ? settingsFile(winPath) : plat::OpenUrl(winPath);
    }
    bool StartProgram(const std::string& program, const std::vector<std::string>& args) override
    {
        return programs ? programs(program, args) : plat::StartProgram(program, args, std::string());
    }
};

// The test program's one fake, provided from its first use on.
inline FakeDesktopOpeners& Openers()
{
    static FakeDesktopOpeners openers;
    static const bool provided = (DesktopOpeners::Provide(&openers), true);
    (void)provided;
    return openers;
}

} // namespace shelltest
