// The hook for the application's own commands (ShellViewer.h).
#include "viewer/ShellViewer.h"

static ShellCommandHandler gShellCommandHandler = nullptr;

void SetShellCommandHandler(ShellCommandHandler handler)
{
    gShellCommandHandler = handler;
}

bool PerformShellCommand(FourCharCode command)
{
    return gShellCommandHandler ? gShellCommandHandler(command) : false;
}
