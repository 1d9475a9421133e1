#pragma once
// Python's struct packing of expressions, for tests that compare byte
// layouts with an independent packer.

#include <cstdio>
#include <string>
#include <vector>

namespace qortest {

// The hex of each expression's bytes, evaluated in one interpreter run with
// the module struct imported.
inline std::vector<std::string> PythonPack(const std::vector<std::string>& exprs)
{
    std::string list;
    for (const std::string& e : exprs)
        list += "(" + e + "),";
    const std::string cmd = "python3 -c \"import struct; print(chr(10).join(b.hex() for b in [" + list + "]))\"";
    std::vector<std::string> lines;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return lines;
    std::string out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    size_t at = 0;
    while (at < out.size()) {
        const size_t nl = out.find('\n', at);
        lines.push_back(out.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
        at = nl == std::string::npos ? out.size() : nl + 1;
    }
    lines.resize(exprs.size());
    return lines;
}

inline std::string Hex(const void* p, size_t n)
{
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", static_cast<const unsigned char*>(p)[i]);
        s += b;
    }
    return s;
}

} // namespace qortest
