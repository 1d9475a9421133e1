#pragma once
// The main frame's status bar: four framed panes and a progress bar with
// "%d/%d" in the first pane, which every form with long work reports to
// through the client's one progress status bar.

#include "platform/gdi/Gdi.h"
#include "trading/formkit/StatusProgress.h"
#include "platform/wnd/WndWidget.h"

#include <string>
#include <vector>

class CStatusBarXP : public plat::WndWidget, public formkit::StatusProgress {
public:
    static constexpr int kMinHeight = 20;
    explicit CStatusBarXP(QWidget* parent = nullptr);
    ~CStatusBarXP() override;

    // The panes (their ids); 1 on success, 0 without any.
    int SetIndicatorsXP(const UINT* ids, int count);
    // Width of a pane; the pane with stretch takes what the others leave.
    void SetPaneInfo(int index, int width, bool stretch);
    // Text in display bytes.
    void SetPaneText(int index, const std::string& big5);
    const std::string& PaneText(int index) const;
    CRect GetItemRect(int index) const;
    int PaneCount() const { return int(m_panes.size()); }

    void BeginProgress(int total) override;
    void StepProgress() override;
    void SetProgressPos(int position) override;
    void FillProgress() override;
    void EndProgress() override;
    int ProgressTotal() const { return m_total; }
    int ProgressPos() const { return m_pos; }
    bool ProgressShown() const { return m_shown; }

    void OnPaint(CDC* dc) override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void RequestRepaint();
    struct Pane {
        UINT id = 0;
        int width = 0;
        bool stretch = false;
        std::string text;
    };
    std::vector<Pane> m_panes;
    CBrush m_blue;
    int m_total = 0;
    int m_pos = 0;
    bool m_shown = false;
};
