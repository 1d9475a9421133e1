#pragma once
// The terminal's side of the selection plug-ins without a window: finding
// them in the program folder, reading what they say about themselves, and
// holding one loaded while it is asked.

#include "terminal/formula/select/plugin/SelectPluginApi.h"

#include <string>
#include <vector>

constexpr int kMaxSelectPlugins = 100;
constexpr int kMaxPluginParams = 4;
constexpr int kPluginPathSize = 260;

// One listed plug-in.
struct SelectPluginEntry {
    PluginInfoRecord info{};
    char path[kPluginPathSize] = {}; // "<program folder>plugin\<file>", Windows form
    std::string fileName;            // GBK
};

// Copies what a plug-in wrote (size bytes, at most a record's worth) into a
// zeroed record: every text ends within its field, the count lies in 0..4
// and the parameters past it are cleared. The count.
int ReadPluginInfo(const void* bytes, size_t size, PluginInfoRecord* out);

// A parameter value within the plug-in's bounds; a parameter whose minimum
// lies above its maximum keeps its default.
int32_t ClampPluginParam(const PluginParamInfo& param, long long value);

// One plug-in library, loaded from exactly the file named, while the object
// lives. Only a regular file (no link) owned by the user or root that
// neither the group nor others may write is loaded.
class CSelectPluginLibrary {
public:
    CSelectPluginLibrary() = default;
    ~CSelectPluginLibrary() { Close(); }
    CSelectPluginLibrary(const CSelectPluginLibrary&) = delete;
    CSelectPluginLibrary& operator=(const CSelectPluginLibrary&) = delete;

    // winPath: Windows form. False when it may not or does not load.
    bool Open(const std::string& winPath);
    void Close();
    bool IsOpen() const { return m_handle != nullptr; }
    template <typename Proc> Proc Find(const char* name) const { return reinterpret_cast<Proc>(Symbol(name)); }

private:
    void (*Symbol(const char* name) const)();
    void* m_handle = nullptr;
    int m_fd = -1;
};

// The plug-ins of "<programFolder>plugin\" in name order, at most 100:
// each library is loaded, asked for its description and freed again; files
// that do not load or lack GetCopyRightInfo are left out.
std::vector<SelectPluginEntry> ListSelectPluginFiles(const std::string& programFolder);

// The engine period code of a period index (0 to 11), -1 outside.
int PluginEnginePeriod(int periodIndex);
