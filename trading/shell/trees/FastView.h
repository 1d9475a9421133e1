#pragma once
// The custom page 1903: the user's own list of favourite functions, kept in
// fast.dat. Functions are added from the trees' popup menu and removed from
// this list's; opening an entry hands it to the tree of its page, so the
// tree's selection follows.

#include "platform/wnd/Wnd.h"
#include "trading/shell/app/FunctionItems.h"
#include "trading/shell/trees/FastList.h"

#include <QListWidget>

#include <functional>
#include <memory>
#include <string>

// 0 for mouse-button messages while a request or an operation runs (also
// while the certificate steps of a security upgrade run).
int IsInputAllowed(UINT message);

class CFastView : public QListWidget, public plat::Wnd {
public:
    static constexpr UINT kFunctionKeyMessage = 0x0400 + 264;
    static constexpr UINT kAddFunction = 0x5566;
    static constexpr UINT kSelectAndOpen = 0x5567;
    static constexpr UINT kLayoutAgain = 0x5568;
    static constexpr UINT kFunctionOpened = 0x5569;
    static constexpr UINT kColoursChanged = 0x5542;
    static constexpr int kRemoveCommand = 1745;
    static constexpr int kPopupMenu = 404;

    explicit CFastView(QWidget* parent = nullptr);
    ~CFastView() override;

    QWidget* widget() override { return this; }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The first update: colours, icons, fast.dat. Runs once.
    void OnInitialUpdate();
    // fast.dat of the program folder unless set.
    std::string filePath;

    const FunctionItem& currentRecord() const { return m_current; }
    // F7, F8, F9, F11 records (all zero until seen).
    const FunctionItem& functionKeyRecord(int vk) const;
    // The record of list row index (null outside the list).
    const FunctionItem* RecordAt(int index) const;
    int IndexOf(int pageId, int functionId) const;

    void AddFunction(const FunctionItem& record);
    void RemoveAt(int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Entry {
        trees::FastRecordBytes raw;
        FunctionItem item;
    };
    void Load();
    void RememberFunctionKey(const FunctionItem& record);
    void Append(const Entry& entry);
    bool IsCurrent(const FunctionItem& record) const;
    void HandToTree(const FunctionItem* record);
    Entry* EntryOf(QListWidgetItem* item) const;

    bool m_built = false;
    FunctionItem m_current {};
    FunctionItem m_f7 {}, m_f8 {}, m_f9 {}, m_f11 {};
    int m_rightClicked = -1;
    std::vector<std::unique_ptr<Entry>> m_entries;
    std::vector<std::unique_ptr<Entry>> m_retired;
};
