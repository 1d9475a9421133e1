#pragma once
// The code a query form's lists are filtered by: the text of the main
// frame's code box while the box is in use (empty when it is not). Tests
// give their own; without one the form asks the frame found by
// CMainFrame::Current().

#include "platform/base/Route.h"

#include <string>

class QueryCodeBox : public plat::Routed<QueryCodeBox> {
public:
    virtual std::string CodeBoxText() = 0;

protected:
    ~QueryCodeBox() = default;
};
