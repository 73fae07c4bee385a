#pragma once

// The loopback stand-ins (tests/standins) as a child process of a native test: started once
// per suite, steered through JSON lines (tests/standins/serve.mjs), ended when the object is
// dropped. Needs TOV_NODE and TOV_STANDINS_SERVE, the node program and serve.mjs, as compile
// definitions.

#include <glib.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "base/json.h"

namespace tov::testing {

class StandinProcess {
 public:
  explicit StandinProcess(const std::string& scheme = "http") {
    const char* argv[] = {TOV_NODE, TOV_STANDINS_SERVE, scheme.c_str(), nullptr};
    int in_fd = -1;
    int out_fd = -1;
    GError* error = nullptr;
    if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr,
                                  G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &m_pid, &in_fd,
                                  &out_fd, nullptr, &error)) {
      std::string message = error ? error->message : "spawn failed";
      g_clear_error(&error);
      throw std::runtime_error("could not start the stand-ins: " + message);
    }
    m_in = fdopen(in_fd, "w");
    m_out = fdopen(out_fd, "r");
    m_ready = Json::parse(read_line());
  }

  ~StandinProcess() {
    if (m_in) std::fclose(m_in);  // serve.mjs ends when its input closes
    if (m_out) std::fclose(m_out);
    if (m_pid > 0) {
      int status = 0;
      waitpid(m_pid, &status, 0);
      g_spawn_close_pid(m_pid);
    }
  }

  StandinProcess(const StandinProcess&) = delete;
  StandinProcess& operator=(const StandinProcess&) = delete;

  // One command and its answer; an answer with "error" throws.
  Json call(const Json& command) {
    const std::string line = command.dump() + "\n";
    if (std::fputs(line.c_str(), m_in) < 0 || std::fflush(m_in) != 0) {
      throw std::runtime_error("the stand-ins are gone");
    }
    Json reply = Json::parse(read_line());
    if (reply.contains("error")) throw std::runtime_error(reply["error"].get<std::string>());
    return reply;
  }

  std::string backend_origin() const { return m_ready["backend"]; }
  std::string publishable_key() const { return m_ready["env"]["TOVRELIN_BACKEND_PUBLISHABLE_KEY"]; }
  std::string ca_file() const {
    return m_ready["caFile"].is_string() ? m_ready["caFile"].get<std::string>() : std::string();
  }
  const Json& ready() const { return m_ready; }

  // A live access token for `user_id` that the backend stand-in accepts.
  std::string token_for(const std::string& user_id, int expires_in = 3600) {
    return call({{"op", "token"},
                 {"user", {{"id", user_id}, {"email", nullptr}}},
                 {"expiresIn", expires_in}})["access"];
  }

 private:
  std::string read_line() {
    std::string line;
    for (int c = std::fgetc(m_out); c != EOF && c != '\n'; c = std::fgetc(m_out)) {
      line += static_cast<char>(c);
    }
    if (line.empty()) throw std::runtime_error("the stand-ins did not answer");
    return line;
  }

  GPid m_pid = 0;
  std::FILE* m_in = nullptr;
  std::FILE* m_out = nullptr;
  Json m_ready;
};

}  // namespace tov::testing
