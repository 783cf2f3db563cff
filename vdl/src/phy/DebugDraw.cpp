// Debug drawing of the physics objects through the kernel's debug drawing
// object: shapes, bounding volumes, broad phases, geoms, rigid bodies, rigid
// systems and the world. Nothing here changes simulation state; volumes that
// are dirty are recomputed through their owners' caches, as the ray queries do.
#include <algorithm>
#include <cmath>

#include "krt/dbg/Debug.h"
#include "krt/dbg/IGuiDebugObj.h"
#include "phy/BP/CSpatialHashBP.h"
#include "phy/CConstrainedRigidSystem.h"
#include "phy/CGeom.h"
#include "phy/CUniverse.h"
#include "phy/phyAPI.h"
#include "phy/res/CTriMesh_Descriptor.h"

namespace vdl {
namespace phy {

namespace {

using TColour = GVec4<float>;
using TVec = GVec3<float>;

const TColour kNone(0.0f, 0.0f, 0.0f, 0.0f);

TColour WithAlpha(const TColour& c, float alpha) { return TColour(c.x, c.y, c.z, alpha); }

// Bit 0 routes the colour to the line role, bit 1 to the fill role.
TColour LineOf(int flags, const TColour& c) { return (flags & 1) != 0 ? c : kNone; }
TColour FillOf(int flags, const TColour& c) { return (flags & 2) != 0 ? c : kNone; }

TVec Column(const col::TMat34& m, unsigned k) { return TVec(m.m[k], m.m[4 + k], m.m[8 + k]); }

// An axis marker: the frame's axes and a small sphere at its origin.
void DrawFrameMarker(krt::dbg::IGuiDebugObj* obj, const col::TMat34& frame, const TColour& sphereFill) {
    obj->DrawAxis(frame, 0.5f);
    obj->DrawSphere(frame.GetTranslation(), 0.1f, 5, 5, kNone, sphereFill);
}

// The mesh shapes' drawing over vertices already in world coordinates.
template <class TPointOf>
void DrawMesh(krt::dbg::IGuiDebugObj* obj, const CTriMesh_Descriptor* mesh, const col::TMat34& rotation,
              TPointOf pointOf, int flags, const TColour& colour) {
    if (mesh == nullptr || !mesh->mValid) return;
    const TVec light(-0.57735f, -0.57735f, -0.57735f);
    const TColour halved(colour.x * 0.5f, colour.y * 0.5f, colour.z * 0.5f, colour.w);
    phyMaterialManager materials = phyAPI::GetMaterialManager();
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
        const TFaceData& face = mesh->mFaces[f];
        const TVec p0 = pointOf(face.mVertex[0]), p1 = pointOf(face.mVertex[1]), p2 = pointOf(face.mVertex[2]);
        const TVec n = rotation.TransformVector(face.mNormal);
        if ((flags & 2) != 0) {
            const float k = std::min(1.0f, std::max(-1.0f, Dot(n, light)));
            const TColour shade = k > 0.0f ? TColour(colour.x * k, colour.y * k, colour.z * k, colour.w)
                                           : TColour((colour.x - 1.0f) * k, (colour.y - 1.0f) * k,
                                                     (colour.z - 1.0f) * k, colour.w);
            obj->DrawTriangle(p0, p1, p2, (flags & 1) != 0 ? halved : kNone, shade);
        } else if ((flags & 1) != 0) {
            obj->DrawLine(p0, p1, colour);
            obj->DrawLine(p1, p2, colour);
            obj->DrawLine(p2, p0, colour);
        }
        if ((flags & 4) != 0 && !materials.IsNull() && mesh->mFaceMaterials != nullptr) {
            const unsigned local = mesh->mFaceMaterials[f];
            if (local < mesh->GetNumMaterials()) {
                const phyMaterial material = materials.GetMaterial(int(mesh->mMaterials[local]));
                if (!material.IsNull()) obj->DrawTriangle(p0, p1, p2, kNone, material.GetDebugColor());
            }
        }
        if ((flags & 8) != 0) {
            const TColour green(0.0f, 1.0f, 0.0f, 0.2f);
            const TVec centroid = (p0 + p1 + p2) * (1.0f / 3.0f);
            obj->DrawLine(centroid, centroid + n, green);
            // Towards each neighbour: to the middle of the edge they share.
            const TVec corners[3] = {p0, p1, p2};
            for (unsigned e = 0; e < 3; ++e) {
                if (face.mNeighbour[e] == kNoIndex) continue;
                obj->DrawLine(centroid, (corners[e] + corners[(e + 1) % 3]) * 0.5f, green);
            }
        }
    }
    if ((flags & 16) != 0) {
        for (unsigned v = 0; v < mesh->mNumVertices; ++v) obj->DrawSphere(pointOf(v), 0.05f, 4, 4, colour, kNone);
    }
}

}  // namespace

// ---- shapes

void IShape::DrawDebug(krt::dbg::IGuiDebugObj*, const col::TMat34&, int, const GVec4<float>&) const {}

void TShapeSphere::DrawDebug(krt::dbg::IGuiDebugObj* obj, const col::TMat34& s2w, int flags,
                             const GVec4<float>& colour) const {
    obj->DrawSphere(s2w, mRadius, 10, 10, LineOf(flags, colour), FillOf(flags, colour));
}

void TShapeCapsule::DrawDebug(krt::dbg::IGuiDebugObj* obj, const col::TMat34& s2w, int flags,
                              const GVec4<float>& colour) const {
    obj->DrawCapsule(s2w, mRadius, mHeight, 10, 10, LineOf(flags, colour), FillOf(flags, colour));
}

void TShapeBox::DrawDebug(krt::dbg::IGuiDebugObj* obj, const col::TMat34& s2w, int flags,
                          const GVec4<float>& colour) const {
    obj->DrawBox(s2w, mHalfSizes, LineOf(flags, colour), FillOf(flags, colour));
}

void TShapePlane::DrawDebug(krt::dbg::IGuiDebugObj* obj, const col::TMat34& s2w, int flags,
                            const GVec4<float>& colour) const {
    const TVec x = Column(s2w, 0), y = Column(s2w, 1);
    obj->DrawGrid(s2w.GetTranslation() - x * 20.0f - y * 20.0f, x, y, 40.0f, 40.0f, 40, 40, LineOf(flags, colour),
                  FillOf(flags, colour));
}

void TShapeConvexTriMesh::DrawDebug(krt::dbg::IGuiDebugObj* obj, const col::TMat34& s2w, int flags,
                                    const GVec4<float>& colour) const {
    DrawMesh(
        obj, mMesh, s2w, [&](unsigned v) { return s2w.TransformPoint(mMesh->VertexPos(v)); }, flags, colour);
}

void TShapeGroundTriMesh::DrawDebug(krt::dbg::IGuiDebugObj* obj, const col::TMat34&, int flags,
                                    const GVec4<float>& colour) const {
    DrawMesh(
        obj, mMesh, col::TMat34::Identity(), [&](unsigned v) { return mMesh->VertexPos(v); }, flags, colour);
}

// ---- bounding volumes

namespace col {

void DrawSimpleBV(krt::dbg::IGuiDebugObj* obj, const TSimpleBV3& volume, const GVec4<float>& colour) {
    if (obj == nullptr) return;
    switch (volume.GetKind()) {
        case TSimpleBV3::eSphere: {
            const GSphere<3u>& s = volume.get<GSphere<3u>>();
            obj->DrawSphere(s.mCenter, s.mRadius, 10, 10, colour, kNone);
            break;
        }
        case TSimpleBV3::eAABB: {
            const GAABB<3u>& b = volume.get<GAABB<3u>>();
            obj->DrawAABB(b.mMin, b.mMax, colour, kNone);
            break;
        }
        case TSimpleBV3::eSwept: {
            const TSweptSphere3& s = volume.get<TSweptSphere3>();
            const TVec d = s.mP1 - s.mP0;
            const float length = Length(d);
            // Second axis along the segment; a point-like segment keeps the world axes.
            TVec ax(1.0f, 0.0f, 0.0f), ay(0.0f, 1.0f, 0.0f), az(0.0f, 0.0f, 1.0f);
            if (length > 0.0f) {
                ay = d * (1.0f / length);
                const TVec helper = std::fabs(ay.x) < 0.9f ? TVec(1.0f, 0.0f, 0.0f) : TVec(0.0f, 0.0f, 1.0f);
                az = Normalize(Cross(helper, ay));
                ax = Cross(ay, az);
            }
            TMat34 frame;
            const TVec centre = (s.mP0 + s.mP1) * 0.5f;
            const TVec axes[3] = {ax, ay, az};
            for (unsigned k = 0; k < 3; ++k) {
                frame.m[k] = axes[k].x;
                frame.m[4 + k] = axes[k].y;
                frame.m[8 + k] = axes[k].z;
            }
            frame.SetTranslation(centre);
            obj->DrawCapsule(frame, s.mRadius, length, 10, 10, colour, kNone);
            break;
        }
        default:
            break;
    }
}

}  // namespace col

// ---- broad phases

namespace bp {

void CBruteForceBP::DrawDebug(krt::dbg::IGuiDebugObj* obj, const GVec4<float>& colour) const {
    const TColour dim(colour.x * 0.5f, colour.y * 0.5f, colour.z * 0.5f, colour.w * 0.5f);
    const_cast<GDynamicIterablePool<TSpecificProxy, 5>&>(mProxies).ForEach([&](TSpecificProxy* p) {
        col::DrawSimpleBV(obj, p->mBV, (p->mFlags & eStatic) != 0 ? colour : dim);
    });
}

void CSpatialHashBP::DrawDebug(krt::dbg::IGuiDebugObj* obj, const GVec4<float>& colour) const {
    const_cast<GDynamicIterablePool<TSpecificProxy, 5>&>(mProxies).ForEach([&](TSpecificProxy* p) {
        obj->DrawAABB(p->mBox.mMin, p->mBox.mMax, colour, kNone);
        if ((p->mFlags & eHuge) != 0) {
            const TVec centre = (p->mBox.mMin + p->mBox.mMax) * 0.5f;
            obj->DrawLine(centre, centre + TVec(0.0f, 0.0f, 100.0f), TColour(0.0f, 1.0f, 1.0f, 1.0f));
        }
    });
    const TColour grey(0.2f, 0.2f, 0.2f, 1.0f);
    const TVec o(0.0f, 0.0f, 0.0f), x(1.0f, 0.0f, 0.0f), y(0.0f, 1.0f, 0.0f), z(0.0f, 0.0f, 1.0f);
    const TVec& e = mGridExtent;
    obj->DrawGrid(o, x, y, e.x, e.y, mNumCells[0], mNumCells[1], grey, kNone);
    obj->DrawGrid(o, x, z, e.x, e.z, mNumCells[0], mNumCells[2], grey, kNone);
    obj->DrawGrid(o, y, z, e.y, e.z, mNumCells[1], mNumCells[2], grey, kNone);
}

}  // namespace bp

// ---- geoms

void CGeom::DrawDebug(krt::dbg::IGuiDebugObj* obj) {
    if (obj == nullptr) return;
    const int flags = int(mDebugDrawFlags);
    TColour colour = (mFlags & eStatic) != 0 ? TColour(1.0f, 1.0f, 1.0f, 1.0f) : TColour(0.0f, 1.0f, 1.0f, 1.0f);
    if (mShape->GetType() == IShape::eGroundTriMesh) colour = TColour(1.0f, 1.0f, 0.0f, 1.0f);
    if ((flags & 0x20) != 0) mShape->DrawDebug(obj, GetTransformS2W(), flags, colour);
    if ((flags & 0x40) != 0) {
        DrawFrameMarker(obj, GetTransformP2W(), TColour(1.0f, 0.0f, 0.0f, 1.0f));
        DrawFrameMarker(obj, GetTransformS2W(), TColour(0.0f, 1.0f, 0.0f, 1.0f));
    }
    if (mMovementInterval > 0.0f) {
        if ((flags & 0x80) != 0) {
            for (int i = 0; i < 4; ++i) {
                mShape->DrawDebug(obj, GetTransformS2W(0.25f * float(i)), flags,
                                  WithAlpha(colour, 0.2f * float(i + 1)));
            }
        }
        if ((flags & 0x100) != 0) {
            TVec vel, velRot;
            ComputeVelAndVelRot(vel, velRot);
            obj->DrawLine(mPose.mPos, mPose.mPos + vel, TColour(1.0f, 0.0f, 1.0f, 0.5f));
            obj->DrawLine(mPose.mPos, mPose.mPos + velRot, TColour(0.0f, 1.0f, 1.0f, 0.5f));
        }
        if ((mFlags & eSweptBounds) != 0) obj->DrawLine(mPrevPose.mPos, mPose.mPos, TColour(1.0f, 0.0f, 0.0f, 0.5f));
    }
    if ((flags & 0x200) != 0) col::DrawSimpleBV(obj, GetBV(), TColour(1.0f, 0.0f, 1.0f, 0.5f));
}

// ---- rigid bodies

void CRigid::DrawDebug(krt::dbg::IGuiDebugObj* obj, int flags, const GVec4<float>& colour) const {
    if (obj == nullptr || mGeom == nullptr) return;
    const col::TMat34 body = mQuat.ToMat3x4(mPos);
    if ((flags & 1) != 0) {
        const TPosQuatPhy pivot = GetPivotPQ();
        DrawFrameMarker(obj, body, TColour(0.0f, 0.0f, 1.0f, 1.0f));
        DrawFrameMarker(obj, pivot.mQuat.ToMat3x4(pivot.mPos), TColour(1.0f, 0.0f, 0.0f, 1.0f));
        DrawFrameMarker(obj, mGeom->GetTransformS2W(), TColour(0.0f, 1.0f, 0.0f, 1.0f));
    }
    if ((flags & 0x20) != 0) {
        const float* m = mLocalInertia.m;
        const float trace = m[0] + m[4] + m[8];
        const TVec half(std::sqrt(m[0] / trace), std::sqrt(m[4] / trace), std::sqrt(m[8] / trace));
        obj->DrawBox(body, half, TColour(1.0f, 0.0f, 1.0f, 1.0f), TColour(0.5f, 0.0f, 0.5f, 1.0f));
    }
    if ((flags & 2) != 0) mGeom->mShape->DrawDebug(obj, mGeom->GetTransformS2W(), 1, colour);
    if ((flags & 4) != 0 && mMoveTime > 0.0f) {
        for (int i = 0; i < 4; ++i) {
            mGeom->mShape->DrawDebug(obj, mGeom->GetTransformS2W(0.25f * float(i)), 1,
                                     WithAlpha(colour, 0.2f * float(i + 1)));
        }
    }
    if ((flags & 0x400) != 0) col::DrawSimpleBV(obj, mGeom->GetBV(), TColour(1.0f, 0.0f, 1.0f, 0.5f));
}

// ---- rigid systems

void CConstrainedRigidSystem::DrawDebug() {
    krt::dbg::IGuiDebugObj* obj = krt::dbg::GetFirstGuiDebugObj();
    if (obj == nullptr) return;
    const uint32_t flags = mDrawDebugFlags;
    if ((flags & 0x7) != 0) {
        mRigids.ForEach([&](TRigidSlot* b) {
            TColour colour(float(b->mLayer) / 5.0f, 0.0f, 0.0f, 1.0f);
            if (b->mFrozen) {
                colour = TColour(1.0f, 1.0f, 1.0f, 1.0f);
            } else if (b->mKinematic) {
                colour = TColour(0.0f, 1.0f, 0.0f, 1.0f);
            }
            b->DrawDebug(obj, int(flags), colour);
        });
    }
    if ((flags & 0x8) != 0) {
        mRigids.ForEach([&](TRigidSlot* b) {
            obj->DrawLine(b->mPos, b->mPos + b->mVel, TColour(1.0f, 0.0f, 1.0f, 0.5f));
            obj->DrawLine(b->mPos, b->mPos + b->mVelRot, TColour(0.0f, 1.0f, 1.0f, 0.5f));
        });
    }
    if ((flags & 0x10) != 0) {
        // The two geoms where the last continuous hit found them.
        const TColour orange(1.0f, 0.5f, 0.0f, 1.0f);
        mPairs.ForEach([&](TPairMP* r) {
            if (!(r->mTOI.mMax >= r->mTOI.mMin) || r->mGeomA == nullptr || r->mGeomB == nullptr) return;
            r->mGeomA->mShape->DrawDebug(obj, r->mPoseA * r->mGeomA->mPivotMatrix, 1, orange);
            r->mGeomB->mShape->DrawDebug(obj, r->mPoseB * r->mGeomB->mPivotMatrix, 1, orange);
        });
    }
    if ((flags & 0x80) != 0) {
        // Each point where the contact holds it, with its normal (B towards A).
        const TColour yellow(1.0f, 1.0f, 0.0f, 1.0f);
        mContacts.ForEach([&](TContactSlot* c) {
            for (uint32_t i = 0; i < c->mPoints.mCount; ++i) {
                const TContactPointResponse& p = c->mPoints.mCPR[i];
                obj->DrawPoint(p.mPoint, yellow);
                obj->DrawLine(p.mPoint, p.mPoint + p.mNormal * 0.25f, yellow);
            }
        });
    }
    if ((flags & 0x300) != 0) {
        for (const CJoint* j : mJoints) {
            const TPosQuatPhy frame = j->GetFramePQ();
            obj->DrawAxis(frame.mPos, frame.mQuat, 0.5f);
        }
    }
    if ((flags & 0x400) != 0) col::DrawSimpleBV(obj, GetBV(), TColour(1.0f, 0.0f, 1.0f, 0.5f));
    if ((flags & 0x800) != 0 && mBP != nullptr) mBP->DrawDebug(obj, TColour(0.0f, 0.0f, 1.0f, 0.5f));
}

// ---- the world

void CUniverse::DrawDebug() {
    krt::dbg::IGuiDebugObj* obj = krt::dbg::GetFirstGuiDebugObj();
    if (obj == nullptr) return;
    if ((mDrawDebugFlags & 1) != 0) {
        for (const TEntityList* list : {&mDynamicGeoms, &mStaticGeoms}) {
            for (IEntity* e = list->mHead; e != nullptr; e = e->mLinkNext) static_cast<CGeom*>(e)->DrawDebug(obj);
        }
        for (IEntity* e = mDisabledGeoms.mHead; e != nullptr; e = e->mLinkNext) {
            const CGeom* g = static_cast<CGeom*>(e);
            g->mShape->DrawDebug(obj, g->GetTransformS2W(), 1, TColour(0.5f, 0.0f, 0.5f, 1.0f));
        }
    }
    if ((mDrawDebugFlags & 4) != 0) {
        for (IEntity* e = mRigidSystems.mHead; e != nullptr; e = e->mLinkNext) static_cast<ISystem*>(e)->DrawDebug();
    }
    if ((mDrawDebugFlags & 2) != 0) {
        for (IEntity* e = mParticleSystems.mHead; e != nullptr; e = e->mLinkNext) {
            static_cast<ISystem*>(e)->DrawDebug();
        }
    }
    if ((mDrawDebugFlags & 8) != 0) col::DrawSimpleBV(obj, GetWorldBV(), TColour(1.0f, 0.5f, 0.5f, 1.0f));
    if ((mDrawDebugFlags & 16) != 0 && mBroadPhase != nullptr) {
        mBroadPhase->DrawDebug(obj, TColour(0.0f, 0.0f, 1.0f, 1.0f));
    }
}

}  // namespace phy

// ---- the geom handle

void phyGeom::SetDrawDebugFlags(unsigned flags) const {
    if (IsOk()) Imp()->mDebugDrawFlags = flags;
}
void phyGeom::DrawDebug() const {
    if (IsOk()) Imp()->DrawDebug(krt::dbg::GetFirstGuiDebugObj());
}
void phyGeom::DrawDebug(unsigned flags) const {
    SetDrawDebugFlags(flags);
    DrawDebug();
}

}  // namespace vdl
