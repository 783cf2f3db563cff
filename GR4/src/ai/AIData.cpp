/*
 * Collects complaints about AI data and turns raw data cells into bounded numbers, tick counts and
 * names. The readers clamp or replace bad values and tell AIReport, which prints the line and
 * keeps it in a shared list. Each line starts with a shared place prefix, which CAIReportPlace
 * objects extend while they are alive, so they must end in the reverse order of their creation.
 */
#include "ai/AIData.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "VdlExt/game/GameGlobals.h"
#include "VdlExt/util/ResReaders.h"

namespace vdl {
namespace GR4 {

namespace {

std::vector<std::string>& Reports() {
    static std::vector<std::string> sReports;
    return sReports;
}

std::string& Place() {
    static std::string sPlace;
    return sPlace;
}

// Saturates a raw value read from data into [low, high]; true when it had to.
bool Saturate(float raw, float low, float high, float& out) {
    // NaN needs its own branch: it would pass through min and max unchanged and then reach the
    // callers' integer casts.
    if (std::isnan(raw)) {
        out = low;
        return true;
    }
    // `raw` is a copy, so callers may pass the same variable as input and output and the
    // comparison below still sees the old value.
    out = std::min(std::max(raw, low), high);
    return out != raw;
}

}  // namespace

void AIReport(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    // Output beyond 255 characters is cut off, while the place prefix is added outside this buffer
    // and stays whole.
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    std::string line = Place();
    line += text;
    std::fprintf(stderr, "AI: %s\n", line.c_str());
    std::vector<std::string>& reports = Reports();
    // Drops the oldest line first, so the list keeps the most recent reports and stays bounded.
    if (reports.size() >= kKeptAIReports) {
        reports.erase(reports.begin());
    }
    reports.push_back(line);
}

const std::vector<std::string>& GetAIReports() { return Reports(); }

void ClearAIReports() { Reports().clear(); }

// Remembers the prefix length before appending; kind "state" and name "idle" add "state idle: ",
// and the destructor cuts back to that length.
CAIReportPlace::CAIReportPlace(const char* kind, const char* name) : mLength(Place().size()) {
    std::string& place = Place();
    place += kind;
    place += ' ';
    place += name != nullptr ? name : "";
    place += ": ";
}

CAIReportPlace::~CAIReportPlace() { Place().resize(mLength); }

bool LoadAIRandValue(const res::CResLock& cell, TRandValueInt32& value, int32_t defBase, int32_t defVariation,
                     bool seconds, const char* key) {
    // An absent cell is valid and takes the defaults, whereas a cell that is present but no array
    // returns false and leaves `value` untouched.
    if (!cell.IsOk()) {
        value.mBase = defBase;
        value.mVariation = defVariation;
        return true;
    }
    if (cell.GetCell() == nullptr || !cell.GetCell()->IsPlainArray()) {
        return false;
    }
    const float scale = seconds ? float(TICKS_PER_SECOND) : 1.0f;
    const float limit = float(seconds ? kMaxAITicks : kMaxAICount);
    float base = ReadReal(cell[0u], 0.0f) * scale;
    float variation = ReadReal(cell[1u], 0.0f) * scale;
    bool saturated = Saturate(base, 0.0f, limit, base);
    // A count's variation of -1 stands for 30 % of the base.
    if (!(variation == -1.0f && !seconds)) {
        // Saturate stands left of the || on purpose: the other way round, a clamped base would
        // skip clamping the variation.
        saturated = Saturate(variation, 0.0f, limit, variation) || saturated;
    }
    if (saturated) {
        AIReport("\"%s\" out of range, %s used", key, seconds ? "saturated ticks" : "saturated counts");
    }
    value.mBase = int32_t(base);
    value.mVariation = int32_t(variation);
    return true;
}

float ReadAIReal(const res::CResLock& cell, float def, float low, float high, const char* key) {
    const float raw = ReadReal(cell, def);
    // Tested before Saturate, which would replace NaN with `low` and not with the default.
    if (std::isnan(raw)) {
        AIReport("\"%s\" is not a number, %g used", key, double(def));
        return def;
    }
    float out = raw;
    if (Saturate(raw, low, high, out)) {
        AIReport("\"%s\" %g out of range, %g used", key, double(raw), double(out));
    }
    return out;
}

int32_t AISecondsToTicks(float seconds, const char* key) {
    float ticks = seconds * float(TICKS_PER_SECOND);
    if (Saturate(ticks, 0.0f, float(kMaxAITicks), ticks)) {
        AIReport("\"%s\" out of range, %d ticks used", key, int32_t(ticks));
    }
    return int32_t(ticks);
}

// Accepts a lone name as a list of one. Any other cell that is no array gives an empty list
// without a report.
std::vector<TEntityName> ReadAINames(const res::CResLock& cell, const char* key) {
    std::vector<TEntityName> names;
    if (cell.Type() == res::eId) {
        names.push_back(cell.AsStrId(TEntityName()));
        return names;
    }
    if (cell.GetCell() == nullptr || !cell.GetCell()->IsPlainArray()) {
        return names;
    }
    names.reserve(cell.Size());
    for (uint32_t i = 0; i < cell.Size(); ++i) {
        const res::CResLock element = cell[i];
        if (element.Type() == res::eId) {
            names.push_back(element.AsStrId(TEntityName()));
        } else {
            AIReport("\"%s\" element %u is no name, left out", key, i);
        }
    }
    return names;
}

}  // namespace GR4
}  // namespace vdl
