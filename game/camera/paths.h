// The game's path library over LayoutPath records (game/instances/layout_path.h): a uniform cubic
// B-spline through the path's control points, segment s using points s..s+3, measured by the arc
// lengths stored with the path and by chord sums at parameter steps of 0.01 inside a segment, and
// searched for the point nearest to a target by a forward-difference scan and FindMinimum.
//
// Paths come from discs and mods: a path with fewer than four points, no tables, or a scan step of
// one of its segments outside [1/8192, 1] is treated as empty (no nearest point, the first point at
// every fraction), so no table is read out of its range and no scan is endless. Game fiber only.
#pragma once

#include "game/camera/nearest_search.h"
#include "game/instances/layout_path.h"

// Writes the point of the path nearest to `position` into `out` and answers its fraction of the
// path's length (callers clamp it to [0, 1]); an empty path answers 0 with `out` = `position`.
// Also NearestPathFraction.
f32 NearestPointOnPath(LayoutPath* path, const Vector4* position, Vector4* out);
// Writes the unit direction of travel (w = 1) at the fraction `fraction` of the path's length;
// (0, 0, 0, 1) where the path does not move or is empty. Also FUN_00189550_n32.
void PathDirectionAt(LayoutPath* path, Vector4* out, f32 fraction);
// Writes the point at the fraction `fraction` of the path's length; answers the parameter reached
// in its segment. An empty path gives its first point (the origin when it has none) and 0.
f32 PathPointAt(LayoutPath* path, Vector4* out, f32 fraction);

// Whether the path has segments and tables a search and a walk can use.
bool PathUsable(const LayoutPath* path);

// The four B-spline weights at t: (t³, t², t, 1) by the basis matrix.
void PathWeightsAt(Vector4* out, f32 t);
// The basis matrix (row r: the coefficients of t^(3-r); column c: control point c).
const Matrix4x4* PathBasis();
// The point of segment `segment` at t (all four components weighted).
void PathSegmentPoint(const LayoutPath* path, s32 segment, f32 t, Vector4* out);
// The derivative of segment `segment` at t (w = 1).
void PathDerivative(const LayoutPath* path, Vector4* out, s32 segment, f32 t);
// The unit derivative (w = 1); xyz 0 where it vanishes.
void PathDirectionIn(const LayoutPath* path, Vector4* out, s32 segment, f32 t);
// The chord length of the segment from 0 to t in steps of 0.01; 0 below t = 0.01.
f32 PathLengthIn(const LayoutPath* path, s32 segment, f32 t);
// Walks the segment by chords until `distance`: writes the last sample short of it, answers the
// first parameter that reaches it (1, with the last sample, when none does).
f32 PathShareAtDistance(const LayoutPath* path, Vector4* out, s32 segment, f32 distance);
// The forward-difference table of the segment of the four points `points` for step h.
void ForwardDifferences(const Vector4* points, Matrix4x4* table, f32 h);
// out.xyz = v.x·row0 + v.y·row1 + v.z·row2 + v.w·row3, out.w = 1 (out may be v).
void TransformVectorByRows(const Matrix4x4* m, const Vector4* v, Vector4* out);

// Fills `result` with the nearest point of the candidate segments around the nearest control
// point; answers the outcome of the last segment searched. The caller sets result->segment to -1.
bool FindNearest(LayoutPath* path, const Vector4* target, NearestPointResult* result);
// Searches one segment; true when `result` was improved. Rewrites the path's scratch.
bool NearestInSegment(LayoutPath* path, const Vector4* target, NearestPointResult* result,
                      s32 segment);
// The result's fraction of the path's total length; 0 for no result or no length.
f32 PathNearestParameter(const LayoutPath* path, const NearestPointResult* result);
// FindMinimum on the path's current segment from (t, d); answers its status.
s32 RefineNearest(LayoutPath* path, f32* t, f32* d);
// The squared distance from the path's target to its current segment's point at t.
f32 SegmentDistanceSquared(const LayoutPath* path, f32 t);
// The measure of the searches: user is the path's guest address.
f32 SegmentDistanceMeasure(s32 user, f32 t);

// Writes the maths' shared constants: the default box (its first vector the origin point), the
// joint scale (1, 1, 1, 1) and the three unit-axis points. Run once at start (retail 0x0018B4C0).
void InitMathConstants();
// Runs InitMathConstants for the start-up pass (1, 0xFFFF) only.
void FUN_0018f7b8(s32 initialise, s32 priority);
