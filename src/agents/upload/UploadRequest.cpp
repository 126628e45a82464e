// The checks on an upload. They run before curl starts, so that a broken
// order is refused with its reason instead of surfacing as an exit status.
#include "agents/upload/UploadRequest.h"

#include "agents/common/AgentOrders.h"
#include "platform/Folders.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace {

// The schemes of kUploadProtocols, lower case, as an address starts them.
constexpr std::array<std::string_view, 5> kUploadSchemes = {"ftp", "ftps", "sftp", "http", "https"};

std::string LowerCase(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower;
}

bool IsUnsafeAddressByte(unsigned char c)
{
    return c <= 0x20 || c == 0x7F || c == '"' || c == '\'';
}

} // namespace

std::string ExpandTildeInPath(std::string_view path)
{
    if (path == "~")
        return GetHomeFolder().string();
    if (path.size() >= 2 && path[0] == '~' && path[1] == '/')
        return (GetHomeFolder() / std::string(path.substr(2))).string();
    return std::string(path);
}

Result<void> CheckUploadAddress(std::string_view address)
{
    if (address.empty())
        return RefuseOrder("the upload address is empty");
    if (address.front() == '-')
        return RefuseOrder("the upload address begins with \"-\"");
    if (std::any_of(address.begin(), address.end(), [](char c) { return IsUnsafeAddressByte((unsigned char)c); }))
        return RefuseOrder("the upload address holds a space, a control character or a quote");
    const size_t separator = address.find("://");
    if (separator == std::string_view::npos || separator == 0)
        return RefuseOrder("the upload address has no scheme (such as ftp://)");
    const std::string scheme = LowerCase(address.substr(0, separator));
    if (std::find(kUploadSchemes.begin(), kUploadSchemes.end(), scheme) == kUploadSchemes.end())
        return RefuseOrder("the scheme \"" + scheme + "\" is not one of ftp, ftps, sftp, http and https");
    if (address.size() == separator + 3)
        return RefuseOrder("the upload address has no host");
    return {};
}

Result<void> CheckUploadFile(std::string_view path)
{
    if (path.empty())
        return RefuseOrder("the file to upload is not named");
    const std::filesystem::path file{std::string(path)};
    if (!file.is_absolute())
        return RefuseOrder("the file to upload is not named by an absolute path: " + std::string(path));
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (!std::filesystem::exists(status))
        return RefuseOrder("the file to upload does not exist: " + std::string(path));
    if (std::filesystem::is_directory(status))
        return RefuseOrder("the file to upload is a folder: " + std::string(path));
    if (!std::filesystem::is_regular_file(status))
        return RefuseOrder("the file to upload is not a plain file: " + std::string(path));
    return {};
}

Result<void> CheckUploadUser(std::string_view userID)
{
    if (userID.find(':') != std::string_view::npos)
        return RefuseOrder("the user name holds a colon");
    return {};
}

Result<UploadRequest> CheckUploadRequest(UploadRequest request)
{
    request.filePath = ExpandTildeInPath(request.filePath);
    const Result<void> checks[] = {
        CheckUploadFile(request.filePath),
        CheckUploadAddress(request.uploadPath),
        CheckUploadUser(request.userID),
    };
    for (const Result<void>& check : checks) {
        if (!check)
            return check.GetFailure();
    }
    return request;
}

Result<UploadRequest> ReadTarvishOrder(std::string_view bytes)
{
    Result<UploadOrder> order = ParseUploadOrder(bytes);
    if (!order)
        return order.GetFailure();
    return CheckUploadRequest(
        UploadRequest{std::move(order->filePath), std::move(order->uploadPath), std::move(order->userID), {}});
}
