#pragma once

#include <memory>
#include <vector>

#include "app/convert/convert_report.h"
#include "app/convert/shared_texture_store.h"
#include "app/convert/worker_messages.h"
#include "app/convert/worker_pictures.h"
#include "app/core/export_format.h"
#include "app/core/import_settings.h"
#include "app/export/alpha_mode.h"
#include "app/output/output_root.h"
#include "app/plugin_client/plugin_library.h"

namespace zarnok::convert {

// What a worker converts each of its files with, set up once for all of them.
struct ConversionContext {
    const core::ImportSettings& settings;
    core::ExportFormat format;
    exporting::AlphaChoice alpha;
    const std::vector<std::unique_ptr<plugin_client::PluginLibrary>>& libraries;
    const output::OutputRoot& root;  // every output is written inside it
    SharedTextureStore& store;
    WorkerPictures& pictures;
    bool compress = false;  // .glb meshes packed
};

// One file converted as `zarnok import --yes FILE -o OUTPUT` would (see core::ImportJob), with
// its thumbnail when the job asks for one: what the report records of it, the files it read and
// depends on, and why it failed when it did.
FileResult ConvertFile(const ConversionContext& context, const JobRequest& job);

}  // namespace zarnok::convert
