#pragma once
// Verification codes that read "1234": the digits 1 to 4 over and over,
// counted in the test's digit. With a clock of the test's, the press-rate
// limit counts on it; without one on the real clock. Provided while it lives.

#include "trading/shell/login/LoginDlgBase.h"

#include "platform/base/Route.h"

#include <QDateTime>

#include <cstdint>

namespace logintest {

class FixedLoginChecks final : public LoginChecks {
public:
    explicit FixedLoginChecks(int* digit, const int64_t* now = nullptr) : digit_(digit), now_(now) {}
    int CodeDigit() override { return (*digit_)++ % 4 + 1; }
    int64_t NowMs() override { return now_ ? *now_ : QDateTime::currentMSecsSinceEpoch(); }

private:
    int* digit_;
    const int64_t* now_;
    plat::ScopedRoute<LoginChecks> route_{this};
};

} // namespace logintest
