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

bool CheckUploadAddress(std::string_view address, std::string& reason)
{
    if (address.empty()) {
        reason = "the upload address is empty";
        return false;
    }
    if (address.front() == '-') {
        reason = "the upload address begins with \"-\"";
        return false;
    }
    if (std::any_of(address.begin(), address.end(), [](char c) { return IsUnsafeAddressByte((unsigned char)c); })) {
        reason = "the upload address holds a space, a control character or a quote";
        return false;
    }
    const size_t separator = address.find("://");
    if (separator == std::string_view::npos || separator == 0) {
        reason = "the upload address has no scheme (such as ftp://)";
        return false;
    }
    const std::string scheme = LowerCase(address.substr(0, separator));
    if (std::find(kUploadSchemes.begin(), kUploadSchemes.end(), scheme) == kUploadSchemes.end()) {
        reason = "the scheme \"" + scheme + "\" is not one of ftp, ftps, sftp, http and https";
        return false;
    }
    if (address.size() == separator + 3) {
        reason = "the upload address has no host";
        return false;
    }
    return true;
}

bool CheckUploadFile(std::string_view path, std::string& reason)
{
    if (path.empty()) {
        reason = "the file to upload is not named";
        return false;
    }
    const std::filesystem::path file{std::string(path)};
    if (!file.is_absolute()) {
        reason = "the file to upload is not named by an absolute path: " + std::string(path);
        return false;
    }
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (!std::filesystem::exists(status)) {
        reason = "the file to upload does not exist: " + std::string(path);
        return false;
    }
    if (std::filesystem::is_directory(status)) {
        reason = "the file to upload is a folder: " + std::string(path);
        return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
        reason = "the file to upload is not a plain file: " + std::string(path);
        return false;
    }
    return true;
}

bool CheckUploadUser(std::string_view userID, std::string& reason)
{
    if (userID.find(':') != std::string_view::npos) {
        reason = "the user name holds a colon";
        return false;
    }
    return true;
}

bool CheckUploadRequest(UploadRequest& request, std::string& reason)
{
    request.filePath = ExpandTildeInPath(request.filePath);
    return CheckUploadFile(request.filePath, reason) && CheckUploadAddress(request.uploadPath, reason) &&
        CheckUploadUser(request.userID, reason);
}

std::optional<UploadRequest> ReadTarvishOrder(std::string_view bytes, std::string& reason)
{
    std::optional<UploadOrder> order = ParseUploadOrder(bytes, reason);
    if (!order)
        return std::nullopt;
    UploadRequest request{std::move(order->filePath), std::move(order->uploadPath), std::move(order->userID), {}};
    if (!CheckUploadRequest(request, reason))
        return std::nullopt;
    return request;
}
