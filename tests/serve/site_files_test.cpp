/*
 * Tests the serving pieces that need no client: SiteListing's confinement of request paths to a
 * site root and its memory of misses, SiteRoot, content types by extension, entity tags and HTTP
 * dates, SiteServer binding, Host header checks and byte-range selection. The fixture builds a
 * fresh temporary tree for each test: a site folder, a sibling folder, a file beside the site, and
 * symbolic and hard links leading in and out. It then resolves the root with SiteRoot. Each table
 * runs its rows under SCOPED_TRACE, so a failure names its input.
 */
#include "app/serve/site_files.h"

#include <gtest/gtest.h>

#include "app/serve/byte_ranges.h"
#include "app/serve/host_names.h"
#include "app/serve/site_server.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using zarnok::serving::SiteListing;

// A converted tree with a secret beside it, and links inside it that lead in and out.
class SiteFilesTest : public ::testing::Test {
protected:
    // The random seed and the test name make a separate tree for each test and run; remove_all
    // first clears what a crashed run left.
    void SetUp() override {
        base_ =
            fs::temp_directory_path() /
            ("zarnok-site-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(base_);
        fs::create_directories(base_ / "site/meshes");
        fs::create_directories(base_ / "site/empty");
        fs::create_directories(base_ / "site-old");
        Write(base_ / "site/index.html", "sheet");
        Write(base_ / "site/meshes/camp.glb", "glb");
        Write(base_ / "site-old/index.html", "old");
        Write(base_ / "secret.txt", "secret");
        // out.txt links to the file beside the site, up links to the folder above it, and
        // camp-link.glb links inside. hard.txt is a second name of secret.txt that no path check
        // can tell apart.
        fs::create_symlink(base_ / "secret.txt", base_ / "site/out.txt");
        fs::create_directory_symlink(base_, base_ / "site/up");
        fs::create_symlink(base_ / "site/meshes/camp.glb", base_ / "site/camp-link.glb");
        Write(base_ / "site/meshes/a:b.png", "colon");
        fs::create_hard_link(base_ / "secret.txt", base_ / "site/hard.txt");
        // root_ is the resolved form that Find results are compared against; TheRootMustBeAFolder
        // shows that a path through the up link resolves to it too.
        root_ = *zarnok::serving::SiteRoot((base_ / "site").string());
    }
    void TearDown() override { fs::remove_all(base_); }

    // The temporary stream closes at the end of the statement, so the file is complete before the
    // next step.
    static void Write(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }

    fs::path base_;
    fs::path root_;
};

TEST_F(SiteFilesTest, ServesOnlyListedRegularFilesInsideTheTree) {
    struct Case {
        const char* path;
        const char* file;  // below the site; nullptr: refused
    };
    // Together the rows require that a request names a regular file directly below the root: no
    // '.', '..', backslash, empty segment or drive-like first segment; a file link only when its
    // target is inside; no link to a folder and no hard link; and a request that starts with '/'.
    const Case cases[] = {
        {"/", "index.html"},
        {"/index.html", "index.html"},
        {"/meshes/camp.glb", "meshes/camp.glb"},
        {"/camp-link.glb", "meshes/camp.glb"},  // a link that stays inside
        {"/meshes", nullptr},                   // a folder is never listed
        {"/meshes/", nullptr},                  // nor its missing index.html
        {"/empty/", nullptr},
        {"/missing.glb", nullptr},
        {"/../secret.txt", nullptr},
        {"/meshes/../../secret.txt", nullptr},
        {"/meshes/../index.html", nullptr},  // no ".." at all, even one that stays inside
        {"/./index.html", nullptr},
        {"/..\\secret.txt", nullptr},
        {"/meshes\\..\\..\\secret.txt", nullptr},
        {"//etc/passwd", nullptr},
        {"/../site-old/index.html", nullptr},
        {"/out.txt", nullptr},                  // a link to a file outside
        {"/up/secret.txt", nullptr},            // through a link to a folder outside
        {"/up/site/index.html", nullptr},       // links to folders are not followed
        {"/hard.txt", nullptr},                 // a second name of a file that may be elsewhere
        {"/meshes/a:b.png", "meshes/a:b.png"},  // a colon is a plain character of a name here
        {"/C:/secret.txt", nullptr},
        {"index.html", nullptr},  // not a path at all
        {"", nullptr},
    };
    SiteListing listing(root_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::optional<fs::path> file = listing.Find(c.path);
        if (c.file == nullptr) {
            // The streamed *file is evaluated only when the expectation fails, that is when a path
            // came back, so the message shows what was served.
            EXPECT_FALSE(file.has_value()) << *file;
        } else {
            ASSERT_TRUE(file.has_value());
            // Expected paths are canonical, so camp-link.glb must resolve to the real path of
            // meshes/camp.glb.
            EXPECT_EQ(*file, fs::canonical(root_ / c.file));
        }
    }
    // A NUL inside the path would cut the name short.
    EXPECT_FALSE(listing.Find(std::string("/index.html\0.png", 16)).has_value());
}

// The second argument is how long a miss is remembered: with zero, the file written after the
// first miss is found; with an hour, the earlier miss still stands.
TEST_F(SiteFilesTest, AMissingFileIsLookedForAgainAtMostOnceAnInterval) {
    SiteListing often(root_, std::chrono::seconds(0));
    SiteListing seldom(root_, std::chrono::hours(1));
    EXPECT_FALSE(often.Find("/new.png"));
    EXPECT_FALSE(seldom.Find("/new.png"));
    Write(base_ / "site/new.png", "new");
    EXPECT_EQ(often.Find("/new.png"), fs::canonical(root_ / "new.png"));
    EXPECT_FALSE(seldom.Find("/new.png"));
}

TEST_F(SiteFilesTest, TheRootMustBeAFolder) {
    EXPECT_FALSE(zarnok::serving::SiteRoot((base_ / "secret.txt").string()));
    EXPECT_FALSE(zarnok::serving::SiteRoot((base_ / "nothing").string()));
    EXPECT_EQ(*zarnok::serving::SiteRoot((base_ / "site/up/site").string()), root_);
}

// The rows show that the extension is matched without regard to case, that only the file name's
// last extension counts even under folders, and that an unknown or missing extension gives
// application/octet-stream.
TEST(SiteContentTypes, ByExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"a.glb", "model/gltf-binary"},
        {"A.GLTF", "model/gltf+json"},
        {"index.html", "text/html; charset=utf-8"},
        {"viewer/three.module.js", "text/javascript; charset=utf-8"},
        {"viewer/viewer.css", "text/css; charset=utf-8"},
        {"thumbnails/a.png", "image/png"},
        {"a.bin", "application/octet-stream"},
        {"noextension", "application/octet-stream"},
    };
    for (const auto& [file, type] : cases)
        EXPECT_EQ(zarnok::serving::ContentTypeOf(file), type) << file;
}

TEST(SiteValidators, TagsAndDates) {
    // The tag is the two numbers joined by a hyphen inside double quotes; a change of one in the
    // second number gives a different tag.
    const std::string tag = zarnok::serving::EntityTag(1234, 1'700'000'000'123'456'789);
    EXPECT_EQ(tag, "\"1234-1700000000123456789\"");
    EXPECT_NE(tag, zarnok::serving::EntityTag(1234, 1'700'000'000'123'456'790));
    EXPECT_TRUE(zarnok::serving::TagMatches(tag, tag));
    // A list of tags matches when any entry does, and the W/ weak prefix is ignored for the
    // comparison.
    EXPECT_TRUE(zarnok::serving::TagMatches("\"x\", W/" + tag, tag));
    EXPECT_TRUE(zarnok::serving::TagMatches("*", tag));
    EXPECT_FALSE(zarnok::serving::TagMatches("\"1234-1700000000123456790\"", tag));
    EXPECT_FALSE(zarnok::serving::TagMatches("", tag));
    // HttpDate takes seconds since the Unix epoch and gives the fixed GMT form HTTP uses; the
    // third row checks a leap day.
    EXPECT_EQ(zarnok::serving::HttpDate(0), "Thu, 01 Jan 1970 00:00:00 GMT");
    EXPECT_EQ(zarnok::serving::HttpDate(1'700'000'000), "Tue, 14 Nov 2023 22:13:20 GMT");
    EXPECT_EQ(zarnok::serving::HttpDate(951'782'400), "Tue, 29 Feb 2000 00:00:00 GMT");
}

TEST(SiteAddresses, LoopbackByTheBoundAddress) {
    struct Case {
        const char* address;
        bool binds;
        bool loopback;
        const char* urlHost;
    };
    // Shortened IPv4 forms bind and are shown as four full parts; a port, a fifth part, trailing
    // letters or an oversized part refuse to bind. Bracketed and bare IPv6 loopback both bind and
    // show brackets. localhost binds, but its URL host is not checked.
    const Case cases[] = {
        {"127.0.0.1", true, true, "127.0.0.1"}, {"127.1", true, true, "127.0.0.1"},
        {"localhost", true, true, nullptr},     {"::1", true, true, "[::1]"},
        {"[::1]", true, true, "[::1]"},         {"localhost:80", false, false, nullptr},
        {"127.0.0", true, true, "127.0.0.0"},   {"127.0.0.1.5", false, false, nullptr},
        {"127.0.0.1x", false, false, nullptr},  {"1270.0.0.1", false, false, nullptr},
    };
    // One probe bind decides whether IPv6 loopback exists here; without it, every address with a
    // colon is skipped.
    const bool ipv6 = static_cast<bool>(
        zarnok::serving::SiteServer::Bind(fs::temp_directory_path(), "::1", 0, {}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        if (!ipv6 && std::string_view(c.address).find(':') != std::string_view::npos)
            continue;
        // Port 0 lets the system choose a free port, so Port() must then be positive.
        auto server =
            zarnok::serving::SiteServer::Bind(fs::temp_directory_path(), c.address, 0, {});
        ASSERT_EQ(static_cast<bool>(server), c.binds);
        if (!c.binds)
            continue;
        EXPECT_EQ((*server)->Loopback(), c.loopback);
        EXPECT_GT((*server)->Port(), 0);
        if (c.urlHost) {
            EXPECT_EQ((*server)->UrlHost(), c.urlHost);
        }
        (*server)->Stop();
        // Stop is called before Run, so Run is expected to return promptly and report success
        // rather than serve.
        EXPECT_TRUE((*server)->Run());
    }
}

TEST(SiteHosts, OnlyNamesThatReachTheServer) {
    using zarnok::serving::NamesOf;
    using zarnok::serving::NamesThisServer;
    // Each set is built from the bound address, the user's own spelling, whether the bind is
    // loopback, whether it is on every address, and the port, as the five calls show.
    const auto loopback = NamesOf("127.0.0.1", "127.1", true, false, 8080);
    const auto ipv6 = NamesOf("::1", "[::1]", true, false, 8080);
    const auto other = NamesOf("192.0.2.2", "192.0.2.2", false, false, 8080);
    const auto every = NamesOf("0.0.0.0", "0.0.0.0", false, true, 8080);
    const auto web = NamesOf("127.0.0.1", "127.0.0.1", true, false, 80);
    struct Case {
        const zarnok::serving::ServedNames* served;
        const char* host;
        bool answered;
    };
    // The rows require the exact port unless it is 80, with no leading zero or repetition.
    // localhost in any case and the loopback names count only for a loopback bind, and any address
    // counts for a bind on every address. Any other name is refused.
    const Case cases[] = {
        {&loopback, "127.0.0.1:8080", true},
        {&loopback, "localhost:8080", true},
        {&loopback, "LOCALHOST:8080", true},
        {&loopback, "[::1]:8080", true},
        {&loopback, "127.1:8080", true},  // the user's own spelling
        {&loopback, "127.0.0.1", false},  // without the port only at 80
        {&loopback, "127.0.0.1:80", false},
        {&loopback, "127.0.0.1:08080", false},
        {&loopback, "attacker.example:8080", false},
        {&loopback, "localhost.attacker.example:8080", false},
        {&loopback, "127.0.0.2:8080", false},
        {&loopback, ":8080", false},
        {&loopback, "", false},
        {&loopback, "localhost:8080:8080", false},
        {&ipv6, "[::1]:8080", true},
        {&ipv6, "::1:8080", false},
        {&ipv6, "localhost:8080", true},
        {&other, "192.0.2.2:8080", true},
        {&other, "localhost:8080", false},  // not listened on there
        {&other, "attacker.example:8080", false},
        {&every, "198.51.100.7:8080", true},  // any of the machine's addresses
        {&every, "[2001:db8::1]:8080", true},
        {&every, "localhost:8080", true},
        {&every, "attacker.example:8080", false},
        {&every, "1.example:8080", false},
        {&web, "localhost", true},
        {&web, "localhost:80", true},
        {&web, "attacker.example", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NamesThisServer(c.host, *c.served), c.answered) << c.host;
}

TEST(SiteRanges, AsHttpReadsThem) {
    using Kind = zarnok::serving::RangeAnswer::Kind;
    struct Case {
        const char* range;
        std::uint64_t size;
        Kind kind;
        std::uint64_t first;
        std::uint64_t length;
        const char* contentRange;  // for 206 and 416
    };
    // 2500 copies of "0-," make a header with too many ranges; the answer is then the whole file.
    const std::string many = "bytes=" + [] {
        std::string specs;
        for (int i = 0; i < 2500; ++i)
            specs += "0-,";
        return specs;
    }();
    // The end is clamped to size - 1, and -N means the last N bytes: -24 on 1024 gives first 1000,
    // length 24. A start at or past the size is unsatisfiable. Overlapping or adjacent ranges
    // merge into one part: 20-29, 0-9 and 10-19 become 0-29. Ranges with a gap, or a malformed
    // header, give the whole file.
    const Case cases[] = {
        {"bytes=0-99", 1024, Kind::Part, 0, 100, "bytes 0-99/1024"},
        {"bytes=0-2000", 1024, Kind::Part, 0, 1024, "bytes 0-1023/1024"},  // clamped
        {"bytes=1000-", 1024, Kind::Part, 1000, 24, "bytes 1000-1023/1024"},
        {"bytes=1023-1023", 1024, Kind::Part, 1023, 1, "bytes 1023-1023/1024"},
        {"bytes=-24", 1024, Kind::Part, 1000, 24, "bytes 1000-1023/1024"},
        {"bytes=-5000", 1024, Kind::Part, 0, 1024, "bytes 0-1023/1024"},
        {"BYTES = 5-9", 1024, Kind::Part, 5, 5, "bytes 5-9/1024"},
        {"bytes=1024-", 1024, Kind::Unsatisfiable, 0, 0, "bytes */1024"},
        {"bytes=5000-6000", 1024, Kind::Unsatisfiable, 0, 0, "bytes */1024"},
        {"bytes=-0", 1024, Kind::Unsatisfiable, 0, 0, "bytes */1024"},
        {"bytes=0-", 0, Kind::Unsatisfiable, 0, 0, "bytes */0"},
        {"bytes=2000-,0-9", 1024, Kind::Part, 0, 10, "bytes 0-9/1024"},       // one satisfiable
        {"bytes=0-9,5-19", 1024, Kind::Part, 0, 20, "bytes 0-19/1024"},       // overlapping
        {"bytes=10-19,20-29", 1024, Kind::Part, 10, 20, "bytes 10-29/1024"},  // adjacent
        {"bytes=20-29, 0-9 ,10-19", 1024, Kind::Part, 0, 30, "bytes 0-29/1024"},
        {"bytes=0-9,100-109", 1024, Kind::Whole, 0, 0, nullptr},  // apart: the whole file
        {many.c_str(), 1024, Kind::Whole, 0, 0, nullptr},         // too many to read
        {"bytes=9-5", 1024, Kind::Whole, 0, 0, nullptr},          // not a range: ignored
        {"bytes=a-b", 1024, Kind::Whole, 0, 0, nullptr},
        {"bytes=-", 1024, Kind::Whole, 0, 0, nullptr},
        {"bytes=+5-9", 1024, Kind::Whole, 0, 0, nullptr},
        {"bytes=99999999999999999999-", 1024, Kind::Whole, 0, 0, nullptr},
        {"bytes=", 1024, Kind::Whole, 0, 0, nullptr},
        {"lines=0-5", 1024, Kind::Whole, 0, 0, nullptr},
        {"", 1024, Kind::Whole, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        // The prefix keeps the 7500-character header out of the trace.
        SCOPED_TRACE(std::string(c.range).substr(0, 40));
        const zarnok::serving::RangeAnswer answer = zarnok::serving::ChooseRange(c.range, c.size);
        EXPECT_EQ(answer.kind, c.kind);
        if (c.kind == Kind::Part) {
            EXPECT_EQ(answer.first, c.first);
            EXPECT_EQ(answer.length, c.length);
        }
        // Only the 206 and 416 rows carry a Content-Range to check.
        if (c.contentRange) {
            EXPECT_EQ(zarnok::serving::ContentRange(answer, c.size), c.contentRange);
        }
    }
}

}  // namespace
