// The sizes in "Wrote PATH (SIZE)": exact bytes while they are few, then a tenth of a unit.
#include <gtest/gtest.h>

#include "app/core/import_run.h"

namespace {

TEST(WrittenSize, BytesThenKilobytesAndMegabytes) {
    const struct {
        std::uint64_t bytes;
        const char* shown;
    } cases[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {9'999, "9999 bytes"},
        {10'000, "10.0 kB"},
        {377'312, "377.3 kB"},
        {999'949, "999.9 kB"},
        {999'950, "1.0 MB"},  // never "1000.0 kB"
        {1'500'000, "1.5 MB"},
        {2'000'000'000, "2.0 GB"},
        {5'000'000'000'000'000, "5000.0 TB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zarnok::core::SizeForPeople(c.bytes), c.shown) << c.bytes;
}

}  // namespace
