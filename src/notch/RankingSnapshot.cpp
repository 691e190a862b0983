#include "notch/RankingSnapshot.h"

#include <glib.h>

namespace orvo {

RankingSnapshot::Visit RankingSnapshot::Visit::make(Uuid id,
                                                    Url url,
                                                    std::string title,
                                                    Clock::time_point date) {
    Visit visit{id, std::move(url), std::move(title), date, std::nullopt};
    if (auto found = Prefs::searchQuery(visit.url))
        visit.searchTerm = std::move(found->query);
    return visit;
}

RankingSnapshot::Clock::time_point startOfDay(RankingSnapshot::Clock::time_point now) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    GDateTime* local = g_date_time_new_from_unix_local(seconds);
    if (!local)
        return now;
    GDateTime* midnight = g_date_time_new_local(g_date_time_get_year(local), g_date_time_get_month(local),
                                                g_date_time_get_day_of_month(local), 0, 0, 0);
    g_date_time_unref(local);
    if (!midnight)
        return now;
    const auto start =
        RankingSnapshot::Clock::time_point(std::chrono::seconds(g_date_time_to_unix(midnight)));
    g_date_time_unref(midnight);
    return start;
}

}  // namespace orvo
