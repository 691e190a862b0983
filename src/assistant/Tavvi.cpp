#include "assistant/Tavvi.h"

#include <glib.h>

#include "platform/Unicode.h"

namespace orvo {

Tavvi::Tavvi(LocalModel& model) : model_(model) {
    // Reading the availability starts the first probe, so its answer is in
    // by the time the first question comes.
    model_.availability();
}

Tavvi::~Tavvi() = default;

std::optional<std::string> Tavvi::unavailableReason(LocalModel& model) {
    using Availability = LocalModel::Availability;
    switch (model.availability()) {
        case Availability::available:
            return std::nullopt;
        case Availability::notLoopback:
            return "Tavvi only uses a model server on this computer.";
        case Availability::notRunning:
            return "Start a model server on this computer, such as Ollama or llama.cpp, so Tavvi can answer.";
        case Availability::loading:
            return "The model on this computer is still loading. Try again in a bit.";
        case Availability::noModel:
            return "The model server on this computer has no model yet.";
        case Availability::unknown:
        case Availability::other:
            break;
    }
    return "The model on this computer isn't available right now.";
}

LocalModel::Call Tavvi::respond(const std::string& prompt,
                                const std::string& instructions,
                                std::function<void(LocalModel::Reply)> done,
                                LocalModel& model) {
    return model.respond(prompt, instructions, std::move(done));
}

void Tavvi::ask(const std::string& question, const std::vector<Page>& pages) {
    task_.cancel();
    ++question_;
    answer_.set("");
    std::vector<std::string> titles;
    titles.reserve(pages.size());
    for (const auto& page : pages)
        titles.push_back(page.title);
    sources_.set(std::move(titles));

    if (auto reason = unavailableReason(model_)) {
        phase_.set(Phase::error(std::move(*reason)));
        return;
    }
    phase_.set(Phase::thinking());

    // Cut by the characters the user sees; bytes that are not UTF-8 count as
    // one U+FFFD each.
    char* valid = g_utf8_make_valid(question.data(), static_cast<gssize>(question.size()));
    const std::string cut = Unicode::prefix(valid, questionLimit);
    g_free(valid);
    const std::string text = prompt(cut, pages);

    const std::uint64_t asked = question_;
    task_ = respond(
        text, std::string(assistantInstructions),
        [this, asked](LocalModel::Reply reply) {
            // A newer question publishes alone, whatever comes back for an
            // older one. (Cancelling the call already silences it; this also
            // covers a reply that was on its way.)
            if (asked != question_)
                return;
            if (reply.text) {
                answer_.set(Unicode::trimmed(*reply.text));
                phase_.set(Phase::done());
            } else {
                phase_.set(Phase::error(std::string(failurePrefix) + reply.failure));
            }
        },
        model_);
}

}  // namespace orvo
