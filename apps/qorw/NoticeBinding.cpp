/*
 * Provides one function-static notice, so the pointer stays valid until program exit.
 */
#include "apps/qorw/NoticeBinding.h"

#include "terminal/view/WindowNotice.h"

void BindUserNotice()
{
    static WindowNotice notice;
    UserNotice::Provide(&notice);
}
