/*
 * Translates a system colour index into a palette role and reads that role's current colour on
 * each call, so nothing is cached and a palette change shows at the next call.
 */
#include "platform/gdi/SysColor.h"

#include "platform/gdi/Gdi.h"

#include <QGuiApplication>
#include <QPalette>

COLORREF GetSysColor(int index)
{
    // Without a GUI application the cast gives null, and a palette derived from light grey is used
    // instead.
    const QPalette pal = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::palette()
                                                                                        : QPalette(QColor(240, 240, 240));
    QPalette::ColorRole role;
    switch (index) {
    case COLOR_WINDOW: role = QPalette::Base; break;
    case COLOR_WINDOWTEXT: role = QPalette::WindowText; break;
    case COLOR_HIGHLIGHT: role = QPalette::Highlight; break;
    case COLOR_BTNFACE: role = QPalette::Button; break;
    case COLOR_BTNSHADOW: role = QPalette::Dark; break;
    // Returns directly because grey text needs the Disabled group, while the roles below are read
    // from Active.
    case COLOR_GRAYTEXT: return plat::FromQColor(pal.color(QPalette::Disabled, QPalette::Text));
    case COLOR_BTNTEXT: role = QPalette::ButtonText; break;
    case COLOR_BTNHIGHLIGHT: role = QPalette::Light; break;
    case COLOR_3DDKSHADOW: role = QPalette::Shadow; break;
    case COLOR_3DLIGHT: role = QPalette::Midlight; break;
    case COLOR_INFOTEXT: role = QPalette::ToolTipText; break;
    case COLOR_INFOBK: role = QPalette::ToolTipBase; break;
    default: return 0;
    }
    return plat::FromQColor(pal.color(QPalette::Active, role));
}
