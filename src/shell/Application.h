// Start-up and quit of the application, and the message handlers other
// programs reach it through.
#pragma once

#include "platform/AddressCapacity.h"
#include "platform/FourCharCode.h"
#include "platform/Status.h"

#include <string>
#include <string_view>

constexpr FourCharCode kEventClassAevt = MakeFourCharCode("aevt");
constexpr FourCharCode kEventClassGURL = MakeFourCharCode("GURL");
constexpr FourCharCode kEventClassRssv = MakeFourCharCode("Rssv");

constexpr FourCharCode kEventOpenApplication = MakeFourCharCode("oapp");
constexpr FourCharCode kEventQuitApplication = MakeFourCharCode("quit");
constexpr FourCharCode kEventReopenApplication = MakeFourCharCode("rapp");
constexpr FourCharCode kEventGetURL = MakeFourCharCode("GURL");
constexpr FourCharCode kEventDragSubscription = MakeFourCharCode("Drgs");
constexpr FourCharCode kEventShowTickerMessage = MakeFourCharCode("Tckm");
constexpr FourCharCode kEventTellTitleRJ = MakeFourCharCode("TTrj");
constexpr FourCharCode kEventTellTitle = MakeFourCharCode("TTtl");
constexpr FourCharCode kEventTellURL = MakeFourCharCode("TURL");
constexpr FourCharCode kEventFilterByWord = MakeFourCharCode("Fltr");
constexpr FourCharCode kEventDidDownload = MakeFourCharCode("DLdn");
constexpr FourCharCode kEventTellWebLoading = MakeFourCharCode("TWld");
constexpr FourCharCode kEventTellWebBounds = MakeFourCharCode("TWbd");
constexpr FourCharCode kEventImportSubscriptions = MakeFourCharCode("impS"); // an OPML file's path
constexpr FourCharCode kEventExportSubscriptions = MakeFourCharCode("expS"); // an OPML file's path

constexpr size_t kURLParameterLimit = kAddressCapacity - 1; // 'GURL' and 'DLdn'
constexpr size_t kKeywordParameterLimit = 511;              // 'Fltr'
constexpr size_t kPathParameterLimit = 4095;                // 'impS' and 'expS'

// Installs every handler of the message table, in the table's order.
void InstallApplicationMessageHandlers();

// The start-up sequence; runs once per process, later calls do nothing.
void RunStartupSequence();
bool IsApplicationInited();

// The quit sequence: the viewer's saves, the agents, then the event loop ends.
void RunQuitSequence();

// The handlers, callable directly for messages the program gives itself.
OSStatus HandleOpenApplication(std::string_view parameter, std::string& reply);
OSStatus HandleQuitApplication(std::string_view parameter, std::string& reply);
OSStatus HandleReopenApplication(std::string_view parameter, std::string& reply);
OSStatus HandleGetURL(std::string_view parameter, std::string& reply);
OSStatus HandleDragSubscription(std::string_view parameter, std::string& reply);
OSStatus HandleShowTickerMessage(std::string_view parameter, std::string& reply);
OSStatus HandleTellTitleRJ(std::string_view parameter, std::string& reply);
OSStatus HandleTellTitle(std::string_view parameter, std::string& reply);
OSStatus HandleTellURL(std::string_view parameter, std::string& reply);
OSStatus HandleFilterByWord(std::string_view parameter, std::string& reply);
OSStatus HandleDidDownload(std::string_view parameter, std::string& reply);
OSStatus HandleTellWebLoading(std::string_view parameter, std::string& reply);
OSStatus HandleTellWebBounds(std::string_view parameter, std::string& reply);
// The reply is the outcome as a sentence; the result kNoErr or why not.
OSStatus HandleImportSubscriptions(std::string_view parameter, std::string& reply);
OSStatus HandleExportSubscriptions(std::string_view parameter, std::string& reply);

// Reads a text parameter as the handlers do: up to the first NUL, cut to
// `limit` bytes without splitting a UTF-8 character. False when there is no
// text at all (the message's parameter is missing).
bool ReadTextParameter(std::string_view parameter, size_t limit, std::string& text);

// Reads the address of a 'DLdn' report: the enclosure's address as it was
// ordered, 1 to kURLParameterLimit bytes, with or without one terminating
// NUL. False for anything else (empty, longer, a NUL inside): such a report
// names no item whole.
bool ReadDownloadedAddress(std::string_view parameter, std::string& url);
