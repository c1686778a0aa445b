#include "engine/Prefab.h"

#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"

#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <unordered_map>

namespace engine {
using json = nlohmann::json;

struct PrefabData {
  json root;
  std::string file;
};

namespace {

struct Registry {
  std::map<std::string, ComponentRegistry::Factory> factories;
  std::unordered_map<std::type_index, std::string> names;
  std::map<std::string, std::function<void(Component*)>> methods;
};
Registry& Reg() {
  static Registry r;
  return r;
}
const std::string kEmpty;

struct PendingBind {
  Component* component;
  const json* entry;
  std::string nodePath;
  std::string file;
};

struct BuildContext {
  std::vector<PendingBind> binds;
  std::string error; // the first fault
  int depth = 0;
  void Fail(const std::string& file, const std::string& node, const std::string& what) {
    if (error.empty()) error = fmt::format("{}: node '{}': {}", file, node, what);
  }
};

bool ReadVec(const json& j, Vector2& out) {
  if (j.is_number()) {
    out = {j.get<float>(), j.get<float>()};
    return true;
  }
  if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) return false;
  out = {j[0].get<float>(), j[1].get<float>()};
  return true;
}

void ApplyRect(const json& r, GameObject* o, BuildContext& ctx, const std::string& file, const std::string& node) {
  if (!r.is_object()) {
    ctx.Fail(file, node, "\"rect\" is not an object");
    return;
  }
  RectTransform& t = o->rect;
  Vector2 v;
  for (auto& [k, val] : r.items()) {
    if (k == "fill") {
      if (val.is_boolean() && val.get<bool>()) t.Fill();
      continue;
    }
    if (k == "rot") {
      if (!val.is_number()) ctx.Fail(file, node, "rect.rot is not a number");
      else t.SetLocalRotation(val.get<float>());
      continue;
    }
    if (!ReadVec(val, v)) {
      ctx.Fail(file, node, fmt::format("rect.{} is not [x, y]", k));
      continue;
    }
    if (k == "anchor") t.SetAnchors(v, v);
    else if (k == "anchorMin") t.SetAnchors(v, t.anchorMax());
    else if (k == "anchorMax") t.SetAnchors(t.anchorMin(), v);
    else if (k == "pivot") t.SetPivot(v);
    else if (k == "pos") t.SetAnchoredPosition(v);
    else if (k == "size") t.SetSizeDelta(v);
    else if (k == "scale") t.SetLocalScale(v);
    else ctx.Fail(file, node, fmt::format("unknown rect field \"{}\"", k));
  }
}

GameObject* BuildNode(const json& node, GameObject* parent, BuildContext& ctx, const std::string& file,
                      const std::string& parentPath);

GameObject* BuildNested(const json& node, GameObject* parent, BuildContext& ctx, const std::string& file,
                        const std::string& path) {
  std::string ref = node["prefab"].is_string() ? node["prefab"].get<std::string>() : "";
  auto prefab = ref.empty() ? nullptr : Resources::LoadPrefab(ref);
  if (!prefab) {
    ctx.Fail(file, path, fmt::format("nested prefab \"{}\" cannot be loaded", ref));
    return nullptr;
  }
  if (++ctx.depth > 16) {
    ctx.Fail(file, path, "nested prefabs go deeper than 16 levels");
    return nullptr;
  }
  GameObject* o = BuildNode(prefab->data->root, parent, ctx, prefab->data->file, path);
  --ctx.depth;
  if (!o) return nullptr;
  if (node.contains("name") && node["name"].is_string()) o->name = node["name"].get<std::string>();
  if (node.contains("active") && node["active"].is_boolean()) o->SetActive(node["active"].get<bool>());
  if (node.contains("rect")) ApplyRect(node["rect"], o, ctx, file, path);
  return o;
}

GameObject* BuildNode(const json& node, GameObject* parent, BuildContext& ctx, const std::string& file,
                      const std::string& parentPath) {
  if (!node.is_object()) {
    ctx.Fail(file, parentPath, "a node is not an object");
    return nullptr;
  }
  std::string name = node.value("name", std::string("GameObject"));
  std::string path = parentPath.empty() ? name : parentPath + "/" + name;
  if (node.contains("prefab")) return BuildNested(node, parent, ctx, file, path);

  GameObject* o = GameObject::Create(name, parent);
  static const std::set<std::string> known{"name", "active", "rect", "components", "children"};
  for (auto& [k, v] : node.items())
    if (!known.count(k)) ctx.Fail(file, path, fmt::format("unknown node field \"{}\"", k));
  if (node.contains("active")) {
    if (!node["active"].is_boolean()) ctx.Fail(file, path, "\"active\" is not true or false");
    else o->SetActive(node["active"].get<bool>());
  }
  if (node.contains("rect")) ApplyRect(node["rect"], o, ctx, file, path);
  if (node.contains("components")) {
    const json& comps = node["components"];
    if (!comps.is_array()) ctx.Fail(file, path, "\"components\" is not a list");
    else
      for (const json& entry : comps) {
        std::string type = entry.is_object() ? entry.value("type", std::string()) : std::string();
        auto c = ComponentRegistry::Create(type);
        if (!c) {
          ctx.Fail(file, path, fmt::format("unknown component type \"{}\"", type));
          continue;
        }
        Component* raw = o->Attach(std::move(c), false);
        ctx.binds.push_back({raw, &entry, path, file});
      }
  }
  if (node.contains("children")) {
    const json& kids = node["children"];
    if (!kids.is_array()) ctx.Fail(file, path, "\"children\" is not a list");
    else
      for (const json& child : kids) BuildNode(child, o, ctx, file, path);
  }
  return o;
}

// Fills the fields a component declares from its entry; every fault is recorded in the context.
class JsonBinder final : public Binder {
public:
  JsonBinder(const PendingBind& p, BuildContext& ctx) : p_(p), ctx_(ctx) {}

  void Field(const char* n, int& v) override {
    if (auto* j = Take(n)) j->is_number_integer() || j->is_number_unsigned() ? void(v = j->get<int>()) : Bad(n, "an integer");
  }
  void Field(const char* n, float& v) override {
    if (auto* j = Take(n)) j->is_number() ? void(v = j->get<float>()) : Bad(n, "a number");
  }
  void Field(const char* n, bool& v) override {
    if (auto* j = Take(n)) j->is_boolean() ? void(v = j->get<bool>()) : Bad(n, "true or false");
  }
  void Field(const char* n, std::string& v) override {
    if (auto* j = Take(n)) j->is_string() ? void(v = j->get<std::string>()) : Bad(n, "a text");
  }
  void Field(const char* n, Color& v) override {
    if (auto* j = Take(n))
      if (!j->is_string() || !Color::Parse(j->get<std::string>(), v)) Bad(n, "a colour \"#rrggbb[aa]\"");
  }
  void Field(const char* n, Vector2& v) override {
    if (auto* j = Take(n))
      if (!ReadVec(*j, v)) Bad(n, "[x, y]");
  }
  void Field(const char* n, std::vector<int>& v) override { List(n, v, [](const json& e) { return e.is_number_integer(); }); }
  void Field(const char* n, std::vector<float>& v) override { List(n, v, [](const json& e) { return e.is_number(); }); }
  void Field(const char* n, std::vector<std::string>& v) override { List(n, v, [](const json& e) { return e.is_string(); }); }
  void Field(const char* n, GameObject*& v) override {
    if (auto* j = Take(n)) v = Object(n, *j);
  }
  void Field(const char* n, std::vector<GameObject*>& v) override {
    if (auto* j = TakeList(n)) {
      v.clear();
      for (auto& e : *j)
        if (auto* o = Object(n, e)) v.push_back(o);
    }
  }
  void Field(const char* n, std::shared_ptr<Sprite>& v) override {
    if (auto* j = Take(n)) j->is_string() ? void(v = Resources::LoadSprite(j->get<std::string>())) : Bad(n, "a sprite path");
  }
  void Field(const char* n, std::vector<std::shared_ptr<Sprite>>& v) override {
    if (auto* j = TakeList(n)) {
      v.clear();
      for (auto& e : *j) e.is_string() ? v.push_back(Resources::LoadSprite(e.get<std::string>())) : Bad(n, "sprite paths");
    }
  }
  void Field(const char* n, std::shared_ptr<AudioClip>& v) override {
    if (auto* j = Take(n)) j->is_string() ? void(v = Resources::LoadAudio(j->get<std::string>())) : Bad(n, "an audio path");
  }
  void Field(const char* n, std::vector<std::shared_ptr<AudioClip>>& v) override {
    if (auto* j = TakeList(n)) {
      v.clear();
      for (auto& e : *j) e.is_string() ? v.push_back(Resources::LoadAudio(e.get<std::string>())) : Bad(n, "audio paths");
    }
  }
  void Field(const char* n, std::shared_ptr<Prefab>& v) override {
    if (auto* j = Take(n)) {
      if (!j->is_string()) return Bad(n, "a prefab path");
      v = Resources::LoadPrefab(j->get<std::string>());
      if (!v) Bad(n, "a prefab that loads");
    }
  }
  void Field(const char* n, Event<>& ev) override {
    auto* j = TakeList(n);
    if (!j) return;
    for (auto& e : *j) {
      if (!e.is_object() || !e.contains("method") || !e["method"].is_string()) {
        Bad(n, "a list of {\"target\", \"method\"}");
        continue;
      }
      std::string method = e["method"].get<std::string>();
      GameObject* target = Object(n, e.value("target", std::string(".")));
      const auto* fn = ComponentRegistry::FindMethod(method);
      if (!fn) {
        ctx_.Fail(p_.file, p_.nodePath, fmt::format("field \"{}\": method \"{}\" is not registered", n, method));
        continue;
      }
      std::string type = method.substr(0, method.find('.'));
      Component* c = target ? FindTyped(target, type) : nullptr;
      if (target && !c) {
        ctx_.Fail(p_.file, p_.nodePath, fmt::format("field \"{}\": no {} on '{}'", n, type, target->Path()));
        continue;
      }
      if (c) ev.AddListener([c, fn] { (*fn)(c); });
    }
  }

  void Field(const char* n, RawJson& v) override {
    if (auto* j = Take(n)) v.text = j->dump();
  }

  void Finish() {
    for (auto& [k, v] : p_.entry->items())
      if (k != "type" && !used_.count(k))
        ctx_.Fail(p_.file, p_.nodePath,
                  fmt::format("component {} has no field \"{}\"", p_.entry->value("type", std::string()), k));
  }

protected:
  void ComponentField(const char* n, const std::function<bool(Component*)>& take) override {
    if (auto* j = Take(n)) Comp(n, *j, take);
  }
  void ComponentListField(const char* n, const std::function<bool(Component*)>& take) override {
    if (auto* j = TakeList(n))
      for (auto& e : *j) Comp(n, e, take);
  }

private:
  const json* Take(const char* n) {
    auto it = p_.entry->find(n);
    if (it == p_.entry->end()) return nullptr;
    used_.insert(n);
    return it->is_null() ? nullptr : &*it;
  }
  const json* TakeList(const char* n) {
    const json* j = Take(n);
    if (j && !j->is_array()) {
      Bad(n, "a list");
      return nullptr;
    }
    return j;
  }
  template <class T, class P>
  void List(const char* n, std::vector<T>& v, P ok) {
    if (auto* j = TakeList(n)) {
      v.clear();
      for (auto& e : *j) ok(e) ? v.push_back(e.get<T>()) : Bad(n, "a list of values of one kind");
    }
  }
  void Bad(const char* n, const char* want) {
    ctx_.Fail(p_.file, p_.nodePath, fmt::format("field \"{}\" must be {}", n, want));
  }
  GameObject* Object(const char* n, const json& j) {
    if (!j.is_string()) {
      Bad(n, "an object path");
      return nullptr;
    }
    std::string path = j.get<std::string>();
    GameObject* o = p_.component->gameObject()->Resolve(path);
    if (!o) ctx_.Fail(p_.file, p_.nodePath, fmt::format("field \"{}\": no object at path \"{}\"", n, path));
    return o;
  }
  static Component* FindTyped(GameObject* o, const std::string& type) {
    for (auto& c : o->components())
      if (ComponentRegistry::NameOf(*c) == type) return c.get();
    return nullptr;
  }
  void Comp(const char* n, const json& j, const std::function<bool(Component*)>& take) {
    if (!j.is_string()) return Bad(n, "an object path");
    std::string s = j.get<std::string>();
    std::string type;
    if (auto colon = s.rfind(':'); colon != std::string::npos) {
      type = s.substr(colon + 1);
      s = s.substr(0, colon);
    }
    GameObject* o = Object(n, json(s));
    if (!o) return;
    for (auto& c : o->components())
      if ((type.empty() || ComponentRegistry::NameOf(*c) == type) && take(c.get())) return;
    ctx_.Fail(p_.file, p_.nodePath, fmt::format("field \"{}\": '{}' has no component of the field's type", n, s));
  }

  const PendingBind& p_;
  BuildContext& ctx_;
  std::set<std::string> used_;
};

// Binds, then either runs Awake everywhere or throws the half-built trees away and reports the first fault.
bool Finish(BuildContext& ctx, const std::vector<GameObject*>& roots) {
  if (ctx.error.empty())
    for (auto& b : ctx.binds) {
      JsonBinder binder(b, ctx);
      b.component->Bind(binder);
      binder.Finish();
    }
  if (!ctx.error.empty()) {
    Debug::LogError("cannot instantiate {}", ctx.error);
    for (GameObject* r : roots) {
      GameObject* p = r->parent() ? r->parent() : Engine::Get().sceneRoot();
      for (int i = 0; i < p->childCount(); ++i)
        if (p->GetChild(i) == r) {
          // Never awoken: dropped at once, with no lifecycle callbacks.
          auto& kids = const_cast<std::vector<std::unique_ptr<GameObject>>&>(p->children());
          kids.erase(kids.begin() + i);
          break;
        }
    }
    Engine::MarkDirty();
    return false;
  }
  for (auto& b : ctx.binds) Component::RunAwake(b.component);
  return true;
}

} // namespace

void ComponentRegistry::Add(const std::string& name, std::type_index type, Factory f) {
  Reg().factories[name] = std::move(f);
  Reg().names[type] = name;
}
void ComponentRegistry::AddMethod(const std::string& q, std::function<void(Component*)> fn) { Reg().methods[q] = std::move(fn); }
std::unique_ptr<Component> ComponentRegistry::Create(const std::string& name) {
  auto it = Reg().factories.find(name);
  return it == Reg().factories.end() ? nullptr : it->second();
}
const std::function<void(Component*)>* ComponentRegistry::FindMethod(const std::string& q) {
  auto it = Reg().methods.find(q);
  return it == Reg().methods.end() ? nullptr : &it->second;
}
const std::string& ComponentRegistry::NameOf(const Component& c) { return NameOf(std::type_index(typeid(c))); }
const std::string& ComponentRegistry::NameOf(std::type_index t) {
  auto it = Reg().names.find(t);
  return it == Reg().names.end() ? kEmpty : it->second;
}
bool ComponentRegistry::Has(const std::string& name) { return Reg().factories.count(name) > 0; }

std::shared_ptr<Prefab> ParsePrefab(std::string_view text, std::string name) {
  auto data = std::make_shared<PrefabData>();
  data->file = name;
  data->root = json::parse(text, nullptr, false);
  if (data->root.is_discarded()) {
    try {
      auto again = json::parse(text);
      (void)again;
    } catch (const json::parse_error& e) {
      Debug::LogError("cannot parse {}: {}", name, e.what());
      return nullptr;
    }
    Debug::LogError("cannot parse {}", name);
    return nullptr;
  }
  auto p = std::make_shared<Prefab>();
  p->name = std::move(name);
  p->data = data;
  return p;
}

GameObject* Instantiate(const Prefab& prefab, GameObject* parent) {
  if (!prefab.data) return nullptr;
  BuildContext ctx;
  GameObject* root = BuildNode(prefab.data->root, parent, ctx, prefab.data->file, "");
  if (!root) {
    if (ctx.error.empty()) ctx.error = prefab.data->file + ": nothing to build";
    Debug::LogError("cannot instantiate {}", ctx.error);
    return nullptr;
  }
  return Finish(ctx, {root}) ? root : nullptr;
}

GameObject* Instantiate(std::string_view path, GameObject* parent) {
  auto prefab = Resources::LoadPrefab(path);
  return prefab ? Instantiate(*prefab, parent) : nullptr;
}

bool LoadScene(std::string_view path) {
  auto prefab = Resources::LoadPrefab(path);
  if (!prefab) return false;
  const json& root = prefab->data->root;
  BuildContext ctx;
  std::vector<GameObject*> roots;
  if (!root.is_object() || !root.contains("objects") || !root["objects"].is_array()) {
    Debug::LogError("cannot load scene {}: it needs a list \"objects\"", prefab->data->file);
    return false;
  }
  for (const json& node : root["objects"])
    if (GameObject* o = BuildNode(node, nullptr, ctx, prefab->data->file, "")) roots.push_back(o);
  return Finish(ctx, roots);
}

void RegisterEngineComponents() {}

} // namespace engine
