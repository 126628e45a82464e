// What the agents' tests share: giving one order the way Varnoke gives it,
// from a worker task, and listing the files an agent wrote.
#pragma once

#include "distribution/AgentMessages.h"
#include "platform/Tasks.h"
#include "support/NetTestSupport.h"
#include "support/ScratchSpace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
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

// Every regular file under `root`, by its path relative to it, with its bytes.
inline std::map<std::string, std::string> FilesUnder(const std::filesystem::path& root)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> files;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_regular_file())
            files[fs::relative(it->path(), root).string()] = ReadBytes(it->path()).value_or("?");
    }
    return files;
}
