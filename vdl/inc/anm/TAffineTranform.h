// Affine transform: a linear part (stored by rows) followed by a translation.
// A point p maps to mat * p + pos; (A * B) applies B first.
#pragma once

#include "numeric/GMat3x3.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace anm {

template <class TMat = GMat3x3<float>, class TVec = GVec3<float> >
struct TAffineTranform {
    TMat mat;
    TVec pos;

    TAffineTranform() : mat(TMat::Identity()), pos() {}
    TAffineTranform(const TMat& inMat, const TVec& inPos) : mat(inMat), pos(inPos) {}

    TAffineTranform operator*(const TAffineTranform& b) const {
        return TAffineTranform(mat * b.mat, mat * b.pos + pos);
    }
    TVec TransformPoint(const TVec& p) const { return mat * p + pos; }
};

}  // namespace anm
}  // namespace vdl
