#pragma once
// A route a caller can do without: null when the program did not provide
// it, after a trace line that says what is left undone.

#include <string>

#include "platform/base/Route.h"
#include "platform/sys/SystemInfo.h"

template <class Route>
Route* RouteOrTrace(const std::string& missing)
{
    Route* route = Route::Get();
    if (!route)
        OutputDebugStringA(missing.c_str());
    return route;
}
