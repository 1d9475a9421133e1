#pragma once
// The processor features the wide vector paths ask for, as
// __builtin_cpu_supports answers them, except in a build made with
// QOR_NO_AVX512, which answers no for every AVX-512 feature.

#include <string_view>

#if defined(QOR_NO_AVX512)
#define QOR_CPU_SUPPORTS(feature) \
    (std::string_view(feature).substr(0, 6) != std::string_view("avx512") && __builtin_cpu_supports(feature))
#else
#define QOR_CPU_SUPPORTS(feature) __builtin_cpu_supports(feature)
#endif
