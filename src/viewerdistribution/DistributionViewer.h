// Distribution as the open viewer drives it: its lists and the save that
// keeps the marks, and the automatic distribution on the viewer's idle tick.
#pragma once

#include "distribution/NewsDistribution.h"

// What automatic and test distribution need of the open viewer: its tree,
// its news list when the agent answers, and the save that keeps the marks.
DistributionViewer MakeDistributionViewer();

// Installs the automatic distribution in the viewer: its timer starts over
// when a viewer opens, and each idle tick with no worker running checks
// whether a distribution is due (CheckAutoDistribute). The shell calls it
// once at start-up.
void InstallAutoDistribution();
