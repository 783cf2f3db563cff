// A view of a main-style argument vector (not copied, not owned). Position 0 is
// the program name; an argument starting with '/' or '-' is a parameter name
// (compared case-insensitively without that character) and the argument after
// it is its value; any other argument is an unnamed parameter.
#pragma once

#include <cstdint>

namespace vdl {
namespace krt {

class CAppParams {
public:
    CAppParams() = default;
    ~CAppParams() { End(); }

    // False (and uninitialised) when the vector is null or the count is 0 or less.
    bool Init(int count, char** vector);
    void End() { mInitialised = false; }
    bool IsInitialised() const { return mInitialised; }

    // Arguments after the program name.
    int GetCount() const;
    bool GetExists(const char* name) const;
    bool GetByName_Str(const char* name, char* destination, int capacity,
                       const char* defaultValue) const;
    bool GetByName_Int(const char* name, int* out, int defaultValue) const;
    bool GetByName_Float(const char* name, float* out, float defaultValue) const;
    bool GetByIndex_Str(int index, char* destination, int capacity) const;
    bool GetByIndex_Int(int index, int* out) const;
    bool GetByIndex_Float(int index, float* out) const;
    bool GetWithNoNameByIndex_Str(int index, char* destination, int capacity) const;
    bool GetWithNoNameByIndex_Float(int index, float* out) const;

    // Position of the unnamed argument with the given index, or -1.
    int BuscaPosRealDeParamSinNombre(int index) const;
    // Position of the first name argument equal to `name`, or -1. With
    // `withValue` only names that have a following argument count, and that
    // argument is returned through `value` (set to null first).
    int BuscaPosParam(const char** value, const char* name, bool withValue) const;
    static bool GetEsCharDeParamNombre(char character);

private:
    bool mInitialised = false;
    int32_t mCount = 0;
    char** mVector = nullptr;
};

// A non-empty text of digits and '.' only.
bool ut_String_ContieneCharsInvalidosParaFloat(const char* text);
float ut_String_StringAFloat(const char* text);

}  // namespace krt
}  // namespace vdl
