#pragma once
// What the client hands to the desktop: web addresses to the browser,
// connect.cfg to the editor and programs started with their arguments. The
// client provides it; a test records instead. Without it nothing is opened
// or started and a trace line says so.

#include <string>
#include <vector>

#include "platform/base/Route.h"
#include "trading/shell/RouteTrace.h"

class DesktopOpeners : public plat::Routed<DesktopOpeners> {
public:
    // A web address, checked to be one by the caller; false when it could not be opened.
    virtual bool OpenWebAddress(const std::string& url) = 0;
    // A local file (a GBK Windows path) in the desktop's editor.
    virtual bool OpenSettingsFile(const std::string& winPath) = 0;
    // A program with an argument vector; false when it did not start.
    virtual bool StartProgram(const std::string& program, const std::vector<std::string>& args) = 0;

protected:
    ~DesktopOpeners() = default;
};

// The route, or null after the trace line that it is missing.
inline DesktopOpeners* DesktopOpenersOrTrace(const char* what)
{
    return RouteOrTrace<DesktopOpeners>("no desktop openers provided: " + std::string(what) + " not opened\n");
}
