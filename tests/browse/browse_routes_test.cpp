/*
 * Tests BrowseSite, the browse server's HTTP routes, by calling Answer directly with RoutedRequest
 * values instead of going through a socket. The fixture makes two models with cache paths, a
 * BrowseCache, a JobQueue sized to the model list, and a site with a fixed token, page, one viewer
 * script and a 50 ms duration. Get adds the token cookie by default. The tests cover the token
 * check and its exchange for a cookie, numeric model ids, and how /api/cards queues models and
 * reports failures.
 */
#include "app/browse/browse_routes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "app/browse/access_token.h"

namespace {

using namespace zarnok::browse;
using zarnok::serving::RoutedAnswer;
using zarnok::serving::RoutedRequest;
namespace fs = std::filesystem;

// The token is 64 'f' characters, the same shape MakeToken produces.
const std::string kToken(64, 'f');

class BrowseRoutesTest : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = fs::temp_directory_path() /
                ("zarnok-browse-routes-" +
                 std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(base_);
        fs::create_directories(base_ / "content");
        fs::create_directories(base_ / "cache");
        for (const char* name : {"camp", "wall"}) {
            std::ofstream(base_ / "content" / (std::string(name) + ".model")) << name;
            models_.push_back({base_ / "content" / (std::string(name) + ".model"),
                               std::string(name) + ".model",
                               (base_ / "cache" / (std::string(name) + ".glb")).string(),
                               (base_ / "cache" / (std::string(name) + ".png")).string(), 4});
        }
        cache_ = std::move(BrowseCache::Open(base_ / "cache", {}, 1 << 20)).Value();
        queue_ = std::make_unique<JobQueue>(models_.size());
        // The page body and the viewer file are what the routes tests below compare answers
        // against.
        SiteParts parts{
            kToken, "<p>sheet</p>", {{"viewer.js", "export {}"}}, std::chrono::milliseconds(50)};
        site_ = std::make_unique<BrowseSite>(models_, parts, *cache_, *queue_);
    }
    void TearDown() override { fs::remove_all(base_); }

    // A GET of `path` with the query arguments and, unless `cookie` is empty, the cookie.
    RoutedAnswer Get(const std::string& path, std::map<std::string, std::string> query = {},
                     const std::string& cookie = kToken) {
        // lookup turns a name-to-value map into a function that returns the value or nullopt, the
        // form RoutedRequest takes for both the query and the cookies. The map is captured by
        // value, so the function outlives its argument.
        const auto lookup = [](std::map<std::string, std::string> values) {
            return [values](const char* name) -> std::optional<std::string> {
                const auto found = values.find(name);
                return found == values.end() ? std::nullopt
                                             : std::optional<std::string>(found->second);
            };
        };
        std::map<std::string, std::string> cookies;
        if (!cookie.empty())
            cookies[kTokenCookie] = cookie;
        return site_->Answer(RoutedRequest{"GET", path, lookup(query), lookup(cookies)});
    }

    fs::path base_;
    std::vector<Model> models_;
    std::unique_ptr<BrowseCache> cache_;
    std::unique_ptr<JobQueue> queue_;
    std::unique_ptr<BrowseSite> site_;
};

TEST_F(BrowseRoutesTest, NothingIsAnsweredWithoutTheToken) {
    for (const char* path : {"/", "/index.html", "/viewer/viewer.js", "/api/cards",
                             "/picture/0.png", "/model/0.glb", "/download/1.glb", "/nothing"}) {
        // Every path, known or unknown, gets 403 with no cookie or with a wrong cookie of the same
        // length, so an unauthenticated client cannot tell which routes exist.
        EXPECT_EQ(Get(path, {}, "").status, 403u) << path;
        EXPECT_EQ(Get(path, {}, kToken.substr(1) + "0").status, 403u) << path;
        // A token in the query counts only on the root path, where it is exchanged; anywhere else
        // it still gets 403.
        EXPECT_EQ(Get(path, {{"token", kToken}}, "").status, path == std::string("/") ? 303u : 403u)
            << path;
    }
}

TEST_F(BrowseRoutesTest, TheTokenInTheAddressIsExchangedForACookie) {
    const RoutedAnswer exchanged = Get("/", {{"token", kToken}}, "");
    EXPECT_EQ(exchanged.status, 303u);
    const std::map<std::string, std::string> headers(exchanged.headers.begin(),
                                                     exchanged.headers.end());
    // The exchange redirects to "/" and sets the cookie, so the token leaves the address and later
    // requests carry it as a cookie instead.
    EXPECT_EQ(headers.at("Location"), "/");
    EXPECT_EQ(headers.at("Set-Cookie"), TokenCookie(kToken));
    // A wrong token in the address gets no cookie.
    EXPECT_EQ(Get("/", {{"token", "0" + kToken.substr(1)}}, "").status, 403u);

    const RoutedAnswer page = Get("/");
    EXPECT_EQ(page.status, 200u);
    EXPECT_EQ(page.body, "<p>sheet</p>");
    EXPECT_EQ(Get("/viewer/viewer.js").body, "export {}");
    // No answer carries a CORS header.
    for (const RoutedAnswer& answer : {exchanged, page, Get("/api/cards", {{"ids", "0"}})})
        for (const auto& [name, value] : answer.headers)
            EXPECT_EQ(name.find("Access-Control"), std::string::npos);
}

TEST_F(BrowseRoutesTest, ModelsAreNamedOnlyByTheirNumberInTheList) {
    struct Case {
        const char* path;
        unsigned status;
    };
    // Ids must be plain decimal numbers within the list, with no leading zero or sign, followed by
    // the route's own extension. Names, paths and dot-dot segments all answer 404.
    const Case cases[] = {
        {"/picture/0.png", 404},  // not drawn yet
        {"/picture/2.png", 404},  // no such model
        {"/picture/00.png", 404},
        {"/picture/-1.png", 404},
        {"/picture/+1.png", 404},
        {"/model/0.png", 404},
        {"/model/../content/camp.model", 404},
        {"/model/camp.glb", 404},
        {"/viewer/../content/camp.model", 404},
        {"/content/camp.model", 404},
        {"/model/1.glb", 503},  // waited for, not converted in time
    };
    for (const Case& c : cases)
        EXPECT_EQ(Get(c.path).status, c.status) << c.path;
    // RouteId takes the path tail, the expected extension and the model count. Id 12 of 13 is
    // valid, 13 is past the end, and a twenty-digit number is refused.
    EXPECT_EQ(RouteId("12.glb", ".glb", 13), 12u);
    EXPECT_FALSE(RouteId("13.glb", ".glb", 13));
    EXPECT_FALSE(RouteId("99999999999999999999.glb", ".glb", 13));
}

TEST_F(BrowseRoutesTest, CardsInViewAreQueuedAndTheirStateSaid) {
    // The answer keeps the order of the ids, and both undrawn cards are queued in that same order,
    // 1 before 0.
    const RoutedAnswer answer = Get("/api/cards", {{"ids", "1,0"}});
    ASSERT_EQ(answer.status, 200u);
    const auto json = nlohmann::json::parse(answer.body);
    ASSERT_EQ(json["cards"].size(), 2u);
    EXPECT_EQ(json["cards"][0]["id"], 1);
    EXPECT_EQ(json["cards"][0]["state"], "waiting");
    EXPECT_EQ(queue_->Next(), 1u);
    EXPECT_EQ(queue_->Next(), 0u);
    // A failure's reason reaches the card, and the viewer's request for the model.
    zarnok::convert::FileResult failed;
    failed.input = models_[1].input.string();
    failed.outputs = {models_[1].output};
    failed.status = zarnok::convert::kFailed;
    failed.cause = "crashed (signal 11, SIGSEGV)";
    // Finish records the failure for id 1, and the next card query reports it with a mark made of
    // "failed: " followed by the cause.
    queue_->Finish(1, failed);
    const auto again = nlohmann::json::parse(Get("/api/cards", {{"ids", "1"}}).body);
    EXPECT_EQ(again["cards"][0]["state"], "failed");
    EXPECT_EQ(again["cards"][0]["mark"], "failed: crashed (signal 11, SIGSEGV)");
    const RoutedAnswer model = Get("/model/1.glb");
    // The model request answers 422 with the cause in the body, instead of waiting on a conversion
    // that has already failed.
    EXPECT_EQ(model.status, 422u);
    EXPECT_NE(model.body.find("crashed (signal 11, SIGSEGV)"), std::string::npos);
    // A non-number, an empty entry, a negative, or an id past the two models each reject the whole
    // request with 400.
    for (const char* bad : {"1,x", "1,,2", "-1", "7"})
        EXPECT_EQ(Get("/api/cards", {{"ids", bad}}).status, 400u) << bad;
}

}  // namespace
