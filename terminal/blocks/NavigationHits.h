#pragma once
// The rows of the downloaded navigation tables that name a security:
// hq_cache\solv<NN>.dat under the user folder, enciphered or plain text in
// sections. A line beginning "#$#" opens a section; the next line is its
// header of "|"-separated fields of four "&"-separated parts, the first
// naming the column ("$ZQDM" the security code); every further non-empty
// line is a data row.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One item of the navigation list, as far as the membership dialog reads it.
struct NavItem {
    std::string name;
    std::string indexList;   // not empty: the item lists no table of its own
    int type = 0;            // 1: no table either
    int fileNumber = 0;      // NN of solvNN.dat
    bool enciphered = false;
    std::vector<std::string> sectionNames;
};

struct NavHit {
    int itemIndex = 0;
    std::string itemName;
    int row = 0; // counted from 1 over the rows naming known securities
    int sectionIndex = 0;
    std::string sectionName;
};

constexpr size_t kMaxNavHits = 1800;
constexpr size_t kMaxNavLine = 1023;
constexpr int kMaxNavFields = 100;

// Splits at a separator into at most `max` fields (the last keeps the rest).
std::vector<std::string> SplitNavFields(const std::string& line, char separator, int max);

// The hits of one item's plain text for security `target`, appended to out
// while it holds fewer than kMaxNavHits. `findStock` gives the global number
// of a code, -1 when unknown.
void ParseNavigationText(const NavItem& item, int itemIndex, const std::string& text, int target,
                         const std::function<int(const std::string& code)>& findStock, std::vector<NavHit>& out);

// The plain text of an item's file; false when it cannot be read, is empty
// or does not decipher.
bool ReadNavigationFile(const std::string& userFolder, const NavItem& item, std::string& text);

// Every item's hits, in item order; items with an index list or of type 1
// are skipped.
std::vector<NavHit> FindNavigationHits(const std::string& userFolder, const std::vector<NavItem>& items, int target);

// Where the navigation list comes from (the quote lists' navigation data);
// unset: there is none.
struct NavigationSource {
    std::function<std::vector<NavItem>()> items;
    // True when navigation is switched on.
    std::function<bool()> enabled;
    // Loads the navigation data when it was not loaded yet (command 33501).
    std::function<void()> ensureLoaded;
    // Stores a hit as the list's global selection before the grid shows it.
    std::function<void(const NavHit&)> select;
};
NavigationSource& NavigationData();
