#pragma once
// A test of the terminal's window side: the cores' questions reach the
// program's message box, as in the started program, so that the test's box
// hook sees and answers them. Provided while it lives.

#include "terminal/view/WindowNotice.h"

#include "platform/base/Route.h"

namespace qortest {

struct WindowNoticeRoute {
    WindowNotice notice;
    plat::ScopedRoute<UserNotice> route{&notice};
};

} // namespace qortest
