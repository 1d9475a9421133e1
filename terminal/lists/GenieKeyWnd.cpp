/*
 * Encodes typed text in code page 936 and offers it byte by byte to the keyboard genie, passing
 * keys it didn't take on to the base window.
 */
#include "terminal/lists/GenieKeyWnd.h"

#include "terminal/view/GenieKeys.h"

#include "platform/text/CodePage.h"

#include <QKeyEvent>

CGenieKeyWnd::CGenieKeyWnd(QWidget* parent) : plat::WndWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

BOOL CGenieKeyWnd::PreTranslateMessage(UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_CHAR && !m_genieBusy && OpenKeyboardGenieOnKey(message, wParam, GetSafeHwnd(), &m_genieBusy) == 1)
        return TRUE;
    return FALSE;
}

void CGenieKeyWnd::keyPressEvent(QKeyEvent* e)
{
    const QString text = e->text();
    if (!text.isEmpty() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        // Characters reach the genie as the bytes of the code page, one message each.
        const std::string bytes = plat::EncodeText(936, text);
        bool taken = false;
        // The call stands left of ||, so later bytes are sent even after one was taken; swapped, a
        // two-byte character would stop after its first byte.
        for (unsigned char b : bytes)
            taken = PreTranslateMessage(WM_CHAR, b, 1) || taken;
        if (taken)
            return;
    }
    plat::WndWidget::keyPressEvent(e);
}
