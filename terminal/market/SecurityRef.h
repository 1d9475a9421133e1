#pragma once

#include <cstdint>
#include <string>

// A security named by its code and market (0 Shenzhen, 1 Shanghai, -1 none).
struct SecurityRef {
    std::string code;
    int16_t market = -1;
};
