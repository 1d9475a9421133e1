#pragma once
// The shell's lists in a test: the switch-bar entries and the group-tree
// nodes a test gives. Provided while it lives; an unset answer is empty.

#include "terminal/lists/ListCatalog.h"

#include <functional>
#include <string>
#include <vector>

namespace qortest {

class TestListCatalog final : public ListCatalog {
public:
    TestListCatalog() : m_route(this) {}
    std::vector<std::string> ListNames(int selector, int* checked) override
    {
        return names ? names(selector, checked) : std::vector<std::string>{};
    }
    bool GroupOf(int nodeIndex, UserListGroup* out) override { return groups && groups(nodeIndex, out); }

    std::function<std::vector<std::string>(int selector, int* checked)> names;
    std::function<bool(int nodeIndex, UserListGroup* out)> groups;

private:
    plat::ScopedRoute<ListCatalog> m_route;
};

} // namespace qortest
