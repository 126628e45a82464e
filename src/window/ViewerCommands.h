// The viewer window's commands: the codes, labels, shortcuts and enabling
// rules are the core's table (viewer/ViewerCommandTable.h); the window
// makes one action of each (ViewerMenus.cpp), which its menu bar, toolbar,
// contextual menus and keys share, and performs them in ViewerCommands.cpp.
#pragma once

#include "viewer/ViewerCommandTable.h"

// The alternate way of a command: Alt held.
bool IsAlternateKeyHeld();
