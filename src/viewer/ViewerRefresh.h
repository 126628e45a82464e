// The viewer's face toward the refresh cycle (refresh/RefreshViewer.h): the
// model the cycle fills and the operations it calls, installed while the
// viewer is open.
#pragma once

#include "refresh/RefreshViewer.h"

RefreshViewer& GetViewerRefreshFace();
