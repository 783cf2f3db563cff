/*
 * Picks the overlap or contact test for two shapes from a square table indexed by their type
 * numbers. Init fills the table with instances of GenOverlap and GenContact, which cast the shapes
 * to their classes, put the lower type first and call the matching OverlapPair or ContactPair.
 * Those pull centres, axes and sizes out of the shapes and transforms and hand them to the
 * geometric tests in `col`. Spheres, capsules and boxes against a ground mesh first collect
 * candidate faces from its tree into a shared scratch list, then go through the SubMesh functions,
 * which also accept a face list from outside. Init has to run before the first Overlap or Contact.
 */
#include "phy/shapes/PairDispatch.h"

#include <cmath>
#include <type_traits>
#include <utility>
#include <vector>

#include "phy/col/TestContact.h"
#include "phy/col/TestOverlap.h"
#include "phy/col/TriTreeQuery.h"
#include "phy/res/CTriMesh_Descriptor.h"

namespace vdl {
namespace phy {

using col::TContactManifold;
using col::TMat34;
using col::TPairCache;
using col::TVec3;

// Stands for the cylinder type in the table; never instantiated.
class TShapeCylinder : public IShape {};

// Row is the type of the first shape, column that of the second; FillRow and the two dispatch
// functions have to agree on this layout.
SPairwiseTestDispatcher::TEntry SPairwiseTestDispatcher::mTable[IShape::kNumTypes * IShape::kNumTypes];

namespace {

// Scratch face lists of the ground-mesh adapters: storage kept between calls.
std::vector<uint16_t> sTmpVecFaceIdxContact;
// Kept apart from the contact list, so an overlap test does not disturb faces gathered for a
// contact test. Both lists are shared by all callers, so ground-mesh tests cannot run on two
// threads at once.
std::vector<uint16_t> sTmpVecFaceIdxOverlap;

// Up direction given to the ContactSubMesh functions, in the same frame as the mesh.
const TVec3 kUp(0.0f, 0.0f, 1.0f);

TVec3 Centre(const TMat34& t) { return t.GetTranslation(); }
// Capsules lie along column 1 of their transform.
TVec3 Axis(const TMat34& t) { return col::Column(t, 1); }
// Plane tests read only this column and mOffset: the plane is the set of points p with Dot(n, p) +
// mOffset = 0. The translation of a plane's transform has no effect on them.
TVec3 PlaneNormal(const TMat34& t) { return col::Column(t, 2); }

// Maps a shape class to its type number at compile time. The general template has no body, so
// using a class without a specialisation stops the build instead of picking a wrong table entry.
template <class T>
struct ShapeTypeOf;
template <>
struct ShapeTypeOf<TShapeSphere> : std::integral_constant<int, IShape::eSphere> {};
template <>
struct ShapeTypeOf<TShapeCapsule> : std::integral_constant<int, IShape::eCapsule> {};
template <>
struct ShapeTypeOf<TShapeBox> : std::integral_constant<int, IShape::eBox> {};
template <>
struct ShapeTypeOf<TShapeCylinder> : std::integral_constant<int, IShape::eCylinder> {};
template <>
struct ShapeTypeOf<TShapeConvexTriMesh> : std::integral_constant<int, IShape::eConvexTriMesh> {};
template <>
struct ShapeTypeOf<TShapePlane> : std::integral_constant<int, IShape::ePlane> {};
template <>
struct ShapeTypeOf<TShapeGroundTriMesh> : std::integral_constant<int, IShape::eGroundTriMesh> {};

// Pairs without a test (cylinder, plane with plane or ground, ground with ground).
template <class A, class B>
bool OverlapPair(const A*, const TMat34&, const B*, const TMat34&, TPairCache*) {
    // Chosen only if no plain overload takes the pair, since C++ prefers a non-template function
    // when both match equally well. A new pair whose overload is forgotten, or written with the
    // higher type first, therefore still compiles and quietly ends here.
    return false;
}
template <class A, class B>
bool ContactPair(const A*, const TMat34&, const B*, const TMat34&, TContactManifold&, TPairCache*) {
    // Leaves the manifold untouched.
    return false;
}

// Sphere.
bool OverlapPair(const TShapeSphere* a, const TMat34& ta, const TShapeSphere* b, const TMat34& tb, TPairCache*) {
    // Compares squared lengths and so needs no square root. The test is strict: radii 1 and 2 at
    // distance 3 give 9 < 9, so spheres that just touch do not overlap.
    const TVec3 d = Centre(ta) - Centre(tb);
    const float r = a->mRadius + b->mRadius;
    return Dot(d, d) < r * r;
}
bool ContactPair(const TShapeSphere* a, const TMat34& ta, const TShapeSphere* b, const TMat34& tb,
                 TContactManifold& m, TPairCache*) {
    return col::ContactSphereVsSphere(Centre(ta), a->mRadius, Centre(tb), b->mRadius, m);
}
bool OverlapPair(const TShapeSphere* a, const TMat34& ta, const TShapeCapsule* b, const TMat34& tb, TPairCache*) {
    // Capsule calls take centre, axis, radius and height in this order; radius and height are
    // plain numbers side by side, and the compiler would not notice a swap.
    return col::OverlapSphereVsCapsule(Centre(ta), a->mRadius, Centre(tb), Axis(tb), b->mRadius, b->mHeight);
}
bool ContactPair(const TShapeSphere* a, const TMat34& ta, const TShapeCapsule* b, const TMat34& tb,
                 TContactManifold& m, TPairCache*) {
    return col::ContactSphereVsCapsule(Centre(ta), a->mRadius, Centre(tb), Axis(tb), b->mRadius, b->mHeight, m);
}
bool OverlapPair(const TShapeSphere* a, const TMat34& ta, const TShapeBox* b, const TMat34& tb, TPairCache*) {
    return col::OverlapSphereVsBox(Centre(ta), a->mRadius, tb, b->mHalfSizes);
}
bool ContactPair(const TShapeSphere* a, const TMat34& ta, const TShapeBox* b, const TMat34& tb, TContactManifold& m,
                 TPairCache* pc) {
    return col::ContactSphereVsBox(Centre(ta), a->mRadius, tb, b->mHalfSizes, m, pc);
}
bool OverlapPair(const TShapeSphere* a, const TMat34& ta, const TShapeConvexTriMesh* b, const TMat34& tb,
                 TPairCache* pc) {
    // The mesh pointer is dereferenced without a check, here and in the other mesh pairs, so a
    // shape needs its mesh before it is tested.
    return col::OverlapSphereVsConvexTriMesh(Centre(ta), a->mRadius, tb, *b->mMesh, pc);
}
bool ContactPair(const TShapeSphere* a, const TMat34& ta, const TShapeConvexTriMesh* b, const TMat34& tb,
                 TContactManifold& m, TPairCache* pc) {
    return col::ContactSphereVsConvexTriMesh(Centre(ta), a->mRadius, tb, *b->mMesh, m, pc);
}
bool OverlapPair(const TShapeSphere* a, const TMat34& ta, const TShapePlane* b, const TMat34& tb, TPairCache*) {
    // Signed distance of the centre from the plane, positive on the side the normal points to; it
    // is a true distance only for a normal of unit length.
    const float s = Dot(PlaneNormal(tb), Centre(ta)) + b->mOffset;
    // A half-space is solid below its surface, a plane is a thin sheet. With radius 1 and s = -5
    // the sphere overlaps the half-space but not the plane; with s = -0.5 it overlaps both.
    return b->mHalfSpace ? s - a->mRadius < 0.0f : a->mRadius > std::fabs(s);
}
bool ContactPair(const TShapeSphere* a, const TMat34& ta, const TShapePlane* b, const TMat34& tb, TContactManifold& m,
                 TPairCache*) {
    // The same mHalfSpace choice as in the overlap test, so both tests treat the shape as the same
    // solid or sheet.
    return b->mHalfSpace ? col::ContactSphereVsHalfspace(Centre(ta), a->mRadius, PlaneNormal(tb), b->mOffset, m)
                         : col::ContactSphereVsPlane(Centre(ta), a->mRadius, PlaneNormal(tb), b->mOffset, m);
}

// Capsule.
bool OverlapPair(const TShapeCapsule* a, const TMat34& ta, const TShapeCapsule* b, const TMat34& tb, TPairCache*) {
    return col::OverlapCapsuleVsCapsule(Centre(ta), Axis(ta), a->mRadius, a->mHeight, Centre(tb), Axis(tb), b->mRadius,
                                        b->mHeight);
}
bool ContactPair(const TShapeCapsule* a, const TMat34& ta, const TShapeCapsule* b, const TMat34& tb,
                 TContactManifold& m, TPairCache*) {
    return col::ContactCapsuleVsCapsule(Centre(ta), Axis(ta), a->mRadius, a->mHeight, Centre(tb), Axis(tb), b->mRadius,
                                        b->mHeight, m);
}
bool OverlapPair(const TShapeCapsule* a, const TMat34& ta, const TShapeBox* b, const TMat34& tb, TPairCache* pc) {
    // The cache is handed on here, while the sphere against box overlap does without it: whether a
    // pair uses the cache is decided overload by overload.
    return col::OverlapCapsuleVsBox(Centre(ta), Axis(ta), a->mRadius, a->mHeight, tb, b->mHalfSizes, pc);
}
bool ContactPair(const TShapeCapsule* a, const TMat34& ta, const TShapeBox* b, const TMat34& tb, TContactManifold& m,
                 TPairCache* pc) {
    return col::ContactCapsuleVsBox(Centre(ta), Axis(ta), a->mRadius, a->mHeight, tb, b->mHalfSizes, m, pc);
}
bool OverlapPair(const TShapeCapsule* a, const TMat34& ta, const TShapeConvexTriMesh* b, const TMat34& tb,
                 TPairCache* pc) {
    return col::OverlapCapsuleVsConvexTriMesh(Centre(ta), Axis(ta), a->mRadius, a->mHeight, tb, *b->mMesh, pc);
}
bool ContactPair(const TShapeCapsule* a, const TMat34& ta, const TShapeConvexTriMesh* b, const TMat34& tb,
                 TContactManifold& m, TPairCache* pc) {
    return col::ContactCapsuleVsConvexTriMesh(Centre(ta), Axis(ta), a->mRadius, a->mHeight, tb, *b->mMesh, m, pc);
}
bool OverlapPair(const TShapeCapsule* a, const TMat34& ta, const TShapePlane* b, const TMat34& tb, TPairCache*) {
    // Keeps the split between solid half-space and thin plane in step with ContactPair below; a
    // change to one of the two belongs in both.
    return b->mHalfSpace
               ? col::OverlapCapsuleVsHalfspace(Centre(ta), Axis(ta), a->mRadius, a->mHeight, PlaneNormal(tb), b->mOffset)
               : col::OverlapCapsuleVsPlane(Centre(ta), Axis(ta), a->mRadius, a->mHeight, PlaneNormal(tb), b->mOffset);
}
bool ContactPair(const TShapeCapsule* a, const TMat34& ta, const TShapePlane* b, const TMat34& tb,
                 TContactManifold& m, TPairCache*) {
    return b->mHalfSpace ? col::ContactCapsuleVsHalfspace(Centre(ta), Axis(ta), a->mRadius, a->mHeight,
                                                          PlaneNormal(tb), b->mOffset, m)
                         : col::ContactCapsuleVsPlane(Centre(ta), Axis(ta), a->mRadius, a->mHeight, PlaneNormal(tb),
                                                      b->mOffset, m);
}

// Box.
bool OverlapPair(const TShapeBox* a, const TMat34& ta, const TShapeBox* b, const TMat34& tb, TPairCache* pc) {
    return col::OverlapBoxVsBox(ta, a->mHalfSizes, tb, b->mHalfSizes, pc);
}
bool ContactPair(const TShapeBox* a, const TMat34& ta, const TShapeBox* b, const TMat34& tb, TContactManifold& m,
                 TPairCache* pc) {
    return col::ContactBoxVsBox(ta, a->mHalfSizes, tb, b->mHalfSizes, m, pc);
}
bool OverlapPair(const TShapeBox* a, const TMat34& ta, const TShapeConvexTriMesh* b, const TMat34& tb,
                 TPairCache* pc) {
    return col::OverlapBoxVsConvexTriMesh(ta, a->mHalfSizes, tb, *b->mMesh, pc);
}
bool ContactPair(const TShapeBox* a, const TMat34& ta, const TShapeConvexTriMesh* b, const TMat34& tb,
                 TContactManifold& m, TPairCache* pc) {
    return col::ContactBoxVsConvexTriMesh(ta, a->mHalfSizes, tb, *b->mMesh, m, pc);
}
bool OverlapPair(const TShapeBox* a, const TMat34& ta, const TShapePlane* b, const TMat34& tb, TPairCache*) {
    // The box goes in as its whole transform and half sizes, not as centre and axis, because its
    // orientation about all three axes matters.
    return b->mHalfSpace ? col::OverlapBoxVsHalfspace(ta, a->mHalfSizes, PlaneNormal(tb), b->mOffset)
                         : col::OverlapBoxVsPlane(ta, a->mHalfSizes, PlaneNormal(tb), b->mOffset);
}
bool ContactPair(const TShapeBox* a, const TMat34& ta, const TShapePlane* b, const TMat34& tb, TContactManifold& m,
                 TPairCache*) {
    return b->mHalfSpace ? col::ContactBoxVsHalfspace(ta, a->mHalfSizes, PlaneNormal(tb), b->mOffset, m)
                         : col::ContactBoxVsPlane(ta, a->mHalfSizes, PlaneNormal(tb), b->mOffset, m);
}

// Convex mesh.
bool OverlapPair(const TShapeConvexTriMesh* a, const TMat34& ta, const TShapeConvexTriMesh* b, const TMat34& tb,
                 TPairCache* pc) {
    // Both shapes have the same type, so they arrive in the caller's order and the cache sees that
    // order too.
    return col::OverlapConvexTriMeshVsConvexTriMesh(ta, *a->mMesh, tb, *b->mMesh, pc);
}
bool ContactPair(const TShapeConvexTriMesh* a, const TMat34& ta, const TShapeConvexTriMesh* b, const TMat34& tb,
                 TContactManifold& m, TPairCache* pc) {
    return col::ContactConvexTriMeshVsConvexTriMesh(ta, *a->mMesh, tb, *b->mMesh, m, pc);
}
bool OverlapPair(const TShapeConvexTriMesh* a, const TMat34& ta, const TShapePlane* b, const TMat34& tb,
                 TPairCache*) {
    return b->mHalfSpace ? col::OverlapConvexTriMeshVsHalfspace(ta, *a->mMesh, PlaneNormal(tb), b->mOffset)
                         : col::OverlapConvexTriMeshVsPlane(ta, *a->mMesh, PlaneNormal(tb), b->mOffset);
}
bool ContactPair(const TShapeConvexTriMesh* a, const TMat34& ta, const TShapePlane* b, const TMat34& tb,
                 TContactManifold& m, TPairCache* pc) {
    return b->mHalfSpace ? col::ContactConvexTriMeshVsHalfspace(ta, *a->mMesh, PlaneNormal(tb), b->mOffset, m, pc)
                         : col::ContactConvexTriMeshVsPlane(ta, *a->mMesh, PlaneNormal(tb), b->mOffset, m, pc);
}
bool OverlapPair(const TShapeConvexTriMesh* a, const TMat34& ta, const TShapeGroundTriMesh* b, const TMat34& tb,
                 TPairCache*) {
    // Unlike the primitives below, this pair uses neither the tree query here nor the scratch
    // list, and it does pass on the ground mesh's transform.
    return col::OverlapConvexTriMeshVsTriMesh(ta, *a->mMesh, tb, *b->mMesh);
}
bool ContactPair(const TShapeConvexTriMesh*, const TMat34&, const TShapeGroundTriMesh*, const TMat34&,
                 TContactManifold&, TPairCache*) {
    return false;
}

// Primitives against a ground mesh, through its triangle tree.
bool OverlapPair(const TShapeSphere* a, const TMat34& ta, const TShapeGroundTriMesh* b, const TMat34& tb,
                 TPairCache*) {
    // Empties what the previous ground test left, so that old faces cannot be tested against this
    // shape.
    sTmpVecFaceIdxOverlap.clear();
    // The sphere's centre goes to the tree as it is, without applying `tb`: shape and ground mesh
    // are taken to share one coordinate frame. The query only narrows down the faces;
    // OverlapSubMesh then tests the triangles themselves.
    if (!col::HitSph(b->mMesh->mTree, Centre(ta), a->mRadius, &sTmpVecFaceIdxOverlap)) return false;
    return OverlapSubMesh(a, ta, b, tb, sTmpVecFaceIdxOverlap.data(), unsigned(sTmpVecFaceIdxOverlap.size()));
}
bool ContactPair(const TShapeSphere* a, const TMat34& ta, const TShapeGroundTriMesh* b, const TMat34& tb,
                 TContactManifold& m, TPairCache* pc) {
    sTmpVecFaceIdxContact.clear();
    if (!col::HitSph(b->mMesh->mTree, Centre(ta), a->mRadius, &sTmpVecFaceIdxContact)) return false;
    // The pointer leads into the scratch list and holds good only until the next ground contact
    // test, so the face list must not be kept.
    return ContactSubMesh(a, ta, b, tb, sTmpVecFaceIdxContact.data(), unsigned(sTmpVecFaceIdxContact.size()), m, pc);
}
bool OverlapPair(const TShapeCapsule* a, const TMat34& ta, const TShapeGroundTriMesh* b, const TMat34& tb,
                 TPairCache*) {
    sTmpVecFaceIdxOverlap.clear();
    // The capsule itself is the query shape, with the same centre, axis, radius and height that
    // the triangle tests get afterwards.
    if (!col::HitCap(b->mMesh->mTree, Centre(ta), Axis(ta), a->mRadius, a->mHeight, &sTmpVecFaceIdxOverlap)) {
        return false;
    }
    return OverlapSubMesh(a, ta, b, tb, sTmpVecFaceIdxOverlap.data(), unsigned(sTmpVecFaceIdxOverlap.size()));
}
bool ContactPair(const TShapeCapsule* a, const TMat34& ta, const TShapeGroundTriMesh* b, const TMat34& tb,
                 TContactManifold& m, TPairCache* pc) {
    sTmpVecFaceIdxContact.clear();
    if (!col::HitCap(b->mMesh->mTree, Centre(ta), Axis(ta), a->mRadius, a->mHeight, &sTmpVecFaceIdxContact)) {
        return false;
    }
    return ContactSubMesh(a, ta, b, tb, sTmpVecFaceIdxContact.data(), unsigned(sTmpVecFaceIdxContact.size()), m, pc);
}
bool OverlapPair(const TShapeBox* a, const TMat34& ta, const TShapeGroundTriMesh* b, const TMat34& tb, TPairCache*) {
    sTmpVecFaceIdxOverlap.clear();
    // Queries with the oriented box, so `ta` supplies both its position and its rotation.
    if (!col::HitBox(b->mMesh->mTree, ta, a->mHalfSizes, &sTmpVecFaceIdxOverlap)) return false;
    return OverlapSubMesh(a, ta, b, tb, sTmpVecFaceIdxOverlap.data(), unsigned(sTmpVecFaceIdxOverlap.size()));
}
bool ContactPair(const TShapeBox* a, const TMat34& ta, const TShapeGroundTriMesh* b, const TMat34& tb,
                 TContactManifold& m, TPairCache* pc) {
    sTmpVecFaceIdxContact.clear();
    if (!col::HitBox(b->mMesh->mTree, ta, a->mHalfSizes, &sTmpVecFaceIdxContact)) return false;
    return ContactSubMesh(a, ta, b, tb, sTmpVecFaceIdxContact.data(), unsigned(sTmpVecFaceIdxContact.size()), m, pc);
}

// The cylinder has no shape class: its entries answer false without a cast.
template <class A, class B>
constexpr bool HasCylinder() {
    // Both operands are compile-time constants, so each table entry has a fixed answer.
    return ShapeTypeOf<A>::value == IShape::eCylinder || ShapeTypeOf<B>::value == IShape::eCylinder;
}

// The pair overloads have to be declared above this template. They sit in an unnamed namespace,
// where argument-dependent lookup at the point of use does not find them, so one added further
// down would be passed over in favour of the fallback that returns false.
template <class A, class B>
bool GenOverlap(const IShape* a, const TMat34& ta, const IShape* b, const TMat34& tb, TPairCache* pc) {
    // An ordinary `if`, so the code after it is still compiled for the cylinder. That is why
    // TShapeCylinder derives from IShape: the static_casts below would not compile otherwise.
    if (HasCylinder<A, B>()) return false;
    // Both branches are compiled for every pair, though only one runs. For a box and a sphere this
    // one names OverlapPair(box, sphere), which only the fallback template can satisfy.
    if (ShapeTypeOf<A>::value <= ShapeTypeOf<B>::value) {
        return OverlapPair(static_cast<const A*>(a), ta, static_cast<const B*>(b), tb, pc);
    }
    // Overlap is symmetric, so swapping the shapes with their transforms needs no correction of
    // the result. For two different types the cache is thus used in one fixed order, whichever
    // shape the caller names first.
    return OverlapPair(static_cast<const B*>(b), tb, static_cast<const A*>(a), ta, pc);
}

template <class A, class B>
bool GenContact(const IShape* a, const TMat34& ta, const IShape* b, const TMat34& tb, TContactManifold& m,
                TPairCache* pc) {
    if (HasCylinder<A, B>()) return false;
    if (ShapeTypeOf<A>::value <= ShapeTypeOf<B>::value) {
        return ContactPair(static_cast<const A*>(a), ta, static_cast<const B*>(b), tb, m, pc);
    }
    // The manifold is filled for (b, a) here, so it has to be turned round before the caller, who
    // asked for (a, b), reads it. Box against sphere, types 2 and 0, runs as sphere against box
    // and is then mirrored. Without a contact there is nothing to turn.
    if (!ContactPair(static_cast<const B*>(b), tb, static_cast<const A*>(a), ta, m, pc)) return false;
    m.Mirror();
    return true;
}

// Fills the row for first shape A. With seven types, row 1 begins at entry 7.
template <class A>
void FillRow(int row) {
    SPairwiseTestDispatcher::TEntry* e = &SPairwiseTestDispatcher::mTable[row * IShape::kNumTypes];
    // The literal column numbers have to equal the IShape type values, because dispatch indexes
    // with GetType(). Renumbering the types means changing this list, and also the argument order
    // of overloads whose types change places.
    e[0] = {&GenOverlap<A, TShapeSphere>, &GenContact<A, TShapeSphere>};
    e[1] = {&GenOverlap<A, TShapeCapsule>, &GenContact<A, TShapeCapsule>};
    e[2] = {&GenOverlap<A, TShapeBox>, &GenContact<A, TShapeBox>};
    e[3] = {&GenOverlap<A, TShapeCylinder>, &GenContact<A, TShapeCylinder>};
    e[4] = {&GenOverlap<A, TShapeConvexTriMesh>, &GenContact<A, TShapeConvexTriMesh>};
    e[5] = {&GenOverlap<A, TShapePlane>, &GenContact<A, TShapePlane>};
    e[6] = {&GenOverlap<A, TShapeGroundTriMesh>, &GenContact<A, TShapeGroundTriMesh>};
}

// Runs `overlap` on the listed faces and stops at the first hit, so the order of the list affects
// the cost but not the answer. An empty list gives false without reading `faces`.
template <class TPrimitiveOverlap>
bool EachFace(const CTriMesh_Descriptor& mesh, const uint16_t* faces, unsigned count, TPrimitiveOverlap overlap) {
    for (unsigned i = 0; i < count; ++i) {
        // List entries index mFaces directly and are not range-checked, so the list has to come
        // from this same mesh.
        const TFaceData& f = mesh.mFaces[faces[i]];
        // The plane stored with the face is passed along with its corners, which saves working out
        // a normal for every test.
        if (overlap(mesh.VertexPos(f.mVertex[0]), mesh.VertexPos(f.mVertex[1]), mesh.VertexPos(f.mVertex[2]),
                    f.mNormal, f.mD)) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Repeating the call is harmless as far as the contents go: it writes the same functions again. A
// new shape type needs a row here and a column in FillRow.
void SPairwiseTestDispatcher::Init() {
    FillRow<TShapeSphere>(IShape::eSphere);
    FillRow<TShapeCapsule>(IShape::eCapsule);
    FillRow<TShapeBox>(IShape::eBox);
    FillRow<TShapeCylinder>(IShape::eCylinder);
    FillRow<TShapeConvexTriMesh>(IShape::eConvexTriMesh);
    FillRow<TShapePlane>(IShape::ePlane);
    FillRow<TShapeGroundTriMesh>(IShape::eGroundTriMesh);
}

// GetType() has to name the object's real class: the chosen entry casts with static_cast, which
// checks nothing at run time.
bool SPairwiseTestDispatcher::Overlap(const IShape* a, const TMat34& ta, const IShape* b, const TMat34& tb,
                                      TPairCache* cache) {
    const int typeA = a->GetType();
    const int typeB = b->GetType();
    return mTable[typeA * IShape::kNumTypes + typeB].mOverlap(a, ta, b, tb, cache);
}

// The manifold comes back in the order (a, b) for either order of types, as GenContact undoes its
// own swap.
bool SPairwiseTestDispatcher::Contact(const IShape* a, const TMat34& ta, const IShape* b, const TMat34& tb,
                                      TContactManifold& m, TPairCache* cache) {
    const int typeA = a->GetType();
    const int typeB = b->GetType();
    return mTable[typeA * IShape::kNumTypes + typeB].mContact(a, ta, b, tb, m, cache);
}

// The mesh transform is left unnamed and unused, as in the other SubMesh functions: vertices and
// faces are read in the frame of `ta`. The list goes over in one call, so the contact test can
// weigh neighbouring faces together instead of one by one.
bool ContactSubMesh(const TShapeSphere* a, const TMat34& ta, const TShapeGroundTriMesh* mesh, const TMat34&,
                    const uint16_t* faces, unsigned count, TContactManifold& m, TPairCache* cache) {
    return col::ContactSphereVsGlobalSubMesh(Centre(ta), a->mRadius, *mesh->mMesh, kUp, faces, count, m, cache);
}
bool ContactSubMesh(const TShapeCapsule* a, const TMat34& ta, const TShapeGroundTriMesh* mesh, const TMat34&,
                    const uint16_t* faces, unsigned count, TContactManifold& m, TPairCache* cache) {
    return col::ContactCapsuleVsGlobalSubMesh(Centre(ta), Axis(ta), a->mRadius, a->mHeight, *mesh->mMesh, kUp, faces,
                                              count, m, cache);
}
bool ContactSubMesh(const TShapeBox* a, const TMat34& ta, const TShapeGroundTriMesh* mesh, const TMat34&,
                    const uint16_t* faces, unsigned count, TContactManifold& m, TPairCache* cache) {
    return col::ContactBoxVsGlobalSubMesh(ta, a->mHalfSizes, *mesh->mMesh, kUp, faces, count, m, cache);
}
// Works on a face list from its caller; no ContactPair in this unit gathers one for a convex mesh.
bool ContactSubMesh(const TShapeConvexTriMesh* a, const TMat34& ta, const TShapeGroundTriMesh* mesh, const TMat34&,
                    const uint16_t* faces, unsigned count, TContactManifold& m, TPairCache* cache) {
    return col::ContactConvexTriMeshVsGlobalSubMesh(ta, *a->mMesh, *mesh->mMesh, kUp, faces, count, m, cache);
}
bool OverlapSubMesh(const TShapeSphere* a, const TMat34& ta, const TShapeGroundTriMesh* mesh, const TMat34&,
                    const uint16_t* faces, unsigned count) {
    // Read once before the loop, since it is the same for every face. The lambda may capture it by
    // reference because EachFace calls it only while this function is running.
    const TVec3 c = Centre(ta);
    return EachFace(*mesh->mMesh, faces, count,
                    [&](const TVec3& v0, const TVec3& v1, const TVec3& v2, const TVec3& n, float d) {
                        return col::OverlapSphereVsTriangle(c, a->mRadius, v0, v1, v2, n, d);
                    });
}
// Takes no cache, unlike ContactSubMesh: each triangle is tested from scratch, and only a yes or
// no comes back.
bool OverlapSubMesh(const TShapeCapsule* a, const TMat34& ta, const TShapeGroundTriMesh* mesh, const TMat34&,
                    const uint16_t* faces, unsigned count) {
    const TVec3 c = Centre(ta), axis = Axis(ta);
    return EachFace(*mesh->mMesh, faces, count,
                    [&](const TVec3& v0, const TVec3& v1, const TVec3& v2, const TVec3& n, float d) {
                        return col::OverlapCapsuleVsTriangle(c, axis, a->mRadius, a->mHeight, v0, v1, v2, n, d);
                    });
}
bool OverlapSubMesh(const TShapeBox* a, const TMat34& ta, const TShapeGroundTriMesh* mesh, const TMat34&,
                    const uint16_t* faces, unsigned count) {
    // Nothing is worked out ahead of the loop here, because the triangle test takes the box's
    // transform as it stands.
    return EachFace(*mesh->mMesh, faces, count,
                    [&](const TVec3& v0, const TVec3& v1, const TVec3& v2, const TVec3& n, float d) {
                        return col::OverlapBoxVsTriangle(ta, a->mHalfSizes, v0, v1, v2, n, d);
                    });
}

}  // namespace phy
}  // namespace vdl
