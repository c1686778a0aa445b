/*
 * Implements the state side of the UI widgets: setters store a value and mark the engine dirty,
 * while Bind passes the same members to a Binder under their field names. Setters that limit a
 * value have that limit repeated in Bind where the member is bound directly. The rest covers
 * screen capture through a replaceable backend, component registration and a replaceable test for
 * drawable characters.
 */
#include "engine/Widgets.h"

#include "engine/Audio.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Prefab.h"

#include <algorithm>
#include <fstream>

namespace engine {

namespace {
// Marks the engine dirty only on a real change, so setting the same value every frame costs no
// redraw. Callers clamp before calling, so the comparison sees the final value: a fill amount of
// 1.3 becomes 1 and changes nothing when it is already 1.
template <class T>
void SetAndMark(T& field, const T& value) {
  if (field == value) return;
  field = value;
  Engine::MarkDirty();
}
} // namespace

// --- Canvas ---

void Canvas::SetSortingOrder(int o) { SetAndMark(sortingOrder_, o); }

void Canvas::Awake() {
  // A root canvas spans the reference resolution with its origin at the top left of the screen; a canvas
  // nested in another keeps the layout its template gives it.
  if (gameObject()->parent()) return;
  // Anchors and pivot all sit at the top left corner, so position (0, 0) puts the canvas origin
  // there and the size delta is the full size.
  RectTransform& r = gameObject()->rect;
  r.SetAnchors({0, 0}, {0, 0});
  r.SetPivot({0, 0});
  r.SetAnchoredPosition({0, 0});
  r.SetSizeDelta(referenceResolution());
}

void Canvas::Bind(Binder& b) { b.Field("sortingOrder", sortingOrder_); }

// --- CanvasGroup ---

void CanvasGroup::SetAlpha(float a) { SetAndMark(alpha_, std::clamp(a, 0.0f, 1.0f)); }
void CanvasGroup::SetInteractable(bool v) { SetAndMark(interactable_, v); }
void CanvasGroup::SetBlocksRaycasts(bool v) { SetAndMark(blocksRaycasts_, v); }
void CanvasGroup::Bind(Binder& b) {
  b.Field("alpha", alpha_);
  b.Field("interactable", interactable_);
  b.Field("blocksRaycasts", blocksRaycasts_);
  // Bind hands the member itself to the binder, bypassing SetAlpha, so the range has to be
  // enforced again here.
  alpha_ = std::clamp(alpha_, 0.0f, 1.0f);
}

// --- Graphic ---

void Graphic::SetColor(Color c) { SetAndMark(color_, c); }
// Changes no pixels, so unlike the colour it does not mark the engine dirty.
void Graphic::SetRaycastTarget(bool v) { raycastTarget_ = v; }
void Graphic::Bind(Binder& b) {
  b.Field("color", color_);
  b.Field("raycastTarget", raycastTarget_);
}

// --- Image ---

void Image::SetSprite(std::shared_ptr<Sprite> s) {
  // Compares pointers, not pictures: another Sprite object with the same content still counts as a
  // change.
  if (sprite_ == s) return;
  sprite_ = std::move(s);
  Engine::MarkDirty();
}
void Image::SetType(ImageType t) { SetAndMark(type_, t); }
void Image::SetFillMethod(FillMethod m) { SetAndMark(fillMethod_, m); }
void Image::SetFillOrigin(int o) { SetAndMark(fillOrigin_, o); }
void Image::SetFillAmount(float f) { SetAndMark(fillAmount_, std::clamp(f, 0.0f, 1.0f)); }
void Image::SetFillClockwise(bool v) { SetAndMark(fillClockwise_, v); }
void Image::SetPreserveAspect(bool v) { SetAndMark(preserveAspect_, v); }
void Image::SetGrey(bool g) { SetAndMark(grey_, g); }
void Image::SetCornerRadius(float r) { SetAndMark(cornerRadius_, std::max(0.0f, r)); }
// Takes one canvas unit per sprite pixel, so a 128 by 64 sprite gives a size delta of 128 by 64.
// Without a sprite the size stays as it was.
void Image::SetNativeSize() {
  if (!sprite_) return;
  gameObject()->rect.SetSizeDelta({static_cast<float>(sprite_->width), static_cast<float>(sprite_->height)});
}
void Image::Bind(Binder& b) {
  Graphic::Bind(b);
  b.Field("sprite", sprite_);
  b.Field("imageType", type_); // "type" names the component in a prefab entry
  b.Field("fillMethod", fillMethod_);
  b.Field("fillOrigin", fillOrigin_);
  b.Field("fillAmount", fillAmount_);
  b.Field("fillClockwise", fillClockwise_);
  b.Field("preserveAspect", preserveAspect_);
  b.Field("grey", grey_);
  b.Field("cornerRadius", cornerRadius_);
  fillAmount_ = std::clamp(fillAmount_, 0.0f, 1.0f);
  cornerRadius_ = std::max(0.0f, cornerRadius_);
}

// --- RawImage ---

void RawImage::SetTexture(std::shared_ptr<Texture> t) {
  // There is no equality check here, so setting the same texture again still marks the engine
  // dirty.
  texture_ = std::move(t);
  Engine::MarkDirty();
}
void RawImage::Bind(Binder& b) { Graphic::Bind(b); }

// --- Text ---

void Text::SetText(std::string t) {
  if (text_ == t) return;
  text_ = std::move(t);
  Engine::MarkDirty();
}
void Text::SetFontSize(int s) { SetAndMark(fontSize_, std::max(1, s)); }
void Text::SetAlignment(TextAnchor a) { SetAndMark(alignment_, a); }
void Text::SetBold(bool b) { SetAndMark(bold_, b); }
void Text::SetWrap(bool w) { SetAndMark(wrap_, w); }
void Text::SetLineSpacing(float s) { SetAndMark(lineSpacing_, s); }
void Text::SetOutline(Color c, float width) {
  SetAndMark(outlineColor_, c);
  SetAndMark(outlineWidth_, std::max(0.0f, width));
}
void Text::Bind(Binder& b) {
  Graphic::Bind(b);
  b.Field("text", text_);
  b.Field("fontSize", fontSize_);
  b.Field("alignment", alignment_);
  b.Field("bold", bold_);
  b.Field("wrap", wrap_);
  b.Field("lineSpacing", lineSpacing_);
  b.Field("outlineColor", outlineColor_);
  b.Field("outlineWidth", outlineWidth_);
  // Same lower limit as SetFontSize: a bound size of 0 or less becomes 1.
  fontSize_ = std::max(1, fontSize_);
}

// --- Button ---

void Button::SetInteractable(bool v) { SetAndMark(interactable_, v); }
// The button's own flag and active state come first, then every object from the button up to the
// root is checked. One enabled CanvasGroup that is not interactable blocks the button, and an
// interactable group nearer to it cannot override that; disabled groups are ignored. The kinds()
// test avoids scanning the components of objects without a group.
bool Button::IsInteractable() const {
  if (!interactable_ || !isActiveAndEnabled()) return false;
  for (const GameObject* o = gameObject(); o; o = o->parent())
    if (o->kinds() & kKindCanvasGroup)
      for (auto& c : o->components())
        if (c->Is(kKindCanvasGroup) && c->enabled() && !static_cast<const CanvasGroup*>(c.get())->interactable())
          return false;
  return true;
}
void Button::SetPressed(bool p) { SetAndMark(pressed_, p); }
void Button::SetHovered(bool h) { SetAndMark(hovered_, h); }
// Clears both pointer states, so a button disabled while held or hovered does not come back still
// showing them.
void Button::OnDisable() {
  SetPressed(false);
  SetHovered(false);
}
void Button::Bind(Binder& b) {
  b.Field("interactable", interactable_);
  b.Field("pressedScale", pressedScale_);
  b.Field("hoverScale", hoverScale_);
  b.Field("onClick", onClick);
}

// --- LayoutGroup fields (placement in Layout.cpp) ---

void LayoutGroup::Bind(Binder& b) {
  b.Field("spacing", spacing);
  b.Field("paddingLeft", paddingLeft);
  b.Field("paddingTop", paddingTop);
  b.Field("paddingRight", paddingRight);
  b.Field("paddingBottom", paddingBottom);
  b.Field("childAlignment", childAlignment);
}
void GridLayoutGroup::Bind(Binder& b) {
  LayoutGroup::Bind(b);
  b.Field("cellSize", cellSize);
  b.Field("cellSpacing", cellSpacing);
  b.Field("constraintCount", constraintCount);
}

// --- ScreenCapture ---

namespace {
// Not owned: whoever sets the backend must keep it alive, or set null before destroying it. While
// it is null, Capture and EncodePNG log an error and return an empty result.
ScreenCapture::Backend* g_capture = nullptr;
}
void ScreenCapture::SetBackend(Backend* b) { g_capture = b; }
std::shared_ptr<Texture> ScreenCapture::Capture(Rect canvasRect) {
  if (!g_capture) {
    Debug::LogError("screen capture: no renderer");
    return nullptr;
  }
  return g_capture->Capture(canvasRect);
}
std::vector<uint8_t> ScreenCapture::EncodePNG(const Texture& t) {
  if (!g_capture) {
    Debug::LogError("PNG encoding: no renderer");
    return {};
  }
  return g_capture->EncodePNG(t);
}
bool ScreenCapture::WritePNG(const Texture& t, const std::string& file) {
  auto bytes = EncodePNG(t);
  // Returns before the file is opened, so a failed encoding does not truncate an existing picture.
  if (bytes.empty()) return false;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state and write does not clear it, so this one
  // test covers opening as well as errors reported by write.
  if (!out) {
    Debug::LogError("cannot write picture file {}", file);
    return false;
  }
  return true;
}

// --- Registry ---

void RegisterWidgetComponents() {
  ComponentRegistry::Register<Canvas>("Canvas");
  ComponentRegistry::Register<CanvasGroup>("CanvasGroup");
  ComponentRegistry::Register<Image>("Image");
  ComponentRegistry::Register<RawImage>("RawImage");
  ComponentRegistry::Register<Text>("Text");
  ComponentRegistry::Register<Button>("Button");
  ComponentRegistry::Register<InputField>("InputField");
  ComponentRegistry::Register<VerticalLayoutGroup>("VerticalLayoutGroup");
  ComponentRegistry::Register<HorizontalLayoutGroup>("HorizontalLayoutGroup");
  ComponentRegistry::Register<GridLayoutGroup>("GridLayoutGroup");
  ComponentRegistry::Register<Mask>("Mask");
  ComponentRegistry::Register<AudioSource>("AudioSource");
  ComponentRegistry::Register<SoundManager>("SoundManager");
}

namespace {
// The function-local static is created on first use, so the probe can be set or asked even during
// the static initialisation of another source file.
std::function<bool(uint32_t)>& GlyphProbe() {
  static std::function<bool(uint32_t)> probe;
  return probe;
}
} // namespace

void SetGlyphProbe(std::function<bool(uint32_t)> probe) { GlyphProbe() = std::move(probe); }

// With no probe set, every character counts as drawable; setting an empty function restores that
// state.
bool CanDrawCharacter(uint32_t codepoint) { return !GlyphProbe() || GlyphProbe()(codepoint); }

} // namespace engine
