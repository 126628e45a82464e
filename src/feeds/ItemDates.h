// The dates of feed items: an item's date text read into its `dateTime` and
// `dateFlags`. The readers themselves are the platform's (platform/Dates.h),
// shared with the HTTP client.
#pragma once

#include "platform/Dates.h"

struct NewsList;

// W3C date-time, "2005-03-04T12:30:00+09:00", as ReadW3CDate reads it.
void W3CDateDecode(NewsList& news);
void W3CDateDecode(NewsList& news, const LocalOffsetCache& offsets);

// RFC 822 date, "Fri, 04 Mar 2005 12:30:00 +0900", as ReadRFC822Date reads it.
void POPDateDecode(NewsList& news);
void POPDateDecode(NewsList& news, const LocalOffsetCache& offsets);
