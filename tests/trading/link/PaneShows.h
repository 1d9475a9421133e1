#pragma once
// The right pane as the link sees it: for the object's life it shows the
// given form, which takes the answers whose own form is gone or that no
// form asked for.

#include "platform/base/Route.h"
#include "trading/link/transport/WtLinkState.h"

namespace linktest {

class PaneShows final : public PaneForm {
public:
    explicit PaneShows(HWND form = nullptr) : m_form(form), m_route(this) {}
    void Show(HWND form) { m_form = form; }
    HWND ShownForm() override { return m_form; }

private:
    HWND m_form;
    plat::ScopedRoute<PaneForm> m_route;
};

} // namespace linktest
