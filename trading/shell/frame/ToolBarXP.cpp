/*
 * Builds a toolbar whose commands and embedded controls are found again by their numeric id.
 * Commands and control places live in separate maps, because only the places follow the dock's
 * direction. The orientation signal runs ApplyDirection, which shows or hides each place but
 * respects those HidePlace has put away. The colours are worked out once, in the constructor, and
 * written into the stylesheet.
 */
#include "trading/shell/frame/ToolBarXP.h"

#include <QAction>
#include <QToolButton>

#include "platform/gdi/SysColor.h"
#include "trading/shell/controls/FormHelpers.h"
#include "trading/shell/frame/FrameResources.h"

namespace {

QString Css(unsigned c)
{
    // A COLORREF keeps red in its lowest byte, so the bytes are written in reverse: 0x00C8D0D4
    // becomes #d4d0c8. The width 2 with a '0' fill keeps small values at two digits.
    return QStringLiteral("#%1%2%3")
        .arg(c & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((c >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((c >> 16) & 0xFF, 2, 16, QLatin1Char('0'));
}

} // namespace

CToolBarXP::Look CToolBarXP::CurrentLook()
{
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const COLORREF hl = GetSysColor(COLOR_HIGHLIGHT);
    // The values must follow the field order of Look: face, hot, checked, pressed, outline.
    return Look {ShiftColourHls(face, 20, 0), ShiftColourHls(hl, 70, -57), ShiftColourHls(hl, 80, -66),
                 ShiftColourHls(hl, 50, -50), hl};
}

CToolBarXP::CToolBarXP(QWidget* parent) : QToolBar(parent)
{
    setObjectName(QStringLiteral("59392")); // 0xE800
    setMovable(true);
    setFloatable(false);
    setIconSize(QSize(16, 16));
    const Look l = CurrentLook();
    setStyleSheet(QStringLiteral("QToolBar { background: %1; border: none; spacing: 1px; }"
                                 "QToolButton { border: 1px solid transparent; padding: 2px; }"
                                 "QToolButton:hover { border: 1px solid %5; background: %2; }"
                                 "QToolButton:checked { border: 1px solid %5; background: %3; }"
                                 "QToolButton:checked:hover, QToolButton:pressed { border: 1px solid %5; background: %4; }")
                      .arg(Css(l.face), Css(l.hot), Css(l.checked), Css(l.pressed), Css(l.outline)));
    connect(this, &QToolBar::orientationChanged, this, [this](Qt::Orientation o) { ApplyDirection(o); });
}

QAction* CToolBarXP::AddCommand(int id, const QString& tip, bool checkable)
{
    QAction* a = addAction(QIcon(QPixmap::fromImage(frame::ToolbarIcon(UINT(id)))), tip);
    a->setObjectName(QString::number(id));
    a->setToolTip(tip);
    a->setCheckable(checkable);
    // The button gets the id as its name too, so it can be found as a widget as well as through
    // its action.
    if (QWidget* w = widgetForAction(a))
        w->setObjectName(QString::number(id));
    m_commands[id] = a;
    return a;
}

QAction* CToolBarXP::AddControl(int id, QWidget* control, int width)
{
    control->setObjectName(QString::number(id));
    control->setFixedWidth(width - 2);
    // The toolbar takes ownership of the control. Showing and hiding has to go through the
    // returned action, as Qt requires for widgets in a toolbar.
    QAction* a = addWidget(control);
    a->setObjectName(QString::number(id));
    m_places[id] = a;
    return a;
}

QAction* CToolBarXP::Command(int id) const
{
    auto it = m_commands.find(id);
    return it == m_commands.end() ? nullptr : it->second;
}

QAction* CToolBarXP::ControlPlace(int id) const
{
    auto it = m_places.find(id);
    return it == m_places.end() ? nullptr : it->second;
}

void CToolBarXP::HidePlace(int id)
{
    // The flag is what lasts: without it the next turn to horizontal would show the place again. A
    // command needs only the one call, since ApplyDirection does not touch commands.
    m_hiddenForGood[id] = true;
    if (QAction* a = ControlPlace(id))
        a->setVisible(false);
    if (QAction* a = Command(id))
        a->setVisible(false);
}

void CToolBarXP::ApplyDirection(Qt::Orientation o)
{
    for (auto& [id, a] : m_places)
        a->setVisible(o == Qt::Horizontal && !m_hiddenForGood[id]);
}
