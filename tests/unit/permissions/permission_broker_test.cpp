/*
 * Checks how the broker gathers permission requests into prompts and reports their outcomes. Each
 * request gets the next id and holds a record per kind asked for; requests that share tab, origin
 * and top-level origin are shown as one prompt under the first one's id. Settling works on a
 * single request and dropping a view on what is left for its tab, and both answer with the number
 * of records removed.
 */
#include "permissions/permission_broker.h"

#include <gtest/gtest.h>

namespace tov::permissions {
namespace {

using K = PermissionKind;

std::optional<SiteOrigin> site(const char* address) {
  return parse_origin(address);
}

Json prompts_json(const PermissionBroker& broker) {
  Json list = Json::array();
  for (const auto& prompt : broker.prompts()) list.push_back(permission_prompt_json(prompt));
  return list;
}

TEST(PermissionBroker, GroupsByTabOriginAndTopLevelOrigin) {
  PermissionBroker broker;
  const auto a = site("https://a.example");
  const auto b = site("https://b.example");
  broker.add_request("tab-1", a, a, {K::Camera, K::Microphone}, nullptr);
  // Takes id 2 but adds no prompt, which is why the ids below jump from 1 to 3.
  broker.add_request("tab-1", a, a, {K::Camera}, nullptr);       // same group, kind repeated
  broker.add_request("tab-2", a, a, {K::Camera}, nullptr);       // another tab
  broker.add_request("tab-1", a, b, {K::Geolocation}, nullptr);  // embedded in b
  // With no top-level origin the prompt carries an empty string and doesn't count as third party.
  broker.add_request("tab-1", a, std::nullopt, {K::Midi}, nullptr);
  broker.add_request("tab-3", std::nullopt, a, {K::Camera}, nullptr);  // no origin: no prompt
  EXPECT_EQ(
      prompts_json(broker).dump(),
      R"([{"id":1,"tabId":"tab-1","origin":"https://a.example","topLevelOrigin":"https://a.example",)"
      R"("thirdParty":false,"kinds":["camera","microphone"],"phrases":["use your camera","use your microphone"]},)"
      R"({"id":3,"tabId":"tab-2","origin":"https://a.example","topLevelOrigin":"https://a.example",)"
      R"("thirdParty":false,"kinds":["camera"],"phrases":["use your camera"]},)"
      R"({"id":4,"tabId":"tab-1","origin":"https://a.example","topLevelOrigin":"https://b.example",)"
      R"("thirdParty":true,"kinds":["geolocation"],"phrases":["know your location"]},)"
      R"({"id":5,"tabId":"tab-1","origin":"https://a.example","topLevelOrigin":"",)"
      R"("thirdParty":false,"kinds":["midi"],"phrases":["use your MIDI devices"]}])");

  auto group = broker.group_of(2);
  ASSERT_TRUE(group);
  EXPECT_EQ(group->origin, a);
  // The group keeps the repeated camera, one record for each request, where the prompt lists it
  // once.
  EXPECT_EQ(group->kinds, (std::vector<K>{K::Camera, K::Microphone, K::Camera}));
  EXPECT_FALSE(broker.group_of(99));
}

TEST(PermissionBroker, OutcomesReachTheEngineOnceWhenTheLastRecordOfAnIdGoes) {
  PermissionBroker broker;
  std::vector<std::pair<std::uint64_t, RequestOutcome>> outcomes;
  auto handler = [&](std::uint64_t id) {
    return [&outcomes, id](RequestOutcome outcome) { outcomes.emplace_back(id, outcome); };
  };
  const auto a = site("https://a.example");
  broker.add_request("tab-1", a, a, {K::Camera, K::Microphone}, handler(1));
  broker.add_request("tab-1", a, a, {K::Notifications}, handler(2));
  broker.add_request("tab-2", a, a, {K::Geolocation}, handler(3));

  // Two records go, camera and microphone, yet the handler runs once. Request 2 stays pending
  // though it belongs to the same group.
  EXPECT_EQ(broker.settle(1, RequestOutcome::Granted), 2u);
  EXPECT_EQ(broker.settle(1, RequestOutcome::Granted), 0u);
  // Only request 2 is left for this tab, and it is reported as denied. The other tab's request
  // stays pending and its handler isn't called.
  EXPECT_EQ(broker.drop_view("tab-1"), 1u);
  EXPECT_EQ(broker.drop_view("tab-1"), 0u);
  EXPECT_EQ(broker.pending_count(), 1u);
  EXPECT_EQ(outcomes, (std::vector<std::pair<std::uint64_t, RequestOutcome>>{
                          {1, RequestOutcome::Granted}, {2, RequestOutcome::Denied}}));
}

}  // namespace
}  // namespace tov::permissions
