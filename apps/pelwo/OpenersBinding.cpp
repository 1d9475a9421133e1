/*
 * Passes the client's requests for an address, a settings file or a program to the platform layer
 * and returns its success flag unchanged.
 */
#include "apps/pelwo/OpenersBinding.h"

#include "platform/desktop/OpenUrl.h"
#include "platform/sys/Process.h"

bool CPelwoOpeners::OpenWebAddress(const std::string& url)
{
    return plat::OpenUrl(url);
}

bool CPelwoOpeners::OpenSettingsFile(const std::string& winPath)
{
    return plat::OpenUrl(winPath);
}

bool CPelwoOpeners::StartProgram(const std::string& program, const std::vector<std::string>& args)
{
    return plat::StartProgram(program, args, std::string());
}
