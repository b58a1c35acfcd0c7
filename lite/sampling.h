// Location sampling: one location per copy at the template's points, along its edges weighted
// by length, or inside its triangles weighted by area.
#pragma once

#include "host/modeler_services.h"

// One draw of the module's generator scaled to [0, 1], both ends reachable.
double unitRandom();

// The samplers fill the location table with the location count's worth of entries; 0 on
// success, else the error of the scan or of the template (4 degenerate or no weight, 5 not
// tripled).
int sampleAtPoints(MeshEditSession *session);
int sampleAlongEdges(MeshEditSession *session);
int sampleOnPolygons(MeshEditSession *session);

// The entry a cumulative search picks: the first whose running sum (left-to-right additions of
// the weights, as stored in `runningSums`) exceeds `r`; `fallback` when none does.  A binary
// search over the running sums, so a run costs O(log count) per copy.
int chooseByRunningSum(const double *runningSums, int count, double r, int fallback);
