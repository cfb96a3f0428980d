/*
 * Checks that each message builder shown (job, texture query, texture answer, texture done,
 * warning, fatal) yields one line that ParseWorkerMessage turns back into the same kind and
 * fields, and that lines which are no message fail to parse. The round trip runs once for each
 * awkward name, so every field path carries the odd bytes.
 */
#include "app/convert/worker_messages.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace zarnok::convert;
using Kind = WorkerMessage::Kind;

// Paths of every kind of bytes cross the pipe as they are, one line a message.
TEST(WorkerMessages, EachMessageReadsBackAsSent) {
    // Names with bytes that are not valid UTF-8, a literal "%41", a newline, a quote and a
    // backslash, and a valid UTF-8 sequence, so escaping must neither alter nor split them.
    for (const std::string& odd : {std::string("plain"), std::string("caf\xE9 %41"),
                                   std::string("\xFF\n\"\\"), std::string("\xC3\xA9")}) {
        SCOPED_TRACE(odd);
        const std::string file = "/c/content/textures/" + odd + ".512.dds";
        const std::string png = "/out/textures/" + odd + ".512.png";
        const TextureOutcome outcome{false, "truncated " + odd, 4, 8, true};

        // Each case pairs a built line with the kind it must parse as and a check of its fields;
        // the lambdas capture this iteration's locals by reference and run before they go away.
        const struct {
            std::string line;
            Kind kind;
            std::function<void(const WorkerMessage&)> check;
        } cases[] = {
            {JobMessage({"/c/" + odd + ".model", "/out/" + odd + ".glb", "/out/t/" + odd + ".png"}),
             Kind::Job,
             [&](const WorkerMessage& m) {
                 EXPECT_EQ(m.job.input, "/c/" + odd + ".model");
                 EXPECT_EQ(m.job.output, "/out/" + odd + ".glb");
                 EXPECT_EQ(m.job.thumbnail, "/out/t/" + odd + ".png");
             }},
            {TextureQueryMessage(file), Kind::TextureQuery,
             [&](const WorkerMessage& m) { EXPECT_EQ(m.texture, file); }},
            {TextureAnswerMessage({file, png, true, {}}), Kind::TextureAnswer,
             [&](const WorkerMessage& m) {
                 EXPECT_EQ(m.answer.file, file);
                 EXPECT_EQ(m.answer.png, png);
                 EXPECT_TRUE(m.answer.decode);
             }},
            {TextureAnswerMessage({file, png, false, outcome}), Kind::TextureAnswer,
             [&](const WorkerMessage& m) {
                 // With decode false the answer carries an outcome: a failed decode's size and
                 // transparency must still arrive intact.
                 EXPECT_EQ(m.answer.png, png);
                 EXPECT_FALSE(m.answer.decode);
                 EXPECT_FALSE(m.answer.outcome.decoded);
                 EXPECT_EQ(m.answer.outcome.width, 4u);
                 EXPECT_EQ(m.answer.outcome.height, 8u);
                 EXPECT_TRUE(m.answer.outcome.transparent);
             }},
            {TextureDoneMessage(file, {true, "", 16, 2, false}), Kind::TextureDone,
             [&](const WorkerMessage& m) {
                 EXPECT_EQ(m.texture, file);
                 EXPECT_TRUE(m.outcome.decoded);
                 EXPECT_EQ(m.outcome.width, 16u);
                 EXPECT_EQ(m.outcome.height, 2u);
             }},
            {WarningMessage("no pictures"), Kind::Warning,
             [&](const WorkerMessage& m) { EXPECT_EQ(m.text, "no pictures"); }},
            {FatalMessage("no plug-in library found"), Kind::Fatal,
             [&](const WorkerMessage& m) { EXPECT_EQ(m.text, "no plug-in library found"); }},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.line);
            // The pipe is read one line per message, so a raw newline from the "\n" name would
            // split the message in two.
            EXPECT_EQ(c.line.find('\n'), std::string::npos);
            const auto message = ParseWorkerMessage(c.line);
            ASSERT_TRUE(message) << message.GetError().message;
            EXPECT_EQ(message->kind, c.kind);
            c.check(*message);
        }
    }
}

TEST(WorkerMessages, ALineThatIsNoMessageIsAnError) {
    // Empty text, broken JSON, an array, an object with no known key, incomplete job and texture
    // objects, and a fatal whose text is a number.
    for (const char* line : {"", "{", "[]", "{\"other\":1}", "{\"job\":{\"input\":\"a\"}}",
                             "{\"texture\":\"a\",\"decode\":false}", "{\"fatal\":3}"})
        EXPECT_FALSE(ParseWorkerMessage(line)) << line;
}

}  // namespace
