// One upload as Tarvish runs it: the order read from Varnoke (or the form
// filled by hand) with its checks, before curl is started. Every refusal
// comes with a reason a person can read; nothing here touches the network.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The schemes curl may use, in its own --proto syntax: nothing else, so an
// address like file:///home/joe/.profile can never make curl write a local
// file, and a redirect cannot lead there either.
constexpr char kUploadProtocols[] = "=ftp,ftps,sftp,http,https";

struct UploadRequest {
    std::string filePath;   // absolute, a regular file
    std::string uploadPath; // the target address, handed to curl unchanged
    std::string userID;     // empty: no credentials are sent
    std::string password;   // from the secret store or the form; never logged
};

// `path` with a leading "~" or "~/" replaced by the user's home; any other
// path unchanged ("~joe/x" names another user's home and is not expanded).
std::string ExpandTildeInPath(std::string_view path);

// Whether curl may be given `address`: no spaces, control characters or
// quotes, no leading "-" (curl would read it as an option), and a scheme of
// kUploadProtocols followed by "://".
bool CheckUploadAddress(std::string_view address, std::string& reason);

// Whether `path` names an existing regular file (a link to one counts) by an
// absolute path.
bool CheckUploadFile(std::string_view path, std::string& reason);

// Whether curl can be given `userID` as the account: a colon would split the
// name from the password in the wrong place.
bool CheckUploadUser(std::string_view userID, std::string& reason);

// Expands the file path and runs the three checks above, in the order file,
// address, user; false with the reason of the first that fails.
bool CheckUploadRequest(UploadRequest& request, std::string& reason);

// Reads Varnoke's order (its property list) into a checked request without
// a password; null with the reason when the order is broken or refused.
std::optional<UploadRequest> ReadTarvishOrder(std::string_view bytes, std::string& reason);
