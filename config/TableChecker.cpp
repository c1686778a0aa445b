/*
 * Validates the configuration tables and collects the problems as a list instead of stopping at
 * the first. CheckAll loads the tables into one Tables value before checking anything, because
 * many rules follow ids from one table into another. The check functions then read that value and
 * write through a shared Reporter, and registered extra checks append to the same list last. A
 * table that could not be loaded is marked absent, and rules that depend on it are skipped so that
 * one load failure does not set off a series of misleading follow-up reports.
 */
#include "config/TableChecker.h"

#include "config/ConfigLoader.h"
#include "config/OrderedDict.h"
#include "config/Util.h"
#include "engine/Log.h"
#include "engine/Resources.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace {

template <class T>
using List = std::vector<std::shared_ptr<const T>>;

// Every table, loaded once per check run. A table that could not be loaded at all is empty and marked.
struct Tables {
  List<AdConfig> ads;
  List<ConstConfig> consts;
  List<DropConfig> drops;
  List<DropGroupConfig> groups;
  List<LevelConfig> levels;
  List<ProvinceConfig> provinces;
  List<ShareConfig> shares;
  List<ShieldingConfig> shielding;
  List<TitleConfig> titles;
  List<TreasureBagConfig> bags;
  // Names of tables without usable data. This is kept apart from the row lists because an empty
  // list can also mean a table that loaded with no rows, which some checks report as a problem of
  // its own.
  std::set<std::string> absent;

  bool Has(const char* table) const { return !absent.count(table); }
};

class Reporter {
public:
  // Only a reference is held, so the violation list must outlive the reporter. Table() leaves the
  // row id unset for problems that belong to no single row.
  explicit Reporter(TableViolations& out) : out_(out) {}
  void Table(const char* table, std::string problem) { out_.push_back({table, std::nullopt, "", std::move(problem)}); }
  void Row(const char* table, int id, std::string field, std::string problem) {
    out_.push_back({table, id, std::move(field), std::move(problem)});
  }

private:
  TableViolations& out_;
};

// Loads one table and copies its row list into the given member. A failure is reported in either
// case, but the table is marked absent only when nothing was stored under its path.
template <class T>
void LoadInto(const char* name, List<T>& rows, Tables& tables, Reporter& report) {
  std::string path = ConfigPath::GetPath(name);
  std::string error;
  if (!ConfigLoader::LoadConfigs<T>(path, error)) {
    report.Table(name, "无法加载：" + error);
    // After a duplicate id the rows before it stay loaded and are checked as well; otherwise the table is
    // absent and the checks that need it are skipped.
    if (!ConfigLoader::configs().count(path)) {
      tables.absent.insert(name);
      return;
    }
  }
  rows = *ConfigLoader::GetConfigsList<T>(path);
}

// A table the game can do without: when its resource is absent the start goes on with a warning (the
// blocked-word filter then does nothing); a table that is there but broken is still a violation.
template <class T>
void LoadOptional(const char* name, List<T>& rows, Tables& tables, Reporter& report) {
  // The resource is looked up before loading so that a missing file can be told apart from a
  // broken one; LoadInto would report both as violations.
  if (engine::Resources::Locate(ConfigPath::GetPath(name), {".json"}).empty()) {
    engine::Debug::LogWarning("配置表:{0} 不存在，相关功能不生效", ConfigPath::GetPath(name));
    tables.absent.insert(name);
    return;
  }
  LoadInto(name, rows, tables, report);
}

// Strict decoding of designer number lists: every piece must be an integer (the game's decoders silently
// drop or zero bad pieces, which hides typos).
std::optional<std::vector<int>> StrictInts(std::string_view text) {
  std::vector<int> out;
  for (auto piece : Util::Split(text, Util::splitStrs[0])) {
    int v;
    // One bad piece rejects the whole text: "1,x,3" gives none rather than 1 and 3, so callers can
    // report the field instead of judging a shortened list.
    if (!Util::TryParseInt(piece, v)) return std::nullopt;
    out.push_back(v);
  }
  return out;
}

// Splits into entries first and numbers second. Entry lengths are not checked here, so callers
// must test the size before indexing.
std::optional<std::vector<std::vector<int>>> StrictEntries(std::string_view text) {
  std::vector<std::vector<int>> out;
  for (auto entry : Util::Split(text, Util::splitStrs[1])) {
    auto nums = StrictInts(entry);
    if (!nums) return std::nullopt;
    out.push_back(std::move(*nums));
  }
  return out;
}

// Converts as a cast to int would, but with defined results for every input: NaN and infinities
// become 0, and the rest is clamped first because casting a float outside the int range is
// undefined. The upper bound 2147483520 is the largest float below 2^31; 2147483647 itself would
// round up to 2^31.
int Truncated(float v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::clamp(std::trunc(v), -2147483648.0f, 2147483520.0f));
}

void CheckLevels(const Tables& t, Reporter& report) {
  constexpr const char* T = "LevelConfig";
  if (!t.Has(T)) return;
  // An empty table gets this one message; going on would only add the missing-row and
  // missing-range messages for the same cause.
  if (t.levels.empty()) return report.Table(T, "至少需要一行");
  std::unordered_set<int> dropIds;
  for (const auto& d : t.drops) dropIds.insert(d->id);
  std::vector<std::pair<long long, long long>> ranges;
  bool hasRow1 = false;
  for (const auto& row : t.levels) {
    hasRow1 |= row->id == 1;
    auto range = StrictInts(row->LevelRange);
    if (!range || range->size() != 2) {
      report.Row(T, row->id, "LevelRange", fmt::format("\"{0}\" 应为 首级,末级 两个整数", row->LevelRange));
    } else if ((*range)[0] > (*range)[1]) {
      report.Row(T, row->id, "LevelRange", fmt::format("\"{0}\" 首级大于末级", row->LevelRange));
    } else {
      // Only well-formed ranges enter the coverage test, so a malformed row can also show up below
      // as a gap.
      ranges.emplace_back((*range)[0], (*range)[1]);
    }
    if (row->ClickCnt < 1) report.Row(T, row->id, "ClickCnt", "应至少为 1");
    if (row->DropID == 0)
      report.Row(T, row->id, "DropID", "不能为 0：红包必须掉落一个祝福语");
    else if (t.Has("DropConfig") && !dropIds.count(row->DropID))
      report.Row(T, row->id, "DropID", fmt::format("DropConfig 中没有 id {0}", row->DropID));
  }
  if (!hasRow1) report.Table(T, "缺少 id 为 1 的行（准备界面显示它的 ClickCnt）");
  // Levels from 1 up to the highest range must all be covered; above it the last row serves.
  std::sort(ranges.begin(), ranges.end());
  long long covered = 0; // every level 1..covered is in some range
  for (const auto& [first, last] : ranges) {
    // A range lying inside what is already covered adds nothing, and skipping it keeps covered
    // from moving backwards.
    if (last <= covered) continue;
    // With ranges 1-5 and 8-10, covered is 5 when 8 arrives; 8 > 6, so levels 6 to 7 are reported.
    // Overlapping ranges are accepted.
    if (first > covered + 1) report.Table(T, fmt::format("等级 {0} 到 {1} 不在任何区间内", covered + 1, first - 1));
    covered = last;
  }
  if (ranges.empty()) report.Table(T, "没有可用的等级区间");
}

void CheckTitles(const Tables& t, Reporter& report) {
  constexpr const char* T = "TitleConfig";
  if (!t.Has(T)) return;
  if (t.titles.empty()) return report.Table(T, "至少需要一行");
  const int n = static_cast<int>(t.titles.size());
  std::unordered_map<std::string, int> names;
  bool hasRow1 = false;
  for (const auto& row : t.titles) {
    // Since the loader refuses duplicate ids, n rows whose ids all lie in 1..n must use each
    // number once, so this range test is enough to prove consecutive numbering.
    if (row->id < 1 || row->id > n) report.Row(T, row->id, "id", fmt::format("id 应从 1 到 {0} 连续编号", n));
    if (row->id == 1) {
      hasRow1 = true;
      if (row->Limit < 1) report.Row(T, row->id, "Limit", "应至少为 1（红包雨后的拥有数量上限）");
    }
    if (row->Name.empty()) {
      report.Row(T, row->id, "Name", "不能为空");
    } else if (row->Name.find_first_of(",|") != std::string::npos) {
      // These two characters separate numbers and entries in the packed texts of the tables, so a
      // name must not contain them.
      report.Row(T, row->id, "Name", fmt::format("\"{0}\" 不能含有 ',' 或 '|'", row->Name));
    } else if (auto [it, fresh] = names.emplace(row->Name, row->id); !fresh) {
      report.Row(T, row->id, "Name", fmt::format("\"{0}\" 与 id {1} 重复", row->Name, it->second));
    }
  }
  if (!hasRow1) report.Table(T, "缺少 id 为 1 的行");
}

struct GroupInfo {
  std::vector<std::shared_ptr<const DropGroupConfig>> rows;
};

// How many rows one draw of the group can award at most; -1 when rows can repeat without end.
long long Awardable(const GroupInfo& g) {
  long long n = 0;
  for (const auto& r : g.rows) {
    // A row that is put back and has weight can be drawn again and again, so the group has no
    // upper limit.
    if (r->isBack && r->dropWeight > 0) return -1;
    // Other rows count once, either through the fixed pass or a weighted one. Two fixed rows, one
    // weighted row and one plain row of weight 0 give 3.
    if (r->isFixed || r->dropWeight > 0) ++n;
  }
  return n;
}

// Checks each entry of one drop against the groups it names. With distinct set, it also demands
// that no group of this drop can award the same propID twice.
void CheckDropString(const DropConfig& drop, const std::map<int, GroupInfo>& groups, bool distinct, Reporter& report) {
  constexpr const char* T = "DropConfig";
  auto entries = StrictEntries(drop.DorpGroupString);
  // The empty text is tested separately, so it is reported whatever the split makes of it.
  if (!entries || drop.DorpGroupString.empty()) {
    return report.Row(T, drop.id, "DorpGroupString",
                      fmt::format("\"{0}\" 应为 数量,掉落组,权重 以 '|' 连接", drop.DorpGroupString));
  }
  for (const auto& e : *entries) {
    if (e.size() < 3) {
      report.Row(T, drop.id, "DorpGroupString", fmt::format("\"{0}\" 每项至少需要三个数字", drop.DorpGroupString));
      // Later tests index three numbers, so a short entry is left here while the remaining entries
      // are still checked.
      continue;
    }
    const int count = e[0], group = e[1], weight = e[2];
    if (count < 1) report.Row(T, drop.id, "DorpGroupString", fmt::format("掉落组 {0} 的数量 {1} 应至少为 1", group, count));
    if (weight <= 0) report.Row(T, drop.id, "DorpGroupString", fmt::format("掉落组 {0} 的权重 {1} 应大于 0", group, weight));
    auto it = groups.find(group);
    if (it == groups.end()) {
      report.Row(T, drop.id, "DorpGroupString", fmt::format("DropGroupConfig 中没有掉落组 {0}", group));
      continue;
    }
    long long most = Awardable(it->second);
    // The -1 for an unlimited group must not be compared with the count, hence the first
    // condition. A group that can award 3 rows fails a count of 4, since the draw would empty its
    // pool while rows are still owed.
    if (most >= 0 && most < count)
      report.Row(T, drop.id, "DorpGroupString",
                 fmt::format("掉落组 {0} 一次最多只能掉落 {1} 行，少于数量 {2}", group, most, count));
    if (distinct) {
      std::unordered_set<int> props;
      for (const auto& r : it->second.rows) {
        // A row that is put back could be awarded twice in one draw, which breaks distinctness
        // even if its propID occurs only once in the group.
        if (r->isBack)
          report.Row(T, drop.id, "DorpGroupString",
                     fmt::format("随机祝福语需各不相同：掉落组 {0} 的行 {1} 不能放回（isBack）", group, r->id));
        if (!props.insert(r->propID).second)
          report.Row(T, drop.id, "DorpGroupString",
                     fmt::format("随机祝福语需各不相同：掉落组 {0} 中祝福语 {1} 出现多次", group, r->propID));
      }
    }
  }
}

void CheckDrops(const Tables& t, Reporter& report) {
  // The weight tests sit under the same condition as the title lookup, so they too are skipped
  // when TitleConfig is absent.
  if (t.Has("DropGroupConfig") && t.Has("TitleConfig")) {
    std::unordered_set<int> titleIds;
    for (const auto& r : t.titles) titleIds.insert(r->id);
    for (const auto& r : t.groups) {
      if (!titleIds.count(r->propID))
        report.Row("DropGroupConfig", r->id, "propID", fmt::format("TitleConfig 中没有 id {0}", r->propID));
      // A negative weight would disturb the running subtraction of the draw. Weight 0 is accepted
      // on fixed rows because they are awarded without using the weight.
      if (r->dropWeight < 0) report.Row("DropGroupConfig", r->id, "dropWeight", "不能为负数");
      else if (r->dropWeight == 0 && !r->isFixed) report.Row("DropGroupConfig", r->id, "dropWeight", "非固定掉落的权重应大于 0");
    }
  }
  if (!t.Has("DropConfig") || !t.Has("DropGroupConfig")) return;
  // Grouping the rows once spares every drop entry a scan of the whole group table.
  std::map<int, GroupInfo> groups;
  for (const auto& r : t.groups) groups[r->groupId].rows.push_back(r);
  int randomTitleDrop = 0;
  // Constant 3 names the drop that must give distinct titles; it is truncated the same way as in
  // CheckConsts, so both refer to the same drop id.
  for (const auto& c : t.consts)
    if (c->id == 3) randomTitleDrop = Truncated(c->value);
  for (const auto& d : t.drops) CheckDropString(*d, groups, d->id == randomTitleDrop, report);
}

// Answers the first row of the type in table order, or null. The pointer borrows from the Tables
// value and is valid only as long as that is.
const AdConfig* FirstOfType(const Tables& t, int type) {
  for (const auto& a : t.ads)
    if (a->Type == type) return a.get();
  return nullptr;
}

void CheckAds(const Tables& t, Reporter& report) {
  constexpr const char* T = "AdConfig";
  if (!t.Has(T)) return;
  // Slot 0 is a filler so that the types 1 to 3 can index the array directly.
  static constexpr const char* kinds[] = {"", "祈福加成", "红包雨", "招财猫"};
  for (int type = 1; type <= 3; ++type)
    if (!FirstOfType(t, type)) report.Table(T, fmt::format("缺少 Type 为 {0}（{1}）的行", type, kinds[type]));
  if (const AdConfig* redBag = FirstOfType(t, 2); redBag && t.Has("DropConfig")) {
    int id = 0;
    // The Value of the type 2 row is text that must hold a drop id, so it has to parse before it
    // can be looked up.
    if (!Util::TryParseInt(redBag->Value, id)) {
      report.Row(T, redBag->id, "Value", fmt::format("\"{0}\" 应为红包雨的 DropConfig id", redBag->Value));
    } else if (std::none_of(t.drops.begin(), t.drops.end(), [id](const auto& d) { return d->id == id; })) {
      report.Row(T, redBag->id, "Value", fmt::format("DropConfig 中没有 id {0}", id));
    }
  }
}

// Both count tables share one format and one message per constant, however many entries are wrong.
// For example, "1,70|2,30" passes with a total weight of 100, while "1,0|2,0" fails because
// nothing could be chosen.
void CheckCountWeights(const ConstConfig& c, Reporter& report) {
  auto entries = StrictEntries(c.stringVal);
  bool ok = entries && !c.stringVal.empty();
  long long total = 0;
  if (ok)
    for (const auto& e : *entries) {
      // The size test comes first because the other two index the entry. A single weight of 0 is
      // allowed as long as the total stays positive.
      if (e.size() < 2 || e[0] < 0 || e[1] < 0) ok = false;
      else total += e[1];
    }
  if (!ok || total <= 0)
    report.Row("ConstConfig", c.id, "stringVal",
               fmt::format("\"{0}\" 应为 数量,权重 以 '|' 连接，数量与权重不为负且总权重大于 0", c.stringVal));
}

void CheckConsts(const Tables& t, Reporter& report) {
  constexpr const char* T = "ConstConfig";
  if (!t.Has(T)) return;
  std::unordered_map<int, const ConstConfig*> byId;
  for (const auto& c : t.consts) byId.emplace(c->id, c.get());
  // These constants must exist. The value tests below use null-checked lookups, so a missing one
  // is reported here once and not again.
  for (int id : {1, 3, 4, 5, 6, 7, 8, 9})
    if (!byId.count(id)) report.Table(T, fmt::format("缺少 id 为 {0} 的常量", id));
  auto at = [&](int id) { return byId.count(id) ? byId[id] : nullptr; };
  // The readers truncate these values to an int: one beyond an int's range has no such value.
  for (int id : {1, 3, 4, 5, 6, 7})
    if (auto c = at(id); c && !(std::abs(c->value) < 2147483648.0f))
      report.Row(T, id, "value", "超出整数范围");
  // The limit applies to the truncated value, so 0.9 becomes 0 and is reported.
  if (auto c = at(1); c && Truncated(c->value) < 1) report.Row(T, 1, "value", "自动祈福秒数应至少为 1");
  if (auto c = at(3); c && t.Has("DropConfig")) {
    int id = Truncated(c->value);
    if (std::none_of(t.drops.begin(), t.drops.end(), [id](const auto& d) { return d->id == id; }))
      report.Row(T, 3, "value", fmt::format("DropConfig 中没有 id {0}", id));
  }
  if (auto c = at(4); c && Truncated(c->value) < 1) report.Row(T, 4, "value", "自动祈福速率应至少为 1");
  if (auto c = at(5)) {
    // The text must carry the {0} placeholder so that a value can be formatted into it.
    if (c->stringVal.find("{0}") == std::string::npos) report.Row(T, 5, "stringVal", "分享文案应含有 \"{0}\"");
    if (Truncated(c->value) < 0) report.Row(T, 5, "value", "不能为负数");
  }
  // A chance above 100 catches on every tap.
  if (auto c = at(6); c && c->value < 0) report.Row(T, 6, "value", "概率不能为负数");
  if (auto c = at(7); c && Truncated(c->value) < 0) report.Row(T, 7, "value", "不能为负数");
  if (auto c = at(8)) CheckCountWeights(*c, report);
  if (auto c = at(9)) CheckCountWeights(*c, report);
}

void CheckTreasureBags(const Tables& t, Reporter& report) {
  constexpr const char* T = "TreasureBagConfig";
  if (!t.Has(T)) return;
  // An ordered map is needed because the gap search below walks the levels in ascending order.
  std::map<int, int> levels; // level -> first row id
  for (const auto& r : t.bags) {
    if (auto [it, fresh] = levels.emplace(r->Level, r->id); !fresh)
      report.Row(T, r->id, "Level", fmt::format("等级 {0} 与 id {1} 重复", r->Level, it->second));
    if (r->Level < 1) report.Row(T, r->id, "Level", "应至少为 1");
    if (r->Exp < 0) report.Row(T, r->id, "Exp", "不能为负数");
    if (r->ClickCnt < 1) report.Row(T, r->id, "ClickCnt", "应至少为 1");
  }
  // Without level 1 the sequence has no start, so only this is reported and the gap search is left
  // out.
  if (!levels.count(1)) return report.Table(T, "缺少 Level 为 1 的行");
  int expect = 1;
  for (const auto& [level, id] : levels) {
    // Levels below 1 already have a row message and must not shift the expected level.
    if (level < 1) continue;
    // With levels 1, 2 and 5, expect is 3 when 5 arrives, so 3 to 4 are reported as missing; the
    // search then resumes at 6.
    if (level > expect) report.Table(T, fmt::format("缺少等级 {0} 到 {1} 的行", expect, level - 1));
    expect = level + 1;
  }
}

void CheckOthers(const Tables& t, Reporter& report) {
  if (t.Has("ShareConfig") && t.shares.empty()) report.Table("ShareConfig", "至少需要一行");
  if (t.Has("ProvinceConfig")) {
    for (std::size_t i = 0; i < t.provinces.size(); ++i) {
      const auto& r = *t.provinces[i];
      // Position matters here, not just the set of ids: rows 1, 3, 2 use the right numbers but are
      // reported at the second and third place.
      if (r.id != static_cast<int>(i) + 1)
        report.Row("ProvinceConfig", r.id, "id", fmt::format("第 {0} 行的 id 应为 {0}（按表顺序从 1 连续编号）", i + 1));
      if (r.Province.empty()) report.Row("ProvinceConfig", r.id, "Province", "不能为空");
    }
  }
  if (t.Has("ShieldingConfig"))
    for (const auto& r : t.shielding)
      if (r->name.empty()) report.Row("ShieldingConfig", r->id, "name", "屏蔽词不能为空");
}

OrderedDict<std::string, TableChecker::Check>& Registry() {
  // A function-local static is built on first use, so a check can be registered during static
  // initialization of another source file without depending on initialization order.
  static OrderedDict<std::string, TableChecker::Check> checks;
  return checks;
}

} // namespace

TableViolations TableChecker::CheckAll() {
  TableViolations out;
  Reporter report(out);
  Tables t;
  // All loads come before the first check, since LevelConfig is checked against DropConfig, and
  // drops against titles and constants. Load problems therefore also stand first in the list.
  LoadInto("AdConfig", t.ads, t, report);
  LoadInto("ConstConfig", t.consts, t, report);
  LoadInto("DropConfig", t.drops, t, report);
  LoadInto("DropGroupConfig", t.groups, t, report);
  LoadInto("LevelConfig", t.levels, t, report);
  LoadInto("ProvinceConfig", t.provinces, t, report);
  LoadInto("ShareConfig", t.shares, t, report);
  LoadOptional("ShieldingConfig", t.shielding, t, report);
  LoadInto("TitleConfig", t.titles, t, report);
  LoadInto("TreasureBagConfig", t.bags, t, report);

  CheckLevels(t, report);
  CheckTitles(t, report);
  CheckDrops(t, report);
  CheckAds(t, report);
  CheckConsts(t, report);
  CheckTreasureBags(t, report);
  CheckOthers(t, report);
  // Registered checks run in registration order and append to the list directly. They must not
  // register or unregister checks while running, because that could change the entries being
  // iterated.
  for (const auto& [name, check] : Registry())
    if (check) check(out);
  return out;
}

std::string TableChecker::FormatViolation(const TableViolation& v) {
  std::string line = v.table;
  // The id and field appear only when set, giving for example "LevelConfig id 3 ClickCnt: " before
  // the problem, or just the table name for a table-wide one.
  if (v.rowId) line += " id " + std::to_string(*v.rowId);
  if (!v.field.empty()) line += " " + v.field;
  return line + ": " + v.problem;
}

std::string TableChecker::FormatReport(const TableViolations& violations) {
  if (violations.empty()) return "配置表检查通过";
  std::string out = fmt::format("配置表检查发现 {0} 处错误：", violations.size());
  for (const auto& v : violations) out += "\n  " + FormatViolation(v);
  return out;
}

// Registering a name again replaces its check and keeps its place in the running order.
void TableChecker::RegisterCheck(const std::string& name, Check check) { Registry().Set(name, std::move(check)); }

// An unknown name is ignored, so this can be called without knowing whether the check was
// registered.
void TableChecker::UnregisterCheck(const std::string& name) { Registry().Remove(name); }
