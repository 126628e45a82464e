// What the machine offers for drawing, as far as the program must know: a
// window's web view drawn through OpenGL costs a core of the processor
// where no graphics device does the work (a virtual machine, a remote
// desktop), and is then better drawn in software.
#pragma once

#include <filesystem>

// Whether `folder` holds a render node of a graphics device ("renderD128"),
// which the kernel makes for every GPU that can draw. False when the folder
// is missing or unreadable.
bool HasRenderNode(const std::filesystem::path& folder = "/dev/dri");
