#pragma once
// Drives the table's loaders over one file of a small generated folder, for
// the fuzz targets: the file is replaced by the input, everything is loaded
// and read through, and the original is put back.

#include <cstddef>
#include <cstdint>

namespace marketgen {

// relative: a path below the user folder, e.g. "hq_cache\\szex.tnf".
void FuzzTableFile(const char* relative, const uint8_t* data, size_t size);

} // namespace marketgen
