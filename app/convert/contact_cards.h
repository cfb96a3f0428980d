#pragma once

#include <filesystem>
#include <vector>

#include "app/convert/convert_report.h"
#include "app/gallery/contact_sheet.h"

namespace zarnok::convert {

// The contact sheet's cards of a report's entries, their links relative to `outDir`.
std::vector<gallery::Card> ContactCards(const std::filesystem::path& outDir,
                                        const std::vector<FileResult>& files);

}  // namespace zarnok::convert
