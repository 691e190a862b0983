/*
 * Keeps a combo row and one stored preference in step, in both directions. A change of the key
 * runs show(), which selects the matching entry; a selection made in the row runs onSelected(),
 * which stores the raw value. Both rely on list positions being the indexes of Prefs::allEngines.
 */
#include "settings/EngineRow.h"

#include <string>
#include <vector>

#include "core/Prefs.h"
#include "platform/Defaults.h"

namespace orvo {

EngineRow::EngineRow() : row_(ADW_COMBO_ROW(adw_combo_row_new())) {
    // The row belongs to the form; this object only holds it while it lives.
    g_object_ref_sink(row_);
    adw_preferences_row_set_use_markup(ADW_PREFERENCES_ROW(row_), false);
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row_), "Search engine");
    std::vector<std::string> names;
    for (Prefs::Engine engine : Prefs::allEngines)
        names.emplace_back(Prefs::name(engine));
    std::vector<const char*> strings;
    for (const auto& name : names)
        strings.push_back(name.c_str());
    // gtk_string_list_new() reads up to a null pointer and copies the strings, so the names need
    // only last until it returns.
    strings.push_back(nullptr);
    GtkStringList* model = gtk_string_list_new(strings.data());
    adw_combo_row_set_model(row_, G_LIST_MODEL(model));
    g_object_unref(model);
    // Selected before the handler is connected, so filling the row stores nothing.
    show();
    handler_ = g_signal_connect(row_, "notify::selected", G_CALLBACK(&EngineRow::onSelected), this);
    watch_ = Defaults::standard().onChange(key, [this] { show(); });
}

EngineRow::~EngineRow() {
    // Both callbacks hold `this`, and the form may keep the row alive after this object.
    watch_.disconnect();
    g_signal_handler_disconnect(row_, handler_);
    g_object_unref(row_);
}

void EngineRow::show() {
    const auto stored = Defaults::standard().stringValue(key);
    const Prefs::Engine engine =
        Prefs::engineFromRawValue(stored.value_or("")).value_or(Prefs::Engine::google);
    guint index = 0;
    for (guint i = 0; i < Prefs::allEngines.size(); ++i)
        if (Prefs::allEngines[i] == engine)
            index = i;
    if (adw_combo_row_get_selected(row_) == index)
        return;
    // Setting the selection emits notify::selected at once; without the flag, showing the fallback
    // would write it to the key.
    showing_ = true;
    adw_combo_row_set_selected(row_, index);
    showing_ = false;
}

void EngineRow::onSelected(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<EngineRow*>(data);
    if (self->showing_)
        return;
    const guint index = adw_combo_row_get_selected(self->row_);
    // Also covers no selection, which GTK reports as the largest guint.
    if (index >= Prefs::allEngines.size())
        return;
    Defaults::standard().setString(key, std::string(Prefs::rawValue(Prefs::allEngines[index])));
}

}  // namespace orvo
