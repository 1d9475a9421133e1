#pragma once
// The update list: the published version, the files (or one whole package)
// with their sizes, descriptions and MD5 digests, and the release notes.

#include "tools/update/UpdateState.h"

#include <ctime>
#include <string>

// A number from the start of a text, read the same in every locale: a
// decimal fraction for versions, 0 when the text begins with none.
double ReadListVersion(const std::string& text);
// An integer from the start of a text, clamped to 32 bits; 0 when none.
int64_t ReadListInteger(const std::string& text);

// Reads the list and fills the queue of the state with the files whose
// installed copy differs by MD5 (or the one package item). 1 when the queue
// was built (it may be empty); 0 when the caller's version is newer than the
// list's ("不需要升级!") or the package address names no plain file
// ("升级地址错误!"). `now` names the run's backup folder.
int ParseUpdateInfo(UpdateState& state, const std::string& list, std::time_t now);
int ParseUpdateInfo(UpdateState& state, const std::string& list);
