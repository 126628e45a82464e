// fuzz-libraries: varnoke_web varnoke_platform
// The bookmarks file reader on arbitrary bytes, then a write of what it
// read and a second read: every entry must come back as it was, no title
// may hold a TAB or a line break, no address may be empty or past the
// capacity, and the second read must find no damage.
#include "platform/AddressCapacity.h"
#include "web/Bookmarks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

void Fail(const char* what)
{
    std::fprintf(stderr, "fuzz_bookmarks: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BookmarksText first = ReadBookmarksText(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const Bookmark& entry : first.entries) {
        if (entry.title.find_first_of("\t\r\n") != std::string::npos)
            Fail("a title holds a field or line end");
        if (entry.title.size() > kWebTitleLimit)
            Fail("a title is longer than its limit");
        if (entry.url.empty() || entry.url.size() >= kAddressCapacity)
            Fail("an address is empty or too long");
        if (!IsValidUTF8(entry.title) || !IsValidUTF8(entry.url))
            Fail("an entry is not UTF-8");
    }
    std::string file = WriteBookmarksText(first.entries);
    BookmarksText second = ReadBookmarksText(file);
    if (second.damagedLines != 0)
        Fail("the written file reads as damaged");
    if (second.entries.size() != first.entries.size())
        Fail("the written file does not give back every entry");
    for (size_t index = 0; index < first.entries.size(); ++index) {
        if (first.entries[index].title != second.entries[index].title ||
            first.entries[index].url != second.entries[index].url)
            Fail("an entry changed");
    }
    if (WriteBookmarksText(second.entries) != file)
        Fail("writing what was read back gives other bytes");
    return 0;
}
