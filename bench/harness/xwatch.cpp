// The X11 side of the start-up benchmark, for any program (ours and the reference browser
// alike):
//
//   xwatch watch         prints "ready", then for each top-level window that is mapped
//                        "map <ms> <pid> <window>" and for each of its first drawings
//                        "paint <ms> <pid> <window>" (the first comes from the X server itself,
//                        which clears the window as it maps it; the program's own first frame
//                        follows); <ms> is wall-clock milliseconds since the epoch, <pid> the
//                        window's _NET_WM_PID (0 when unset)
//   xwatch close <pid>   asks every mapped top-level window of <pid> to close, as a window
//                        manager's close button does (WM_DELETE_WINDOW); prints how many
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>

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
  constexpr int kPaintsReported = 3;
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
      std::printf("paint %.1f %ld %lu\n", now_ms(), window_pid(display, notify->drawable),
                  notify->drawable);
      std::fflush(stdout);
      if (++it->second.paints < kPaintsReported) {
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
  if (argc == 3 && std::strcmp(argv[1], "close") == 0)
    return close_windows(display, std::strtol(argv[2], nullptr, 10));
  std::fprintf(stderr, "usage: xwatch watch | xwatch close <pid>\n");
  return 2;
}
