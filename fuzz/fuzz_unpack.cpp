// fuzz-libraries: varnoke_net varnoke_platform
// Packed response bodies (gzip, deflate, brotli) as a server may send
// them, cut into pieces of any size: unpacking never reads or writes out of
// bounds and never keeps more than the body limit.
#include "net/BodyFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

void Fail(const char* what)
{
    std::fprintf(stderr, "fuzz_unpack: %s\n", what);
    std::abort();
}

std::filesystem::path Target()
{
    static std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "varnoke-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            Fail("no scratch folder");
        return std::filesystem::path(pattern);
    }();
    return folder / "body";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The first byte picks the coding and the piece size.
    constexpr ContentCoding kCodings[] = {ContentCoding::kGzip, ContentCoding::kDeflate, ContentCoding::kBrotli,
                                          ContentCoding::kGzip};
    ContentCoding coding = kCodings[data[0] & 3];
    size_t piece = 1 + (data[0] >> 2);
    const char* body = reinterpret_cast<const char*>(data + 1);
    size_t length = size - 1;
    std::filesystem::path target = Target();
    std::error_code error;
    std::filesystem::remove(target, error);
    {
        BodyFile file(target);
        if (file.Open() != kNoErr)
            Fail("cannot open the body file");
        file.SetContentCoding(coding);
        OSStatus status = kNoErr;
        for (size_t at = 0; at < length && status == kNoErr; at += piece)
            status = file.Append(body + at, std::min(piece, length - at));
        if (status == kNoErr)
            status = file.Commit();
        if (status == kNoErr && std::filesystem::file_size(target, error) > kMaxUnpackedBodyBytes)
            Fail("more than the limit was kept");
    }
    return 0;
}
