#pragma once
// The tool tip of the chart units. Outside title mode it is a plain tip; in
// title mode its face is a title line on a gradient band above a pale body,
// the first line break of the text separating the two.

#include "platform/gdi/Gdi.h"
#include "platform/wnd/Wnd.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <string>
#include <vector>

constexpr int TTDT_RESHOW = 1;
constexpr int TTDT_AUTOPOP = 2;
constexpr int TTDT_INITIAL = 3;

class CTitleToolTip : public QWidget, public plat::Wnd {
public:
    CTitleToolTip();
    ~CTitleToolTip() override;

    // Makes the tip window for an owner; resets the colours and title mode.
    BOOL Create(QWidget* owner);

    // The old delay, or -1 (nothing changed) for another which.
    int SetDelayTime(int which, int ms);
    int GetDelayTime(int which) const;
    int SetMaxTipWidth(int width);
    void Activate(BOOL active);
    void SetTitleMode(unsigned mode);
    unsigned titleMode() const { return m_titleMode; }

    // Display texts; the tool covers rect of the window (empty: all of it).
    BOOL AddTool(QWidget* window, const char* text, const RECT* rect = nullptr, UINT id = 0);
    void UpdateTipText(const char* text, QWidget* window, UINT id = 0);

    // Splits a text into title and body as the current mode does.
    static void SplitTipText(const std::string& text, unsigned mode, std::string* title, std::string* body);

    const std::string& tipTitle() const { return m_title; }
    const std::string& tipBody() const { return m_body; }
    const CRect& titleRect() const { return m_titleRect; }
    const CRect& bodyRect() const { return m_bodyRect; }

    // Shows the tip of the tool under a point of its window (when active).
    bool Pop(QWidget* window, const QPoint& local);
    // The face as painted: the plain tip, then the title face over it.
    QImage RenderFace();

    QWidget* widget() override { return this; }

protected:
    virtual void DrawTip(CDC& dc);
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Tool {
        QPointer<QWidget> window;
        UINT id;
        CRect rect;
        std::string text;
    };
    void PaintStandard(CDC& dc, const CRect& client);
    QSize TipSize(const std::string& text) const;

    BOOL m_active = FALSE;
    std::string m_title;
    std::string m_body;
    COLORREF m_titleTop = RGB(255, 255, 180);
    COLORREF m_titleBottom = RGB(185, 185, 12);
    COLORREF m_titleText = RGB(0, 0, 0);
    COLORREF m_bodyColour = RGB(255, 255, 225);
    COLORREF m_bodyText = RGB(0, 0, 0);
    unsigned m_titleMode = 0;
    CRect m_titleRect;
    CRect m_bodyRect;
    int m_delays[4] = {0, 100, 5000, 500};
    int m_maxWidth = -1;
    std::vector<Tool> m_tools;
    std::string m_shown;
    QTimer m_pop;
};
