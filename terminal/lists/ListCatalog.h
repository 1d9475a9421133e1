#pragma once
// What the quote lists ask of the shell, which owns the group tree and the
// block tables: the entries behind a switch-bar menu and the group of a node
// of the group tree.

#include "platform/base/Route.h"

#include <string>
#include <vector>

// What the lists need to know of one node of the group tree.
struct UserListGroup {
    int fileNumber = 0; // NN of hq_cache\solvNN.dat / .tat
    int encrypted = 0;  // both files are enciphered with the server file key
    int type = 0;       // 1: a text-only group without a list file
};

class ListCatalog : public plat::Routed<ListCatalog> {
public:
    // The entries of a list selector below 0 (-1 special, -2 concept, -3
    // user blocks, -100 - b the sub-entries of group b, -200 - b the groups
    // group b lists); *checked receives the checked entry of a group list.
    virtual std::vector<std::string> ListNames(int selector, int* checked) = 0;
    // The group of a node index of the group tree (the grid's category -
    // 100); false for a node that is no group.
    virtual bool GroupOf(int nodeIndex, UserListGroup* out) = 0;
};
