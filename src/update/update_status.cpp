/*
 * Turns the outcome of an update check into the JSON object the interface reads, with the status
 * variant's held type deciding the "kind" word and which members follow it.
 */
#include "update/update_status.h"


namespace tov::update {

std::string_view problem_name(UpdateProblem problem) {
  switch (problem) {
    case UpdateProblem::Unreachable: return "unreachable";
    case UpdateProblem::Unreadable: return "unreadable";
    case UpdateProblem::Untrusted: return "untrusted";
  }
  // Reached only by a value outside the three enumerators, such as one made by a cast.
  return "unreachable";
}

namespace {
// Shared start of the kinds that carry a version; "kind" goes in before "version" to keep the
// member order the header states.
Json kind_with_version(std::string_view kind, const Version& version) {
  Json json = Json::object();
  json["kind"] = kind;
  json["version"] = version_text(version);
  return json;
}
}  // namespace

Json update_status_json(const UpdateStatus& status) {
  struct Visitor {
    Json operator()(const StatusUnknown&) const { return Json{{"kind", "unknown"}}; }
    Json operator()(const StatusUpToDate&) const { return Json{{"kind", "upToDate"}}; }
    Json operator()(const StatusAvailable& s) const {
      Json json = kind_with_version("available", s.version);
      // Both keys are written even when the optional is empty.
      json["notes"] = json_or_null(s.notes);
      json["released"] = json_or_null(s.released);
      json["signed"] = s.is_signed;
      json["installable"] = s.installable;
      json["reboot"] = s.reboot;
      return json;
    }
    Json operator()(const StatusNotForThisPlatform& s) const {
      return kind_with_version("notForThisPlatform", s.version);
    }
    Json operator()(const StatusCannotInstall& s) const { return kind_with_version("cannotInstall", s.version); }
    Json operator()(const StatusSkipped& s) const { return kind_with_version("skipped", s.version); }
    Json operator()(const StatusFailed& s) const {
      Json json = Json::object();
      json["kind"] = "failed";
      json["problem"] = problem_name(s.problem);
      json["detail"] = s.detail;
      return json;
    }
  };
  // A new alternative in UpdateStatus fails to compile here until Visitor has an overload for it.
  return std::visit(Visitor{}, status);
}

}  // namespace tov::update
