// The updater's command line and update list come from the clients and the
// download servers: both parsers must take any bytes. The first line of the
// input is the command line, the rest the list.
#include "fuzz/FuzzScratch.h"
#include "tools/update/UpdateCommandLine.h"
#include "tools/update/UpdateList.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string program = fuzzscratch::MakeWinFolder("update_list_fuzz-");
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t lf = input.find('\n');
    const std::string line = input.substr(0, lf);
    const std::string list = lf == std::string::npos ? std::string() : input.substr(lf + 1);

    std::vector<std::string> parts;
    const int n = ParseUpdateCommandLine(line, parts);
    if (n != int(parts.size()))
        __builtin_trap();
    std::string stem, error;
    CheckUpdateParts(parts, stem, error);

    UpdateState state;
    state.programFolder = program;
    state.tempFolder = program;
    state.parts = n == 3 ? parts : std::vector<std::string>{"http://h/pkg.txt", "qorw", "1"};
    state.callerVersion = state.parts[2];
    ParseUpdateInfo(state, list, 0);
    for (const UpdateItem& item : state.queue)
        if (item.localPath.compare(0, program.size(), program) != 0)
            __builtin_trap(); // nothing may land outside the program folder
    return 0;
}
