#pragma once
// The frame of the terminal's views inside the main window's view area:
// always maximised, never minimised or restored, without a system menu box;
// its menu is the main menu with up to two pop-ups of web pages (their
// GBK names are shown converted, as every text the user sees).

#include "shared/controls/NewMenu.h"

#include <QMdiSubWindow>

#include <functional>
#include <string>
#include <vector>

class QMdiArea;

struct WebPageEntry {
    std::string name; // GBK, at most 48 bytes
    std::string url;  // at most 148 bytes; empty makes a separator
};

struct WebPageList {
    std::string title;
    std::vector<WebPageEntry> entries; // at most 20
};

// Both lists from connect.cfg [Other]; the second only when the first has
// entries.
void LoadWebPageLists(const char* connectCfg, WebPageList& first, WebPageList& second);

class CChildFrame : public QMdiSubWindow, public plat::Wnd {
public:
    static constexpr UINT SC_MINIMIZE = 0xF020;
    static constexpr UINT SC_MAXIMIZE = 0xF030;
    static constexpr UINT SC_CLOSE = 0xF060;
    static constexpr UINT SC_RESTORE = 0xF120;
    static constexpr UINT kFirstWebCommand = 33341;
    static constexpr UINT kSecondWebCommand = 33441;
    static constexpr int kMaxWebPages = 20;
    static constexpr UINT kMenuResource = 128;
    static constexpr UINT kSimpleMenuResource = 550;

    struct Settings {
        WebPageList first;
        WebPageList second;
        bool simpleMode = false;
        // Where menu commands go.
        HWND commandTarget = nullptr;
        // The main frame's maximum child size; false when it gives none.
        std::function<bool(QSize&)> maxChildSize;
    };

    CChildFrame();
    ~CChildFrame() override;

    // Shows view in the area, maximised, with its menu built.
    BOOL Create(QMdiArea* area, QWidget* view, const Settings& settings);
    // The first screen and the big-menu view cannot be closed by command.
    void SetPermanent(bool permanent) { m_permanent = permanent; }
    bool IsPermanent() const { return m_permanent; }

    CNewMenu& GetMenu() { return m_menu; }
    // The maximised size the main frame asks for; empty when none.
    QSize MaxTrackSize() const;

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    QWidget* widget() override { return this; }

protected:
    void OnCreateClient();
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void FillPopup(CNewMenu& popup, const WebPageList& list, UINT firstId);
    void ApplyMaxSize();

    CNewMenu m_menu;
    CNewMenu m_web1;
    CNewMenu m_web2;
    Settings m_settings;
    bool m_permanent = false;
    bool m_closing = false;
    bool m_remaximising = false;
};
