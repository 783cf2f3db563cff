/*
 * Builds three GL function tables from one list of entry points: one that answers without any GL,
 * one that records calls, and one that returns chosen failures. TEntry supplies the functions of
 * each entry, and as plain function pointers carry no object, their state is static and shared by
 * the whole process. A recorded call is written as text, compared with a model of the GL state to
 * spot redundant sets, stored as a replayable step, and then forwarded to the target. Recording
 * and injecting calls fall back to the null behaviour where the target lacks an entry.
 * CRecorder::Start has to come before the calls to be recorded, as it sets the target and empties
 * the log and the model.
 */
#include "vdltest/GLSeam.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

using vdl::sal::TGLESFunctions;

namespace vdltest {
namespace gl {
namespace {

using F = TGLESFunctions;

// Pointers to table fields of different function types cannot be compared with ==, so the types
// are tested first and the comparison is compiled just for equal ones. This lets one generic body
// branch on the entry it was made for.
template <auto A, auto B>
constexpr bool SameEntry() {
    if constexpr (std::is_same_v<decltype(A), decltype(B)>) {
        return A == B;
    } else {
        return false;
    }
}

template <auto M>
constexpr bool IsGen() {
    return SameEntry<M, &F::GenFramebuffersOES>() || SameEntry<M, &F::GenRenderbuffersOES>() ||
           SameEntry<M, &F::GenTextures>();
}

template <auto M>
constexpr bool IsDelete() {
    return SameEntry<M, &F::DeleteFramebuffersOES>() || SameEntry<M, &F::DeleteRenderbuffersOES>() ||
           SameEntry<M, &F::DeleteTextures>() || SameEntry<M, &F::DeleteBuffers>();
}

// Client vertex arrays: GL reads them at the next draw, so a replay passes the
// recorded address itself (the caller keeps the arrays alive while it replays).
template <auto M>
constexpr bool KeepsAddress() {
    return SameEntry<M, &F::VertexPointer>() || SameEntry<M, &F::NormalPointer>() ||
           SameEntry<M, &F::ColorPointer>() || SameEntry<M, &F::TexCoordPointer>();
}

// Floats behind the vector argument of TexEnvfv and Fogfv: four for a colour.
template <auto M>
size_t VectorFloats(unsigned name) {
    if constexpr (SameEntry<M, &F::TexEnvfv>()) {
        return name == 0x2201 ? 4 : 1;  // TEXTURE_ENV_COLOR
    } else if constexpr (SameEntry<M, &F::Fogfv>()) {
        return name == 0x0B66 ? 4 : 1;  // FOG_COLOR
    } else {
        // Zero makes the callers' loops and copies do nothing for entries without such a vector.
        return 0;
    }
}

// What the null table answers for the bound renderbuffer's width and height.
int gNullRenderbufferSize[2] = {0, 0};

// One counter serves all kinds of object, so a texture and a framebuffer do not get the same name.
// It starts at 1 because 0 is GL's default object, and it runs on across recordings.
uint32_t& NextName() {
    static uint32_t sNext = 1;
    return sNext;
}

void AppendArg(std::string& text, int value) { text += std::to_string(value); }
void AppendArg(std::string& text, unsigned int value) { text += std::to_string(value); }
void AppendArg(std::string& text, unsigned char value) { text += std::to_string(unsigned(value)); }
// %g keeps six significant digits, so two different floats can read the same in the log.
// Redundancy is therefore judged on the bits in the state model and not on this text.
void AppendArg(std::string& text, float value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", double(value));
    text += buffer;
}
// Writes no address, which would differ from run to run and make logs impossible to compare.
template <class T>
void AppendArg(std::string& text, T* value) {
    text += value != nullptr ? "ptr" : "null";
}

unsigned BytesPerPixel(unsigned format, unsigned type) {
    if (type != 0x1401) return 2;  // packed 16-bit types
    switch (format) {
        case 0x1907: return 3;     // RGB
        case 0x1906:               // ALPHA
        case 0x1909: return 1;     // LUMINANCE
        case 0x190A: return 2;     // LUMINANCE_ALPHA
        default: return 4;         // RGBA
    }
}

// Bytes behind pointer argument `index` of a call, from its other arguments.
template <auto M, class Tuple>
size_t PointerBytes(size_t index, const Tuple& args) {
    if constexpr (SameEntry<M, &F::LoadMatrixf>()) {
        return 16 * sizeof(float);
    } else if constexpr (IsGen<M>() || IsDelete<M>()) {
        return index == 1 && std::get<0>(args) > 0 ? size_t(std::get<0>(args)) * sizeof(unsigned) : 0;
    } else if constexpr (SameEntry<M, &F::ReadPixels>()) {
        return std::get<2>(args) > 0 && std::get<3>(args) > 0 ? size_t(std::get<2>(args)) * std::get<3>(args) * 4 : 0;
    } else if constexpr (SameEntry<M, &F::TexImage2D>()) {
        // An 8 by 4 image of format 0x1907 and type 0x1401 takes 8 * 4 * 3 = 96 bytes. The size is
        // cast first so that the product is formed in size_t.
        return std::get<3>(args) > 0 && std::get<4>(args) > 0
                   ? size_t(std::get<3>(args)) * std::get<4>(args) * BytesPerPixel(std::get<6>(args), std::get<7>(args))
                   : 0;
    } else if constexpr (SameEntry<M, &F::GetRenderbufferParameterivOES>()) {
        return sizeof(int);
    } else if constexpr (SameEntry<M, &F::TexEnvfv>() || SameEntry<M, &F::Fogfv>()) {
        // The name is the last argument but one in both calls: index 1 of TexEnvfv's three, index
        // 0 of Fogfv's two.
        return VectorFloats<M>(std::get<std::tuple_size_v<Tuple> - 2>(args)) * sizeof(float);
    } else if constexpr (SameEntry<M, &F::CompressedTexImage2D>()) {
        return std::get<6>(args) > 0 ? size_t(std::get<6>(args)) : 0;
    } else if constexpr (SameEntry<M, &F::GetIntegerv>()) {
        // Room for sixteen ints, as many as a matrix query writes, whatever name is asked for.
        return 16 * sizeof(int);
    } else if constexpr (SameEntry<M, &F::DrawElements>()) {
        return std::get<1>(args) > 0 ? size_t(std::get<1>(args)) * 2 : 0;
    } else {
        return 0;
    }
}

// Holds one of three things: an address to pass on unchanged, a null, or a block of bytes owned by
// the step.
struct TStoredPointer {
    bool mNull = true;
    std::vector<uint8_t> mBytes;
    const void* mAddress = nullptr;  // replayed as it is when set
};

template <class T>
auto StoreArg(T value, size_t bytes, bool keepAddress = false) {
    if constexpr (std::is_pointer_v<T>) {
        TStoredPointer stored;
        // A null address leaves mNull at its default of true, so it is still replayed as null.
        if (keepAddress) {
            stored.mAddress = value;
            return stored;
        }
        stored.mNull = value == nullptr || bytes == 0;
        if (!stored.mNull) {
            stored.mBytes.resize(bytes);
            // A pointer to const is input and is copied now, since the caller may reuse its memory
            // after the call. Any other pointer is output: it gets a block of the same size, so
            // that a replay writes there and not into the caller's old buffer.
            if constexpr (std::is_const_v<std::remove_pointer_t<T>>) {
                std::memcpy(stored.mBytes.data(), value, bytes);
            }
        }
        return stored;
    } else {
        return value;
    }
}

// Takes the stored argument by reference because the pointer it returns leads into that storage;
// it is valid as long as the step's storage lives.
template <class T, class S>
T LoadArg(S& stored) {
    if constexpr (std::is_pointer_v<T>) {
        if (stored.mAddress != nullptr) return static_cast<T>(const_cast<void*>(stored.mAddress));
        return stored.mNull ? nullptr : reinterpret_cast<T>(stored.mBytes.data());
    } else {
        return stored;
    }
}

// The GL state the recorded calls left, slot by slot, to tell a call that
// sets a state to the value it already has. A slot no recorded call set is
// unknown, so the first call of each slot never counts; per-unit slots need
// the unit (ActiveTexture, ClientActiveTexture, MatrixMode) to be known.
// Vertex array pointers are left out: what matters there is the memory
// behind them, which the recording does not see.
class CStateModel {
public:
    using TKey = std::vector<uint32_t>;
    using TValue = std::vector<uint32_t>;

    void Reset() { mValues.clear(); }

    // True when the slot already holds `value`; records it otherwise.
    bool Set(const TKey& key, const TValue& value) {
        auto found = mValues.find(key);
        if (found != mValues.end() && found->second == value) return true;
        mValues[key] = value;
        return false;
    }
    // Makes the slot unknown again, so the next call that sets it does not count as redundant.
    void Forget(const TKey& key) { mValues.erase(key); }
    // The value of a one-word slot, or kUnknown.
    uint32_t Word(const TKey& key) const {
        // Slots of several words also read as unknown, and so does a stored word equal to kUnknown
        // itself.
        auto found = mValues.find(key);
        return found != mValues.end() && found->second.size() == 1 ? found->second[0] : kUnknown;
    }
    // Bindings of deleted objects fall back to 0; their parameters are gone.
    void Deleted(uint32_t bindingKind, uint32_t parameterKind, int count, const unsigned* names) {
        for (int i = 0; i < count && names != nullptr; ++i) {
            // GL rebinds 0 when a bound object is deleted, so the slot is set to 0 and not erased.
            // With texture 5 bound, deleting 5 and then binding 0 on that unit counts as
            // redundant.
            for (auto& [key, value] : mValues) {
                if (key[0] == bindingKind && value.size() == 1 && value[0] == names[i]) value[0] = 0;
            }
            // The kind is tested before key[1] is read, because some keys have a single word. A
            // parameterKind of 0, passed for framebuffers and renderbuffers, matches no slot. The
            // erase returns the next iterator, which keeps the walk valid.
            for (auto at = mValues.begin(); at != mValues.end();) {
                at = at->first[0] == parameterKind && at->first[1] == names[i] ? mValues.erase(at) : std::next(at);
            }
        }
    }

    static constexpr uint32_t kUnknown = 0xFFFFFFFFu;

private:
    std::map<TKey, TValue> mValues;
};

// Fed just while the recorder is active. Calls made between Stop and the next Start are not seen,
// which is why Start resets the model.
CStateModel& Model() {
    static CStateModel sModel;
    return sModel;
}

// The first word of each model key. Numbering starts at 1 so that 0 can stand for no kind in
// Deleted.
enum EStateSlot : uint32_t {
    SLOT_ACTIVE_TEXTURE = 1,
    SLOT_CLIENT_ACTIVE_TEXTURE,
    SLOT_MATRIX_MODE,
    SLOT_CAPABILITY,
    SLOT_CLIENT_ARRAY,
    SLOT_TEX_ENV,
    SLOT_TEXTURE_BINDING,
    SLOT_TEX_PARAMETER,
    SLOT_FRAMEBUFFER_BINDING,
    SLOT_RENDERBUFFER_BINDING,
    SLOT_MATRIX,
    SLOT_FOG,
    SLOT_PIXEL_STORE,
    SLOT_COLOR,
    SLOT_CALL,  // a state set whole by one entry point: the key is the entry's name
};

constexpr uint32_t kTexture2D = 0x0DE1;
constexpr uint32_t kTextureCoordArray = 0x8078;
constexpr uint32_t kColorArray = 0x8076;
constexpr uint32_t kTextureMatrix = 0x1702;

// Compares floats by their bits: 0.0 and -0.0 count as different values, and a NaN matches an
// identical NaN.
uint32_t Word(float value) {
    uint32_t word;
    std::memcpy(&word, &value, sizeof word);
    return word;
}
uint32_t Word(int value) { return uint32_t(value); }
uint32_t Word(unsigned int value) { return value; }
uint32_t Word(unsigned char value) { return value; }

// FNV-1a over the entry's name, turning it into the one word a key can hold. Entries in SLOT_CALL
// are kept apart by this hash alone.
uint32_t NameKey(const char* name) {
    uint32_t hash = 2166136261u;
    for (; *name != '\0'; ++name) hash = (hash ^ uint8_t(*name)) * 16777619u;
    return hash;
}

// Whether the call `M` sets a state to the value the model has for it; updates
// the model either way.
template <auto M, class... A>
bool SetsKnownValue(const char* name, A... args) {
    CStateModel& model = Model();
    const auto tuple = std::make_tuple(args...);
    // The selectors are read before the call is applied. When a per-unit call finds its unit
    // unknown, it returns false and records nothing, as there is no slot to file it under.
    const uint32_t unit = model.Word({SLOT_ACTIVE_TEXTURE});
    const uint32_t clientUnit = model.Word({SLOT_CLIENT_ACTIVE_TEXTURE});
    const uint32_t matrixMode = model.Word({SLOT_MATRIX_MODE});
    if constexpr (SameEntry<M, &F::ActiveTexture>()) {
        return model.Set({SLOT_ACTIVE_TEXTURE}, {std::get<0>(tuple)});
    } else if constexpr (SameEntry<M, &F::ClientActiveTexture>()) {
        return model.Set({SLOT_CLIENT_ACTIVE_TEXTURE}, {std::get<0>(tuple)});
    } else if constexpr (SameEntry<M, &F::MatrixMode>()) {
        return model.Set({SLOT_MATRIX_MODE}, {std::get<0>(tuple)});
    } else if constexpr (SameEntry<M, &F::Enable>() || SameEntry<M, &F::Disable>()) {
        const uint32_t capability = std::get<0>(tuple);
        if (capability == kTexture2D && unit == CStateModel::kUnknown) return false;
        // Enable and Disable share a slot and differ in the value. After ActiveTexture(33984),
        // Enable(3553) stores 1 under {4, 3553, 33984} and returns false; a second one returns
        // true; a Disable in between makes both count as changes. Texturing is switched per unit,
        // while other capabilities use 0 in the unit's place.
        return model.Set({SLOT_CAPABILITY, capability, capability == kTexture2D ? unit : 0u},
                         {SameEntry<M, &F::Enable>() ? 1u : 0u});
    } else if constexpr (SameEntry<M, &F::EnableClientState>() || SameEntry<M, &F::DisableClientState>()) {
        // Only the texture coordinate array depends on the client unit, which is separate from the
        // unit chosen by ActiveTexture.
        const uint32_t array = std::get<0>(tuple);
        if (array == kTextureCoordArray && clientUnit == CStateModel::kUnknown) return false;
        return model.Set({SLOT_CLIENT_ARRAY, array, array == kTextureCoordArray ? clientUnit : 0u},
                         {SameEntry<M, &F::EnableClientState>() ? 1u : 0u});
    } else if constexpr (SameEntry<M, &F::TexEnvf>() || SameEntry<M, &F::TexEnvfv>()) {
        if (unit == CStateModel::kUnknown) return false;
        CStateModel::TValue value;
        if constexpr (SameEntry<M, &F::TexEnvf>()) {
            value.push_back(Word(std::get<2>(tuple)));
        } else {
            for (size_t i = 0; i < VectorFloats<M>(std::get<1>(tuple)); ++i) value.push_back(Word(std::get<2>(tuple)[i]));
        }
        // The scalar and the vector form share the slot, so a one-float TexEnvfv that repeats an
        // earlier TexEnvf is found redundant.
        return model.Set({SLOT_TEX_ENV, unit, std::get<0>(tuple), std::get<1>(tuple)}, value);
    } else if constexpr (SameEntry<M, &F::BindTexture>()) {
        if (unit == CStateModel::kUnknown) return false;
        return model.Set({SLOT_TEXTURE_BINDING, unit, std::get<0>(tuple)}, {std::get<1>(tuple)});
    } else if constexpr (SameEntry<M, &F::TexParameteri>()) {
        // Parameters belong to the texture object and not to the unit, so the name bound to the
        // active unit is looked up first. The same parameter set through another unit then still
        // finds its slot.
        const uint32_t texture =
            unit == CStateModel::kUnknown ? unit : model.Word({SLOT_TEXTURE_BINDING, unit, std::get<0>(tuple)});
        if (texture == CStateModel::kUnknown) return false;
        return model.Set({SLOT_TEX_PARAMETER, texture, std::get<1>(tuple)}, {Word(std::get<2>(tuple))});
    } else if constexpr (SameEntry<M, &F::DeleteTextures>()) {
        model.Deleted(SLOT_TEXTURE_BINDING, SLOT_TEX_PARAMETER, std::get<0>(tuple), std::get<1>(tuple));
        return false;
    } else if constexpr (SameEntry<M, &F::BindFramebufferOES>()) {
        return model.Set({SLOT_FRAMEBUFFER_BINDING, std::get<0>(tuple)}, {std::get<1>(tuple)});
    } else if constexpr (SameEntry<M, &F::DeleteFramebuffersOES>()) {
        model.Deleted(SLOT_FRAMEBUFFER_BINDING, 0, std::get<0>(tuple), std::get<1>(tuple));
        return false;
    } else if constexpr (SameEntry<M, &F::BindRenderbufferOES>()) {
        return model.Set({SLOT_RENDERBUFFER_BINDING, std::get<0>(tuple)}, {std::get<1>(tuple)});
    } else if constexpr (SameEntry<M, &F::DeleteRenderbuffersOES>()) {
        model.Deleted(SLOT_RENDERBUFFER_BINDING, 0, std::get<0>(tuple), std::get<1>(tuple));
        return false;
    } else if constexpr (SameEntry<M, &F::LoadIdentity>() || SameEntry<M, &F::LoadMatrixf>()) {
        // The texture matrix exists once per unit, the other matrices once per mode, so the unit
        // matters in texture mode alone.
        if (matrixMode == CStateModel::kUnknown || (matrixMode == kTextureMatrix && unit == CStateModel::kUnknown)) {
            return false;
        }
        CStateModel::TValue value(16);
        for (size_t i = 0; i < 16; ++i) {
            if constexpr (SameEntry<M, &F::LoadMatrixf>()) {
                value[i] = Word(std::get<0>(tuple)[i]);
            } else {
                // Multiples of 5 are the diagonal: 0, 5, 10 and 15. Spelling the identity out lets
                // LoadIdentity match an earlier LoadMatrixf of the same matrix.
                value[i] = Word(i % 5 == 0 ? 1.0f : 0.0f);
            }
        }
        return model.Set({SLOT_MATRIX, matrixMode, matrixMode == kTextureMatrix ? unit : 0u}, value);
    } else if constexpr (SameEntry<M, &F::Fogf>()) {
        return model.Set({SLOT_FOG, std::get<0>(tuple)}, {Word(std::get<1>(tuple))});
    } else if constexpr (SameEntry<M, &F::Fogfv>()) {
        CStateModel::TValue value;
        for (size_t i = 0; i < VectorFloats<M>(std::get<0>(tuple)); ++i) value.push_back(Word(std::get<1>(tuple)[i]));
        return model.Set({SLOT_FOG, std::get<0>(tuple)}, value);
    } else if constexpr (SameEntry<M, &F::PixelStorei>()) {
        return model.Set({SLOT_PIXEL_STORE, std::get<0>(tuple)}, {Word(std::get<1>(tuple))});
    } else if constexpr (SameEntry<M, &F::Color4f>()) {
        return model.Set({SLOT_COLOR}, {Word(args)...});
    } else if constexpr (SameEntry<M, &F::DrawElements>() || SameEntry<M, &F::DrawArrays>()) {
        // A draw with the colour array on leaves the current colour undefined.
        if (model.Word({SLOT_CLIENT_ARRAY, kColorArray, 0}) != 0) model.Forget({SLOT_COLOR});
        // The colour is also forgotten when the array's state is unknown, since kUnknown is not 0
        // either. A draw itself does not count as a redundant set.
        return false;
    } else if constexpr (SameEntry<M, &F::Viewport>() || SameEntry<M, &F::Scissor>() ||
                         SameEntry<M, &F::DepthRangef>() || SameEntry<M, &F::DepthMask>() ||
                         SameEntry<M, &F::DepthFunc>() || SameEntry<M, &F::BlendFunc>() ||
                         SameEntry<M, &F::AlphaFunc>() || SameEntry<M, &F::CullFace>() ||
                         SameEntry<M, &F::ColorMask>() || SameEntry<M, &F::StencilFunc>() ||
                         SameEntry<M, &F::StencilOp>() || SameEntry<M, &F::FrontFace>() ||
                         SameEntry<M, &F::ClearColor>() || SameEntry<M, &F::ClearDepthf>() ||
                         SameEntry<M, &F::ClearStencil>()) {
        // The whole argument list is the value, so Viewport(0, 0, 320, 480) is redundant when
        // repeated, but a change in one argument makes it a new state.
        return model.Set({SLOT_CALL, NameKey(name)}, {Word(args)...});
    } else {
        return false;
    }
}

template <auto M>
struct TEntry;

// Takes the return type and the argument types from the table field, so that the functions below
// get exactly the signature the field needs. Each entry has its own copy of the statics.
template <class R, class... A, R (*F::*M)(A...)>
struct TEntry<M> {
    static inline const char* sName = "";
    static inline TInjection sInjection;
    static inline const F* sInjectTarget = nullptr;

    static R Null(A... args) {
        if constexpr (IsGen<M>()) {
            const auto tuple = std::make_tuple(args...);
            // Hands out fresh nonzero names, so code that takes 0 for a failed generation carries
            // on.
            for (int i = 0; i < std::get<0>(tuple); ++i) std::get<1>(tuple)[i] = NextName()++;
        }
        if constexpr (SameEntry<M, &F::GetRenderbufferParameterivOES>()) {
            const auto tuple = std::make_tuple(args...);
            const unsigned int name = std::get<1>(tuple);
            *std::get<2>(tuple) = name == vdl::sal::GLES_RENDERBUFFER_WIDTH_OES    ? gNullRenderbufferSize[0]
                                  : name == vdl::sal::GLES_RENDERBUFFER_HEIGHT_OES ? gNullRenderbufferSize[1]
                                                                                  : 0;
        }
        if constexpr (SameEntry<M, &F::GetIntegerv>()) {
            const auto tuple = std::make_tuple(args...);
            // MAX_TEXTURE_UNITS: 4, neither the 2 of the oldest devices nor Mesa's 8.
            *std::get<1>(tuple) = std::get<0>(tuple) == 0x84E2 ? 4 : 0;
        }
        if constexpr (SameEntry<M, &F::CheckFramebufferStatusOES>()) {
            return vdl::sal::GLES_FRAMEBUFFER_COMPLETE_OES;
        } else if constexpr (!std::is_void_v<R>) {
            // The zero value of the type: no error from GetError, a null pointer from GetString.
            return R();
        }
    }

    // A target may leave entries null; those calls get the null table's answer instead of a jump
    // through a null pointer.
    static R Forward(const F& target, A... args) {
        if (target.*M != nullptr) return (target.*M)(args...);
        return Null(args...);
    }

    // Everything is logged before the call is forwarded, so the output arrays are still unfilled
    // and show as "ptr". An inactive recorder skips the logging but still forwards, so the table
    // stays usable after Stop.
    static R Record(A... args) {
        CRecorder& recorder = CRecorder::Get();
        if (recorder.Active()) {
            std::string text = sName;
            text += '(';
            if constexpr (SameEntry<M, &F::LoadMatrixf>()) {
                const float* matrix = std::get<0>(std::make_tuple(args...));
                for (int i = 0; i < 16; ++i) {
                    if (i > 0) text += ", ";
                    AppendArg(text, matrix[i]);
                }
            } else if constexpr (SameEntry<M, &F::TexEnvfv>() || SameEntry<M, &F::Fogfv>()) {
                // "TexEnvfv(8960, 8705, 0, 0, 0, 0)": the vector's values follow the names.
                const auto tuple = std::make_tuple(args...);
                text += std::to_string(std::get<0>(tuple));
                if constexpr (SameEntry<M, &F::TexEnvfv>()) text += ", " + std::to_string(std::get<1>(tuple));
                const float* values = std::get<std::tuple_size_v<decltype(tuple)> - 1>(tuple);
                const unsigned name = std::get<std::tuple_size_v<decltype(tuple)> - 2>(tuple);
                for (size_t i = 0; i < VectorFloats<M>(name); ++i) {
                    text += ", ";
                    AppendArg(text, values[i]);
                }
            } else {
                // Arguments are written left to right with a separator before all but the first,
                // giving "Viewport(0, 0, 320, 480)", or "LoadIdentity()" when there are none.
                bool first = true;
                ((text += first ? "" : ", ", first = false, AppendArg(text, args)), ...);
            }
            text += ')';
            // This also updates the model, so it has to run once for each recorded call and in
            // call order. LogRedundant comes before Log because Log takes the text by move.
            if (SetsKnownValue<M>(sName, args...)) recorder.LogRedundant(text);
            recorder.Log(std::move(text));
            const auto tuple = std::make_tuple(args...);
            recorder.Keep(MakeStep(tuple, std::index_sequence_for<A...>()));
        }
        return Forward(recorder.Target(), args...);
    }

    template <class Tuple, size_t... I>
    static CRecorder::TStep MakeStep(const Tuple& tuple, std::index_sequence<I...>) {
        // The decltype just names the tuple of stored types; the second line fills it with the
        // real sizes. Sharing it by pointer lets copies of a step use one storage, which lives as
        // long as any of them.
        auto stored = std::make_shared<decltype(std::make_tuple(StoreArg(std::get<I>(tuple), 0)...))>(
            StoreArg(std::get<I>(tuple), PointerBytes<M>(I, tuple), KeepsAddress<M>())...);
        return [stored](const F& table) {
            // An entry missing from the table is skipped in a replay, not answered by the null
            // table as Forward does.
            if (table.*M != nullptr) {
                (table.*M)(LoadArg<std::tuple_element_t<I, std::tuple<A...>>>(std::get<I>(*stored))...);
            }
        };
    }

    static R Inject(A... args) {
        if constexpr (IsGen<M>()) {
            // Writes 0 for each name and returns without forwarding, so the target creates no
            // objects that nobody could delete.
            if (sInjection.noNames) {
                const auto tuple = std::make_tuple(args...);
                for (int i = 0; i < std::get<0>(tuple); ++i) std::get<1>(tuple)[i] = 0;
                return;
            }
        }
        if constexpr (SameEntry<M, &F::CheckFramebufferStatusOES>()) {
            // The target still gets the call, but its answer is dropped.
            Forward(*sInjectTarget, args...);
            return sInjection.framebufferStatus;
        } else if constexpr (SameEntry<M, &F::GetError>()) {
            // The target's own error is fetched and dropped, which clears it there. With
            // errorAfter 2 and errorTimes 1, successive calls return 0, 0, the error, then 0 from
            // there on.
            Forward(*sInjectTarget, args...);
            if (sInjection.errorAfter > 0) {
                --sInjection.errorAfter;
                return 0u;
            }
            if (sInjection.errorTimes == 0) return 0u;
            // 0xFFFFFFFF is not counted down, so the error then repeats without end.
            if (sInjection.errorTimes != 0xFFFFFFFFu) --sInjection.errorTimes;
            return sInjection.error;
        } else if constexpr (SameEntry<M, &F::GetString>()) {
            const unsigned char* real = Forward(*sInjectTarget, args...);
            if (sInjection.extensions != nullptr && std::get<0>(std::make_tuple(args...)) == 0x1F03) {
                return reinterpret_cast<const unsigned char*>(sInjection.extensions);
            }
            return real;
        } else {
            return Forward(*sInjectTarget, args...);
        }
    }
};

// Runs for each entry point when the tables are built. The name set here is what Record writes in
// the log and what SLOT_CALL keys are hashed from.
template <auto M>
void SetUp(const char* name, F& null, F& recording, F& injecting) {
    TEntry<M>::sName = name;
    null.*M = &TEntry<M>::Null;
    recording.*M = &TEntry<M>::Record;
    injecting.*M = &TEntry<M>::Inject;
}

struct TTables {
    F mNull{};
    F mRecording{};
    F mInjecting{};
    TTables() {
#define VDL_GLSEAM_SETUP(name) SetUp<&F::name>(#name, mNull, mRecording, mInjecting);
        VDL_GLES_ENTRY_POINTS(VDL_GLSEAM_SETUP)
#undef VDL_GLSEAM_SETUP
    }
};

// Built on first use, so that static objects in other files can ask for a table during their own
// construction.
TTables& Tables() {
    static TTables sTables;
    return sTables;
}

}  // namespace

const TGLESFunctions& NullTable() { return Tables().mNull; }

void SetNullRenderbufferSize(int width, int height) {
    gNullRenderbufferSize[0] = width;
    gNullRenderbufferSize[1] = height;
}

CRecorder& CRecorder::Get() {
    static CRecorder sRecorder;
    return sRecorder;
}

// The target is kept as a pointer and has to stay valid while the recording table is in use, even
// after Stop; null selects the null table. Resetting the model means the first set of a state
// after a start is not redundant.
void CRecorder::Start(const TGLESFunctions* target, bool keepText, bool keepFrame) {
    Clear();
    Model().Reset();
    mTarget = target;
    mKeepText = keepText;
    mKeepFrame = keepFrame;
    mActive = true;
}

void CRecorder::Stop() { mActive = false; }

// Leaves the state model alone, so clearing between frames in mid-recording still finds sets that
// repeat a value from the frame before.
void CRecorder::Clear() {
    mCalls.clear();
    mFrame.clear();
    mRedundantCalls.clear();
    mCount = 0;
    mRedundant = 0;
}

const TGLESFunctions& CRecorder::Table() const { return Tables().mRecording; }

const TGLESFunctions& CRecorder::Target() const { return mTarget != nullptr ? *mTarget : NullTable(); }

// The prefix is plain text: "Enable(" finds just that call, while "Enable" also finds
// EnableClientState. The result is empty if the recording was started without keepText.
std::vector<std::string> CRecorder::CallsOf(const std::string& prefix) const {
    std::vector<std::string> result;
    for (const std::string& call : mCalls) {
        if (call.compare(0, prefix.size(), prefix) == 0) result.push_back(call);
    }
    return result;
}

// The count goes up even when no text is kept, so calls can be counted without storing them.
void CRecorder::Log(std::string text) {
    ++mCount;
    if (mKeepText) mCalls.push_back(std::move(text));
}

void CRecorder::LogRedundant(const std::string& text) {
    ++mRedundant;
    if (mKeepText) mRedundantCalls.push_back(text);
}

void CRecorder::Keep(TStep step) {
    if (mKeepFrame) mFrame.push_back(std::move(step));
}

// Runs the steps in recorded order. Object names are passed as recorded, while names a replayed
// Gen call returns stay in that step's own storage.
void Replay(const std::vector<CRecorder::TStep>& frame, const TGLESFunctions& real) {
    for (const CRecorder::TStep& step : frame) step(real);
}

namespace {
template <auto M>
void SetInjection(const F* target, const TInjection& injection) {
    // Each entry gets its own copy, so the error countdown lives in GetError's copy and the
    // caller's structure is not changed.
    TEntry<M>::sInjection = injection;
    TEntry<M>::sInjectTarget = target;
}
}  // namespace

// There is one injecting table, so a new call changes the behaviour for everyone who holds it and
// restarts the error counters. The target is kept by pointer and has to outlive its use.
const TGLESFunctions& InjectingTable(const TGLESFunctions* target, const TInjection& injection) {
    const F* forward = target != nullptr ? target : &NullTable();
#define VDL_GLSEAM_INJECT(name) SetInjection<&F::name>(forward, injection);
    VDL_GLES_ENTRY_POINTS(VDL_GLSEAM_INJECT)
#undef VDL_GLSEAM_INJECT
    return Tables().mInjecting;
}

void* CTableLayer::CreateContext(int api) {
    if (mInner != nullptr) return mInner->CreateContext(api);
    // Without an inner layer the address of a member serves as a context that is not null.
    return &mFakeContext;
}

bool CTableLayer::SetCurrentContext(void* context) {
    return mInner != nullptr ? mInner->SetCurrentContext(context) : true;
}

bool CTableLayer::RenderbufferStorageFromDrawable(void* context, uint32_t target) {
    return mInner != nullptr ? mInner->RenderbufferStorageFromDrawable(context, target) : true;
}

bool CTableLayer::PresentRenderbuffer(void* context, uint32_t target) {
    // Counted before forwarding, so a present that the inner layer fails is counted too.
    ++mPresents;
    return mInner != nullptr ? mInner->PresentRenderbuffer(context, target) : true;
}

}  // namespace gl
}  // namespace vdltest
