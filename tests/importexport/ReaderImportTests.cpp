// The readers of other readers' files on small documents of our own: which
// entries each takes and which it leaves, the names and addresses it gives,
// and files it refuses whole. What the outlines become in the tree is the
// import rule's, tested in ImportMappingTests.cpp; here only what a reader
// adds to it (its loose group, one group on a second import).
#include "ImportTree.h"

#include "importexport/ReaderImport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// "name<url>@depth" for each outline, separated by " ".
std::string PictureOfOutlines(const ReaderDocument& document)
{
    // Builds the picture one outline at a time, so a document with no outlines gives "". The space
    // goes in only before the second and later outlines, so there is never a leading or trailing
    // space. For example, outlines {name "A", url "x", depth 0} and {name "B", no url, depth 1}
    // give "A<x>@0 B@1".
    std::string picture;
    for (const ImportOutline& outline : document.outlines) {
        if (!picture.empty())
            picture += ' ';
        picture += outline.name;
        // A folder has no address, so it shows as just "name@depth". A feed with no name shows as
        // "<url>@depth", as in the newsboat cases.
        if (!outline.url.empty())
            picture += '<' + outline.url + '>';
        picture += '@' + std::to_string(outline.depth);
    }
    return picture;
}

using TextReader = bool (*)(std::string_view, ReaderDocument&, std::string&);

// Runs one reader on the text and pictures whatever it produced. The success check is EXPECT, not
// ASSERT, so a failed read is reported and its picture is still returned and compared. A failing
// case therefore shows both the reader's error and the outlines it left behind.
std::string Read(TextReader reader, std::string_view text)
{
    ReaderDocument document;
    std::string error;
    // The reader's error text is streamed into the failure message, so it only shows when the
    // reader returns false.
    EXPECT_TRUE(reader(text, document, error)) << error;
    return PictureOfOutlines(document);
}

/* ---- NetNewsWire ---- */

std::string NetNewsWirePlist(std::string_view entries)
{
    // Wraps the entries in the Subscriptions array of an XML property list. Each case writes its
    // own line ends inside the entries, because the reader wants each key and each value on its
    // own line. The wrapper's own lines end in "\n".
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "\t<key>Subscriptions</key>\n\t<array>\n" +
        std::string(entries) + "\t</array>\n</dict>\n</plist>\n";
}

// An empty expected picture means the reader took nothing from those entries but still returned
// success. A taken entry always comes out at depth 0, named by its name value and addressed by its
// rss value.
TEST(NetNewsWireReader, TakesAnEntryOnlyWhenHomeNameAndRssComeInOrderOnTheirLines)
{
    struct Case {
        const char* what;
        const char* entries;
        const char* outlines;
    } const cases[] = {
        {"in order, references decoded",
         "<dict>\n<key>home</key>\n<string>http://a.example/?x=1&amp;y=2</string>\n<key>name</key>\n"
         "<string>A &amp; B&#39;s</string>\n<key>rss</key>\n<string>http://a.example/rss?x=1&amp;y=2</string>\n"
         "</dict>\n",
         "A & B's<http://a.example/rss?x=1&y=2>@0"},
        {"keys between the three are passed over",
         "<dict>\n<key>home</key>\n<string>http://b.example/</string>\n<key>isContainer</key>\n<false/>\n"
         "<key>name</key>\n<string>B</string>\n<key>unread</key>\n<integer>3</integer>\n<key>rss</key>\n"
         "<string>http://b.example/feed</string>\n</dict>\n",
         "B<http://b.example/feed>@0"},
        {"name before home",
         "<dict>\n<key>name</key>\n<string>C</string>\n<key>home</key>\n<string>http://c.example/</string>\n"
         "<key>rss</key>\n<string>http://c.example/rss</string>\n</dict>\n",
         ""},
        {"the dictionary ends before rss",
         "<dict>\n<key>home</key>\n<string>http://d.example/</string>\n<key>name</key>\n<string>D</string>\n"
         "</dict>\n<dict>\n<key>rss</key>\n<string>http://d.example/rss</string>\n</dict>\n",
         ""},
        {"a value not on the line after its key",
         "<dict>\n<key>home</key>\n\n<string>http://e.example/</string>\n<key>name</key>\n<string>E</string>\n"
         "<key>rss</key>\n<string>http://e.example/rss</string>\n</dict>\n",
         ""},
        {"an abandoned entry does not stop the next",
         "<dict>\n<key>home</key>\n<string>http://f.example/</string>\n</dict>\n<dict>\n<key>home</key>\n"
         "<string>http://g.example/</string>\n<key>name</key>\n<string>G</string>\n<key>rss</key>\n"
         "<string>http://g.example/rss</string>\n</dict>\n",
         "G<http://g.example/rss>@0"},
        {"line ends of an old Mac",
         "<dict>\r<key>home</key>\r<string>http://h.example/</string>\r<key>name</key>\r<string>H</string>\r"
         "<key>rss</key>\r<string>http://h.example/rss</string>\r</dict>\r",
         "H<http://h.example/rss>@0"},
    };
    // SCOPED_TRACE puts the case's label on every failure inside this iteration, so a failed case
    // can be told apart from the others.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Read(ReadNetNewsWireSubscriptions, NetNewsWirePlist(c.entries)), c.outlines);
    }
}

// The home value is decoded the same way as the other two values: "&lt;x&gt;" arrives as "<x>". It
// is kept on the outline as homeURL beside the rss address.
TEST(NetNewsWireReader, HomePageComesWithTheFeed)
{
    ReaderDocument document;
    std::string error;
    ASSERT_TRUE(ReadNetNewsWireSubscriptions(
        NetNewsWirePlist("<dict>\n<key>home</key>\n<string>http://a.example/&lt;x&gt;</string>\n<key>name</key>\n"
                         "<string>A</string>\n<key>rss</key>\n<string>http://a.example/rss</string>\n</dict>\n"),
        document, error));
    // ASSERT rather than EXPECT, so outlines[0] is only read when there is exactly one entry.
    ASSERT_EQ(document.outlines.size(), 1u);
    EXPECT_EQ(document.outlines[0].homeURL, "http://a.example/<x>");
}

/* ---- Safari ---- */

std::string SafariLeaf(std::string_view url, std::string_view title)
{
    // Builds a leaf bookmark whose address is the first string in URIDictionary and whose title is
    // under "title", typed WebBookmarkTypeLeaf. The url and title are pasted in raw, so a case can
    // put character references into them.
    return "<dict><key>URIDictionary</key><dict><key></key><string>" + std::string(url) +
        "</string><key>title</key><string>" + std::string(title) +
        "</string></dict><key>WebBookmarkType</key><string>WebBookmarkTypeLeaf</string></dict>";
}

// Builds a folder dictionary with a Title and a Children array. The children text is the
// concatenation of any leaves and folders.
std::string SafariFolder(std::string_view title, std::string_view children)
{
    return "<dict><key>Title</key><string>" + std::string(title) + "</string><key>Children</key><array>" +
        std::string(children) + "</array></dict>";
}

std::string SafariPlist(std::string_view children)
{
    // The root of the property list is itself a folder with an empty title, and the reader walks
    // down from it. The expected pictures put every bookmark at depth 0, even ones nested two
    // folders down, so Safari folders add no depth.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + SafariFolder("", children) +
        "</plist>\n";
}

TEST(SafariReader, TakesFeedSchemeBookmarksAtAnyDepthAsWebAddresses)
{
    struct Case {
        const char* what;
        std::string children;
        const char* outlines;
    } const cases[] = {
        {"feed:// is read as http://", SafariLeaf("feed://a.example/rss", "A"), "A<http://a.example/rss>@0"},
        {"feeds:// is read as https://", SafariLeaf("feeds://b.example/rss", "B"), "B<https://b.example/rss>@0"},
        {"feed:https:// names the address after it", SafariLeaf("feed:https://c.example/rss", "C"),
         "C<https://c.example/rss>@0"},
        {"a web bookmark is not a feed", SafariLeaf("http://d.example/rss", "D"), ""},
        {"an ftp bookmark is not a feed", SafariLeaf("ftp://d.example/", "D"), ""},
        {"references in the title and address", SafariLeaf("feed://e.example/?a=1&amp;b=2", "E &amp; F"),
         "E & F<http://e.example/?a=1&b=2>@0"},
        {"folders in folders, in order",
         SafariLeaf("feed://f.example/", "F") +
             SafariFolder("BookmarksBar",
                          SafariFolder("News", SafariLeaf("feed://g.example/", "G")) +
                              SafariLeaf("feed://h.example/", "H")),
         "F<http://f.example/>@0 G<http://g.example/>@0 H<http://h.example/>@0"},
        {"an address in URLString",
         "<dict><key>URLString</key><string>feed://i.example/</string><key>Title</key><string>I</string></dict>",
         "I<http://i.example/>@0"},
    };
    // Each case is read from a fresh plist built from its children. A case with no feed-scheme
    // bookmark expects "" and still a successful read.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Read(ReadSafariFeedBookmarks, SafariPlist(c.children)), c.outlines);
    }
}

/* ---- Firefox ---- */

std::string FirefoxExport(std::string_view body)
{
    // Wraps the body in the Netscape bookmark header and one outer <DL><p> list. Entries written
    // straight into the body are therefore at depth 0.
    return "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; "
           "charset=UTF-8\">\n<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks Menu</H1>\n\n<DL><p>\n" +
        std::string(body) + "</DL>\n";
}

TEST(FirefoxReader, TakesLiveBookmarksAndFeedLinksInTheirFolders)
{
    // The toolbar case shows that folders marked PERSONAL_TOOLBAR_FOLDER or
    // UNFILED_BOOKMARKS_FOLDER give no outline of their own. Their members come out at depth 0,
    // and a user folder inside them starts at 0 as well.
    struct Case {
        const char* what;
        const char* body;
        const char* outlines;
    } const cases[] = {
        {"a live bookmark: its FEEDURL, named by its text",
         "<DT><A HREF=\"http://a.example/\" FEEDURL=\"http://a.example/rss?x=1&amp;y=2\" ID=\"rdf:#$1\">A &amp; "
         "B</A>\n",
         "A & B<http://a.example/rss?x=1&y=2>@0"},
        {"links that look like feeds, and one that does not",
         "<DT><A HREF=\"https://b.example/index.xml\" ADD_DATE=\"1\">B</A>\n"
         "<DT><A HREF=\"https://c.example/about.html\">C</A>\n"
         "<DT><A HREF=\"https://d.example/feed/\">D</A>\n",
         "B<https://b.example/index.xml>@0 D<https://d.example/feed/>@0"},
        {"a folder of the person's own, nested",
         "<DT><H3 ADD_DATE=\"1\">News &amp; Views</H3>\n<DL><p>\n<DT><A HREF=\"http://e.example/atom.xml\">E</A>\n"
         "<DT><H3>Deeper</H3>\n<DL><p>\n<DT><A HREF=\"http://f.example/rss\">F</A>\n</DL><p>\n</DL><p>\n",
         "News & Views@0 E<http://e.example/atom.xml>@1 Deeper@1 F<http://f.example/rss>@2"},
        {"the toolbar's members count as the top",
         "<DT><H3 PERSONAL_TOOLBAR_FOLDER=\"true\">Bookmarks Toolbar</H3>\n<DL><p>\n"
         "<DT><A HREF=\"http://g.example/g.rdf\">G</A>\n<DT><H3>Tech</H3>\n<DL><p>\n"
         "<DT><A HREF=\"http://h.example/rss\">H</A>\n</DL><p>\n</DL><p>\n"
         "<DT><H3 UNFILED_BOOKMARKS_FOLDER=\"true\">Other Bookmarks</H3>\n<DL><p>\n"
         "<DT><A HREF=\"http://i.example/i.atom\">I</A>\n</DL><p>\n",
         "G<http://g.example/g.rdf>@0 Tech@0 H<http://h.example/rss>@1 I<http://i.example/i.atom>@0"},
        {"lower-case tags and single quotes", "<dt><a href='http://j.example/j.rss'>J</a>\n",
         "J<http://j.example/j.rss>@0"},
    };
    // A live bookmark is taken by its FEEDURL, not its HREF. A plain link is taken only when its
    // HREF passes the feed-address guess; that is why C's about.html is dropped.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Read(ReadFirefoxBookmarks, FirefoxExport(c.body)), c.outlines);
    }
}

TEST(FeedAddressGuess, KnowsFeedsByTheirPathAlone)
{
    struct Case {
        const char* url;
        bool feed;
    } const cases[] = {
        {"http://a.example/index.rss", true},
        {"http://a.example/INDEX.XML", true},
        {"http://a.example/x.atom?page=2", true},
        {"http://a.example/x.rdf#top", true},
        {"http://a.example/feed", true},
        {"http://a.example/rss/news", true},
        {"feed://a.example/", true},
        {"http://a.example/", false},
        {"http://a.example/xml.html", false},
        {"http://a.example/?q=.rss.html", false},
        {"place:sort=8&maxResults=10", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LooksLikeFeedAddress(c.url), c.feed) << c.url;
}

// Decoding is one pass: "&amp;#38;" becomes "&#38;", not "&". Unknown names, a bare "&", and
// numeric references that are zero, a surrogate, beyond 0x10FFFF or empty are all left as written.
// The named, decimal and hex forms of the same character give the same bytes.
TEST(ReaderText, DecodesNamedAndNumericReferencesOnce)
{
    struct Case {
        const char* text;
        const char* decoded;
    } const cases[] = {
        {"a &amp; b", "a & b"},
        {"&lt;&gt;&quot;", "<>\""},
        {"caf&eacute; caf&#233; caf&#xE9;", "caf\xC3\xA9 caf\xC3\xA9 caf\xC3\xA9"},
        {"&#x1F600;", "\xF0\x9F\x98\x80"},
        {"&amp;#38;", "&#38;"},
        {"AT&T &unknown; &", "AT&T &unknown; &"},
        {"&#0; &#xD800; &#x110000; &#;", "&#0; &#xD800; &#x110000; &#;"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeReaderText(c.text), c.decoded) << c.text;
}

/* ---- newsboat ---- */

TEST(NewsboatReader, TagsGiveGroupsAndTitles)
{
    // By the cases: the first plain tag is the folder, which puts the feed at depth 1 under it. A
    // "~" tag is the title, and "!" tags are skipped when the folder is chosen. Double quotes
    // group words, with backslash escapes inside them. "#" starts a comment only as a token of its
    // own. query:, exec: and filter: lines give nothing.
    struct Case {
        const char* what;
        const char* line;
        const char* outlines;
    } const cases[] = {
        {"no tags", "http://a.example/rss", "<http://a.example/rss>@0"},
        {"the first tag is the folder", "http://a.example/rss news tech", "news@0 <http://a.example/rss>@1"},
        {"a title tag", "http://a.example/rss ~Alpha", "Alpha<http://a.example/rss>@0"},
        {"hidden and title tags are no folder", "http://a.example/rss !hidden ~Alpha tech",
         "tech@0 Alpha<http://a.example/rss>@1"},
        {"quoted tags with spaces and escapes", "\"http://a.example/?a=1&b=2\" \"two words\" \"~The \\\"Best\\\"\"",
         "two words@0 The \"Best\"<http://a.example/?a=1&b=2>@1"},
        {"a comment after the address", "http://a.example/rss   # read daily", "<http://a.example/rss>@0"},
        {"a # inside an address is no comment", "http://a.example/#top tag#1", "tag#1@0 <http://a.example/#top>@1"},
        {"an unclosed quote runs to the line's end", "http://a.example/ \"open tag",
         "open tag@0 <http://a.example/>@1"},
        {"feeds newsboat makes itself",
         "\"query:Unread:unread = \\\"yes\\\"\"\n\"exec:~/bin/x\" news\n"
         "\"filter:~/f:http://b.example/\" news",
         ""},
        {"comments, blank lines and CR LF", "# mine\r\n\r\n   \r\n\thttp://c.example/x ~C\r\n",
         "C<http://c.example/x>@0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case is one urls text, which may hold several lines, read through the shared Read
        // helper.
        EXPECT_EQ(Read(ReadNewsboatUrls, c.line), c.outlines);
    }
}

/* ---- Files refused whole ---- */

TEST(ReaderFiles, RefuseWhatIsNotTheirFormat)
{
    // The length is given explicitly and the zero padding is added as a separate string. A literal
    // passed as a plain C string would stop at its first zero byte.
    const std::string binaryPlist = std::string("bplist00\xD1\x01\x02", 11) + std::string(8, '\0');
    // The explicit 16 keeps the embedded zero bytes that a C-string constructor would cut off.
    const std::string png("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
    // 120 characters end inside the entry's first "</key>" tag: 103 characters of header and array
    // opening, 7 for "<dict>\n", then "<key>home<". No closing tags follow, so the plist is
    // unfinished.
    const std::string cutPlist = NetNewsWirePlist("<dict>\n<key>home</key>\n").substr(0, 120);
    struct Case {
        const char* what;
        TextReader reader;
        std::string text;
    } const cases[] = {
        {"NetNewsWire: a binary property list", ReadNetNewsWireSubscriptions, binaryPlist},
        {"NetNewsWire: no property list", ReadNetNewsWireSubscriptions, "<html><body>hello</body></html>"},
        {"NetNewsWire: cut short", ReadNetNewsWireSubscriptions, cutPlist},
        {"NetNewsWire: an image", ReadNetNewsWireSubscriptions, png},
        {"NetNewsWire: empty", ReadNetNewsWireSubscriptions, ""},
        {"Safari: a binary property list", ReadSafariFeedBookmarks, binaryPlist},
        {"Safari: damaged", ReadSafariFeedBookmarks, SafariPlist("<dict><key>Children</key></dict>")},
        {"Safari: an array at the root", ReadSafariFeedBookmarks,
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>"},
        {"Safari: nested past the reader's bound", ReadSafariFeedBookmarks, SafariPlist([] {
             // One leaf inside 100 nested folders, plus the root folder SafariPlist adds. The
             // case's label says this is past the reader's bound, so the reader must refuse the
             // file rather than descend.
             std::string nested = SafariLeaf("feed://deep.example/", "deep");
             for (int level = 0; level < 100; ++level)
                 nested = SafariFolder("f", nested);
             return nested;
         }())},
        {"Firefox: no bookmark lists", ReadFirefoxBookmarks, "<html><body><a href=\"x.rss\">x</a></body></html>"},
        {"Firefox: cut short between folders", ReadFirefoxBookmarks,
         FirefoxExport("<DT><H3>A</H3>\n<DL><p>\n<DT><A HREF=\"http://a.example/rss\">A</A>\n")},
        {"Firefox: cut short inside a tag", ReadFirefoxBookmarks, FirefoxExport("").substr(0, 30)},
        {"Firefox: a folder ends twice", ReadFirefoxBookmarks, FirefoxExport("</DL><p>\n")},
        {"Firefox: an image", ReadFirefoxBookmarks, png},
        {"newsboat: an image", ReadNewsboatUrls, png},
    };
    // Every refusal must also fill in the error text; a false return with an empty message fails
    // too.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReaderDocument document;
        std::string error;
        // A fresh document and error for each case, so no output from one case carries into the
        // next.
        EXPECT_FALSE(c.reader(c.text, document, error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(ReaderFiles, DeepFolderNestingIsReadWithoutRecursion)
{
    // Two hundred thousand nested folders with one link at the bottom. Reading this by recursion
    // over the folders could run out of stack.
    constexpr int kLevels = 200000;
    std::string body;
    for (int level = 0; level < kLevels; ++level)
        body += "<DT><H3>f</H3><DL><p>";
    body += "<DT><A HREF=\"http://deep.example/rss\">deep</A>";
    for (int level = 0; level < kLevels; ++level)
        body += "</DL><p>";
    ReaderDocument document;
    std::string error;
    ASSERT_TRUE(ReadFirefoxBookmarks(FirefoxExport(body), document, error)) << error;
    ASSERT_FALSE(document.outlines.empty());
    EXPECT_EQ(document.outlines.back().url, "http://deep.example/rss");
    // The outermost folder is at depth 0 and each nested list adds one, so the link inside kLevels
    // lists is at depth kLevels (200000). It is the last outline because every folder comes before
    // it.
    EXPECT_EQ(document.outlines.back().depth, uint32_t(kLevels));
}

} // namespace
