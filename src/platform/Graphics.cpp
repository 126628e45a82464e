// The graphics device test.
#include "platform/Graphics.h"

#include <string>
#include <system_error>

bool HasRenderNode(const std::filesystem::path& folder)
{
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (entry->path().filename().string().starts_with("renderD"))
            return true;
    }
    return false;
}
