// The forms of the ad offers' rows, checked at start so that a broken row is reported with its table, row
// and field instead of failing in the middle of play. Which rows must exist, and the red-bag row's drop,
// are checked by the table checker itself.
#include "ads/AdConfigChecks.h"

#include "ads/AdEffect.h"
#include "config/ConfigLoader.h"
#include "config/TableChecker.h"
#include "config/Util.h"
#include "engine/Prefab.h"

#include <fmt/format.h>

#include <optional>
#include <vector>

namespace {

constexpr const char* kTable = "AdConfig";

// Every ','-separated piece as an integer; none when a piece is not one.
std::optional<std::vector<int>> StrictInts(const std::string& text) {
  std::vector<int> out;
  for (std::string_view piece : Util::Split(text, ',')) {
    int v = 0;
    if (!Util::TryParseInt(piece, v)) return std::nullopt;
    out.push_back(v);
  }
  return out;
}

// "min,max" with 0 <= min <= max.
bool IsRange(const std::string& text) {
  auto v = StrictInts(text);
  return v && v->size() == 2 && (*v)[0] >= 0 && (*v)[0] <= (*v)[1];
}

void CheckRow(const AdConfig& row, TableViolations& out) {
  auto report = [&](const char* field, std::string problem) {
    out.push_back({kTable, row.id, field, std::move(problem)});
  };
  if (row.Ratio < 0) report("Ratio", "概率不能为负数");
  if (row.AdCD < 0) report("AdCD", "冷却秒数不能为负数");
  if (row.AdExistTime < 0) report("AdExistTime", "保留秒数不能为负数");
  // An empty quiet range means no quiet period; anything else must be a range the draw can use.
  if (!row.AdCD2.empty() && !IsRange(row.AdCD2))
    report("AdCD2", fmt::format("\"{0}\" 应为 最短,最长 两个不为负的整数秒数（最短不大于最长），或留空", row.AdCD2));
  switch (row.Type) {
  case 1: {
    int multiplier = 0;
    if (!Util::TryParseInt(row.Value, multiplier) || multiplier < 1)
      report("Value", fmt::format("\"{0}\" 应为至少为 1 的祈福倍数", row.Value));
    if (row.EffectTime < 1) report("EffectTime", "祈福加成的秒数应至少为 1");
    break;
  }
  case 2:
    // The drop id itself is checked with the drops.
    if (row.EffectTime < 1) report("EffectTime", "红包雨的秒数应至少为 1");
    break;
  case 3:
    if (!IsRange(row.Value)) report("Value", fmt::format("\"{0}\" 应为 最少,最多 两个不为负的整数祈福值", row.Value));
    break;
  default:
    break; // rows of other types are never read
  }
}

} // namespace

void CheckAdConfigForms(TableViolations& out) {
  auto rows = ConfigLoader::GetConfigsList<AdConfig>();
  if (!rows) return; // the checker has reported the table itself
  for (const auto& row : *rows)
    if (row) CheckRow(*row, out);
}

void RegisterAdEffect() {
  engine::ComponentRegistry::Register<AdEffect>("AdEffect");
  engine::ComponentRegistry::RegisterMethod<AdEffect>("AdEffect.OnClickBless", &AdEffect::OnClickBless);
  engine::ComponentRegistry::RegisterMethod<AdEffect>("AdEffect.OnClickCat", &AdEffect::OnClickCat);
  engine::ComponentRegistry::RegisterMethod<AdEffect>("AdEffect.OnClickRedBag", &AdEffect::OnClickRedBag);
  engine::ComponentRegistry::RegisterMethod<AdEffect>("AdEffect.OpenBlessAd", &AdEffect::OpenBlessAd);
  engine::ComponentRegistry::RegisterMethod<AdEffect>("AdEffect.OpenCatAd", &AdEffect::OpenCatAd);
  engine::ComponentRegistry::RegisterMethod<AdEffect>("AdEffect.OpenRedBagAd", &AdEffect::OpenRedBagAd);
  TableChecker::RegisterCheck("AdConfig forms", CheckAdConfigForms);
}
