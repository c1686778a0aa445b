/*
 * Turns JSON templates into live game objects in separate passes: parse, create the nodes, bind
 * the component fields, run Awake. Instantiate, LoadScene and CheckPrefab hand a parsed template
 * to Build, which walks it with BuildNode and queues each component in a BuildContext, then fills
 * the queue's fields through JsonBinder. Binding waits until the whole tree stands, because a
 * field may name an object that comes later in the template. The first fault noted in the context
 * makes Build remove everything it made. Component types and event methods are looked up by name
 * in one process-wide registry, so they must be registered before a template that names them is
 * built.
 */
#include "engine/Prefab.h"

#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <map>
#include <set>
#include <unordered_map>

namespace engine {
using json = nlohmann::json;

// Its moves are nlohmann::json's, noexcept; the check does not see that they never reach the paths that throw.
// NOLINTNEXTLINE(bugprone-exception-escape)
struct PrefabData {
  json root;
  // Prefix of every fault message about this template's own nodes; a nested template reports under
  // its own file.
  std::string file;
};

namespace {

// Links type names and C++ types in both directions: factories creates by name, names tells the
// name of an existing component.
struct Registry {
  std::map<std::string, ComponentRegistry::Factory> factories;
  std::unordered_map<std::type_index, std::string> names;
  // Event listeners keep pointers to these functions (see FindMethod). A std::map leaves its
  // elements in place when others are added, so those pointers survive later registrations; a
  // container that moves its elements would break them.
  std::map<std::string, std::function<void(Component*)>> methods;
};
// The registry is built on the first call, so a registration that runs during another file's
// static initialisation already finds it constructed.
Registry& Reg() {
  static Registry r;
  return r;
}
// NameOf returns a reference, so its "not registered" answer needs a string that outlives the
// call.
const std::string kEmpty;
// Bounds the recursion of BuildNode. The count runs on into nested templates, since BuildNested
// does not reset it: a root is at 0, and a node at 64 may exist but may not have a "children"
// list.
constexpr int kMaxNodeDepth = 64;

// A component that is attached but not yet filled. The entry points into the parsed JSON and is
// not a copy; nodePath and file are kept because the fault report needs them after the walk has
// moved on.
struct PendingBind {
  Component* component;
  const json* entry;
  std::string nodePath;
  std::string file;
};

// State shared by one whole build, nested templates included. Faults do not stop the walk by
// themselves: Fail notes them, and Build and BindAll test the error text afterwards.
struct BuildContext {
  std::vector<PendingBind> binds;
  std::string error; // the first fault
  int depth = 0;     // nested templates
  int nodeDepth = 0; // children within one template
  // The node being built or bound: where a fault that the JSON library raises is reported.
  std::string file, node;
  // Later faults are dropped, since they are often only consequences of the first.
  void Fail(const std::string& f, const std::string& n, const std::string& what) {
    if (error.empty()) error = fmt::format("{}: node '{}': {}", f, n, what);
  }
  // Call this before work that may throw: Guarded has only these two fields to say where the
  // exception came from.
  void At(const std::string& f, const std::string& n) {
    file = f;
    node = n;
  }
};

// A JSON value the loader met without a check of its own (a text where a number belongs, a number beyond
// the range of its field): reported like every other template fault instead of ending the game.
template <class F> bool Guarded(BuildContext& ctx, F&& build) {
  try {
    build();
    return true;
  } catch (const json::exception& e) {
    ctx.Fail(ctx.file, ctx.node, e.what());
  } catch (const std::exception& e) {
    ctx.Fail(ctx.file, ctx.node, e.what());
  }
  return false;
}

// A float field: a number beyond the range of a float is a fault, not a silent infinity.
bool ReadFloat(const json& j, float& out) {
  if (!j.is_number()) return false;
  const double d = j.get<double>();
  // Written as a negated "inside the range" so that a NaN, for which every comparison is false, is
  // refused too. The output is left untouched on failure, so the field keeps its default.
  if (!(d >= -std::numeric_limits<float>::max() && d <= std::numeric_limits<float>::max())) return false;
  out = static_cast<float>(d);
  return true;
}

// An int field: whole numbers that an int holds.
bool ReadInt(const json& j, int& out) {
  // The library answers is_number_integer for unsigned values too, so they are excluded here and
  // get their own branch. Its parser stores non-negative whole numbers as unsigned: -5 takes this
  // branch, 5 the next, and 5.0 neither, because it is a floating-point value.
  if (j.is_number_integer() && !j.is_number_unsigned()) {
    const auto n = j.get<long long>();
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) return false;
    out = static_cast<int>(n);
    return true;
  }
  if (j.is_number_unsigned()) {
    // Compared as unsigned, so a huge value cannot wrap to a negative one and pass: 3000000000
    // exceeds 2147483647 and is refused.
    const auto n = j.get<unsigned long long>();
    if (n > static_cast<unsigned long long>(std::numeric_limits<int>::max())) return false;
    out = static_cast<int>(n);
    return true;
  }
  return false;
}

// Accepts a single number for both axes as well as a pair: 2 gives {2, 2} and [1, 2] gives {1, 2}.
// The output changes only when both parts are valid.
bool ReadVec(const json& j, Vector2& out) {
  float x = 0, y = 0;
  if (ReadFloat(j, x)) {
    out = {x, x};
    return true;
  }
  if (!j.is_array() || j.size() != 2 || !ReadFloat(j[0], x) || !ReadFloat(j[1], y)) return false;
  out = {x, y};
  return true;
}

// Applies only the fields that are present, so a nested prefab's rect can be overridden in part. A
// bad field is reported and the others are still applied.
void ApplyRect(const json& r, GameObject* o, BuildContext& ctx, const std::string& file, const std::string& node) {
  if (!r.is_object()) {
    ctx.Fail(file, node, "\"rect\" is not an object");
    return;
  }
  RectTransform& t = o->rect;
  Vector2 v;
  // The JSON library iterates object keys in sorted order, not in file order. So "anchor" is
  // applied before "anchorMax" and "anchorMin", which can then refine one side, and "fill" comes
  // after all three but before "pivot", "pos" and "size".
  for (auto& [k, val] : r.items()) {
    if (k == "fill") {
      if (val.is_boolean() && val.get<bool>()) t.Fill();
      continue;
    }
    if (k == "rot") {
      float rot = 0;
      if (!ReadFloat(val, rot)) ctx.Fail(file, node, "rect.rot is not a number");
      else t.SetLocalRotation(rot);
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

// Declared ahead because BuildNode and BuildNested call each other.
GameObject* BuildNode(const json& node, GameObject* parent, BuildContext& ctx, const std::string& file,
                      const std::string& parentPath);

// Builds the referenced template's root in place of this node, then lays the node's own "name",
// "active" and "rect" over it. The overrides must come last, or the template's values would win.
GameObject* BuildNested(const json& node, GameObject* parent, BuildContext& ctx, const std::string& file,
                        const std::string& path) {
  std::string ref = node["prefab"].is_string() ? node["prefab"].get<std::string>() : "";
  auto prefab = ref.empty() ? nullptr : Resources::LoadPrefab(ref);
  if (!prefab) {
    ctx.Fail(file, path, fmt::format("nested prefab \"{}\" cannot be loaded", ref));
    return nullptr;
  }
  // Ends the recursion of a template that contains itself, directly or through others. Sixteen
  // levels pass; the seventeenth is a fault.
  if (++ctx.depth > 16) {
    ctx.Fail(file, path, "nested prefabs go deeper than 16 levels");
    return nullptr;
  }
  // From here faults name the nested file, and the path grows by the nested root's own name: a
  // node "Menu/Slot" that refers to a template with root "Button" reports as "Menu/Slot/Button".
  GameObject* o = BuildNode(prefab->data->root, parent, ctx, prefab->data->file, path);
  --ctx.depth;
  if (!o) return nullptr;
  if (node.contains("name")) {
    if (node["name"].is_string()) o->name = node["name"].get<std::string>();
    else ctx.Fail(file, path, "\"name\" is not a text");
  }
  if (node.contains("active")) {
    if (node["active"].is_boolean()) o->SetActive(node["active"].get<bool>());
    else ctx.Fail(file, path, "\"active\" is not true or false");
  }
  if (node.contains("rect")) ApplyRect(node["rect"], o, ctx, file, path);
  return o;
}

// Creates one object with its components and children, depth first. Null means that no object was
// made for the node; a non-null answer may still come with a fault in the context, so callers must
// look at the error as well.
GameObject* BuildNode(const json& node, GameObject* parent, BuildContext& ctx, const std::string& file,
                      const std::string& parentPath) {
  if (!node.is_object()) {
    ctx.Fail(file, parentPath, "a node is not an object");
    return nullptr;
  }
  std::string name = "GameObject";
  if (auto it = node.find("name"); it != node.end()) {
    if (it->is_string()) {
      name = it->get<std::string>();
    } else {
      ctx.Fail(file, parentPath.empty() ? std::string("(root)") : parentPath, "a node's \"name\" is not a text");
      return nullptr;
    }
  }
  // The path serves fault messages only; object references in fields are resolved from the
  // component's object instead.
  std::string path = parentPath.empty() ? name : parentPath + "/" + name;
  ctx.At(file, path);
  // Checked before anything is created, since the nested template supplies the object itself.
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
        auto typeIt = entry.is_object() ? entry.find("type") : entry.end();
        if (!entry.is_object() || typeIt == entry.end() || !typeIt->is_string()) {
          ctx.Fail(file, path, "a component entry needs a \"type\" that is a text");
          continue;
        }
        std::string type = typeIt->get<std::string>();
        auto c = ComponentRegistry::Create(type);
        if (!c) {
          ctx.Fail(file, path, fmt::format("unknown component type \"{}\"", type));
          continue;
        }
        Component* raw = o->Attach(std::move(c), false);
        // Only queued here: the fields may refer to children or siblings that do not exist yet.
        // The queue order, a node before its children and entries in file order, is also the order
        // of binding and of Awake.
        ctx.binds.push_back({raw, &entry, path, file});
      }
  }
  if (node.contains("children")) {
    const json& kids = node["children"];
    if (!kids.is_array()) {
      ctx.Fail(file, path, "\"children\" is not a list");
    } else if (ctx.nodeDepth >= kMaxNodeDepth) {
      ctx.Fail(file, path, fmt::format("children nest deeper than {} levels", kMaxNodeDepth));
    } else {
      ++ctx.nodeDepth;
      for (const json& child : kids) BuildNode(child, o, ctx, file, path);
      --ctx.nodeDepth;
    }
  }
  return o;
}

// Fills the fields a component declares from its entry; every fault is recorded in the context.
class JsonBinder final : public Binder {
public:
  // Lives for the binding of one component: Bind calls Field once for each declared field, then
  // Finish looks for leftovers. The pending entry is held by reference and must outlive the
  // binder.
  JsonBinder(const PendingBind& p, BuildContext& ctx) : p_(p), ctx_(ctx) {}

  void Field(const char* n, int& v) override {
    if (auto* j = Take(n))
      if (!ReadInt(*j, v)) Bad(n, "an integer that an int holds");
  }
  void Field(const char* n, float& v) override {
    if (auto* j = Take(n))
      if (!ReadFloat(*j, v)) Bad(n, "a number that a float holds");
  }
  void Field(const char* n, bool& v) override {
    // The cast to void gives both arms of the conditional the same type, as Bad returns nothing.
    // The same form recurs below.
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
  // List fields replace the component's default list instead of adding to it; see List. An absent
  // field keeps the default.
  void Field(const char* n, std::vector<int>& v) override { List(n, v, ReadInt); }
  void Field(const char* n, std::vector<float>& v) override { List(n, v, ReadFloat); }
  void Field(const char* n, std::vector<std::string>& v) override {
    List(n, v, [](const json& e, std::string& out) {
      if (!e.is_string()) return false;
      out = e.get<std::string>();
      return true;
    });
  }
  // On a path that does not resolve the pointer becomes null, but the recorded fault makes the
  // build fail anyway.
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
  // Unlike the sprite and audio fields, this one treats a null from the loader as a fault.
  void Field(const char* n, std::shared_ptr<Prefab>& v) override {
    if (auto* j = Take(n)) {
      if (!j->is_string()) return Bad(n, "a prefab path");
      v = Resources::LoadPrefab(j->get<std::string>());
      if (!v) Bad(n, "a prefab that loads");
    }
  }
  // Adds one listener per entry. With {"target": "Door", "method": "Door.Open"}, the object at
  // path "Door" must carry a component registered as "Door", the part before the dot, and the
  // function registered as "Door.Open" is called with it.
  void Field(const char* n, Event<>& ev) override {
    auto* j = TakeList(n);
    if (!j) return;
    for (auto& e : *j) {
      if (!e.is_object() || !e.contains("method") || !e["method"].is_string()) {
        Bad(n, "a list of {\"target\", \"method\"}");
        continue;
      }
      std::string method = e["method"].get<std::string>();
      // Without a "target" the path is ".". A target that is not a text makes the library throw,
      // which Guarded turns into a fault.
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
      // Tied to the target: it goes with the target, and a call already under way finds the target gone.
      if (c) ev.AddListener(ListenerKey{c, method}, [ref = Ref<Component>(c), fn] {
        if (Component* t = ref.get()) (*fn)(t);
      });
    }
  }

  void Field(const char* n, RawJson& v) override {
    // Serialised anew from the parsed value, so spacing and key order can differ from the file.
    if (auto* j = Take(n)) v.text = j->dump();
  }

  // Must run after Bind, when used_ holds every name the component asked for. What is left in the
  // entry is a misspelt or unknown field, reported so that it is not silently ignored.
  void Finish() {
    for (auto& [k, v] : p_.entry->items())
      if (k != "type" && !used_.count(k))
        ctx_.Fail(p_.file, p_.nodePath,
                  fmt::format("component {} has no field \"{}\"", ComponentRegistry::NameOf(*p_.component), k));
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
  // Marks the name as used even when the value is null: a null counts as a known field that keeps
  // its default, not as an unknown one.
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
  template <class T, class R>
  void List(const char* n, std::vector<T>& v, R read) {
    if (auto* j = TakeList(n)) {
      v.clear();
      for (auto& e : *j) {
        // A fresh item per element, so nothing carries over from the one before; an element that
        // cannot be read is reported and left out.
        T item{};
        read(e, item) ? v.push_back(std::move(item)) : Bad(n, "a list of values of one kind");
      }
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
  // Matches the registered name exactly, so a component of a derived class is not found under its
  // base's name.
  static Component* FindTyped(GameObject* o, const std::string& type) {
    for (auto& c : o->components())
      if (ComponentRegistry::NameOf(*c) == type) return c.get();
    return nullptr;
  }
  // Finds a component by "path" or "path:Type". "Panel/Icon:Image" splits at the last colon into
  // object "Panel/Icon" and type "Image". The callback decides whether a component fits the field;
  // without a type, the first one it accepts wins.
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

// The objects a failed build made under `parent` since it had `before` children: never awoken, so they go at
// once, with no lifecycle callbacks.
void DropNew(GameObject* parent, int before) {
  GameObject* p = parent ? parent : Engine::Get().sceneRoot();
  auto& kids = const_cast<std::vector<std::unique_ptr<GameObject>>&>(p->children());
  // Relies on new children being appended: with 3 before and 5 now, the objects at index 3 and 4
  // go and the first three stay.
  if (static_cast<int>(kids.size()) > before) kids.erase(kids.begin() + before, kids.end());
  Engine::MarkDirty();
}

// Binds every pending component; false with the first fault in the context.
bool BindAll(BuildContext& ctx) {
  // A tree with a fault is not bound at all, since missing nodes would make path lookups fail too.
  if (!ctx.error.empty()) return false;
  for (auto& b : ctx.binds) {
    ctx.At(b.file, b.nodePath);
    if (!Guarded(ctx, [&] {
          JsonBinder binder(b, ctx);
          b.component->Bind(binder);
          binder.Finish();
        }) ||
        !ctx.error.empty())
      return false;
  }
  return true;
}

// Builds the nodes of a template (one root, or a scene's list) under `parent`, binds them and, when asked,
// runs Awake. On a fault nothing is left behind and the answer is false with the fault in `error`.
bool Build(const PrefabData& data, const json* single, GameObject* parent, bool awake, std::vector<GameObject*>& roots,
           std::string& error, Context* context = nullptr) {
  BuildContext ctx;
  ctx.At(data.file, "");
  GameObject* holder = parent ? parent : Engine::Get().sceneRoot();
  // Taken before the first node is created; DropNew uses it to tell the new objects from those
  // that were already there.
  const int before = holder->childCount();
  const bool built = Guarded(ctx, [&] {
    if (single) {
      if (GameObject* o = BuildNode(*single, parent, ctx, data.file, "")) roots.push_back(o);
    } else {
      // Reached when single is null. The root is const here, and the library's const lookup
      // requires the key to exist, so callers must have checked IsScene first.
      for (const json& node : data.root["objects"])
        if (GameObject* o = BuildNode(node, parent, ctx, data.file, "")) roots.push_back(o);
    }
  });
  // Guarantees callers with a single root that success means roots is not empty. A scene with an
  // empty list is a valid build of nothing.
  if (built && ctx.error.empty() && single && roots.empty()) ctx.error = data.file + ": nothing to build";
  // Set before binding and Awake, so that both already run with the context in place.
  if (context)
    for (GameObject* root : roots)
      root->SetContext(context);
  if (!built || !BindAll(ctx)) {
    error = ctx.error;
    roots.clear();
    DropNew(parent, before);
    return false;
  }
  // The check-only mode: everything was created and bound, and is removed again without any Awake
  // having run.
  if (!awake) {
    roots.clear();
    DropNew(parent, before);
    return true;
  }
  // A separate loop after all binding, so a component's Awake finds the fields of every other
  // component in the template already filled.
  for (auto& b : ctx.binds) Component::RunAwake(b.component);
  return true;
}

bool IsScene(const json& root) { return root.is_object() && root.contains("objects") && root["objects"].is_array(); }

} // namespace

// Registering a name again replaces its factory. If one type is added under two names, both create
// it but NameOf answers the later one.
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
// Looks up the component's actual class, not a base: a class that is not registered itself gets
// the empty name.
const std::string& ComponentRegistry::NameOf(const Component& c) { return NameOf(std::type_index(typeid(c))); }
const std::string& ComponentRegistry::NameOf(std::type_index t) {
  auto it = Reg().names.find(t);
  return it == Reg().names.end() ? kEmpty : it->second;
}
bool ComponentRegistry::Has(const std::string& name) { return Reg().factories.count(name) > 0; }

// Checks the syntax only and answers null when it is wrong. Whether the nodes make sense shows
// when the template is built, so a file holding just a number parses but cannot be instantiated.
std::shared_ptr<Prefab> ParsePrefab(std::string_view text, std::string name) {
  auto data = std::make_shared<PrefabData>();
  data->file = name;
  try {
    data->root = json::parse(text);
  } catch (const json::exception& e) {
    // Syntax errors, and numbers beyond the range of a double ("1e999"), which the library reports apart.
    Debug::LogError("cannot parse {}: {}", name, e.what());
    return nullptr;
  }
  auto p = std::make_shared<Prefab>();
  p->name = std::move(name);
  p->data = data;
  return p;
}

// All or nothing: either the root of a fully bound and awoken tree, or null with one logged error
// and no new objects under the parent. A null parent means the scene root.
GameObject* Instantiate(const Prefab& prefab, GameObject* parent, Context* context) {
  if (!prefab.data) return nullptr;
  std::vector<GameObject*> roots;
  std::string error;
  if (!Build(*prefab.data, &prefab.data->root, parent, true, roots, error, context)) {
    Debug::LogError("cannot instantiate {}", error);
    return nullptr;
  }
  // Build has made sure that there is a root when it succeeds for a single node.
  return roots.front();
}

GameObject* Instantiate(std::string_view path, GameObject* parent, Context* context) {
  auto prefab = Resources::LoadPrefab(path);
  return prefab ? Instantiate(*prefab, parent, context) : nullptr;
}

// A dry run of the real build under the scene root, for prefabs and scenes alike, so it finds
// unknown types, bad fields and broken paths. It needs the engine and the registry set up as for a
// real load.
bool CheckPrefab(std::string_view path, std::string* error) {
  auto prefab = Resources::LoadPrefab(path);
  if (!prefab || !prefab->data) {
    if (error)
      *error = Resources::Locate(path, {".json"}).empty() ? fmt::format("{} is missing", path)
                                                          : fmt::format("{} does not parse as JSON", path);
    return false;
  }
  std::vector<GameObject*> roots;
  std::string why;
  const bool scene = IsScene(prefab->data->root);
  if (Build(*prefab->data, scene ? nullptr : &prefab->data->root, nullptr, false, roots, why)) return true;
  if (error) *error = why;
  return false;
}

// Adds the listed objects to the scene root beside what is already there and removes nothing old.
// If one object has a fault, all objects of this load are dropped again.
bool LoadScene(std::string_view path, Context* context) {
  auto prefab = Resources::LoadPrefab(path);
  if (!prefab) return false;
  if (!IsScene(prefab->data->root)) {
    Debug::LogError("cannot load scene {}: it needs a list \"objects\"", prefab->data->file);
    return false;
  }
  std::vector<GameObject*> roots;
  std::string error;
  if (Build(*prefab->data, nullptr, nullptr, true, roots, error, context)) return true;
  Debug::LogError("cannot instantiate {}", error);
  return false;
}

} // namespace engine
