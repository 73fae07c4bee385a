#include "platform/site_icons/icon_decode_child.h"

#include <gio/gio.h>
#include <gio/gunixinputstream.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "platform/site_icons/icon_decoder/icon_decoder_entry.h"

namespace tov::platform {

namespace {

using Clock = std::chrono::steady_clock;

struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

struct Limits {
  rlim_t address_space;
  rlim_t cpu_seconds;
};

// In the child, between fork and exec: only calls safe there. Past its processor time the child
// is stopped by the kernel; past its address space its allocations fail. It leaves no core and
// writes no file: a write to one fails (a library keeping a cache of its own, fontconfig's for
// a drawing with text, goes on without it) rather than ending the child, as the signal the
// kernel sends for it would; the signal stays ignored across exec.
void limit_child(gpointer user) {
  const auto* limits = static_cast<const Limits*>(user);
  const rlimit memory{limits->address_space, limits->address_space};
  const rlimit cpu{limits->cpu_seconds, limits->cpu_seconds};
  const rlimit none{0, 0};
  setrlimit(RLIMIT_AS, &memory);
  setrlimit(RLIMIT_CPU, &cpu);
  setrlimit(RLIMIT_CORE, &none);
  setrlimit(RLIMIT_FSIZE, &none);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

// The input as a file of its own in memory: the child reads it at its pace, and the browser
// never writes into a pipe the child may have left.
int input_file(std::string_view input) {
  const int fd = memfd_create("icon", MFD_CLOEXEC);
  if (fd < 0) return -1;
  std::size_t done = 0;
  while (done < input.size()) {
    const ssize_t n = write(fd, input.data() + done, input.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      return -1;
    }
    done += static_cast<std::size_t>(n);
  }
  if (lseek(fd, 0, SEEK_SET) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Whether the child ended before the deadline. No main loop runs on this thread: the wait runs one
// of its own.
bool waited_until(GSubprocess* child, Clock::time_point deadline) {
  struct Wait {
    bool ended = false;
    bool late = false;
  } wait;
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  g_subprocess_wait_async(
      child, nullptr,
      [](GObject*, GAsyncResult*, gpointer user) { static_cast<Wait*>(user)->ended = true; },
      &wait);
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  GSource* timer = g_timeout_source_new(static_cast<guint>(std::max<long long>(0, left.count())));
  g_source_set_callback(
      timer,
      [](gpointer user) {
        static_cast<Wait*>(user)->late = true;
        return G_SOURCE_REMOVE;
      },
      &wait, nullptr);
  g_source_attach(timer, context);
  while (!wait.ended && !wait.late) g_main_context_iteration(context, TRUE);
  if (!wait.ended) {
    g_subprocess_force_exit(child);
    while (!wait.ended) g_main_context_iteration(context, TRUE);
  }
  g_source_destroy(timer);
  g_source_unref(timer);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  return !wait.late;
}

// Every site then shows its fallback: the log says why, once a run.
void say_decoder_failed(const std::vector<std::string>& command, const char* what) {
  static std::atomic<bool> said{false};
  if (said.exchange(true)) return;
  std::fprintf(stderr, "tovrelin: the site icon decoder (%s) %s; sites show no icons\n",
               command.front().c_str(), what);
}

}  // namespace

ChildRun run_bounded(const std::vector<std::string>& argv, std::string_view input,
                     const ChildBounds& bounds) {
  ChildRun run;
  if (argv.empty()) return run;
  const int stdin_fd = input_file(input);
  if (stdin_fd < 0) return run;
  std::unique_ptr<GSubprocessLauncher, Unref> launcher(
      g_subprocess_launcher_new(static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                                              G_SUBPROCESS_FLAGS_STDERR_SILENCE)));
  g_subprocess_launcher_take_stdin_fd(launcher.get(), stdin_fd);
  Limits limits{static_cast<rlim_t>(bounds.address_space),
                static_cast<rlim_t>(std::max(1, bounds.cpu_seconds))};
  g_subprocess_launcher_set_child_setup(launcher.get(), limit_child, &limits, nullptr);
  std::vector<const gchar*> args;
  for (const auto& arg : argv) args.push_back(arg.c_str());
  args.push_back(nullptr);
  std::unique_ptr<GSubprocess, Unref> child(
      g_subprocess_launcher_spawnv(launcher.get(), args.data(), nullptr));
  if (!child) return run;

  const int out =
      g_unix_input_stream_get_fd(G_UNIX_INPUT_STREAM(g_subprocess_get_stdout_pipe(child.get())));
  const auto deadline = Clock::now() + bounds.wall;
  bool abandoned = false;
  bool late = false;
  char buffer[16384];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      late = true;
      break;
    }
    pollfd ready{out, POLLIN, 0};
    const int polled = poll(&ready, 1, static_cast<int>(std::min<long long>(left, 1000)));
    if (polled < 0 && errno != EINTR) {
      abandoned = true;
      break;
    }
    if (polled <= 0) continue;
    const ssize_t n = read(out, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;  // its output ended: it has exited, or is about to
    if (run.output.size() + static_cast<std::size_t>(n) > bounds.most_output) {
      abandoned = true;
      break;
    }
    run.output.append(buffer, static_cast<std::size_t>(n));
  }
  // A child that closed its output and went on is held to the same deadline.
  if (!abandoned && !late) late = !waited_until(child.get(), deadline);
  if (abandoned || late) {
    g_subprocess_force_exit(child.get());
    g_subprocess_wait(child.get(), nullptr, nullptr);
  }
  if (late) {
    run.end = ChildRun::End::Late;
    run.output.clear();
    return run;
  }
  if (abandoned || !g_subprocess_get_if_exited(child.get())) {
    // Killed by its bounds: its processor time, a failed allocation's abort, its output.
    run.end = ChildRun::End::Abandoned;
    run.output.clear();
    return run;
  }
  run.end = ChildRun::End::Exited;
  run.exit_status = g_subprocess_get_exit_status(child.get());
  return run;
}

std::vector<std::string> icon_decoder_command() {
  return {"/proc/self/exe", kIconDecoderArgument};
}

std::variant<std::string, IconRefusal> small_icon_png_bounded(
    std::string_view bytes, const std::vector<std::string>& command, const ChildBounds& bounds) {
  // Refused without a child: nothing in these needs decoding.
  if (bytes.size() > kMaxIconBytes) return IconRefusal::TooManyBytes;
  if (bytes.empty() || command.empty()) return IconRefusal::NotAnIcon;
  const ChildRun run = run_bounded(command, bytes, bounds);
  if (run.end == ChildRun::End::Abandoned) return IconRefusal::Abandoned;
  if (run.end == ChildRun::End::Late) return IconRefusal::Late;
  if (run.end != ChildRun::End::Exited) {
    say_decoder_failed(command, "could not be started");
    return IconRefusal::NotAnIcon;
  }
  if (run.exit_status == kDecodedStatus) {
    if (run.output.rfind("\x89PNG", 0) != 0) return IconRefusal::NotAnIcon;
    return run.output;
  }
  for (auto refusal : {IconRefusal::TooManyBytes, IconRefusal::TooManyPixels,
                       IconRefusal::NotAnIcon, IconRefusal::Abandoned}) {
    if (run.exit_status == refusal_status(refusal)) return refusal;
  }
  // No status of the decoder's: the program could not run as one (its loader failed).
  say_decoder_failed(command, "could not run");
  return IconRefusal::NotAnIcon;
}

}  // namespace tov::platform
