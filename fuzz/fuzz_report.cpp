// The convert report as a later run reads it, and the bytes read as a journal too (each kept
// entry under the same rules): the bytes as the report's text, through the
// reader and the up-to-date decision on every entry it keeps. What the reader promises is
// checked here too: every kept entry follows the schema's rules and writes only below OUTDIR,
// and a kept report reads back as itself once written again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>

#include "app/convert/convert_journal.h"
#include "app/convert/convert_report.h"
#include "app/convert/up_to_date.h"

namespace {

using namespace zarnok::convert;
namespace fs = std::filesystem;

const fs::path kOutDir = "/zarnok-fuzz/out";

void Require(bool holds) {
    if (!holds)
        std::abort();
}

bool StrictlyBelow(const std::string& path, const fs::path& folder) {
    const fs::path p(path);
    const fs::path relative = p.lexically_relative(folder);
    return path.find('\0') == std::string::npos && p.is_absolute() && p == p.lexically_normal() &&
           !relative.empty() && relative != "." && *relative.begin() != "..";
}

// What the reader promises of every entry it keeps, in a report or a journal.
void RequireTrusted(const FileResult& file) {
    Require(file.status == kConverted || file.status == kUpToDate || file.status == kFailed);
    Require(file.status == kFailed || file.cause.empty());
    Require(file.objects >= 0 && file.polygons >= 0 && file.seconds >= 0);
    Require(!file.outputs.empty());
    for (const std::string& output : file.outputs)
        Require(StrictlyBelow(output, kOutDir));
    Require(file.thumbnail.empty() || StrictlyBelow(file.thumbnail, kOutDir));
    for (const TextureUse& texture : file.textures)
        Require(texture.png.empty() || StrictlyBelow(texture.png, kOutDir / "textures"));
}

// The bytes as a journal, read for the options its own first line names.
void ReadAsJournal(std::string_view text) {
    const std::optional<ReportOptions> options = OptionsFromLine(text.substr(0, text.find('\n')));
    if (!options)
        return;
    for (const FileResult& file : JournalFromText(text, kOutDir, *options))
        RequireTrusted(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ReadAsJournal(text);
    const zarnok::util::Result<ConvertReport> report = ReportFromText(text, kOutDir);
    if (!report) {
        const std::string& why = report.GetError().message;
        Require(!why.empty() && why.find('\n') == std::string::npos);
        return 0;
    }
    for (const FileResult& file : report->files) {
        RequireTrusted(file);
        for (const bool picture : {false, true})
            (void)IsUpToDate(file, file.outputs.front(), picture);
    }
    // Written again and read back, it is the same report.
    const std::string written = ReportToJson(*report);
    const zarnok::util::Result<ConvertReport> again = ReportFromText(written, kOutDir);
    Require(static_cast<bool>(again));
    Require(again->options == report->options && again->files.size() == report->files.size());
    Require(ReportToJson(*again) == written);
    return 0;
}
