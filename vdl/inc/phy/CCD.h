// Continuous collision of geoms that move during a step. Time is the
// fraction of the step (0 at the start of each geom's motion, 1 at its end).
// A volume stage gives the interval in which two geoms may touch; a
// time-of-impact stage narrows it by bisection with the exact overlap test,
// down to a tolerance. Call a volume stage first and, when it answers true,
// the matching time-of-impact function with the same interval. The mesh
// functions take a ground-mesh geom second; the candidate list belongs to
// the caller.
#pragma once

#include <cstdint>
#include <vector>

#include "phy/CGeom.h"

namespace vdl {
namespace phy {

bool CCD_ComputeOverlapTimeIntervalBV_GeomVsGeom(CGeom* a, CGeom* b, col::TIntervalMinMax& out);
// On true mMax is the earliest fraction found in contact and mMin the latest
// found apart; `count` receives the number of overlap tests.
bool CCD_ComputeOverlapTOI_GeomVsGeom(CGeom* a, CGeom* b, col::TIntervalMinMax& interval, float tolerance,
                                      unsigned& count, col::TPairCache* cache);
bool CCD_ComputeOverlapTimeIntervalBV_GeomVsTriMesh(CGeom* a, CGeom* mesh, col::TIntervalMinMax& out,
                                                    std::vector<uint16_t>& triangles);
// The bracket ends where a's centre path first crosses a candidate triangle
// from its front side (the smallest crossing over all candidates).
bool CCD_ComputeOverlapTOI_GeomVsTriMesh(CGeom* a, CGeom* mesh, col::TIntervalMinMax& interval,
                                         const std::vector<uint16_t>& triangles, float tolerance, unsigned& count);

}  // namespace phy
}  // namespace vdl
