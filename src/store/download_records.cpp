/*
 * Reads and writes the download list, maps states to their stored names, and marks interrupted
 * downloads as failed. Reading passes each record's outcome to one file-level reader, so a bad
 * record ends the loop and the caller gets an error and no partial list. The record writer serves
 * both the file and the list that the download commands answer with, so a changed key changes
 * both.
 */
#include "store/download_records.h"

#include <array>
#include <utility>

#include "base/strict_json.h"

namespace tov::store {

namespace {
// Serves the name lookups in both directions. read_download spells out the same pairs again, so a
// new state has to be added in both places or a written file could not be read back.
constexpr std::array<std::pair<std::string_view, DownloadState>, 5> kStates{{
    {"running", DownloadState::Running},
    {"paused", DownloadState::Paused},
    {"cancelled", DownloadState::Cancelled},
    {"done", DownloadState::Done},
    {"failed", DownloadState::Failed},
}};

OrderedJson u64_or_null(const std::optional<std::uint64_t>& n) {
  return n ? OrderedJson(*n) : OrderedJson(nullptr);
}

Download read_download(const Json& value, std::string path, JsonObjectReader& file) {
  JsonObjectReader r(value, std::move(path));
  Download d;
  d.id = r.u64("id");
  d.url = r.text("url");
  d.file_name = r.text("fileName");
  d.path = r.text("path");
  d.started_at = r.u64("startedAt");
  d.finished_at = r.optional_u64("finishedAt");
  // Must accept every name that download_state_name can write.
  d.state = r.choice<DownloadState>("state", {{"running", DownloadState::Running},
                                              {"paused", DownloadState::Paused},
                                              {"cancelled", DownloadState::Cancelled},
                                              {"done", DownloadState::Done},
                                              {"failed", DownloadState::Failed}});
  d.received = r.optional_u64("received");
  d.total = r.optional_u64("total");
  d.speed = r.optional_u64("speed");
  d.failure = r.optional_text("failure");
  file.absorb(r);
  return d;
}
}  // namespace

std::string_view download_state_name(DownloadState state) {
  for (const auto& [name, s] : kStates)
    if (s == state) return name;
  // Reached only by a value that is not in kStates.
  return "running";
}

std::optional<DownloadState> download_state_from_name(std::string_view name) {
  // The match is exact, case included: "Done" gives none.
  for (const auto& [n, s] : kStates)
    if (n == name) return s;
  return std::nullopt;
}

// Returns true when at least one record changed, so a caller can tell whether there is anything to
// save; an empty list gives false.
bool fail_interrupted_downloads(DownloadsFile& file, std::uint64_t now) {
  bool changed = false;
  for (auto& record : file.items) {
    if (!download_unfinished(record.state)) continue;
    record.state = DownloadState::Failed;
    record.finished_at = now;
    // Speed is cleared because nothing is being transferred any more, while received and total
    // keep their last values. A paused record counted as unfinished, with 40 of 100 received, ends
    // as failed and still shows 40 of 100.
    record.speed.reset();
    record.failure = std::string(kInterruptedFailure);
    changed = true;
  }
  return changed;
}

Result<DownloadsFile> read_downloads_file(std::string_view text) {
  auto document = parse_strict_json(text);
  if (!document) return document.error();
  JsonObjectReader file(*document);
  DownloadsFile downloads;
  // This key is written with an underscore, unlike the records' own keys such as startedAt; reader
  // and writer must both keep that spelling.
  downloads.next_id = file.u64("next_id");
  if (const Json* items = file.required_array("items")) {
    downloads.items.reserve(items->size());
    for (std::size_t i = 0; i < items->size() && file.ok(); ++i) {
      downloads.items.push_back(
          read_download((*items)[i], JsonObjectReader::element_path("items", i), file));
    }
  }
  // Checked after the loop, since a fault there only stops it and leaves the list short.
  if (auto status = file.finish(); !status) return status.error();
  return downloads;
}

OrderedJson download_json(const Download& d) {
  OrderedJson j = OrderedJson::object();
  j["id"] = d.id;
  j["url"] = d.url;
  j["fileName"] = d.file_name;
  j["path"] = d.path;
  j["startedAt"] = d.started_at;
  // Absent numbers are written as null, which keeps an unknown total distinct from a total of 0.
  j["finishedAt"] = u64_or_null(d.finished_at);
  j["state"] = download_state_name(d.state);
  j["received"] = u64_or_null(d.received);
  j["total"] = u64_or_null(d.total);
  j["speed"] = u64_or_null(d.speed);
  j["failure"] = d.failure ? OrderedJson(*d.failure) : OrderedJson(nullptr);
  return j;
}

OrderedJson downloads_json(const std::vector<Download>& downloads) {
  OrderedJson list = OrderedJson::array();
  for (const auto& d : downloads) list.push_back(download_json(d));
  return list;
}

std::string write_downloads_file(const DownloadsFile& file) {
  OrderedJson root = OrderedJson::object();
  root["next_id"] = file.next_id;
  root["items"] = downloads_json(file.items);
  // Bytes that are not valid UTF-8, for example in a file name, are replaced, so that one record
  // cannot make the whole write throw.
  return root.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

}  // namespace tov::store
