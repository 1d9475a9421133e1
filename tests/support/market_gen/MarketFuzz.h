#pragma once
// Drives the table's loaders over one file of a small generated folder, for
// the fuzz targets: the file is replaced by the input, the loaders it feeds
// run and what they loaded is read through, and the original is put back.
// The folder and the table are made once per process (on /dev/shm where
// there is one), so a target runs thousands of inputs a second.

#include <cstddef>
#include <cstdint>

namespace marketgen {

// relative: a path below the user folder, e.g. "hq_cache\\szex.tnf".
void FuzzTableFile(const char* relative, const uint8_t* data, size_t size);

} // namespace marketgen
