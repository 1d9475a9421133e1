#pragma once
// What the uninstaller removes, as "uninstall.cfg" in the installation
// folder lists it, and the removal steps without the dialog.

#include "platform/reg/Registry.h"

#include <functional>
#include <string>
#include <vector>

// One list of the configuration: its count, and the entries that hold a
// text, by index in order. A count past the last key present stops at that
// key, so "100000" costs no more than the keys the file holds.
struct UninstallList {
    int count = 0;
    std::vector<std::pair<int, std::string>> entries;
};

struct UninstallConfig {
    std::string title; // [HEADER] TITLE; empty: damaged or removed already
    int toolFlag = 0;
    std::string toolKey;
    UninstallList files;
    UninstallList folders;
    UninstallList controls;
};

// The placeholder of [IETOOLBAR] TOOLKEY.
constexpr const char* kDefaultToolKey = "{88888888-8888-8888-8888-888888888888}";
// The other vendor's subtree every run deletes, and the uninstall entries.
constexpr const char* kVendorKey = "SOFTWARE\\Trumbel Corp";
constexpr const char* kUninstallKeyBase = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// The configuration's path: the argument (the installation folder, with or
// without its trailing '\') followed by "uninstall.cfg"; with no argument,
// the bare name.
std::string UninstallConfigPath(const std::string& argument);
// The installation folder of a configuration path, with its trailing
// separator; empty for a bare name (the current folder).
std::string UninstallFolderOf(const std::string& configPath);
// Where an entry lies on disk (native path), or empty when removing it
// would reach outside the installation folder: an absolute path elsewhere,
// ".." climbing out, or a symbolic link on the way that leads out. A
// relative entry is taken below the folder. A link named by the entry
// itself is the entry (it goes, its target stays). With folderItself, the
// installation folder itself is accepted too.
std::string ResolveInsideFolder(const std::string& folder, const std::string& entry, bool folderItself);
// Whether the title names one key below the uninstall list (no separator),
// so that its deletion touches this product's entry only.
bool IsSingleKeyName(const std::string& name);
// Reads the whole configuration; a missing file reads as an empty title.
UninstallConfig ReadUninstallConfig(const std::string& path);

// Deletes a key with all its subkeys below the parent; a subkey that cannot
// go is passed over.
void DeleteRegistryTree(HKEY parent, const std::string& path);

// What the steps ask of their window.
struct UninstallCallbacks {
    // Handles pending window messages; true when a cancel was confirmed.
    std::function<bool()> pumpAndCheckCancel;
    // The current item (GBK; empty clears it).
    std::function<void(const std::string& item)> showItem;
    std::function<void(int percent)> setProgress;
};

struct UninstallOutcome {
    bool cancelled = false;
    int total = 0; // controls + files + folders as counted
    int done = 0;
    // Listed files and controls still there after their step.
    std::vector<std::string> filesLeft;
    // Entries that lie outside the installation folder: left alone.
    std::vector<std::string> refused;
};

// The steps in their order: the toolbar key, the vendor subtree, controls
// (deleted and counted: there is no control registration to undo here),
// files, then the folders, last listed first, each only when empty. The
// configuration goes only after the folder list was read. Only what lies
// inside the configuration's folder is removed.
UninstallOutcome RunUninstallSteps(const UninstallConfig& config, const std::string& configPath,
                                   const UninstallCallbacks& callbacks);
