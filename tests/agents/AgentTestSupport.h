// What the agents' tests share: giving one order the way Varnoke gives it,
// from a worker task.
#pragma once

#include "distribution/AgentMessages.h"
#include "platform/Tasks.h"
#include "support/NetTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

// Runs one order in a worker task and waits, at most `milliseconds`, for its
// status; kGenericErr when none came.
inline OSStatus GiveOrder(std::function<AgentOrderAwaiter()> send, int milliseconds = 30000)
{
    auto done = std::make_shared<std::optional<OSStatus>>();
    auto task = [](std::function<AgentOrderAwaiter()> send,
                   std::shared_ptr<std::optional<OSStatus>> done) -> WorkerTask { *done = co_await send(); };
    StartWorkerTask(task(std::move(send), done));
    EXPECT_TRUE(SpinUntil([&] { return done->has_value(); }, milliseconds));
    return done->value_or(kGenericErr);
}
