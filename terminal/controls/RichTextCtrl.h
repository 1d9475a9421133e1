#pragma once
// The read-only pane for fundamentals, news and other long texts: the user's
// text font, the scheme's information colours, and on a right click one
// sub-menu of the terminal's pop-up menu.

#include "platform/gdi/Gdi.h"

#include <QPointer>
#include <QTextEdit>

#include <functional>
#include <string>
#include <vector>

class QMenu;

// The user's text-font settings (FONTNAME3, FONTSIZE3, FontWeigth3).
struct TextFontSettings {
    std::string face = "\xCB\xCE\xCC\xE5"; // 宋体
    int height = 14;
    int weight = FW_NORMAL;
};
TextFontSettings& CurrentTextFontSettings();

class CMyRichEditCtrl : public QTextEdit {
public:
    static constexpr UINT kFirstSourceCommand = 33688;

    // The sub-menu of the terminal's pop-up menu for an index (owned by the
    // provider), and the window its commands go to.
    using MenuProvider = std::function<QMenu*(int index)>;
    static void SetMenuProvider(MenuProvider provider);
    static void SetCommandWindow(HWND main);
    // Names of the fundamentals sources (code text), appended to sub-menu 3.
    static void SetFundamentalSources(std::vector<std::string> names);

    explicit CMyRichEditCtrl(QWidget* parent = nullptr);

    void SetPopupMenuIndex(int index) { m_popupMenuIndex = index; }
    int popupMenuIndex() const { return m_popupMenuIndex; }
    void ApplyFont();
    const LOGFONT& logFont() const { return m_lf; }

    // The font description of the settings; the NT family is this platform.
    static LOGFONT MakeLogFont(const TextFontSettings& settings);
    // The menu a right click shows; null for a negative index or no menu.
    QMenu* BuildContextMenu();

    // Shows a plain text with its web addresses ("http://", "https://",
    // "www.") as links; a click on one goes to onLink (by default it opens
    // in the user's browser when it is a web address).
    void SetTextWithLinks(const QString& text);
    static QString LinkedHtml(const QString& text);
    std::function<void(const std::string& url)> onLink;

protected:
    void contextMenuEvent(QContextMenuEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    LOGFONT m_lf{};
    int m_popupMenuIndex = 0;
    std::vector<QPointer<QAction>> m_added;
};
