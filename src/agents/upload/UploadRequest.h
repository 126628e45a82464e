// One upload as Tarvish runs it: the order read from Varnoke (or the form
// filled by hand) with its checks, before curl is started. Every refusal
// comes with a reason a person can read (each check refuses with
// kOrderRefusedErr); nothing here touches the network.
#pragma once

#include "platform/Result.h"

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
Result<void> CheckUploadAddress(std::string_view address);

// Whether `path` names an existing regular file (a link to one counts) by an
// absolute path.
Result<void> CheckUploadFile(std::string_view path);

// Whether curl can be given `userID` as the account: a colon would split the
// name from the password in the wrong place.
Result<void> CheckUploadUser(std::string_view userID);

// Expands the file path and runs the three checks above, in the order file,
// address, user: the request with its path expanded, or the refusal of the
// first check that fails.
Result<UploadRequest> CheckUploadRequest(UploadRequest request);

// Reads Varnoke's order (its property list) into a checked request without
// a password, or the refusal with its reason when the order is broken.
Result<UploadRequest> ReadTarvishOrder(std::string_view bytes);
