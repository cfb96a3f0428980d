// The 64-bit plug-in library loaded as the host loads it: from plugins\ beside the program, its
// entry points found by ordinal.

#include <gtest/gtest.h>

#include <string>

#include "host/sdk_version.h"
#include "platform/win_types.h"
#include "resources/import_resources.h"
#include "resources/resource_ids.h"
#include "tests/windows/wine/plugin_path.h"

namespace {

class Win32PluginLibrary : public ::testing::Test {
protected:
    // One load serves every test in the suite, and TearDownTestSuite frees it.
    static void SetUpTestSuite() {
        const std::string path = testing_support::PluginLibraryPath();
        module_ = LoadLibraryA(path.c_str());
        ASSERT_NE(module_, nullptr) << path << ": error " << GetLastError();
    }
    static void TearDownTestSuite() { FreeLibrary(module_); }

    // Looks the entry up by ordinal alone. It is null when the library exports nothing at that
    // ordinal.
    template <class Function>
    static Function* Entry(int ordinal) {
        // Through void*: the entry points have their own types, not FARPROC's.
        return reinterpret_cast<Function*>(
            reinterpret_cast<void*>(GetProcAddress(module_, MAKEINTRESOURCEA(ordinal))));
    }

    static HMODULE module_;
};
HMODULE Win32PluginLibrary::module_ = nullptr;

TEST_F(Win32PluginLibrary, ExportsTheEntryPointsByOrdinal) {
    const struct {
        int ordinal;
        const char* name;
    } entries[] = {{1, "LibDescription"}, {2, "LibNumberClasses"}, {3, "LibClassDesc"},
                   {4, "LibVersion"},     {6, "LibInitialize"},    {7, "LibShutdown"}};
    // Each ordinal must resolve to the same address as its name, so the two export tables agree.
    for (const auto& entry : entries) {
        const FARPROC byOrdinal = GetProcAddress(module_, MAKEINTRESOURCEA(entry.ordinal));
        EXPECT_NE(byOrdinal, nullptr) << entry.name;
        EXPECT_EQ(byOrdinal, GetProcAddress(module_, entry.name)) << entry.name;
    }
    // Ordinal 5, the gap in the list, and 8, one past the end, must both be absent.
    EXPECT_EQ(GetProcAddress(module_, MAKEINTRESOURCEA(5)), nullptr);
    EXPECT_EQ(GetProcAddress(module_, MAKEINTRESOURCEA(8)), nullptr);
}

// The description comes from the library's own string table, through the instance handle its
// module entry stored.
TEST_F(Win32PluginLibrary, AnswersTheHostsQuestions) {
    auto* description = Entry<const char*()>(1);
    auto* classes = Entry<int()>(2);
    auto* classDesc = Entry<void*(int)>(3);
    auto* version = Entry<DWORD()>(4);
    auto* initialize = Entry<int()>(6);
    auto* shutdown = Entry<int()>(7);
    ASSERT_TRUE(description && classes && classDesc && version && initialize && shutdown);

    const char* text = description();
    ASSERT_NE(text, nullptr);
    std::string expected;
    // The expected text is the POSIX data's entry for IDS_LIBDESCRIPTION. It stays empty if no
    // entry has that id.
    for (const auto& entry : kImportResources.strings) {
        if (entry.id == IDS_LIBDESCRIPTION)
            expected = entry.text;
    }
    EXPECT_EQ(std::string(text), expected);
    EXPECT_EQ(classes(), 1);
    // The version must equal the host SDK's HOST_SDK_VERSION.
    EXPECT_EQ(version(), HOST_SDK_VERSION);
    EXPECT_EQ(initialize(), 1);
    EXPECT_EQ(shutdown(), 1);
    void* descriptor = classDesc(0);
    EXPECT_NE(descriptor, nullptr);
    // A second call with index 0 must return the same descriptor, and index 1 lies past the single
    // class.
    EXPECT_EQ(classDesc(0), descriptor);
    EXPECT_EQ(classDesc(1), nullptr);
}

}  // namespace
