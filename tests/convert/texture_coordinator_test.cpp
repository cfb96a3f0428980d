#include "app/convert/texture_coordinator.h"

#include <gtest/gtest.h>

namespace {

using namespace zarnok::convert;

constexpr const char* kStore = "/out/textures";
const std::string kCrate = "/game/content/textures/props/crate.1024.dds";
const std::string kWall = "/game/content/textures/wall.512.dds";

using Answers = std::vector<std::pair<int, TextureAnswer>>;

// Who was told what: "worker:decode" or "worker:decoded" / "worker:failed <reason>".
std::vector<std::string> Told(const Answers& answers) {
    std::vector<std::string> told;
    for (const auto& [worker, answer] : answers) {
        std::string what = std::to_string(worker) + ":";
        if (answer.decode)
            what += "decode";
        else if (answer.outcome.decoded)
            what += "decoded";
        else
            what += "failed " + answer.outcome.reason;
        told.push_back(what + " " + answer.file);
    }
    return told;
}

TextureOutcome Decoded() {
    return {true, "", 1024, 512, true};
}

TEST(TextureCoordinator, TheFirstAskerDecodesAndTheOthersWaitForItsOutcome) {
    TextureCoordinator textures(kStore);
    const auto first = textures.Ask(0, kCrate);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->decode);
    EXPECT_EQ(first->png, "/out/textures/props/crate.1024.png");
    EXPECT_FALSE(textures.Ask(1, kCrate));
    EXPECT_FALSE(textures.Ask(2, kCrate));
    // Another texture is another worker's to decode meanwhile.
    const auto wall = textures.Ask(1 + 2, kWall);
    ASSERT_TRUE(wall);
    EXPECT_TRUE(wall->decode);

    // Only the owner's word counts.
    EXPECT_TRUE(textures.Done(1, kCrate, Decoded()).empty());
    const Answers answers = textures.Done(0, kCrate, Decoded());
    EXPECT_EQ(Told(answers),
              (std::vector<std::string>{"1:decoded " + kCrate, "2:decoded " + kCrate}));
    for (const auto& [worker, answer] : answers) {
        EXPECT_EQ(answer.png, first->png);
        EXPECT_EQ(answer.outcome.width, 1024u);
        EXPECT_EQ(answer.outcome.height, 512u);
        EXPECT_TRUE(answer.outcome.transparent);
    }
    // Later askers get the outcome at once, the same for a failure.
    const auto later = textures.Ask(4, kCrate);
    ASSERT_TRUE(later);
    EXPECT_FALSE(later->decode);
    EXPECT_TRUE(later->outcome.decoded);
    EXPECT_TRUE(textures.Done(3, kWall, {false, "truncated", 0, 0, false}).empty());
    const auto failed = textures.Ask(0, kWall);
    ASSERT_TRUE(failed);
    EXPECT_EQ(Told({{0, *failed}}), std::vector<std::string>{"0:failed truncated " + kWall});
}

// Each step: a worker asks, finishes, or is lost; what the workers are told after it.
struct Step {
    char action;  // 'a'sk, 'd'one (decoded), 'l'ost, 'g'iven up on (took too long)
    int worker;
    std::vector<std::string> told;
};

TEST(TextureCoordinator, ALostOwnerPassesTheTextureOn) {
    const std::string f = " " + kCrate;
    const struct {
        const char* story;
        std::vector<Step> steps;
    } cases[] = {
        {"the first waiter takes over, and the next waits for it",
         {{'a', 0, {"0:decode" + f}},
          {'a', 1, {}},
          {'a', 2, {}},
          {'l', 0, {"1:decode" + f}},
          {'d', 1, {"2:decoded" + f}}}},
        {"with nobody waiting, the next to ask decodes",
         {{'a', 0, {"0:decode" + f}}, {'l', 0, {}}, {'a', 1, {"1:decode" + f}}}},
        {"a waiter that is lost is not answered",
         {{'a', 0, {"0:decode" + f}}, {'a', 1, {}}, {'l', 1, {}}, {'d', 0, {}}}},
        {"a texture that ended two workers fails for everyone",
         {{'a', 0, {"0:decode" + f}},
          {'a', 1, {}},
          {'l', 0, {"1:decode" + f}},
          {'a', 2, {}},
          {'l', 1, {"2:failed its decoding ended the worker twice" + f}},
          {'a', 3, {"3:failed its decoding ended the worker twice" + f}}}},
        {"a lost worker that owned nothing changes nothing",
         {{'a', 0, {"0:decode" + f}}, {'a', 1, {}}, {'l', 2, {}}, {'d', 0, {"1:decoded" + f}}}},
        // A decode that outlived the time limit would outlive it again in the next worker: the
        // texture fails for the waiters and for later askers, the owner's own file included.
        {"a decode given up on fails for everyone and is not passed on",
         {{'a', 0, {"0:decode" + f}},
          {'a', 1, {}},
          {'a', 2, {}},
          {'g', 0, {"1:failed too long" + f, "2:failed too long" + f}},
          {'l', 0, {}},
          {'d', 0, {}},
          {'a', 0, {"0:failed too long" + f}},
          {'a', 3, {"3:failed too long" + f}}}},
        {"giving up on a worker that decodes nothing changes nothing",
         {{'a', 0, {"0:decode" + f}}, {'a', 1, {}}, {'g', 1, {}}, {'d', 0, {"1:decoded" + f}}}},
        {"a decode given up on after a loss is not tried again either",
         {{'a', 0, {"0:decode" + f}},
          {'a', 1, {}},
          {'l', 0, {"1:decode" + f}},
          {'g', 1, {}},
          {'a', 2, {"2:failed too long" + f}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.story);
        TextureCoordinator textures(kStore);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            SCOPED_TRACE(i);
            Answers answers;
            if (step.action == 'a') {
                if (const auto answer = textures.Ask(step.worker, kCrate))
                    answers.push_back({step.worker, *answer});
            } else if (step.action == 'd') {
                answers = textures.Done(step.worker, kCrate, Decoded());
            } else if (step.action == 'g') {
                answers = textures.GiveUp(step.worker, "too long");
            } else {
                answers = textures.WorkerLost(step.worker);
            }
            EXPECT_EQ(Told(answers), step.told);
        }
    }
}

TEST(TextureCoordinator, PngsGoBelowTheStoreAtTheirPathBelowTextures) {
    TextureCoordinator textures(kStore);
    const struct {
        std::string file;
        std::string png;
    } cases[] = {
        {kCrate, "props/crate.1024.png"},
        {"/game/content/Textures/Props/Barrel.512.DDS", "Props/Barrel.512.png"},
        // The last "textures" folder counts.
        {"/textures/content/textures/a/b.dds", "a/b.png"},
        // Outside a "textures" folder: the name alone.
        {"/game/elsewhere/loose.dds", "loose.png"},
        // Names in the game's code page become UTF-8; what files and URIs cannot hold, %XX.
        {"/game/content/textures/caf\xE9 #1.dds", "caf\xC3\xA9 %231.png"},
        // Another tree's texture of the same path, and one differing only in case.
        {"/mod/content/textures/props/crate.1024.dds", "props/crate.1024~2.png"},
        {"/mod/content/textures/PROPS/CRATE.1024.dds", "PROPS/CRATE.1024~3.png"},
        {"/game/content/textures/props/crate.1024~2.dds", "props/crate.1024~2~2.png"},
    };
    for (const auto& c : cases) {
        const auto answer = textures.Ask(0, c.file);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->png, std::string(kStore) + "/" + c.png) << c.file;
    }
    // A texture asked for again keeps its PNG.
    EXPECT_FALSE(textures.Ask(1, kCrate));
    EXPECT_EQ(textures.Done(0, kCrate, Decoded()).at(0).second.png,
              std::string(kStore) + "/props/crate.1024.png");
}

// PNG names an earlier run gave stay with their textures; the first asker still decodes.
TEST(TextureCoordinator, AKeptPngStaysWithItsTexture) {
    TextureCoordinator textures(kStore);
    const std::string modCrate = "/mod/content/textures/props/crate.1024.dds";
    textures.Keep(modCrate, "/out/textures/props/crate.1024.png");
    textures.Keep(kWall, "/elsewhere/wall.512.png");              // not in this store
    textures.Keep(kCrate, "/out/textures/props/crate.1024.png");  // taken already
    const struct {
        std::string file;
        std::string png;
    } cases[] = {
        {kCrate, "/out/textures/props/crate.1024~2.png"},
        {modCrate, "/out/textures/props/crate.1024.png"},
        {kWall, "/out/textures/wall.512.png"},
    };
    for (const auto& c : cases) {
        const auto answer = textures.Ask(0, c.file);
        ASSERT_TRUE(answer);
        EXPECT_TRUE(answer->decode) << c.file;
        EXPECT_EQ(answer->png, c.png);
    }
}

}  // namespace
