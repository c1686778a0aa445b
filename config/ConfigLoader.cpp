/*
 * Turns JSON table texts into typed records and keeps them in a process-wide cache keyed by path.
 * A lookup goes through Ensure, which answers from the cache or has LoadTable read the text, parse
 * it and index the rows by id. Parsing is chosen by the function pointer the header's templates
 * pass in, so the cache code here is free of record types. Within a parse, RowReader collects the
 * first error of a row and the MapFields overloads say which members a record takes. The cache has
 * no lock, so calls must not overlap between threads.
 */
#include "config/ConfigLoader.h"

#include "engine/Log.h"
#include "engine/Resources.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

using nlohmann::json;

// "a.b.LevelConfig" gives "LevelConfig"; a name without a dot comes back whole.
std::string ConfigPath::RemoveNameSpece(std::string_view typeString) {
  auto dot = typeString.rfind('.');
  return std::string(dot == std::string_view::npos ? typeString : typeString.substr(dot + 1));
}

namespace {

// Maps one JSON row onto a record by member name. Absent members keep the record's default; a member of
// the wrong kind is an error.
class RowReader {
public:
  // Keeps a reference to the row, so the parsed document must outlive the reader.
  RowReader(const json& row, std::size_t index) : row_(row), index_(index) {}

  // The Field overloads write v only on success. A member that is present but null counts as the
  // wrong kind, not as absent.
  void Field(const char* name, int& v) {
    const json* j = Member(name);
    if (!j) return;
    if (j->is_number_integer()) {
      auto n = j->get<long long>();
      if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) return Fail(name, "超出整数范围");
      v = static_cast<int>(n);
    } else if (j->is_number_unsigned()) {
      auto n = j->get<unsigned long long>();
      if (n > static_cast<unsigned long long>(std::numeric_limits<int>::max())) return Fail(name, "超出整数范围");
      v = static_cast<int>(n);
    } else if (j->is_number_float() && std::trunc(j->get<double>()) == j->get<double>() &&
               std::abs(j->get<double>()) <= std::numeric_limits<int>::max()) {
      // Whole numbers written as floats are accepted: 3.0 gives 3, while 3.5 ends in the error
      // below.
      v = static_cast<int>(j->get<double>());
    } else {
      Fail(name, "应为整数");
    }
  }
  void Field(const char* name, float& v) {
    const json* j = Member(name);
    if (!j) return;
    if (!j->is_number()) return Fail(name, "应为数字");
    v = j->get<float>();
  }
  void Field(const char* name, bool& v) {
    const json* j = Member(name);
    if (!j) return;
    if (!j->is_boolean()) return Fail(name, "应为 true 或 false");
    v = j->get<bool>();
  }
  void Field(const char* name, std::string& v) {
    const json* j = Member(name);
    if (!j) return;
    if (!j->is_string()) return Fail(name, "应为字符串");
    v = j->get<std::string>();
  }

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

private:
  // After a failure this answers null for every name, so the remaining Field calls do nothing and
  // MapFields needs no checks between them.
  const json* Member(const char* name) {
    if (!ok()) return nullptr;
    auto it = row_.find(name);
    return it == row_.end() ? nullptr : &*it;
  }
  // Builds messages such as "info[2].Level 应为整数". An empty error_ is what marks success, so the
  // text must never be empty.
  void Fail(const char* name, const char* what) {
    if (ok()) error_ = "info[" + std::to_string(index_) + "]." + name + " " + what;
  }

  const json& row_;
  std::size_t index_;
  std::string error_;
};

// Shared by all records. It also accepts any derived record, so a new type without its own
// overload would still compile but get only its id.
void MapFields(RowReader& r, Config& c) { r.Field("id", c.id); }
void MapFields(RowReader& r, AdConfig& c) {
  // The cast selects the base overload; without it this function would call itself endlessly. The
  // overloads below do the same.
  MapFields(r, static_cast<Config&>(c));
  r.Field("Type", c.Type);
  r.Field("Ratio", c.Ratio);
  r.Field("AdCD", c.AdCD);
  r.Field("Value", c.Value);
  r.Field("EffectTime", c.EffectTime);
  r.Field("AdExistTime", c.AdExistTime);
  r.Field("AdCD2", c.AdCD2);
}
void MapFields(RowReader& r, ConstConfig& c) {
  MapFields(r, static_cast<Config&>(c));
  r.Field("value", c.value);
  r.Field("stringVal", c.stringVal);
}
void MapFields(RowReader& r, DropConfig& c) {
  MapFields(r, static_cast<Config&>(c));
  r.Field("DorpGroupString", c.DorpGroupString);
}
void MapFields(RowReader& r, DropGroupConfig& c) {
  MapFields(r, static_cast<Config&>(c));
  r.Field("groupId", c.groupId);
  r.Field("propID", c.propID);
  r.Field("configType", c.configType);
  r.Field("propCount", c.propCount);
  r.Field("dropWeight", c.dropWeight);
  r.Field("isFixed", c.isFixed);
  r.Field("isBack", c.isBack);
}
void MapFields(RowReader& r, LevelConfig& c) {
  MapFields(r, static_cast<Config&>(c));
  r.Field("LevelRange", c.LevelRange);
  r.Field("ClickCnt", c.ClickCnt);
  r.Field("DropID", c.DropID);
}
void MapFields(RowReader& r, ProvinceConfig& c) {
  MapFields(r, static_cast<Config&>(c));
  r.Field("Province", c.Province);
}
void MapFields(RowReader& r, ShareConfig& c) {
  MapFields(r, static_cast<Config&>(c));
  r.Field("Content", c.Content);
  r.Field("ImageURL", c.ImageURL);
}
void MapFields(RowReader& r, ShieldingConfig& c) {
  MapFields(r, static_cast<Config&>(c));
  r.Field("name", c.name);
}
void MapFields(RowReader& r, TitleConfig& c) {
  MapFields(r, static_cast<Config&>(c));
  r.Field("Name", c.Name);
  r.Field("Exp", c.Exp);
  r.Field("Star", c.Star);
  r.Field("Limit", c.Limit);
}
void MapFields(RowReader& r, TreasureBagConfig& c) {
  MapFields(r, static_cast<Config&>(c));
  r.Field("Level", c.Level);
  r.Field("Exp", c.Exp);
  r.Field("ClickCnt", c.ClickCnt);
}

} // namespace

namespace config_detail {

// All or nothing: one bad row empties rows and fails the whole table. When the text is not JSON or
// has no info array, rows is left as it was.
template <class T>
bool ParseTable(std::string_view text, std::vector<Row>& rows, std::string& error) {
  json doc;
  try {
    doc = json::parse(text);
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  if (!doc.is_object()) {
    error = "应为含 info 数组的对象";
    return false;
  }
  auto info = doc.find("info");
  if (info == doc.end() || !info->is_array()) {
    error = "缺少 info 数组";
    return false;
  }
  rows.clear();
  rows.reserve(info->size());
  for (std::size_t i = 0; i < info->size(); ++i) {
    const json& j = (*info)[i];
    if (!j.is_object()) {
      error = "info[" + std::to_string(i) + "] 应为对象";
      rows.clear();
      return false;
    }
    auto rec = std::make_shared<T>();
    // A fresh reader per row carries the index, which is how an error names the row it came from.
    RowReader reader(j, i);
    MapFields(reader, *rec);
    if (!reader.ok()) {
      error = reader.error();
      rows.clear();
      return false;
    }
    rows.push_back(std::move(rec));
  }
  return true;
}

// The template's body is visible only in this file, so each record type needs an instantiation
// here or its callers fail to link.
template bool ParseTable<AdConfig>(std::string_view, std::vector<Row>&, std::string&);
template bool ParseTable<ConstConfig>(std::string_view, std::vector<Row>&, std::string&);
template bool ParseTable<DropConfig>(std::string_view, std::vector<Row>&, std::string&);
template bool ParseTable<DropGroupConfig>(std::string_view, std::vector<Row>&, std::string&);
template bool ParseTable<LevelConfig>(std::string_view, std::vector<Row>&, std::string&);
template bool ParseTable<ProvinceConfig>(std::string_view, std::vector<Row>&, std::string&);
template bool ParseTable<ShareConfig>(std::string_view, std::vector<Row>&, std::string&);
template bool ParseTable<ShieldingConfig>(std::string_view, std::vector<Row>&, std::string&);
template bool ParseTable<TitleConfig>(std::string_view, std::vector<Row>&, std::string&);
template bool ParseTable<TreasureBagConfig>(std::string_view, std::vector<Row>&, std::string&);

} // namespace config_detail

std::unordered_map<std::string, config_detail::CachedTable>& ConfigLoader::configs() {
  // Created on first use, so it is ready even for a caller that runs during static initialization.
  static std::unordered_map<std::string, config_detail::CachedTable> cache;
  return cache;
}

// Pointers from GetConfigs and GetConfigsList dangle after this, but records held by shared_ptr
// live on.
void ConfigLoader::Clear() { configs().clear(); }

bool ConfigLoader::LoadTable(const std::string& path, Parser parse, std::string* error) {
  // Logs before moving the message into error, and answers false so that callers can return it
  // directly.
  auto fail = [error](std::string message) {
    engine::Debug::LogError(message);
    if (error) *error = std::move(message);
    return false;
  };
  std::optional<std::string> text;
  try {
    text = engine::Resources::LoadText(path);
  } catch (const std::exception&) {
    // A read that throws is reported the same way as a missing resource.
    text.reset();
  }
  if (!text) return fail("配置表:" + path + " 不存在。");
  std::vector<config_detail::Row> rows;
  std::string why;
  if (!parse(*text, rows, why)) return fail(fmt::format("配置表:{0} 格式错误：{1}", path, why));
  // The cache is touched only after a successful parse, so a reload with a missing or malformed
  // text keeps the old table.
  config_detail::CachedTable& entry = configs()[path];
  // Also drops the typed view, which would otherwise still list the old rows.
  entry = config_detail::CachedTable{};
  Table& table = entry.rows;
  table.reserve(rows.size());
  for (auto& row : rows) {
    // Copied first, because row is moved away before the message may need the id. With ids 1, 2,
    // 2, 3 the load fails at the second 2; rows 1 and 2 stay cached and 3 is never added.
    int id = row->id;
    if (!table.Add(id, std::move(row))) return fail(fmt::format("配置表:{0} ID：{1}重复。", path, id));
  }
  return true;
}

config_detail::CachedTable* ConfigLoader::Ensure(const std::string& path, Parser parse) {
  auto& cache = configs();
  // A cached path ignores parse. The header casts rows to the requested type unchecked, so a path
  // must always be asked for with the same record type.
  if (auto it = cache.find(path); it != cache.end()) return &it->second;
  if (!LoadTable(path, parse, nullptr)) return nullptr;
  // Looked up again because LoadTable inserted the entry. Its address stays valid when other
  // tables are added, since unordered_map does not move its elements.
  return &cache.find(path)->second;
}

config_detail::Row ConfigLoader::Lookup(const std::string& path, int id, Parser parse) {
  const config_detail::CachedTable* entry = Ensure(path, parse);
  if (!entry) return nullptr;
  // Returns a shared owner, so the record outlives a later reload or Clear.
  if (const auto* row = entry->rows.Find(id)) return *row;
  engine::Debug::LogError("配置表:{0} ID：{1}不存在。", path, id);
  return nullptr;
}
