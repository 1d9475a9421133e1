#pragma once
// "服务": the web-link panel of the function-tree bar. Its links come from
// webinfo.ini of the program folder; selecting one fills the active
// security's code and the login into it and opens it in the web view.

#include "terminal/shell/trees/TreePanel.h"

#include <string>
#include <vector>

class CWebTree : public CTreePanel {
public:
    // A tree of at most this many links: item data stays below the frame's
    // numbered actions (1001 and up).
    static constexpr int kMaxLinks = 1000;

    explicit CWebTree(QWidget* parent = nullptr);
    const char* TreeKind() const override { return "CWebTree"; }
    void RebuildTree() override { LoadLinks(); }
    void LoadLinks();
    void OnLeafSelected(QTreeWidgetItem* item) override;
    const std::vector<std::string>& Links() const { return m_links; }

private:
    void AddLinkItem(const std::string& section, int index, QTreeWidgetItem* parent, int depth);
    void SetImages(QTreeWidgetItem* item);
    std::string m_file;
    std::vector<std::string> m_links;
    std::string m_codeCopy;
};

// Registers "CWebTree" with the tab bar.
void RegisterWebTreeKind();
