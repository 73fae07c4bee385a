#include "platform/shell/window_keys.h"

#include <algorithm>
#include <cmath>

#include "platform/shell/chrome_keys.h"
#include "platform/keys/keys_world.h"

namespace tov::platform {

namespace {

constexpr const char* kWindowKeysKey = "tov-window-keys";
// How often a wait for a view's answer looks whether the view is still there to answer.
constexpr guint kAnswerCheckMs = 250;

}  // namespace

struct WindowKeys::Press {
  Press() { g_weak_ref_init(&widget, nullptr); }
  ~Press() { g_weak_ref_clear(&widget); }
  Press(const Press&) = delete;
  Press& operator=(const Press&) = delete;
  PressRoute route = PressRoute::Held;
  GWeakRef widget;
};

// One wait for a view's answer: the view, weakly, and the answer's number.
struct WindowKeys::Awaiting {
  Awaiting(std::weak_ptr<WindowKeys*> keys, WebKitWebView* view, std::uint64_t number)
      : keys(std::move(keys)), number(number) {
    g_weak_ref_init(&this->view, view);
  }
  ~Awaiting() { g_weak_ref_clear(&view); }
  Awaiting(const Awaiting&) = delete;
  Awaiting& operator=(const Awaiting&) = delete;
  std::weak_ptr<WindowKeys*> keys;
  GWeakRef view;
  std::uint64_t number;
};

WindowKeys::WindowKeys(ChromeKeys& keys, GtkWindow* window, std::string label)
    : m_keys(keys), m_window(window), m_label(std::move(label)),
      m_alive(std::make_shared<WindowKeys*>(this)) {
  g_object_set_data(G_OBJECT(window), kWindowKeysKey, this);
}

WindowKeys::~WindowKeys() = default;

WindowKeys* WindowKeys::of(GtkWidget* widget) {
  GtkWidget* top = widget ? gtk_widget_get_toplevel(widget) : nullptr;
  if (!top || !GTK_IS_WINDOW(top)) return nullptr;
  return static_cast<WindowKeys*>(g_object_get_data(G_OBJECT(top), kWindowKeysKey));
}

WindowKeys* WindowKeys::of(GdkWindow* window) {
  if (!window) return nullptr;
  gpointer widget = nullptr;
  gdk_window_get_user_data(gdk_window_get_toplevel(window), &widget);
  return widget && GTK_IS_WIDGET(widget) ? of(GTK_WIDGET(widget)) : nullptr;
}

// ---- Presses --------------------------------------------------------------------------------

void WindowKeys::note_press(const GdkEventKey* event, PressRoute route, GtkWidget* widget) {
  auto& press = m_presses[event->hardware_keycode];
  if (!press) press = std::make_unique<Press>();
  press->route = route;
  g_weak_ref_set(&press->widget, widget);
}

std::optional<PressRoute> WindowKeys::route_of_release(const GdkEventKey* event) const {
  auto it = m_presses.find(event->hardware_keycode);
  if (it == m_presses.end()) return std::nullopt;
  return it->second->route;
}

GtkWidget* WindowKeys::release(const GdkEventKey* event) {
  auto it = m_presses.find(event->hardware_keycode);
  if (it == m_presses.end()) return nullptr;
  GtkWidget* widget = it->second->route == PressRoute::Widget
                          ? GTK_WIDGET(g_weak_ref_get(&it->second->widget))
                          : nullptr;
  m_presses.erase(it);
  return widget;
}

// ---- The chrome's fields --------------------------------------------------------------------

bool WindowKeys::on_new_tab_button(GtkWidget* view, const GdkEventButton* button) const {
  if (m_new_tab_buttons.empty() || !button->window) return false;
  // From the window the event names to the view's, through the screen: the event may name
  // another window of the toplevel than the view's own.
  GdkWindow* own = gtk_widget_get_window(view);
  if (!own) return false;
  gint event_x = 0, event_y = 0, view_x = 0, view_y = 0;
  gdk_window_get_root_coords(button->window, static_cast<gint>(std::floor(button->x)),
                             static_cast<gint>(std::floor(button->y)), &event_x, &event_y);
  gdk_window_get_root_coords(own, 0, 0, &view_x, &view_y);
  gint x = event_x - view_x, y = event_y - view_y;
  if (!gtk_widget_get_has_window(view)) {
    GtkAllocation allocation;
    gtk_widget_get_allocation(view, &allocation);
    x -= allocation.x;
    y -= allocation.y;
  }
  return std::any_of(m_new_tab_buttons.begin(), m_new_tab_buttons.end(),
                     [&](const GdkRectangle& r) {
                       return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
                     });
}

bool WindowKeys::take_held_button(guint button) {
  auto it = std::find(m_held_buttons.begin(), m_held_buttons.end(), button);
  if (it == m_held_buttons.end()) return false;
  m_held_buttons.erase(it);
  return true;
}

// ---- The replay -----------------------------------------------------------------------------

void WindowKeys::await(WebKitWebView* view) {
  const std::uint64_t number = ++m_answers;
  m_awaiting = number;
  // The engine runs the script only once the event sent before it has been handled: a key
  // with its page's handlers and its default action, a click with the focus it moves.
  webkit_web_view_evaluate_javascript(view, "0", -1, kKeysWorld, nullptr, nullptr, on_answer,
                                      new Awaiting(m_alive, view, number));
  g_timeout_add_full(G_PRIORITY_DEFAULT, kAnswerCheckMs, on_check,
                     new Awaiting(m_alive, view, number),
                     [](gpointer data) { delete static_cast<Awaiting*>(data); });
}

void WindowKeys::on_answer(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Awaiting> awaiting(static_cast<Awaiting*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result,
                                                               &error);
  if (value) g_object_unref(value);
  // A view whose document went meanwhile answers with an error: handled all the same.
  if (error) g_error_free(error);
  if (auto keys = awaiting->keys.lock()) (*keys)->answered(awaiting->number);
}

// A view that is gone, or whose process no longer answers (a page stuck in a script), holds the
// rest of the replay no longer: the engine still keeps the order of its own keys, and of its own
// clicks.
gboolean WindowKeys::on_check(gpointer data) {
  auto* awaiting = static_cast<Awaiting*>(data);
  auto keys = awaiting->keys.lock();
  if (!keys || (*keys)->m_awaiting != awaiting->number) return G_SOURCE_REMOVE;
  auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&awaiting->view));
  const bool answers = view && webkit_web_view_get_is_web_process_responsive(view);
  if (view) g_object_unref(view);
  if (answers) return G_SOURCE_CONTINUE;
  (*keys)->answered(awaiting->number);
  return G_SOURCE_REMOVE;
}

void WindowKeys::answered(std::uint64_t number) {
  if (m_awaiting != number) return;
  m_awaiting.reset();
  m_keys.replay(*this);
}

}  // namespace tov::platform
