#pragma once
// The one place that decides whether a downloaded file may be installed.
// The servers sign nothing: a per-file download must match the list's MD5,
// a package the length it was announced with (its entries' CRCs are checked
// when it is unpacked). A signature check, once the broker publishes a key,
// belongs here and nowhere else.

#include "tools/update/UpdateState.h"

#include <string>

bool AcceptUpdateFile(const UpdateState& state, const UpdateItem& item, const std::string& stagedFile);

// Where the item's download lies: its staging path, or for a package the
// staging folder followed by the package name.
std::string StagedFileOf(const UpdateState& state, const UpdateItem& item);
