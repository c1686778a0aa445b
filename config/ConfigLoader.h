#pragma once
// Loads the designer's tables lazily, once per run, and answers lookups by record type and id.
//
// Messages (error log):
//   "配置表:" + path + " 不存在。"          no resource at the path (the next lookup tries again)
//   "配置表:{0} 格式错误：{1}"               the text is not a table of this record type (table stays absent)
//   "配置表:{0} ID：{1}重复。"               two rows share an id (rows before it stay, the loading lookup fails)
//   "配置表:{0} ID：{1}不存在。"             GetConfig of an id the table lacks
// Nothing throws out of the loader.
#include "config/Config.h"
#include "config/OrderedDict.h"

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class ConfigPath {
public:
  // "Configs/Json/" + the simple name of T ("Configs/Json/LevelConfig").
  template <class T>
  static const std::string& GetPath() {
    static const std::string path = GetPath(RemoveNameSpece(FullName<T>()));
    return path;
  }
  static std::string GetPath(std::string_view name) { return "Configs/Json/" + std::string(name); }
  // The part after the last '.', or the whole text.
  static std::string RemoveNameSpece(std::string_view typeString);

  // The full name of a record type, its namespaces joined by '.': the kFullName each record declares.
  template <class T>
  static std::string FullName() {
    return T::kFullName;
  }
};

namespace config_detail {
using Row = std::shared_ptr<const Config>;
using Table = OrderedDict<int, Row>;
// The rows of one table as records of their own type, in table order.
template <class T>
struct TypedTable {
  std::vector<std::shared_ptr<const T>> list;
  std::optional<OrderedDict<int, std::shared_ptr<const T>>> byId; // made on the first GetConfigs
};
// A loaded table: its rows, and their typed view once a whole-table lookup has asked for it. Reloading
// the path replaces the whole entry, the view with it.
struct CachedTable {
  Table rows;
  std::any typed; // a TypedTable of the table's record type
};
// Parses a table text into rows of T. Answers false with the parser's message in error; never throws.
// Defined for the ten record types in ConfigLoader.cpp.
template <class T>
bool ParseTable(std::string_view text, std::vector<Row>& rows, std::string& error);
} // namespace config_detail

class ConfigLoader {
public:
  using Table = config_detail::Table;

  // Loads the table at path into the cache; true when every row was loaded.
  template <class T>
  static bool LoadConfigs(const std::string& path) {
    return LoadTable(path, &config_detail::ParseTable<T>, nullptr);
  }
  // The same, answering in error the message that was logged when the load failed.
  template <class T>
  static bool LoadConfigs(const std::string& path, std::string& error) {
    return LoadTable(path, &config_detail::ParseTable<T>, &error);
  }

  template <class T>
  static std::shared_ptr<const T> GetConfig(int id) {
    return GetConfig<T>(ConfigPath::GetPath<T>(), id);
  }
  template <class T>
  static std::shared_ptr<const T> GetConfig(const std::string& path, int id) {
    return std::static_pointer_cast<const T>(Lookup(path, id, &config_detail::ParseTable<T>));
  }

  // The whole table, kept with the cache: a map from id to record in table order, or none when the table
  // cannot be loaded (the next call tries again). The answer stays valid while the table is loaded, that is
  // until Clear or a reload of the path; a caller that keeps the rows longer copies them.
  template <class T>
  static const OrderedDict<int, std::shared_ptr<const T>>* GetConfigs(const std::string& path = ConfigPath::GetPath<T>()) {
    auto* t = Typed<T>(path);
    if (!t) return nullptr;
    if (!t->byId) {
      auto& byId = t->byId.emplace();
      byId.reserve(t->list.size());
      for (const auto& record : t->list) byId.Add(record->id, record);
    }
    return &*t->byId;
  }

  // The same as a list of the records in table order.
  template <class T>
  static const std::vector<std::shared_ptr<const T>>* GetConfigsList(const std::string& path = ConfigPath::GetPath<T>()) {
    const auto* t = Typed<T>(path);
    return t ? &t->list : nullptr;
  }

  // The process-wide cache: table path -> rows by id in table order.
  static std::unordered_map<std::string, config_detail::CachedTable>& configs();

  // Forgets every loaded table. The game never unloads; tests and the table checker start clean with it.
  static void Clear();

private:
  using Parser = bool (*)(std::string_view, std::vector<config_detail::Row>&, std::string&);
  static bool LoadTable(const std::string& path, Parser parse, std::string* error);
  static config_detail::CachedTable* Ensure(const std::string& path, Parser parse);
  // The typed view of the table at path, built on the first ask; none when the table cannot be loaded.
  template <class T>
  static config_detail::TypedTable<T>* Typed(const std::string& path) {
    config_detail::CachedTable* entry = Ensure(path, &config_detail::ParseTable<T>);
    if (!entry) return nullptr;
    if (!entry->typed.has_value()) {
      auto& view = entry->typed.emplace<config_detail::TypedTable<T>>();
      view.list.reserve(entry->rows.size());
      for (const auto& [id, row] : entry->rows) view.list.push_back(std::static_pointer_cast<const T>(row));
    }
    return std::any_cast<config_detail::TypedTable<T>>(&entry->typed);
  }
  static config_detail::Row Lookup(const std::string& path, int id, Parser parse);
};
