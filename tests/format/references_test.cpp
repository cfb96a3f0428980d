/*
 * Table tests for three path helpers: ContentRoot finding the root in a model path, SplitList
 * cutting comma lists into items, and LeavesContentTree flagging reference names that escape the
 * content folder.
 */
#include "format/references.h"

#include <gtest/gtest.h>

namespace {

TEST(ContentRoot, FollowsTheLastBackslashContentDirectory) {
    // Only a backslash-delimited, lowercase "\content\" counts, and the last one wins. A forward
    // slash before it comes back as a backslash, as the fifth row shows.
    const std::pair<const char*, const char*> cases[] = {
        {"D:\\game\\content\\meshes\\soldier.model", "D:\\game\\content\\"},
        {"D:/game/content/meshes/soldier.model", ""},
        {"D:\\a\\content\\b\\content\\x.model", "D:\\a\\content\\b\\content\\"},
        {"D:\\game\\Content\\x.model", ""},
        {"D:/game\\content\\x.model", "D:\\game\\content\\"},
        {"content\\x.model", ""},
        {"", ""},
    };
    for (const auto& [path, root] : cases)
        EXPECT_EQ(ContentRoot(path), root) << path;
}

TEST(SplitList, KeepsInnerEmptyItemsAndNeedsTwoCharactersAtTheEnd) {
    using List = std::vector<std::string>;
    // A final item shorter than two characters is dropped, so "a,b" keeps only a. Empty items
    // inside the list are kept.
    const std::pair<const char*, List> cases[] = {
        {"a,b", {"a"}},
        {"ab,cd", {"ab", "cd"}},
        {",xy", {"", "xy"}},
        {"abc", {"abc"}},
        {"x", {}},
        {"", {}},
        {"a,,bc", {"a", "", "bc"}},
        {"old=new,other=x", {"old=new", "other=x"}},
        {"ab,", {"ab"}},
    };
    for (const auto& [text, items] : cases)
        EXPECT_EQ(SplitList(text), items) << text;
}

TEST(LeavesContentTree, AbsoluteNamesAndParentComponents) {
    // Each name is judged by its components. A ".." component, even with trailing dots or spaces,
    // or a leading slash, backslash or drive letter means it leaves the tree; dots inside a name
    // do not.
    const std::pair<const char*, bool> cases[] = {
        {"walls\\brick", false},
        {"", false},
        {"a..b\\..c\\d..", false},  // dots inside names are names
        {".\\brick", false},
        {"ab:c", false},  // a colon after the second character is no drive
        {"..\\..\\outside\\x", true},
        {"walls\\..\\..\\x", true},
        {"walls/../x", true},
        {"walls\\..", true},
        {"walls\\...\\x", true},  // may be trimmed to ".."
        {"walls\\.. \\x", true},
        {"\\windows\\x", true},
        {"/etc/x", true},
        {"\\\\server\\share\\x", true},
        {"C:\\x", true},
        {"c:x", true},
    };
    for (const auto& [name, leaves] : cases)
        EXPECT_EQ(LeavesContentTree(name), leaves) << name;
}

}  // namespace
