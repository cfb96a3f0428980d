// Replays every stored fuzz finding through the harness of the target that found it and
// checks the outcome the manifest records for it.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/harnesses.h"

namespace {

// One manifest line: the target whose harness replays the input, the name of its hex file, and the
// exact text that harness must return.
struct Entry {
    std::string target;
    std::string name;
    std::string outcome;
};

// Empty lines and lines starting with '#' are skipped; the first two whitespace-separated words
// are the target and the name, and the rest of the line after leading spaces is the outcome, so an
// outcome may contain spaces. A manifest that cannot be opened yields no entries, which the test
// rejects.
std::vector<Entry> ReadManifest() {
    std::vector<Entry> entries;
    std::ifstream manifest(ZARNOK_REGRESS_DIR "/manifest.txt");
    std::string line;
    while (std::getline(manifest, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        Entry entry;
        fields >> entry.target >> entry.name >> std::ws;
        std::getline(fields, entry.outcome);
        entries.push_back(entry);
    }
    return entries;
}

// Hex text: '#' lines are comments, whitespace is ignored.
std::vector<std::uint8_t> ReadHex(const std::string& name) {
    std::ifstream file(ZARNOK_REGRESS_DIR "/" + name + ".hex");
    std::string digits;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        for (char c : line) {
            if (std::isxdigit(static_cast<unsigned char>(c)))
                digits += c;
        }
    }
    std::vector<std::uint8_t> bytes;
    // Digits are paired in order and each pair becomes one byte, so an odd trailing digit is
    // dropped: six digits give three bytes, and so do seven.
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    // The test asserts that capacity equals size, so each harness receives a buffer with no spare
    // room after the last byte.
    bytes.shrink_to_fit();
    return bytes;
}

// An unrecognised target returns a text naming it, which fails the comparison with the recorded
// outcome instead of skipping the entry.
std::string RunTarget(const std::string& target, const std::vector<std::uint8_t>& input) {
    if (target == "model")
        return zarnok::fuzz::RunModelInput(input);
    if (target == "import")
        return zarnok::fuzz::RunImportInput(input);
    if (target == "dds")
        return zarnok::fuzz::RunDdsInput(input);
    return "unknown target " + target;
}

TEST(Regressions, EveryStoredFindingHasItsRecordedOutcome) {
    const std::vector<Entry> entries = ReadManifest();
    ASSERT_FALSE(entries.empty());
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.target + " " + entry.name);
        const std::vector<std::uint8_t> input = ReadHex(entry.name);
        ASSERT_EQ(input.capacity(), input.size());
        EXPECT_EQ(RunTarget(entry.target, input), entry.outcome);
    }
}

}  // namespace
