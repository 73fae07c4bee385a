// The X11 side of the start-up benchmark, for any program (ours and the reference browser
// alike):
//
//   xwatch watch         prints "ready", then for each top-level window that is mapped
//                        "map <ms> <pid> <window>" and for each of its first drawings (damage
//                        events) "paint <ms> <pid> <window> <flat>" until one of them shows
//                        more than one flat colour (the first comes from the X server itself,
//                        which clears the window as it maps it; the program's own frames
//                        follow); <ms> is wall-clock milliseconds since the epoch, <pid> the
//                        window's _NET_WM_PID (0 when unset), <flat> the share in thousandths
//                        of the window's pixels (a grid of every 4th) that have its most common
//                        colour right after the drawing: 1000 for a blank window
//   xwatch close <pid>   asks every mapped top-level window of <pid> to close, as a window
//                        manager's close button does (WM_DELETE_WINDOW); prints how many
//   xwatch wm-check      until it is ended, names a window manager on the display the way a
//                        desktop's does (_NET_SUPPORTING_WM_CHECK, supporting no hints): without
//                        one, GTK asks the X server afresh for a window manager as it draws,
//                        a round trip that waits for the server to finish the frame before it
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <unordered_map>

namespace {

double now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

long window_pid(Display* display, Window window) {
  Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  long pid = 0;
  if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                         &items, &after, &data) == Success &&
      data && items == 1 && format == 32) {
    pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
  }
  if (data) XFree(data);
  return pid;
}

// A window whose most common colour covers less than this share (thousandths) of its pixels
// shows something: text, a bar, a page.
constexpr int kDrawnBelow = 990;

// The share in thousandths of the window's sampled pixels that have its most common colour.
int flat_share(Display* display, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
    return 1000;
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (!image) return 1000;
  std::unordered_map<unsigned long, int> counts;
  int total = 0, most = 0;
  for (int y = 0; y < attributes.height; y += 4) {
    for (int x = 0; x < attributes.width; x += 4) {
      most = std::max(most, ++counts[XGetPixel(image, x, y)]);
      ++total;
    }
  }
  XDestroyImage(image);
  return total ? most * 1000 / total : 1000;
}

int ignore_errors(Display*, XErrorEvent*) {
  return 0;
}  // windows may vanish at any time

int watch(Display* display) {
  int damage_event = 0, damage_error = 0;
  if (!XDamageQueryExtension(display, &damage_event, &damage_error)) {
    std::fprintf(stderr, "xwatch: the display has no DAMAGE extension\n");
    return 1;
  }
  Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);
  std::printf("ready\n");
  std::fflush(stdout);
  constexpr int kPaintsReported = 60;  // at most, per window
  struct Watched {
    Damage damage;
    int paints = 0;
  };
  std::map<Window, Watched> waiting;  // mapped, still being reported
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify && event.xmap.event == root && !event.xmap.override_redirect) {
      Window window = event.xmap.window;
      std::printf("map %.1f %ld %lu\n", now_ms(), window_pid(display, window), window);
      std::fflush(stdout);
      if (!waiting.count(window)) {
        waiting[window] = Watched{XDamageCreate(display, window, XDamageReportNonEmpty)};
      }
    } else if (event.type == damage_event + XDamageNotify) {
      auto* notify = reinterpret_cast<XDamageNotifyEvent*>(&event);
      auto it = waiting.find(notify->drawable);
      if (it == waiting.end()) continue;
      const double at = now_ms();
      const int flat = flat_share(display, notify->drawable);
      std::printf("paint %.1f %ld %lu %d\n", at, window_pid(display, notify->drawable),
                  notify->drawable, flat);
      std::fflush(stdout);
      if (++it->second.paints < kPaintsReported && flat >= kDrawnBelow) {
        XDamageSubtract(display, it->second.damage, None, None);
      } else {
        XDamageDestroy(display, it->second.damage);
        waiting.erase(it);
      }
    } else if (event.type == DestroyNotify) {
      waiting.erase(event.xdestroywindow.window);
    }
  }
}

int name_window_manager(Display* display) {
  Window root = DefaultRootWindow(display);
  Window check = XCreateSimpleWindow(display, root, -10, -10, 1, 1, 0, 0, 0);
  Atom supporting = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  Atom supported = XInternAtom(display, "_NET_SUPPORTED", False);
  Atom name = XInternAtom(display, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  XChangeProperty(display, check, supporting, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&check), 1);
  const char* title = "bench-wm-check";
  XChangeProperty(display, check, name, utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title),
                  static_cast<int>(std::strlen(title)));
  XChangeProperty(display, root, supported, XA_ATOM, 32, PropModeReplace, nullptr, 0);
  XChangeProperty(display, root, supporting, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&check), 1);
  XSync(display, False);
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
  }
}

int close_windows(Display* display, long pid) {
  Window root = DefaultRootWindow(display), parent = 0, *kids = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, root, &root, &parent, &kids, &count)) return 1;
  Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
  int asked = 0;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, kids[i], &attributes)) continue;
    if (attributes.map_state != IsViewable || window_pid(display, kids[i]) != pid) continue;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = kids[i];
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(delete_window);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, kids[i], False, NoEventMask, &event);
    ++asked;
  }
  if (kids) XFree(kids);
  XSync(display, False);
  std::printf("%d\n", asked);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "xwatch: no display\n");
    return 1;
  }
  XSetErrorHandler(ignore_errors);
  if (argc == 2 && std::strcmp(argv[1], "watch") == 0) return watch(display);
  if (argc == 2 && std::strcmp(argv[1], "wm-check") == 0) return name_window_manager(display);
  if (argc == 3 && std::strcmp(argv[1], "close") == 0)
    return close_windows(display, std::strtol(argv[2], nullptr, 10));
  std::fprintf(stderr, "usage: xwatch watch | xwatch close <pid> | xwatch wm-check\n");
  return 2;
}
