/*
 * Compares a program's table of function slots with a text list of those that may stay empty.
 * CheckProgram takes the names of all slots and of the empty ones from the table, reads the list,
 * and matches them by name. SlotName builds the names for both walks, so they agree with each
 * other, and the list has to spell them the same way. Nothing is cached, so a report shows the
 * slots as they are at the call.
 */
#include "tests/apps/HookSlots.h"

#include "tests/support/TempFolder.h"

#include <algorithm>
#include <fstream>
#include <set>

namespace hookslots {

namespace {

std::string SlotName(const HookStruct& s, const HookSlot& slot)
{
    return std::string(s.reach) + "." + slot.name;
}

std::string Trim(std::string t)
{
    // The carriage return is among the trimmed characters, so a list with Windows line ends reads
    // the same.
    const size_t a = t.find_first_not_of(" \t\r");
    const size_t b = t.find_last_not_of(" \t\r");
    return a == std::string::npos ? std::string() : t.substr(a, b - a + 1);
}

} // namespace

std::vector<std::string> EmptySlots(const std::map<std::string, void*>& owners)
{
    std::vector<std::string> out;
    for (const HookStruct& s : ProgramHookStructs()) {
        void* owner = nullptr;
        // An empty owner name passes null on to the slot's check; a named owner that is absent
        // makes every slot count as empty without calling it.
        if (s.owner[0]) {
            const auto it = owners.find(s.owner);
            owner = it == owners.end() ? nullptr : it->second;
        }
        for (const HookSlot& slot : s.members)
            if ((s.owner[0] && !owner) || slot.empty(owner))
                out.push_back(SlotName(s, slot));
    }
    return out;
}

std::vector<std::string> AllSlots()
{
    std::vector<std::string> out;
    for (const HookStruct& s : ProgramHookStructs())
        for (const HookSlot& slot : s.members)
            out.push_back(SlotName(s, slot));
    return out;
}

std::map<std::string, std::string> TestSeams()
{
    std::map<std::string, std::string> seams;
    // If the list cannot be opened the map stays empty, and every empty slot is then reported as
    // unlisted.
    std::ifstream in(qortest::SourceDir() / "scripts/test-seams.txt");
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        const size_t bar = line.find('|');
        // A line without a bar is all name and gets an empty fallback, which CheckProgram treats
        // as not listed.
        seams[Trim(line.substr(0, bar))] = bar == std::string::npos ? std::string() : Trim(line.substr(bar + 1));
    }
    return seams;
}

GuardReport CheckProgram(const std::map<std::string, void*>& owners)
{
    GuardReport r;
    const std::map<std::string, std::string> seams = TestSeams();
    const std::vector<std::string> all = AllSlots();
    const std::vector<std::string> empty = EmptySlots(owners);
    const std::set<std::string> emptySet(empty.begin(), empty.end());
    r.slotCount = all.size();
    for (const std::string& e : empty) {
        const auto it = seams.find(e);
        if (it == seams.end() || it->second.empty())
            r.unlisted.push_back(e);
        else
            ++r.seams;
    }
    // Only this program's own slots are looked up, so entries meant for other programs raise no
    // complaint.
    for (const std::string& s : all)
        if (seams.count(s) && !emptySet.count(s))
            r.filledButListed.push_back(s);
    return r;
}

std::string Describe(const GuardReport& report)
{
    std::string text;
    for (const std::string& e : report.unlisted)
        text += "  empty, and no test seam with its fallback in scripts/test-seams.txt: " + e + "\n";
    for (const std::string& e : report.filledButListed)
        text += "  listed as a test seam but the program fills it: " + e + "\n";
    return text;
}

} // namespace hookslots
