/*
 * Turns convert's job list into browse models, and those models into the sheet's placeholder
 * cards. Each model is addressed only by its index, through the model and picture routes.
 */
#include "app/browse/model_list.h"

#include "app/convert/convert_plan.h"
#include "app/system/system.h"
#include "util/text_encoding.h"
#include "util/utf8_path.h"

namespace zarnok::browse {

util::Result<std::vector<Model>> FindModels(const convert::InputSelection& selection) {
    util::Result<std::vector<convert::ConvertJob>> jobs = convert::FindConvertJobs(selection);
    if (!jobs)
        return jobs.GetError();
    std::vector<Model> models;
    models.reserve(jobs->size());
    for (convert::ConvertJob& job : *jobs) {
        // A file whose status cannot be read shows a size of 0 instead of failing the whole
        // listing.
        const std::optional<system::FileStatus> status = system::StatusOf(job.input.string());
        models.push_back({job.input, std::move(job.relative), job.output.string(),
                          convert::ThumbnailFor(selection.outDir, job.output),
                          status ? status->size : 0});
    }
    return models;
}

std::vector<gallery::Card> WaitingCards(const std::vector<Model>& models) {
    std::vector<gallery::Card> cards;
    cards.reserve(models.size());
    for (std::size_t id = 0; id < models.size(); ++id) {
        gallery::Card card;
        card.name = util::PathToUtf8(models[id].input.filename().string());
        card.relative = util::PathToUtf8(models[id].relative);
        // The route of the card's index rather than a disk path; for example, id 3 gives
        // "model/3.glb".
        card.output = ModelRoute(id);
        card.waiting = true;
        card.fileBytes = models[id].bytes;
        cards.push_back(std::move(card));
    }
    return cards;
}

std::string ModelRoute(std::size_t id) {
    return "model/" + std::to_string(id) + ".glb";
}

std::string PictureRoute(std::size_t id) {
    return "picture/" + std::to_string(id) + ".png";
}

}  // namespace zarnok::browse
