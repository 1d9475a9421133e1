/*
 * Keeps the chip distribution's settings as a raw memory image in the user folder, with two sets
 * of built-in lists to start from. Reading and writing copy the packed struct byte for byte, so
 * its layout is the file format. Values are not checked on reading; SanitizedForUnit does that on
 * a copy.
 */
#include "terminal/charts/side/CbSettings.h"

#include "terminal/shell/app/AppGlobals.h"

#include "platform/fs/File.h"

#include <cmath>
#include <cstring>

namespace {

CbSettings WithLists(const int16_t (&days)[6])
{
    CbSettings s;
    // One list serves both the far and the near kinds; the other fields keep the struct's initial
    // values.
    std::memcpy(s.farDays, days, sizeof days);
    std::memcpy(s.nearDays, days, sizeof days);
    return s;
}

} // namespace

CbSettings CbUnitDefaults() { return WithLists({10, 5, 20, 30, 60, 100}); }

CbSettings CbDialogDefaults() { return WithLists({5, 10, 20, 30, 60, 100}); }

std::string CbSettingsPath() { return AppGlobals().userFolder + "cbset.dat"; }

bool ReadCbSettings(CbSettings* out)
{
    if (!out || AppGlobals().userFolder.empty())
        return false;
    CbSettings bytes;
    std::memset(static_cast<void*>(&bytes), 0, sizeof bytes);
    size_t got = 0;
    bool whole = false;
    if (!plat::ReadFileStart(CbSettingsPath(), &bytes, sizeof bytes, &got, &whole))
        return false;
    if (got < sizeof bytes) {
        // The bytes the file holds over the caller's record.
        std::memcpy(out, &bytes, got);
        return true;
    }
    *out = bytes;
    return true;
}

bool WriteCbSettings(const CbSettings& settings)
{
    // Without a user folder there is no place of the user's to write to.
    if (AppGlobals().userFolder.empty())
        return false;
    plat::File f;
    if (!f.Open(CbSettingsPath(), plat::File::modeCreate | plat::File::modeWrite | plat::File::typeBinary))
        return false;
    const bool ok = f.Write(&settings, sizeof settings);
    f.Close();
    return ok;
}

CbSettings SanitizedForUnit(const CbSettings& settings)
{
    CbSettings s = settings;
    if (!std::isfinite(s.decay) || s.decay < 0.1f || s.decay > 10.0f)
        s.decay = 1.0f;
    for (int i = 0; i < 6; ++i) {
        // A bad day count is zeroed in place, so the other entries keep their slots and farCount
        // and nearCount stay as they were.
        if (s.farDays[i] < 5 || s.farDays[i] > 500)
            s.farDays[i] = 0;
        if (s.nearDays[i] < 5 || s.nearDays[i] > 500)
            s.nearDays[i] = 0;
    }
    return s;
}
