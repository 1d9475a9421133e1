#pragma once
// The desktop as the client uses it: the browser for web addresses, the
// desktop's editor for connect.cfg and programs started with arguments.

#include "trading/shell/DesktopOpeners.h"

class CPelwoOpeners final : public DesktopOpeners {
public:
    bool OpenWebAddress(const std::string& url) override;
    bool OpenSettingsFile(const std::string& winPath) override;
    bool StartProgram(const std::string& program, const std::vector<std::string>& args) override;
};
