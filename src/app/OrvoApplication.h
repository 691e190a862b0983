#pragma once

#include <memory>

#include <gtkmm.h>

namespace orvo {

class PageWindow;

// The application: one instance per session, handed links by the desktop.
class OrvoApplication : public Gtk::Application {
  public:
    static Glib::RefPtr<OrvoApplication> create();
    ~OrvoApplication() override;

  protected:
    OrvoApplication();
    void on_activate() override;
    void on_open(const type_vec_files& files, const Glib::ustring& hint) override;

  private:
    PageWindow& window();

    std::unique_ptr<PageWindow> window_;
};

}  // namespace orvo
