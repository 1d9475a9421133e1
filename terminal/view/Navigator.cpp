/*
 * Forwards to the provided navigator; without one, reads give an empty reference and keeps do
 * nothing.
 */
#include "terminal/view/Navigator.h"

SecurityRef LastShown(SecurityView view)
{
    if (Navigator* navigator = Navigator::Get())
        return navigator->Last(view);
    return SecurityRef{};
}

void KeepShown(SecurityView view, const SecurityRef& security)
{
    if (Navigator* navigator = Navigator::Get())
        navigator->Keep(view, security);
}
