#pragma once
// The strip of equal-width captions along the bottom of a tabbed bar: up to
// 20 captions side by side, the current one marked; a click on another one
// is sent to the owner (message, new index, 0).

#include "shared/controls/ControlWnd.h"

class CTabHeaderCtrl : public controls::CControlWnd {
public:
    static constexpr int kMaxTabs = 20;
    static constexpr int kMaxCaption = 48;

    explicit CTabHeaderCtrl(QWidget* parent = nullptr, int id = 616);

    void SetNotify(HWND owner, UINT message);
    void SetMinTabWidth(int width) { m_minWidth = width; update(); }
    // GBK caption; its first 48 bytes (never half a character). FALSE when
    // 20 captions exist already.
    BOOL AddTab(const char* caption);
    void SetCurSel(int index);
    int GetCurSel() const { return m_current; }
    int GetItemCount() const { return m_count; }
    const char* GetCaption(int index) const;
    virtual void Redraw(int unused);
    // The width every caption takes at the current size.
    int CaptionWidth() const;

protected:
    void PaintFace(CDC& dc, const CRect& client) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    void SelectAt(int x);

    HWND m_owner = nullptr;
    UINT m_message = 0;
    int m_minWidth = 10;
    int m_maxWidth = 100;
    int m_count = 0;
    int m_current = 0;
    char m_captions[kMaxTabs][50] = {};
};
