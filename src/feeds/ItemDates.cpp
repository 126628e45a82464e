// An item's date text read into its date fields (ItemDates.h).
#include "feeds/ItemDates.h"

#include "model/NewsList.h"

// Both fields are overwritten together from one read, so an item's time and its flags always
// describe the same parse of its date text.
static void SetItemDate(NewsList& news, ItemDate date)
{
    news.dateTime = date.dateTime;
    news.dateFlags = date.dateFlags;
}

void W3CDateDecode(NewsList& news)
{
    // The reader is handed no offset cache here; the overload below passes the caller's.
    SetItemDate(news, ReadW3CDate(news.date.view(), nullptr));
}

void W3CDateDecode(NewsList& news, const LocalOffsetCache& offsets)
{
    SetItemDate(news, ReadW3CDate(news.date.view(), &offsets));
}

void POPDateDecode(NewsList& news)
{
    SetItemDate(news, ReadRFC822Date(news.date.view(), nullptr));
}

void POPDateDecode(NewsList& news, const LocalOffsetCache& offsets)
{
    SetItemDate(news, ReadRFC822Date(news.date.view(), &offsets));
}
