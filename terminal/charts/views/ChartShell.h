#pragma once
// The tab bar of the chart views; what they ask of the frame is the
// ViewHost (terminal/view/ViewHost.h).

#include "platform/base/WinTypes.h"
#include "platform/gdi/GdiTypes.h"
#include "terminal/view/ViewHost.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CHqLink;
class QUrl;
class QWidget;
namespace plat {
class WndWidget;
}

// The tab bar of the composite screens (child windows 196 and 197).
class ISwitchBar {
public:
    virtual ~ISwitchBar() = default;
    // Nine colour and size values; font height and face.
    virtual void SetColors(const COLORREF values[9], int fontHeight, const char* face) = 0;
    virtual void RemoveAllItems() = 0;
    // Clicking the item posts message with value1 as wparam, value3 as lparam.
    virtual void InsertItem(int index, const char* caption, UINT message, WPARAM value1, int value2, int highlighted,
                            LPARAM value3) = 0;
    virtual void SetItemText(int index, const char* caption, const char* tip) = 0;
    virtual void SetWindowPos(int x, int y, int cx, int cy) = 0;
    virtual void SetCurSel(int index) = 0;
};

// A plain tab bar that keeps what it was given and paints the captions.
class CSimpleSwitchBar : public ISwitchBar {
public:
    struct Item {
        std::string caption; // GBK
        std::string tip;
        UINT message = 0;
        WPARAM value1 = 0;
        LPARAM value3 = 0;
    };
    CSimpleSwitchBar(plat::WndWidget* owner, int id);
    ~CSimpleSwitchBar() override;

    void SetColors(const COLORREF values[9], int fontHeight, const char* face) override;
    void RemoveAllItems() override;
    void InsertItem(int index, const char* caption, UINT message, WPARAM value1, int value2, int highlighted,
                    LPARAM value3) override;
    void SetItemText(int index, const char* caption, const char* tip) override;
    void SetWindowPos(int x, int y, int cx, int cy) override;
    void SetCurSel(int index) override;

    // Posts the item's message, as a click does.
    void Click(int index);

    std::vector<Item> items;
    RECT rect{};
    int curSel = 0;
    COLORREF colours[9] = {};
    QWidget* widget() const;

private:
    class Bar;
    Bar* m_bar;
    HWND m_owner;
};

