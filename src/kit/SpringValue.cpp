#include "kit/SpringValue.h"

namespace orvo {

namespace {
double slowMotion = 1.0;
}

void SpringValue::setSlowMotionForTesting(double factor) {
    slowMotion = factor;
}

SpringValue::SpringValue(Gtk::Widget& owner, double initial, Step step)
    : owner_(owner), step_(std::move(step)), value_(initial), target_(initial) {}

SpringValue::~SpringValue() {
    stop();
}

bool SpringValue::isAnimating() const {
    return animation_ && adw_animation_get_state(animation_.get()) == ADW_ANIMATION_PLAYING;
}

void SpringValue::unwatchSettings() {
    if (!settings_)
        return;
    g_signal_handlers_disconnect_by_data(settings_, this);
    g_object_unref(settings_);
    settings_ = nullptr;
}

void SpringValue::onAnimationsChanged(GObject* settings, GParamSpec*, gpointer self) {
    auto* me = static_cast<SpringValue*>(self);
    gboolean animations = TRUE;
    g_object_get(settings, "gtk-enable-animations", &animations, nullptr);
    // Skipping reports the target and then done, which lets go of the settings.
    if (!animations && me->isAnimating())
        adw_animation_skip(me->animation_.get());
}

void SpringValue::stop() {
    unwatchSettings();
    if (!animation_)
        return;
    // Detach first so that skipping or dropping the animation reports nothing.
    const GRef<AdwAnimation> animation = std::move(animation_);
    g_signal_handlers_disconnect_by_data(animation.get(), this);
    const auto inert = GRef<AdwAnimationTarget>::adopt(
        adw_callback_animation_target_new([](double, gpointer) {}, nullptr, nullptr));
    adw_animation_set_target(animation.get(), inert.get());
    adw_animation_pause(animation.get());
}

void SpringValue::animate(double target, const Spring& spring) {
    const double velocity =
        isAnimating() ? adw_spring_animation_get_velocity(ADW_SPRING_ANIMATION(animation_.get())) : 0.0;
    stop();
    target_ = target;
    // A spring's response is its period: scaling it stretches the motion in
    // time and keeps its shape.
    const auto p = Spring{spring.response * slowMotion, spring.dampingFraction}.physical();
    // The animation takes over the parameters and the target.
    AdwSpringParams* params = adw_spring_params_new(p.dampingRatio, p.mass, p.stiffness);
    AdwAnimationTarget* callback = adw_callback_animation_target_new(&SpringValue::onValue, this, nullptr);
    animation_ =
        GRef<AdwAnimation>::adopt(adw_spring_animation_new(owner_.gobj(), value_, target, params, callback));
    adw_spring_animation_set_initial_velocity(ADW_SPRING_ANIMATION(animation_.get()), velocity);
    g_signal_connect(animation_.get(), "done", G_CALLBACK(&SpringValue::onDone), this);
    // An unmapped widget or disabled animations finish synchronously here.
    adw_animation_play(animation_.get());
    if (isAnimating()) {
        settings_ = G_OBJECT(g_object_ref(gtk_widget_get_settings(owner_.gobj())));
        g_signal_connect(settings_, "notify::gtk-enable-animations", G_CALLBACK(&SpringValue::onAnimationsChanged),
                         this);
    }
}

void SpringValue::set(double value) {
    stop();
    target_ = value;
    onValue(value, this);
    if (settled_)
        settled_();
}

void SpringValue::onDone(AdwAnimation*, gpointer self) {
    auto* me = static_cast<SpringValue*>(self);
    me->unwatchSettings();
    // At rest the value is the target itself, whatever the animation's last
    // frame reported, so that what an owner lays out or paints at rest is
    // what it asked for and "settled" means "equal".
    onValue(me->target_, me);
    if (me->settled_)
        me->settled_();
}

// Takes the value and tells the step, when it is a new one.
void SpringValue::onValue(double value, gpointer self) {
    auto* me = static_cast<SpringValue*>(self);
    if (value == me->value_)
        return;
    me->value_ = value;
    if (me->step_)
        me->step_(value);
}

}  // namespace orvo
