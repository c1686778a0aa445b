/*
 * Implements a one-line text field that edits at the end of its text and shows the result through
 * a Text component. One file-wide pointer names the field with the keyboard, so focusing a field
 * first ends editing in another. Typed and assigned text is cleaned, cut to the character limit,
 * stored, drawn by Refresh and then announced to listeners. Text still being composed is kept
 * apart from the stored text and is only displayed.
 */
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Prefab.h"
#include "engine/Time.h"
#include "engine/Widgets.h"

namespace engine {

namespace {
// Does not own the field; DeactivateInputField and OnDestroy clear it so that it can't outlive its
// target.
InputField* g_focused = nullptr;

// Length of the UTF-8 sequence starting with `lead`, 0 for a byte that cannot start one.
int SeqLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 could only start overlong forms, and bytes above 0xF4 lie beyond Unicode's
  // range.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Keyboard text is outside input: invalid UTF-8 and control characters are dropped, and the field is one line.
std::string Clean(const std::string& in) {
  std::string out;
  for (size_t i = 0; i < in.size();) {
    auto c = static_cast<unsigned char>(in[i]);
    int n = SeqLength(c);
    bool ok = n > 0 && i + n <= in.size();
    for (int k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(in[i + k]) & 0xC0) == 0x80;
    if (!ok) {
      // Only one byte is skipped, so reading resumes at the next possible start: in E2 41 the E2
      // is dropped and the "A" kept.
      ++i;
      continue;
    }
    if (n == 1 && (c < 0x20 || c == 0x7F)) {
      ++i;
      continue;
    }
    out.append(in, i, n);
    i += n;
  }
  return out;
}

// Counts code points by skipping continuation bytes, so a letter followed by a combining accent
// counts as two.
size_t CountChars(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// The first `chars` characters of a clean UTF-8 text.
std::string FirstChars(const std::string& s, size_t chars) {
  size_t i = 0, n = 0;
  while (i < s.size() && n < chars) {
    // Steps whole sequences so that no character is split: two characters of "aéb" are 1 + 2 = 3
    // bytes. The minimum of 1 keeps the loop moving.
    i += std::max(1, SeqLength(static_cast<unsigned char>(s[i])));
    ++n;
  }
  return s.substr(0, std::min(i, s.size()));
}
} // namespace

InputField* InputField::focused() { return g_focused; }

std::string InputField::Cut(const std::string& in) const {
  std::string t = Clean(in);
  // A limit of 0 means no limit.
  if (characterLimit_ > 0 && CountChars(t) > static_cast<size_t>(characterLimit_))
    t = FirstChars(t, static_cast<size_t>(characterLimit_));
  return t;
}

void InputField::Change(std::string t) {
  t = Cut(t);
  // Compared after cutting, so text that ends up the same raises no event, and a listener that
  // sets the current text again does not loop.
  if (t == text_) return;
  text_ = std::move(t);
  Refresh();
  onValueChanged.Invoke(text_);
}

void InputField::SetText(std::string t) { Change(std::move(t)); }

void InputField::SetCharacterLimit(int n) {
  characterLimit_ = std::max(0, n);
  if (std::string cut = Cut(text_); cut != text_) {
    text_ = std::move(cut);
    Refresh();
    onValueChanged.Invoke(text_);
  }
}

bool InputField::isFocused() const { return g_focused == this; }

void InputField::ActivateInputField() {
  if (!interactable || !isActiveAndEnabled() || g_focused == this) return;
  // The other field fires its onEndEdit before this one takes the focus.
  if (g_focused) g_focused->DeactivateInputField();
  g_focused = this;
  caretOn_ = true;
  caretTimer_ = 0;
  Refresh();
}

void InputField::DeactivateInputField() {
  // Does nothing without the focus, so Submit and OnDisable may call it freely and onEndEdit fires
  // once per edit.
  if (g_focused != this) return;
  // Cleared before Refresh, which would otherwise still treat the field as focused.
  g_focused = nullptr;
  composition_.clear();
  caretOn_ = false;
  Refresh();
  onEndEdit.Invoke(text_);
}

void InputField::InsertText(const std::string& utf8) {
  if (!interactable) return;
  composition_.clear();
  std::string add = Clean(utf8);
  if (characterLimit_ > 0) {
    size_t have = CountChars(text_);
    // With a limit of 10 and 8 characters present, "hello" adds "he". The comparison first keeps
    // the unsigned subtraction from wrapping.
    size_t room = have >= static_cast<size_t>(characterLimit_) ? 0 : characterLimit_ - have;
    add = FirstChars(add, room);
  }
  // Change would not redraw for unchanged text, yet the composition just cleared must leave the
  // screen.
  if (add.empty()) {
    Refresh();
    return;
  }
  Change(text_ + add);
}

void InputField::Backspace() {
  if (!interactable || text_.empty()) return;
  // Moves back over continuation bytes to the character's first byte: "aé" is three bytes, `i`
  // goes from 2 to 1, and "a" remains.
  size_t i = text_.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(text_[i]) & 0xC0) == 0x80) --i;
  Change(text_.substr(0, i));
}

// A preview only: text_ stays as it is, the character limit is not applied and onValueChanged does
// not fire.
void InputField::SetComposition(const std::string& c) {
  composition_ = Clean(c);
  Refresh();
}

void InputField::Submit() { DeactivateInputField(); }

void InputField::Awake() {
  if (!textComponent)
    if (GameObject* t = gameObject()->Find("Text")) textComponent = t->GetComponent<Text>();
  if (!placeholder)
    if (GameObject* p = gameObject()->Find("Placeholder")) placeholder = p->GetComponent<Text>();
  // Bind stores the loaded text as it is, so it is cleaned and cut here, without an event.
  text_ = Cut(text_);
  Refresh();
}

void InputField::Update() {
  if (!isFocused()) return;
  // The caret blinks twice a second; keep frames coming while the field has the keyboard.
  Engine::RequestFrame();
  caretTimer_ += Time::deltaTime;
  if (caretTimer_ >= 0.5f) {
    caretTimer_ = 0;
    caretOn_ = !caretOn_;
    Refresh();
  }
}

void InputField::OnDisable() { DeactivateInputField(); }
// Only gives up the focus; no redraw and no onEndEdit from here.
void InputField::OnDestroy() {
  if (g_focused == this) g_focused = nullptr;
}

void InputField::Refresh() {
  std::string shown = text_ + composition_;
  if (textComponent) textComponent->SetText(isFocused() && caretOn_ ? shown + "|" : shown);
  // A placeholder on the field's own object is left alone, as hiding it would deactivate the field
  // itself. Composed text counts as content and hides the placeholder too.
  if (placeholder && placeholder->gameObject() != gameObject())
    placeholder->gameObject()->SetActive(shown.empty());
}

void InputField::Bind(Binder& b) {
  b.Field("text", text_);
  b.Field("characterLimit", characterLimit_);
  b.Field("interactable", interactable);
  b.Field("textComponent", textComponent);
  b.Field("placeholder", placeholder);
  characterLimit_ = std::max(0, characterLimit_);
}

} // namespace engine
