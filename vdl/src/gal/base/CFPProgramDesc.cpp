/*
 * Reads texture sampler descriptions from resource dictionaries and hashes them into a program ID.
 * CFPProgramDesc::Load makes one sampler per array element; each packs an RGB and an alpha
 * combiner half into two words, picks up its optional named constants and gathers a mask of the
 * vertex streams it needs. ComputeID then runs over the samplers in order and mixes in where the
 * shader's constant tables hold each name, so the ID depends on the shader as well as on the
 * description.
 */
#include "gal/CFPProgramDesc.h"

#include "gal/base/ResReaders.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CShader.h"
#include "gal/galGID.h"
#include "krt/ptable/CPropTypeBuilder.h"

namespace vdl {
namespace gal {
namespace {

using TName = CFPProgramDesc::TName;
using TTextureRef = dtl::CRefPtrConst<CTextureBase>;

// Finds `name` in a table of identifiers; its position + 1, or 0.
uint32_t Lookup(const TName& name, const TGID* const* table, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (*table[i] == name) return i + 1;
    }
    return 0;
}

// The order of these three tables carries meaning: Lookup's position + 1 is compared with
// TCombiner's values and packed as such. gid_Decal, third here, yields 3, which must equal
// TCombiner::Decal. Zero stays free for an unknown name.
const TGID* const kOperations[9] = {&gid_Replace,     &gid_Modulate,  &gid_Decal,    &gid_Blend, &gid_Add,
                                    &gid_AddSigned,   &gid_Interpolate, &gid_Substract, &gid_Dot3};
const TGID* const kSources[5] = {&gid_Texture, &gid_Constant, &gid_PrimaryColor, &gid_Previous, &gid_NotUsed};
const TGID* const kOperands[2] = {&gid_Std, &gid_Inv};

// Reads one partial-combiner dictionary into `half`. Operations that the
// texture environment's combine mode does not take are refused: Decal and
// Blend in both halves, Dot3 in the alpha half.
bool GetPartialCombiner(const res::CResLock& entry, bool alpha, uint32_t& half) {
    // An operand whose key is absent stays Std.
    uint32_t operands[3] = {TCombiner::Std, TCombiner::Std, TCombiner::Std};
    TName name;
    if (!resread::Id(entry(Key(gid_Operation)), name)) return false;
    const uint32_t operation = Lookup(name, kOperations, 9);
    if (operation == 0 || operation == TCombiner::Decal || operation == TCombiner::Blend) return false;
    if (alpha && operation == TCombiner::Dot3) return false;
    const TGID* const sourceKeys[3] = {&gid_Src0, &gid_Src1, &gid_Src2};
    uint32_t sources[3];
    for (uint32_t i = 0; i < 3; ++i) {
        const res::CResLock value = entry(Key(*sourceKeys[i]));
        sources[i] = TCombiner::NotUsed;
        // An absent source is allowed and stays NotUsed, but one that is present and unreadable or
        // unknown fails the whole half.
        if (!value.IsOk()) continue;
        if (!resread::Id(value, name)) return false;
        sources[i] = Lookup(name, kSources, 5);
        if (sources[i] == 0) return false;
    }
    const TGID* const operandKeys[3] = {&gid_Operand0, &gid_Operand1, &gid_Operand2};
    for (uint32_t i = 0; i < 3; ++i) {
        const res::CResLock value = entry(Key(*operandKeys[i]));
        if (!value.IsOk()) continue;
        if (!resread::Id(value, name)) return false;
        operands[i] = Lookup(name, kOperands, 2);
        if (operands[i] == 0) return false;
    }
    // `half` is written only here, so a refused dictionary leaves the caller's word as it was.
    half = TCombiner::PackHalf(operation, sources[0], sources[1], sources[2], operands[0], operands[1], operands[2]);
    return true;
}

// [name, local, ...]: the first two elements into `constant`.
bool LoadConstant(const res::CResLock& array, CFPProgramDesc::CConstant& constant) {
    if (!resread::IsArray(array) || array.Size() < 2) return false;
    TName name;
    uint32_t local;
    // Both elements are read before either is stored, so a failure leaves `constant` unchanged.
    if (!resread::Id(array[0u], name) || !resread::Bits(array[1u], local)) return false;
    constant.name = name;
    constant.local = local != 0;
    return true;
}

bool LoadFloatConstant(const res::CResLock& array, CFPProgramDesc::CTypedConstant<float>& constant, float def) {
    if (!LoadConstant(array, constant)) return false;
    // The third element is optional: [name, local] takes `def`, while [name, local, bits] replaces
    // it with the float those bits encode.
    constant.value = def;
    if (array.Size() >= 3) {
        uint32_t bits;
        if (!resread::Bits(array[2u], bits)) return false;
        constant.value = resread::BitsToFloat(bits);
    }
    return true;
}

uint32_t FindIndex(const CPropTableConst& table, const TName& name, const CPropType* type) {
    // With no table behind the reference the index is INVALID_PROPERTY, so a name still hashes to
    // something definite.
    return table.HasTable() ? table.Find(name, type) : CPropTableConst::INVALID_PROPERTY;
}

}  // namespace

bool TCombiner::HasSource(uint32_t source) const {
    // Looks at all three source slots of both halves, whatever the operation, so a source counts
    // even in a slot the operation may not read.
    for (uint32_t half = 0; half < 2; ++half) {
        for (uint32_t i = 0; i < 3; ++i) {
            if (Source(mWords[half], i) == source) return true;
        }
    }
    return false;
}

void TCombiner::GetBytes(uint8_t bytes[8]) const {
    // Bytes 0 to 3 come from the first word and 4 to 7 from the second, low byte first, which
    // keeps ComputeID's hash independent of host byte order.
    for (uint32_t i = 0; i < 8; ++i) bytes[i] = uint8_t(mWords[i / 4] >> (8 * (i % 4)));
}

CFPProgramDesc::CSampler::CSampler() {
    // Load writes a scale only when its key is present, so these neutral factors are what a
    // sampler without one keeps.
    rgbScale.value = 1.0f;
    alphaScale.value = 1.0f;
}

void CFPProgramDesc::CSampler::SetCombiner(const TCombiner& value) {
    combiner = value;
    // 0x20 is 1 << 5, and 5 is Color0's number in Load's stream table: a combiner that reads the
    // primary colour needs that vertex stream.
    if (combiner.HasSource(TCombiner::PrimaryColor)) streamMask |= 0x20u;
}

bool CFPProgramDesc::CSampler::Load(const res::CResLock& sampler) {
    streamMask = 0;
    const res::CResLock comb = sampler(Key(gid_Combiner));
    // A bad combiner half ends the load at once. Later failures only clear `ok`, which makes the
    // remaining entries be skipped.
    if (!GetPartialCombiner(comb(Key(gid_RGB)), false, combiner.mWords[0])) return false;
    if (!GetPartialCombiner(comb(Key(gid_Alpha)), true, combiner.mWords[1])) return false;

    bool ok = true;
    const res::CResLock textureEntry = sampler(Key(gid_Texture));
    // A texture entry that the combiner never reads is ignored, even if it is malformed; the
    // constant entry below is treated the same way.
    if (textureEntry.IsOk() && combiner.HasSource(TCombiner::Texture)) {
        static const TGID* const lStreams[7] = {&gid_Position, &gid_Normal,  &gid_Tangent, &gid_BiTangent,
                                                &gid_Color0,   &gid_TexUV0, &gid_TexUV1};
        TName stream;
        const uint32_t component =
            textureEntry.Size() >= 3 && resread::Id(textureEntry[2u], stream) ? Lookup(stream, lStreams, 7) : 0;
        // 0 means a missing or unknown stream name, and 5 is Color0, which is refused as a source
        // of texture coordinates. TexUV0 is number 6 and sets bit 0x40 in the mask.
        if (component == 0 || component == 5 || !LoadConstant(textureEntry, texture)) {
            ok = false;
        } else {
            textureStream = component;
            streamMask |= 1u << component;
        }
    }
    const res::CResLock constantEntry = sampler(Key(gid_Constant));
    if (ok && constantEntry.IsOk() && combiner.HasSource(TCombiner::Constant)) {
        if (!LoadConstant(constantEntry, constant)) {
            ok = false;
        } else if (constantEntry.Size() >= 3) {
            // Starts from the current colour, so a component that ReadFloats does not write keeps
            // its value.
            float values[4] = {constantValue.r, constantValue.g, constantValue.b, constantValue.a};
            if (!constantEntry[2u].ReadFloats(values, 4)) ok = false;
            constantValue = TColor(values[0], values[1], values[2], values[3]);
        }
    }
    struct TFloatKey {
        const TGID* key;
        CTypedConstant<float>* constant;
        float def;
    };
    const TFloatKey floats[5] = {{&gid_RGBScale, &rgbScale, 1.0f},
                                 {&gid_AlphaScale, &alphaScale, 1.0f},
                                 {&gid_LODBias, &lodBias, 0.0f},
                                 {&gid_UOffset, &uOffset, 0.0f},
                                 {&gid_VOffset, &vOffset, 0.0f}};
    for (const TFloatKey& f : floats) {
        const res::CResLock entry = sampler(Key(*f.key));
        if (ok && entry.IsOk() && !LoadFloatConstant(entry, *f.constant, f.def)) ok = false;
    }
    const res::CResLock texGenEntry = sampler(Key(gid_TexGen));
    if (ok && texGenEntry.IsOk()) {
        TName mode;
        // The mode is read before LoadConstant fills texGen, so an unreadable mode leaves both
        // texGen and texGenMode untouched.
        if (texGenEntry.Size() < 3 || !resread::Id(texGenEntry[2u], mode) || !LoadConstant(texGenEntry, texGen)) {
            ok = false;
        } else {
            texGenMode = mode;
        }
    }
    // Same rule as in SetCombiner, needed again because Load writes the combiner's words directly.
    if (combiner.HasSource(TCombiner::PrimaryColor)) streamMask |= 0x20u;
    return ok;
}

bool CFPProgramDesc::Load(const res::CResLock& entry) {
    mSamplers.clear();
    const res::CResLock samplers = entry(Key(gid_Samplers));
    if (samplers.IsOk() && !resread::IsArray(samplers)) return false;
    const uint32_t count = samplers.Size();
    mSamplers.resize(count);
    bool ok = true;
    // Stops at the first sampler that fails. mSamplers keeps its full length then, with the later
    // ones still as constructed, so the contents are usable only after a true result.
    for (uint32_t i = 0; i < count && ok; ++i) ok = mSamplers[i].Load(samplers[i]);
    return ok;
}

CFPProgramDesc::CSampler& CFPProgramDesc::AddSampler() {
    // The reference points into mSamplers: Load destroys the element, and another AddSampler may
    // move it.
    mSamplers.emplace_back();
    return mSamplers.back();
}

uint32_t CFPProgramDesc::ComputeID(const CShader* shader) const {
    CPropTableConst own;
    CPropTableConst global;
    // Without a shader both tables stay as default constructed.
    if (shader != nullptr) shader->GetConstantTables(own, global);
    krt::CRC32 crc;
    // Mixes in a constant's name, its local flag and its index in the table that flag selects. Its
    // value is left out, so two samplers that differ only in rgbScale.value get the same ID.
    const auto triple = [&](const CConstant& c, const CPropType* type) {
        resread::AddIdentity(crc, c.name);
        const uint8_t local = c.local ? 1 : 0;
        crc.Add(&local, 1);
        resread::AddU32(crc, FindIndex(c.local ? own : global, c.name, type));
    };
    const CPropType* floatType = CPropTypeBuilder<float>::Type();
    for (const CSampler& s : mSamplers) {
        resread::AddU32(crc, s.streamMask);
        uint8_t bytes[8];
        s.combiner.GetBytes(bytes);
        crc.Add(bytes, 8);
        // Texture generation, offsets and LOD bias count only beside a named texture. The texture
        // itself does not go through `triple` because its stream number is hashed between the flag
        // and the index. Changing this order changes the IDs.
        if (s.texture.IsNamed()) {
            resread::AddIdentity(crc, s.texture.name);
            const uint8_t local = s.texture.local ? 1 : 0;
            crc.Add(&local, 1);
            resread::AddU32(crc, s.textureStream);
            resread::AddU32(crc, FindIndex(s.texture.local ? own : global, s.texture.name,
                                           CPropTypeBuilder<TTextureRef>::Type()));
            if (s.texGen.IsNamed()) triple(s.texGen, CPropTypeBuilder<ETexGen>::Type());
            if (s.uOffset.IsNamed()) triple(s.uOffset, floatType);
            if (s.vOffset.IsNamed()) triple(s.vOffset, floatType);
            if (s.lodBias.IsNamed()) triple(s.lodBias, floatType);
        }
        if (s.constant.IsNamed()) triple(s.constant, CPropTypeBuilder<TColor>::Type());
        if (s.rgbScale.IsNamed()) triple(s.rgbScale, floatType);
        if (s.alphaScale.IsNamed()) triple(s.alphaScale, floatType);
    }
    return ~crc.mCRC;
}

}  // namespace gal
}  // namespace vdl
