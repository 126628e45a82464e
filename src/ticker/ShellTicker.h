// The ticker's face toward the shell: where messages from other programs go
// once the ticker strip is open, and its close at quit.
#pragma once

struct TickerMessage;

// The ticker's entry point for messages from other programs.
class ShellTicker {
public:
    virtual ~ShellTicker() = default;
    virtual void RegisterMessage(const TickerMessage& message) = 0;
    virtual void Close() = 0;
};
