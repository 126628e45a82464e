// fuzz-libraries: varnoke_importexport varnoke_feeds varnoke_filters varnoke_settings varnoke_model varnoke_platform
// A Firefox bookmarks export read from arbitrary bytes (ReaderFuzzChecks.h).
#include "ReaderFuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return readerfuzz::CheckReader(ReadFirefoxBookmarks, data, size);
}
