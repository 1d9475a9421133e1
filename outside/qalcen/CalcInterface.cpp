#include "outside/qalcen/CalcInterface.h"

#include "outside/qalcen/NativeFormulas.h"
#include "outside/qalcen/ParamDlg.h"

#include <QApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

namespace {


constexpr const char* kTypeNames[] = {"大势型", "超买超卖型", "趋向型", "能量型", "成交量型", "均线型", "路径型",
    "停损型", "其他类型"};
constexpr int kTypeCount = sizeof kTypeNames / sizeof kTypeNames[0];

template <size_t N> void CopyText(char (&dst)[N], const char* src)
{
    std::memset(dst, 0, N);
    std::strncpy(dst, src, N - 1);
}

int PeriodIndex(int16_t period)
{
    return period >= 0 && period < CALC_PERIOD_COUNT ? int(period) : int(CALC_PERIOD_DAY);
}

} // namespace

struct CalcInterface::Group {
    std::vector<tag_INDEXINFO> records; // sized once: addresses stay put
    std::vector<const qalcen::FormulaDef*> defs;
    std::vector<std::string> paramTexts; // one sentence per formula, "Param#" where each value stands
};

CalcInterface::CalcInterface()
{
    for (int g = 0; g < CALC_GROUP_COUNT; ++g)
        m_groups.push_back(std::make_unique<Group>());
    for (const qalcen::FormulaDef& def : qalcen::NativeFormulas())
        m_groups[def.group]->defs.push_back(&def);
    for (auto& group : m_groups) {
        group->records.assign(group->defs.size(), tag_INDEXINFO{});
        for (size_t i = 0; i < group->defs.size(); ++i) {
            const qalcen::FormulaDef& def = *group->defs[i];
            tag_INDEXINFO& r = group->records[i];
            std::memset(&r, 0, sizeof r);
            r.number = static_cast<int16_t>(i);
            r.type = static_cast<uint8_t>(def.group);
            CopyText(r.name, def.name);
            CopyText(r.description, def.description);
            r.folder = def.folder;
            r.flags = def.flags;
            r.paramCount = static_cast<uint8_t>(std::min<size_t>(def.params.size(), CALC_MAX_PARAMS));
            for (int p = 0; p < r.paramCount; ++p) {
                tag_PARAMINFO& pi = r.params[p];
                CopyText(pi.name, def.params[p].name);
                pi.minimum = def.params[p].minimum;
                pi.maximum = def.params[p].maximum;
                pi.step = def.params[p].step;
                pi.defaultValue = def.params[p].defaultValue;
                // The record is packed: assign the fields, never bind a reference.
                for (size_t i = 0; i < sizeof pi.value / sizeof pi.value[0]; ++i)
                    pi.value[i] = pi.defaultValue;
            }
            r.usageText = (static_cast<uint32_t>(def.group) << 16 | static_cast<uint32_t>(i)) + 1;
            std::string text;
            for (size_t p = 0; p < def.params.size() && p < CALC_MAX_PARAMS; ++p) {
                char line[96];
                std::snprintf(line, sizeof line, "%s%s: Param#%d (%g-%g)", p ? "\r\n" : "", def.params[p].name,
                    static_cast<int>(p + 1), def.params[p].minimum, def.params[p].maximum);
                text += line;
            }
            group->paramTexts.push_back(text);
            r.paramText = text.empty() ? 0 : r.usageText;
            r.lineCount = static_cast<uint8_t>(std::min<size_t>(def.lines.size(), CALC_MAX_LINES));
            for (int l = 0; l < r.lineCount; ++l) {
                CopyText(r.lines[l].name, def.lines[l].name);
                r.lines[l].drawType = def.lines[l].drawType;
                r.lines[l].colour = def.lines[l].colour;
                r.lines[l].colourFlag = def.lines[l].colourFlag;
                r.lines[l].width = def.lines[l].width;
            }
            r.hlineCount = static_cast<uint8_t>(std::min<size_t>(def.hlines.size(), 7));
            for (int h = 0; h < r.hlineCount; ++h)
                r.hlines[h] = def.hlines[static_cast<size_t>(h)];
            if (r.hlineCount)
                r.option1003 = 1;
        }
    }
}

CalcInterface::~CalcInterface()
{
    for (auto& [buffer, capacity] : m_buffers)
        delete[] buffer;
}

BOOL CalcInterface::Init(const char* programDir, const char* userDir, const char*, const char*)
{
    // The native catalogue needs no files, but the folders that will hold
    // the stored formulas must be named.
    m_ready = programDir && *programDir && userDir && *userDir;
    return m_ready ? TRUE : FALSE;
}

void CalcInterface::SetSysLimited(int limited) { m_limited = limited; }
void CalcInterface::RegisterDataIO(CalcDataIO io) { m_io = io; }

int CalcInterface::GetTypeNum() const { return kTypeCount; }

const char* CalcInterface::GetTypeName(int category) const
{
    return category >= 0 && category < kTypeCount ? kTypeNames[category] : "";
}

int CalcInterface::GetIndexNum(int type) const
{
    return type >= 0 && type < CALC_GROUP_COUNT ? static_cast<int>(m_groups[type]->records.size()) : 0;
}

tag_INDEXINFO* CalcInterface::operator[](int type)
{
    if (type < 0 || type >= CALC_GROUP_COUNT || m_groups[type]->records.empty())
        return nullptr;
    return m_groups[type]->records.data();
}

tag_INDEXINFO* CalcInterface::GetIndexInfo(int type, int number)
{
    if (number < 0 || number >= GetIndexNum(type))
        return nullptr;
    return &m_groups[type]->records[number];
}

tag_INDEXINFO* CalcInterface::GetIndexInfo(int type, const char* name)
{
    const int no = GetIndexNo(type, name);
    return no < 0 ? nullptr : &m_groups[type]->records[no];
}

int CalcInterface::GetIndexNo(int type, const char* name)
{
    if (!name || type < 0 || type >= CALC_GROUP_COUNT)
        return -1;
    const auto& records = m_groups[type]->records;
    for (size_t i = 0; i < records.size(); ++i)
        if (std::strncmp(records[i].name, name, sizeof records[i].name) == 0
            && std::strlen(name) < sizeof records[i].name)
            return static_cast<int>(i);
    return -1;
}

const char* CalcInterface::UsageText(const tag_INDEXINFO* info) const
{
    // The handle is the group and number, plus one so that 0 means none.
    if (!info || !info->usageText)
        return "";
    const uint32_t handle = info->usageText - 1;
    const uint32_t group = handle >> 16, number = handle & 0xFFFF;
    if (group >= CALC_GROUP_COUNT || number >= m_groups[group]->defs.size())
        return "";
    return m_groups[group]->defs[number]->usage;
}

const char* CalcInterface::ParamText(const tag_INDEXINFO* info) const
{
    if (!info || !info->paramText)
        return nullptr;
    const uint32_t handle = info->paramText - 1;
    const uint32_t group = handle >> 16, number = handle & 0xFFFF;
    if (group >= CALC_GROUP_COUNT || number >= m_groups[group]->paramTexts.size())
        return nullptr;
    return m_groups[group]->paramTexts[number].c_str();
}

int CalcInterface::GetTreeInfo(int type, tag_TREEINFO* out, int maxCount) const
{
    if (type < 0 || type >= CALC_GROUP_COUNT)
        return 0;
    // The folders are the categories the type's formulas use, all roots.
    bool used[256] = {};
    for (const tag_INDEXINFO& r : m_groups[type]->records)
        used[r.folder] = true;
    int n = 0;
    for (int c = 0; c < 256; ++c) {
        if (!used[c])
            continue;
        if (out && n < maxCount) {
            tag_TREEINFO& t = out[n];
            std::memset(&t, 0, sizeof t);
            t.number = c;
            t.parent = type;
            std::strncpy(t.name, GetTypeName(c), sizeof t.name - 1);
        }
        ++n;
    }
    return out ? std::min(n, std::max(maxCount, 0)) : n;
}

int CalcInterface::LoadThroughCallback(const char* code, int16_t market, int16_t period, int16_t count,
    tag_NTime start, tag_NTime end, int exact, uint32_t value)
{
    m_bars.clear();
    m_period = period;
    Remember(code, market);
    if (!m_io || !code || period < 0 || period >= CALC_PERIOD_COUNT)
        return 0;
    const uint8_t flag = static_cast<uint8_t>(exact ? 1 : 0);
    const int32_t available = m_io(code, market, period, nullptr, count, start, end, flag, value);
    if (available <= 0)
        return 0;
    // The host fills at most what it announced. Its size answer may ignore
    // the count, so a count asked for caps the bars taken.
    const int32_t want = count > 0 ? std::min<int32_t>(available, count) : available;
    std::vector<CalcBarRecord> bars(static_cast<size_t>(want));
    const int32_t got = m_io(code, market, period, bars.data(), static_cast<int16_t>(std::min(want, 32767)),
        start, end, flag, value);
    if (got <= 0)
        return 0;
    bars.resize(std::min<size_t>(bars.size(), static_cast<size_t>(got)));
    m_bars = std::move(bars);
    return DataCount();
}

int CalcInterface::InputDataInfo(const char* code, int16_t market, int16_t period, int count, int exact, uint32_t value)
{
    if (count == 0 || count < -1)
        return 0;
    const int16_t c = static_cast<int16_t>(count < 0 ? -1 : std::min(count, 32767));
    return LoadThroughCallback(code, market, period, c, tag_NTime{}, tag_NTime{}, exact, value);
}

int CalcInterface::InputDataInfo(const char* code, int16_t market, int16_t period, tag_NTime start, tag_NTime end,
    int exact, uint32_t value)
{
    return LoadThroughCallback(code, market, period, -1, start, end, exact, value);
}

int CalcInterface::InputData(const char* code, int16_t market, int16_t period, const CalcBarRecord* bars, int count,
    int, int)
{
    m_bars.clear();
    m_period = period;
    Remember(code, market);
    if (!bars || count <= 0)
        return -1;
    m_bars.assign(bars, bars + count);
    return count;
}

float* CalcInterface::Allocfloat(int count)
{
    if (count < 0)
        count = 0;
    const size_t capacity = 7 * static_cast<size_t>(count) + 16;
    float* values = new (std::nothrow) float[capacity];
    if (!values)
        return nullptr;
    std::memset(values, 0xF8, capacity * sizeof(float));
    m_buffers[values] = capacity;
    return values;
}

void CalcInterface::Freefloat(float* buffer)
{
    // Only our own buffers are released; anything else is left alone.
    if (buffer && m_buffers.erase(buffer))
        delete[] buffer;
}

int CalcInterface::Calc(int type, int number, float** lines)
{
    tag_INDEXINFO* info = GetIndexInfo(type, number);
    if (!info || !lines || m_bars.empty())
        return -1;
    const qalcen::FormulaDef& def = *m_groups[type]->defs[number];
    const int n = DataCount();
    double params[CALC_MAX_PARAMS + 1] = {};
    const int pi = PeriodIndex(m_period);
    for (int p = 0; p < info->paramCount; ++p) {
        const tag_PARAMINFO& prm = info->params[p];
        double v = prm.value[pi];
        // Values out of range (a caller's stale record) fall back to the default.
        if (!std::isfinite(v) || v < prm.minimum || v > prm.maximum)
            v = prm.defaultValue;
        params[p] = v;
    }
    if (def.needsCapital)
        params[CALC_MAX_PARAMS] = LoadedCapital();
    if (def.direct) {
        // Straight into the lines when each holds the n values.
        bool fits = true;
        for (int l = 0; l < info->lineCount && fits; ++l) {
            const auto it = lines[l] ? m_buffers.find(lines[l]) : m_buffers.end();
            fits = !lines[l] || it == m_buffers.end() || it->second >= static_cast<size_t>(n);
        }
        if (fits) {
            float* direct[CALC_MAX_LINES] = {};
            for (int l = 0; l < info->lineCount; ++l)
                direct[l] = lines[l];
            def.direct(m_bars.data(), n, params, direct);
            MarkDrawCodes(info->lineCount, lines, n);
            return 0;
        }
    }
    // Line series are kept between calls so long series are not paged in anew.
    std::vector<qalcen::Series>& out = m_out;
    if (out.size() < info->lineCount)
        out.resize(info->lineCount);
    def.body(m_bars.data(), n, params, out);
    const float invalid = CalcInvalidValue();
    uint32_t segmentLines = 0;
    for (int l = 0; l < info->lineCount; ++l) {
        float* line = lines[l];
        if (!line)
            continue;
        const qalcen::Series& s = out[l];
        const auto it = m_buffers.find(line);
        const size_t cap = it == m_buffers.end() ? static_cast<size_t>(n) : it->second;
        // A drawing function's line carries its argument arrays and marker
        // past the n values: they go where the buffer holds them.
        const bool segments = s.size() > static_cast<size_t>(6 * n) && it != m_buffers.end();
        if (segments)
            segmentLines |= 1u << l;
        const size_t limit = std::min(cap, segments ? s.size() : static_cast<size_t>(n));
        const size_t have = std::min(limit, s.size());
        const double* src = s.data();
        // One plain pass the compiler can widen; no value becomes the pattern.
        for (size_t i = 0; i < have; ++i) {
            const double v = src[i];
            line[i] = std::fabs(v) <= std::numeric_limits<double>::max() ? static_cast<float>(v) : invalid;
        }
        for (size_t i = have; i < limit; ++i)
            line[i] = invalid;
    }
    MarkDrawCodes(info->lineCount, lines, n, segmentLines);
    return 0;
}

void CalcInterface::MarkDrawCodes(int count, float** lines, int n, uint32_t keep)
{
    // The draw code (a plain line) goes only where the buffer is known to
    // hold it; a caller's own array gets the n values alone. A drawing
    // function's marker stays.
    for (int l = 0; l < count; ++l) {
        if (!lines[l] || (l < 32 && (keep >> l & 1u)))
            continue;
        const auto it = m_buffers.find(lines[l]);
        if (it != m_buffers.end() && static_cast<size_t>(6 * n) < it->second)
            lines[l][6 * n] = 0;
    }
}

int CalcInterface::PopupDlg(int type, int number, int period)
{
    // Without a window system there is nothing to show.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return 0;
    if (type != 5 && (type < 0 || type >= CALC_GROUP_COUNT || (number >= 0 && !GetIndexInfo(type, number))))
        return 0;
    qalcen::CParamDlg dlg(*this, type, number, period);
    qalcen::RunParamDialog(dlg);
    return dlg.Changed() ? 1 : 0;
}

void CalcInterface::Remember(const char* code, int16_t market)
{
    std::memset(m_code, 0, sizeof m_code);
    if (code)
        std::memcpy(m_code, code, strnlen(code, sizeof m_code - 1));
    m_market = market;
    m_capital = -1;
}

double CalcInterface::LoadedCapital()
{
    if (m_capital >= 0)
        return m_capital;
    m_capital = 0;
    if (!m_io || !m_code[0])
        return m_capital;
    // The host's security facts: tradable shares (float) at byte 49.
    unsigned char facts[256] = {};
    if (m_io(m_code, m_market, 105, facts, 1, tag_NTime{}, tag_NTime{}, 0, 0) == 1) {
        float shares;
        std::memcpy(&shares, facts + 49, sizeof shares);
        if (std::isfinite(shares) && shares > 0)
            m_capital = shares / 100.0; // in lots, as volumes are
    }
    return m_capital;
}
