// Messages between Varnoke and its agents over the D-Bus session bus.
// Every program owns "org.varnoke.<creator>" and exports one method,
// org.varnoke.Events.Send(s class, s id, ay parameter) -> (i result, ay reply),
// on /org/varnoke/Events. Handlers are installed by class and ID; a message
// nobody handles answers kMessageNotHandledErr.
#pragma once

#include "platform/FourCharCode.h"
#include "platform/Status.h"

#include <coroutine>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// What a handler is given and gives back: the direct parameter bytes in, the
// reply's direct parameter bytes out; the returned status is the message's result.
using MessageHandler = std::function<OSStatus(std::string_view directParameter, std::string& reply)>;

struct MessageReply {
    OSStatus result = kNoErr;
    std::string reply;
};

enum class NameOwnership {
    kOwned,        // this process now owns the name
    kOwnedByOther, // another running process owns it
    kNoBus,        // no session bus could be reached
};

constexpr uint32_t kDefaultMessageTimeoutTicks = 60 * 60; // a minute, as the old default

// "org.varnoke.Rssv" for 'Rssv'.
std::string MessageServiceName(FourCharCode creator);

// Claims the well-known name of `creator` and exports the Events object. Handlers
// may be installed before or after; messages arrive through the event loop.
NameOwnership OwnMessageName(FourCharCode creator);

// Releases the name so that a new copy of the program can take it at once.
void ReleaseMessageName();

// Installs (or replaces) the handler of one class and ID.
void InstallMessageHandler(FourCharCode eventClass, FourCharCode eventID, MessageHandler handler);
void RemoveMessageHandler(FourCharCode eventClass, FourCharCode eventID);

// A handler whose answer comes later: it is given `answer`, which it calls
// once from the event loop, whenever the work behind the message is done;
// the sender waits meanwhile (up to its own time-out). Answering twice
// sends only the first. A message sent to the program's own name (no bus in
// between) finds no such handler: kMessageNotHandledErr.
using MessageAnswer = std::function<void(OSStatus result, std::string reply)>;
using DeferredMessageHandler = std::function<void(std::string_view directParameter, MessageAnswer answer)>;
void InstallDeferredMessageHandler(FourCharCode eventClass, FourCharCode eventID, DeferredMessageHandler handler);

// Runs the handler installed for class and ID as if the message had come over
// the bus; kMessageNotHandledErr when none is installed. Used for messages a
// program sends to itself.
MessageReply DispatchMessage(FourCharCode eventClass, FourCharCode eventID, std::string_view directParameter);

// Sends and blocks the caller (not the bus) until the reply or the time-out.
// kProcessNotFoundErr when nobody owns the target name, kMessageTimeoutErr
// when the reply does not come in time.
MessageReply SendMessageWithReply(FourCharCode target, FourCharCode eventClass, FourCharCode eventID,
                                  std::string_view directParameter,
                                  uint32_t timeoutTicks = kDefaultMessageTimeoutTicks);

// Sends with the no-reply-expected flag; nobody waits. kProcessNotFoundErr when
// nobody owns the target name, otherwise 0 once the message is queued.
OSStatus SendMessageNoReply(FourCharCode target, FourCharCode eventClass, FourCharCode eventID,
                            std::string_view directParameter = {});

// Sends and calls `done` from the event loop with the reply, so that a worker
// task can wait without blocking the others.
void SendMessageAsync(FourCharCode target, FourCharCode eventClass, FourCharCode eventID,
                      std::string_view directParameter, uint32_t timeoutTicks,
                      std::function<void(const MessageReply&)> done);

struct MessageAwaitState;

class MessageReplyAwaiter {
public:
    MessageReplyAwaiter(FourCharCode target, FourCharCode eventClass, FourCharCode eventID, std::string directParameter,
                        uint32_t timeoutTicks);
    MessageReplyAwaiter(MessageReplyAwaiter&&) noexcept;
    ~MessageReplyAwaiter();

    bool await_ready();
    void await_suspend(std::coroutine_handle<> handle);
    MessageReply await_resume();

private:
    std::unique_ptr<MessageAwaitState> m_state;
};

// Sends with a reply expected and suspends the calling worker task until the
// reply or the time-out; the event loop and the other tasks run meanwhile.
// The task resumes on a later turn of the loop, never inside the bus's signal.
// Without a QCoreApplication the send blocks instead.
//     MessageReply answer = co_await AwaitMessageReply(target, class, id, order, 600);
MessageReplyAwaiter AwaitMessageReply(FourCharCode target, FourCharCode eventClass, FourCharCode eventID,
                                      std::string directParameter, uint32_t timeoutTicks);

// "Is the agent running": whether the name of `creator` has an owner.
bool IsMessageNameOwned(FourCharCode creator);

// Unix process id of the name's owner, 0 when nobody owns it.
uint32_t GetMessageNameOwnerPID(FourCharCode creator);

// Whether the bus can start the program that owns `creator`'s name: a
// service file the bus has read names it.
bool IsMessageServiceActivatable(FourCharCode creator);

// Asks the bus to start that program and returns at once; a failure to
// start is logged when the bus tells it. kProcessNotFoundErr without a bus.
OSStatus StartMessageService(FourCharCode creator);

// Reply encodings: integers are big-endian.
std::string EncodeReplyBoolean(bool value);
std::string EncodeReplyShort(int16_t value);
std::string EncodeReplyLong(int32_t value);
std::string EncodeReplyRect(int16_t top, int16_t left, int16_t bottom, int16_t right);
// Reads a 'shor' reply; false when the bytes are not exactly two.
bool DecodeReplyShort(std::string_view reply, int16_t& value);
