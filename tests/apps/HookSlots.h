#pragma once
// The program guard: the function slots of every ...Hooks struct in a
// program's folders (a table scripts/hook-slots writes at each build), the
// ones a started program leaves empty, and the test seams of
// scripts/test-seams.txt, the one list of slots that may stay empty because
// the program falls back to the real behaviour.

#include <map>
#include <string>
#include <vector>

namespace hookslots {

struct HookSlot {
    const char* name;
    bool (*empty)(void* owner);
};

struct HookStruct {
    const char* type;
    // How the program reaches it: "Accessor()", "g_name" or "Class::member".
    const char* reach;
    // The class whose object holds it; empty for a process-wide one.
    const char* owner;
    std::vector<HookSlot> members;
};

// The program's table (generated).
const std::vector<HookStruct>& ProgramHookStructs();

// "Accessor().slot" (or "Class::member.slot") of every empty slot; a
// struct held by an object not in `owners` counts as wholly empty.
std::vector<std::string> EmptySlots(const std::map<std::string, void*>& owners);
// Every slot of the table, in the same form.
std::vector<std::string> AllSlots();
// The entries of scripts/test-seams.txt with their fallbacks.
std::map<std::string, std::string> TestSeams();

// Empty slots that are no test seam, and listed seams of this program's
// structs that it fills now; both empty when the program is sound.
struct GuardReport {
    std::vector<std::string> unlisted;
    std::vector<std::string> filledButListed;
    size_t slotCount = 0;
    size_t seams = 0;
};
GuardReport CheckProgram(const std::map<std::string, void*>& owners);
std::string Describe(const GuardReport& report);

} // namespace hookslots
