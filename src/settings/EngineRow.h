#pragma once

#include <adwaita.h>
#include <sigc++/sigc++.h>

namespace orvo {

// The search engine setting: a drop-down row of the four engines by name,
// bound to "searchEngine". It shows the stored engine (Google while the key
// is absent or names no engine) and follows later writes; choosing a row
// stores that engine's raw value.
class EngineRow {
  public:
    static constexpr const char* key = "searchEngine";

    EngineRow();
    ~EngineRow();
    EngineRow(const EngineRow&) = delete;
    EngineRow& operator=(const EngineRow&) = delete;

    AdwComboRow* row() const { return row_; }

  private:
    void show();
    static void onSelected(GObject* row, GParamSpec*, gpointer self);

    AdwComboRow* row_;
    bool showing_ = false;
    gulong handler_ = 0;
    sigc::connection watch_;
};

}  // namespace orvo
