#pragma once
// UI widgets: components drawn by the renderer in sibling order under a Canvas. Every setter marks the frame
// for redraw, so state changes only through setters. Prefab field names are the getter names.
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Math.h"
#include "engine/Resources.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// The root of a UI tree: portrait reference resolution 1080x1920, scaled to fit the window with letterboxing.
class Canvas : public Component {
public:
  Vector2 referenceResolution() const { return {1080, 1920}; }
  int sortingOrder() const { return sortingOrder_; } // canvases draw in ascending order
  void SetSortingOrder(int o);
  void Awake() override; // sizes the object to the reference resolution
  void Bind(Binder& b) override;

private:
  int sortingOrder_ = 0;
};

// Alpha multiplied down the subtree; interactable and blocksRaycasts apply to the whole subtree.
class CanvasGroup : public Component {
public:
  float alpha() const { return alpha_; }
  void SetAlpha(float a);
  bool interactable() const { return interactable_; }
  void SetInteractable(bool v);
  bool blocksRaycasts() const { return blocksRaycasts_; }
  void SetBlocksRaycasts(bool v);
  void Bind(Binder& b) override;

private:
  float alpha_ = 1;
  bool interactable_ = true, blocksRaycasts_ = true;
};

// Base of everything drawn: colour (tint) and whether it catches the pointer.
class Graphic : public Component {
public:
  Color color() const { return color_; }
  void SetColor(Color c);
  bool raycastTarget() const { return raycastTarget_; }
  void SetRaycastTarget(bool v);
  void Bind(Binder& b) override;

private:
  Color color_ = Color::white();
  bool raycastTarget_ = true;
};

enum class ImageType { Simple = 0, Filled = 1 };
enum class FillMethod { Horizontal = 0, Vertical = 1, Radial360 = 2 };

class Image : public Graphic {
public:
  const std::shared_ptr<Sprite>& sprite() const { return sprite_; }
  void SetSprite(std::shared_ptr<Sprite> s);
  ImageType type() const { return type_; }
  void SetType(ImageType t);
  FillMethod fillMethod() const { return fillMethod_; }
  void SetFillMethod(FillMethod m);
  // Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top. Radial: 0 top, 1 right, 2 bottom, 3 left.
  int fillOrigin() const { return fillOrigin_; }
  void SetFillOrigin(int o);
  float fillAmount() const { return fillAmount_; }
  void SetFillAmount(float f); // clamped to [0, 1]
  bool preserveAspect() const { return preserveAspect_; }
  void SetPreserveAspect(bool v);
  // The grey material: drawn in shades of grey.
  bool grey() const { return grey_; }
  void SetGrey(bool g);
  // Rounded rectangle drawn without a sprite (radius in canvas units; 0: a plain rectangle).
  float cornerRadius() const { return cornerRadius_; }
  void SetCornerRadius(float r);
  void SetNativeSize();
  void Bind(Binder& b) override;

private:
  std::shared_ptr<Sprite> sprite_;
  ImageType type_ = ImageType::Simple;
  FillMethod fillMethod_ = FillMethod::Horizontal;
  int fillOrigin_ = 0;
  float fillAmount_ = 1;
  bool preserveAspect_ = false, grey_ = false;
  bool fillClockwise_ = true;

public:
  bool fillClockwise() const { return fillClockwise_; } // radial fills only
  void SetFillClockwise(bool v);

private:
  float cornerRadius_ = 0;
};

// A picture made at run time (a capture, a downloaded avatar): an opaque texture id of the renderer.
struct Texture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba; // the pixels, row by row, 4 bytes each
  uint64_t version = 0;      // bumped when the pixels change
};

class RawImage : public Graphic {
public:
  const std::shared_ptr<Texture>& texture() const { return texture_; }
  void SetTexture(std::shared_ptr<Texture> t);
  void Bind(Binder& b) override;

private:
  std::shared_ptr<Texture> texture_;
};

enum class TextAnchor {
  UpperLeft = 0, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight
};

class Text : public Graphic {
public:
  Text() { SetRaycastTarget(false); }
  const std::string& text() const { return text_; }
  void SetText(std::string t);
  int fontSize() const { return fontSize_; }
  void SetFontSize(int s);
  TextAnchor alignment() const { return alignment_; }
  void SetAlignment(TextAnchor a);
  bool bold() const { return bold_; }
  void SetBold(bool b);
  bool wrap() const { return wrap_; } // wrap at the rect's width; else one line per '\n'
  void SetWrap(bool w);
  float lineSpacing() const { return lineSpacing_; }
  void SetLineSpacing(float s);
  // Outline (stroke) around the glyphs; width 0 for none.
  Color outlineColor() const { return outlineColor_; }
  float outlineWidth() const { return outlineWidth_; }
  void SetOutline(Color c, float width);
  void Bind(Binder& b) override;

  // Kept by the renderer: the scale it last drew the text at and the frame that scale was first seen, so that a
  // text under a scale animation is drawn from one picture instead of a new one every frame.
  struct DrawnScale {
    float scale = -1;
    int since = 0;
  };
  mutable DrawnScale drawnScale;

private:
  std::string text_;
  int fontSize_ = 40;
  TextAnchor alignment_ = TextAnchor::MiddleCenter;
  bool bold_ = false, wrap_ = true;
  float lineSpacing_ = 1;
  Color outlineColor_ = Color::black();
  float outlineWidth_ = 0;
};

// Whether the UI font draws a character. The front that draws the texts answers; with none, every character
// counts as drawn.
void SetGlyphProbe(std::function<bool(uint32_t)> probe);
bool CanDrawCharacter(uint32_t codepoint);

// Catches pointer clicks on its object's graphic; on a press it shows a pressed look (scaled down a little).
class Button : public Component {
public:
  Event<> onClick;
  bool interactable() const { return interactable_; }
  void SetInteractable(bool v);
  // Interactable here and in every CanvasGroup above.
  bool IsInteractable() const;
  float pressedScale() const { return pressedScale_; }
  // Held down by the pointer right now (drawn scaled by pressedScale).
  bool pressed() const { return pressed_; }
  // Under a mouse pointer that is not pressed (drawn scaled by hoverScale); never on a touch screen.
  bool hovered() const { return hovered_; }
  float hoverScale() const { return hoverScale_; }
  void Bind(Binder& b) override;
  void OnDisable() override;

private:
  friend class UIInput;
  void SetPressed(bool p);
  void SetHovered(bool h);
  bool interactable_ = true, pressed_ = false, hovered_ = false;
  float pressedScale_ = 0.94f;
  float hoverScale_ = 1.04f;
};

// Pointer handlers: any component may take them (the topmost raycast target's object and its parents).
class IPointerClickHandler {
public:
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(Vector2 canvasPos) = 0;
};
class IPointerDownHandler {
public:
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(Vector2 canvasPos) = 0;
};
class IPointerExitHandler {
public:
  virtual ~IPointerExitHandler() = default;
  virtual void OnPointerExit() = 0;
};

// A text field: typed text (and IME composition) goes to the focused field.
class InputField : public Component {
public:
  Event<const std::string&> onValueChanged; // every change, typed or set
  Event<const std::string&> onEndEdit;      // Enter, or focus lost
  const std::string& text() const { return text_; }
  void SetText(std::string t); // cut to characterLimit (in characters, not bytes); fires onValueChanged
  int characterLimit() const { return characterLimit_; } // 0: none
  void SetCharacterLimit(int n);
  bool isFocused() const;
  void ActivateInputField();
  void DeactivateInputField();
  const std::string& composition() const { return composition_; } // IME text being composed
  // The Text children that show the text and the placeholder (found by name "Text" and "Placeholder" when
  // not bound).
  Text* textComponent = nullptr;
  Text* placeholder = nullptr;
  bool interactable = true;

  // From the keyboard.
  void InsertText(const std::string& utf8);
  void Backspace();
  void SetComposition(const std::string& c);
  void Submit();

  void Awake() override;
  void Update() override; // caret blink
  void OnDisable() override;
  void OnDestroy() override;
  void Bind(Binder& b) override;
  // The focused field, or none.
  static InputField* focused();

private:
  void Refresh();
  void Change(std::string t);
  std::string Cut(const std::string& in) const;
  std::string text_, composition_;
  int characterLimit_ = 0;
  bool caretOn_ = false;
  float caretTimer_ = 0;
};

// Layout groups place the active children of their object; inactive children are skipped.
class LayoutGroup : public Component {
public:
  float spacing = 0;
  float paddingLeft = 0, paddingTop = 0, paddingRight = 0, paddingBottom = 0;
  TextAnchor childAlignment = TextAnchor::UpperLeft;
  void Update() override { Arrange(); }
  void Start() override { Arrange(); }
  virtual void Arrange() = 0;
  void Bind(Binder& b) override;
};
class VerticalLayoutGroup : public LayoutGroup {
public:
  void Arrange() override;
};
class HorizontalLayoutGroup : public LayoutGroup {
public:
  void Arrange() override;
};
class GridLayoutGroup : public LayoutGroup {
public:
  Vector2 cellSize{100, 100};
  Vector2 cellSpacing{0, 0};
  int constraintCount = 0; // columns; 0: as many as fit
  void Arrange() override;
  void Bind(Binder& b) override;
};

// Clips the drawing (and hit testing) of its subtree to its object's rectangle.
class Mask : public Component {};

// Capture of the scene, for sharing pictures. The renderer installs the backend; without one (a test without
// a renderer) a capture answers none.
class ScreenCapture {
public:
  struct Backend {
    virtual ~Backend() = default;
    virtual std::shared_ptr<Texture> Capture(Rect canvasRect) = 0;
    virtual std::vector<uint8_t> EncodePNG(const Texture& t) = 0;
  };
  // The pixels of a canvas rectangle (its part on the canvas), one per canvas unit whatever the window's size.
  static std::shared_ptr<Texture> Capture(Rect canvasRect);
  static std::vector<uint8_t> EncodePNG(const Texture& t); // empty on failure
  static bool WritePNG(const Texture& t, const std::string& file);
  static void SetBackend(Backend* b);
};

template <> struct KindTag<Canvas> { static constexpr uint32_t value = kKindCanvas; };
template <> struct KindTag<CanvasGroup> { static constexpr uint32_t value = kKindCanvasGroup; };
template <> struct KindTag<Graphic> { static constexpr uint32_t value = kKindGraphic; };
template <> struct KindTag<Image> { static constexpr uint32_t value = kKindImage; };
template <> struct KindTag<RawImage> { static constexpr uint32_t value = kKindRawImage; };
template <> struct KindTag<Text> { static constexpr uint32_t value = kKindText; };
template <> struct KindTag<Button> { static constexpr uint32_t value = kKindButton; };
template <> struct KindTag<LayoutGroup> { static constexpr uint32_t value = kKindLayoutGroup; };
template <> struct KindTag<Mask> { static constexpr uint32_t value = kKindMask; };
template <> struct KindTag<InputField> { static constexpr uint32_t value = kKindInputField; };

// Registers the widget types with the prefab loader.
void RegisterWidgetComponents();

} // namespace engine
