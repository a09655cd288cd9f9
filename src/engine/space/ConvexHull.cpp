/*
 * Flattens the points into one x, y, z coordinate array, runs Qhull on it in three dimensions with
 * triangulated output ("Qt"), and reads back each three-cornered facet as a HullFace whose corners
 * are indices into the points. Qhull's state lives on the stack and is freed after the run whether
 * or not it failed; a failed run returns no faces.
 */
#include "space/ConvexHull.h"

extern "C"
{
#include <libqhull_r/qhull_ra.h>
}

#include <cstdio>
#include <memory>

namespace flyvane
{
namespace
{
struct CloseFile
{
    void operator()(FILE* f) const
    {
        std::fclose(f);
    }
};
} // namespace

std::vector<HullFace> convexHullFaces(const Direction* points, int numPoints)
{
    std::vector<HullFace> faces;

    if (numPoints < 4)
        return faces;

    // Qhull reports its errors on a stream; callers say what went wrong in their own words.
    const std::unique_ptr<FILE, CloseFile> quiet(std::fopen("/dev/null", "w"));
    std::vector<coordT> coordinates;

    for (int i = 0; i < numPoints; ++i)
        coordinates.insert(coordinates.end(), { points[i].x, points[i].y, points[i].z });

    qhT state;
    qhT* qh = &state;
    qh_zero(qh, quiet.get());
    char flags[] = "qhull Qt";
    // A nonzero result means Qhull found no hull, and the faces stay empty.
    const auto failed = qh_new_qhull(qh, 3, numPoints, coordinates.data(), False, flags, nullptr, quiet.get());

    if (!failed)
    {
        facetT* facet;
        vertexT *vertex, **vertexp;

        // A facet's plane is normal·p + offset = 0 with the normal pointing outwards, so at the
        // origin (the head) the signed distance is offset, and its negation is how far inside the
        // head lies.
        FORALLfacets
        {
            HullFace face;
            face.headInside = -facet->offset;
            auto count = 0;

            FOREACHvertex_(facet->vertices)
            {
                // Only the first three vertices fit in a face; a facet with more is dropped below.
                if (count < 3)
                    face.corner[static_cast<size_t>(count)] = qh_pointid(qh, vertex->point);
                ++count;
            }

            if (count == 3)
                faces.push_back(face);
        }
    }

    // Runs on success and on failure alike, so nothing Qhull allocated outlives the call.
    qh_freeqhull(qh, !qh_ALL);
    int curlong = 0, totlong = 0;
    qh_memfreeshort(qh, &curlong, &totlong);
    return faces;
}
} // namespace flyvane
