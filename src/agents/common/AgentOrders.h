// The orders Varnoke gives its agents, as both sides read them: the message
// codes, the typed records, building an order's property list with the
// writer, and reading one back with a clear reason for every refusal.
// Orders never carry a password: an agent that needs one reads it from the
// secret store itself.
#pragma once

#include "platform/FourCharCode.h"
#include "platform/PropertyList.h"
#include "platform/Result.h"
#include "platform/Status.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

constexpr FourCharCode kCreatorQuenlo = MakeFourCharCode("Qnlo");
constexpr FourCharCode kCreatorTarvish = MakeFourCharCode("Trvs");
constexpr FourCharCode kCreatorDrovik = MakeFourCharCode("Drvk");
constexpr FourCharCode kCreatorSaffrel = MakeFourCharCode("Sfrl");

// Class and ID of each message (the class comes first in every pair).
constexpr FourCharCode kAgentClassAevt = MakeFourCharCode("aevt");
constexpr FourCharCode kAgentEventQuit = MakeFourCharCode("quit");
constexpr FourCharCode kEventOpenDocuments = MakeFourCharCode("odoc");
constexpr FourCharCode kEventSendMail = MakeFourCharCode("SndM");           // class 'Qnlo'
constexpr FourCharCode kEventUpload = MakeFourCharCode("Upld");             // class 'Trvs'
constexpr FourCharCode kEventDownload = MakeFourCharCode("Drvk");           // class 'Drvk'
constexpr FourCharCode kEventShow = MakeFourCharCode("Show");               // class 'Drvk'
constexpr FourCharCode kAgentEventCountLoadings = MakeFourCharCode("Cntd"); // class 'Drvk'
constexpr FourCharCode kEventClassConverter = MakeFourCharCode("A2M3");
constexpr FourCharCode kEventSetParams = MakeFourCharCode("sPrm"); // class 'A2M3'

// The largest order an agent reads; anything longer is refused unread.
constexpr size_t kMaximumOrderBytes = 10 * 1024 * 1024;

// The result of an order an agent will not take; the reply carries the reason.
constexpr OSStatus kOrderRefusedErr = kMessageParamErr;

// The failure of an order an agent will not take.
inline Failure RefuseOrder(std::string reason)
{
    return Failure{std::move(reason), kOrderRefusedErr};
}

// The character that ends every news item of a mail body (UTF-8 of U+00A7,
// the section sign): the mail agent divides a long body only there. It
// survives Varnoke's text clean-up and exists in Latin-1 and ISO-2022-JP.
constexpr std::string_view kMailNewsMarker = "\xC2\xA7";

struct MailOrder {
    std::string smtpHost;
    std::string fromAddress;
    std::string toAddress;
    std::string mailSubject;
    std::string mailBody;
    int64_t maxLength = 0; // the longest mail; a longer body goes in parts
};

struct UploadOrder {
    std::string filePath;   // the page to upload
    std::string uploadPath; // where to, as curl takes it
    std::string userID;
};

struct DownloadOrderItem {
    std::string url;
    std::string title;
    std::string site;
};
using DownloadOrder = std::vector<DownloadOrderItem>;

// The converter's settings for the next text it converts: the track's
// title (the headline), the site (the subscription's name, the track's
// artist), the date and time told with it, and the feed's language ("de",
// "pt-BR"; empty: the converter guesses it from the text).
struct ConverterSettings {
    std::string title;
    std::string site;
    std::string date;
    std::string language;
};

/* ---- Building ---- */

// Each answers the UTF-8 text of the order's property list.
std::string BuildMailOrder(const MailOrder& order);
std::string BuildUploadOrder(const UploadOrder& order);
std::string BuildDownloadOrder(const DownloadOrder& order);
// The converter's settings as the property list SetConverterParams sends;
// an empty language is left out.
PlistValue MakeConverterSettingsList(const ConverterSettings& settings);

/* ---- Reading ---- */

// Each answers the order, or its refusal (kOrderRefusedErr) with the
// reason: empty, longer than kMaximumOrderBytes, holding a NUL, not a
// property list, the wrong shape, a key missing or of the wrong type, an
// empty address.
Result<MailOrder> ParseMailOrder(std::string_view bytes);
Result<UploadOrder> ParseUploadOrder(std::string_view bytes);
Result<DownloadOrder> ParseDownloadOrder(std::string_view bytes);
// The title and the site must be there (either may be empty); the date and
// the language may be missing.
Result<ConverterSettings> ParseConverterSettings(std::string_view bytes);
