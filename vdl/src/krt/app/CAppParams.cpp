#include "krt/app/CAppParams.h"

#include "sal/libc/libc.h"

namespace vdl {
namespace krt {

static constexpr int kConversionBufferSize = 100;

bool ut_String_ContieneCharsInvalidosParaFloat(const char* text) {
    if (text == nullptr || *text == 0) {
        return true;
    }
    for (const char* c = text; *c; ++c) {
        if (!((*c >= '0' && *c <= '9') || *c == '.')) {
            return true;
        }
    }
    return false;
}

float ut_String_StringAFloat(const char* text) { return sal::StrToFloat(text); }

bool CAppParams::Init(int count, char** vector) {
    mInitialised = false;
    mCount = 0;
    mVector = nullptr;
    mInitialised = true;
    if (vector == nullptr || count <= 0) {
        mInitialised = false;
        return false;
    }
    mCount = count;
    mVector = vector;
    return true;
}

int CAppParams::GetCount() const { return mCount - 1; }

bool CAppParams::GetEsCharDeParamNombre(char character) {
    return character == '/' || character == '-';
}

static bool IsNamed(const char* argument, const char* name) {
    return argument != nullptr && CAppParams::GetEsCharDeParamNombre(argument[0]) &&
           sal::StrCaseCompare(argument + 1, name, -1) == 0;
}

int CAppParams::BuscaPosParam(const char** value, const char* name, bool withValue) const {
    if (value != nullptr) {
        *value = nullptr;
    }
    if (mVector == nullptr || name == nullptr) {
        return -1;
    }
    const int last = withValue ? mCount - 1 : mCount;
    for (int position = 0; position < last; ++position) {
        if (IsNamed(mVector[position], name)) {
            if (withValue && value != nullptr) {
                *value = mVector[position + 1];
            }
            return position;
        }
    }
    return -1;
}

bool CAppParams::GetExists(const char* name) const {
    return BuscaPosParam(nullptr, name, false) >= 0;
}

bool CAppParams::GetByName_Str(const char* name, char* destination, int capacity,
                               const char* defaultValue) const {
    if (name == nullptr || *name == 0 || destination == nullptr || capacity <= 0) {
        return false;
    }
    const char* value = nullptr;
    BuscaPosParam(&value, name, true);
    const char* source = value ? value : defaultValue;
    if (source == nullptr) {
        destination[0] = 0;
        return true;
    }
    // A value that does not fit is refused whole; the destination then holds an empty text.
    if (sal::StrCopy(destination, capacity, source, -1) == nullptr) {
        destination[0] = 0;
    }
    return true;
}

bool CAppParams::GetByName_Int(const char* name, int* out, int defaultValue) const {
    if (name == nullptr || *name == 0 || out == nullptr) {
        return false;
    }
    const char* value = nullptr;
    BuscaPosParam(&value, name, true);
    *out = value ? sal::StrToInt(value) : defaultValue;
    return true;
}

bool CAppParams::GetByName_Float(const char* name, float* out, float defaultValue) const {
    if (name == nullptr || *name == 0 || out == nullptr) {
        return false;
    }
    const char* value = nullptr;
    BuscaPosParam(&value, name, true);
    if (value == nullptr) {
        *out = defaultValue;
        return true;
    }
    if (ut_String_ContieneCharsInvalidosParaFloat(value)) {
        return false;
    }
    *out = ut_String_StringAFloat(value);
    return true;
}

bool CAppParams::GetByIndex_Str(int index, char* destination, int capacity) const {
    if (index < 0 || index >= mCount - 1 || destination == nullptr || capacity <= 0) {
        return false;
    }
    return sal::StrCopy(destination, capacity, mVector[index + 1], -1) != nullptr;
}

// Arguments of 100 characters or more do not fit the conversion buffer and are refused.
bool CAppParams::GetByIndex_Int(int index, int* out) const {
    char buffer[kConversionBufferSize];
    if (out == nullptr || !GetByIndex_Str(index, buffer, sizeof buffer)) {
        return false;
    }
    *out = sal::StrToInt(buffer);
    return true;
}

bool CAppParams::GetByIndex_Float(int index, float* out) const {
    char buffer[kConversionBufferSize];
    if (out == nullptr || !GetByIndex_Str(index, buffer, sizeof buffer) ||
        ut_String_ContieneCharsInvalidosParaFloat(buffer)) {
        return false;
    }
    *out = ut_String_StringAFloat(buffer);
    return true;
}

int CAppParams::BuscaPosRealDeParamSinNombre(int index) const {
    if (mCount < 2 || index < 0) {
        return -1;
    }
    int unnamed = 0;
    for (int position = 1; position < mCount; ++position) {
        const char* argument = mVector[position];
        if (argument == nullptr || GetEsCharDeParamNombre(argument[0])) {
            continue;
        }
        if (unnamed == index) {
            return position;
        }
        ++unnamed;
    }
    return -1;
}

bool CAppParams::GetWithNoNameByIndex_Str(int index, char* destination, int capacity) const {
    if (destination == nullptr || index < 0 || capacity <= 0 || mCount <= 1) {
        return false;
    }
    const int position = BuscaPosRealDeParamSinNombre(index);
    if (position < 0) {
        return false;
    }
    return sal::StrCopy(destination, capacity, mVector[position], -1) != nullptr;
}

bool CAppParams::GetWithNoNameByIndex_Float(int index, float* out) const {
    if (out == nullptr || index < 0 || mCount <= 1) {
        return false;
    }
    char buffer[kConversionBufferSize];
    const int position = BuscaPosRealDeParamSinNombre(index + 1);
    if (position < 0 || sal::StrCopy(buffer, sizeof buffer, mVector[position], -1) == nullptr ||
        ut_String_ContieneCharsInvalidosParaFloat(buffer)) {
        return false;
    }
    *out = ut_String_StringAFloat(buffer);
    return true;
}

}  // namespace krt
}  // namespace vdl
