/*
 * Binds sliders, labels, buttons and lamps to named elements of an artwork, which supplies the
 * pictures they move, hide or fade. A walk over the control tree matches each control's name to an
 * element, then the control's attach moves it into the artwork's component tree and looks up the
 * parts it drives. From then on value changes move a slider's thumb, and a button's paint calls
 * start its picture and shadow fades. Pictures are held through weak references, not owned, and
 * all fades run on the desktop's shared animator.
 */
#include "SVGComponents.h"

#include <sentry_juce/sentry_juce.h>

namespace
{
// The same length as PaperShadow's 0.1 s fade, so a picture and its shadow change together.
constexpr int fadeMs = 100;

// Removes every "@" in the name, not just a leading one, then trims the ends: "@ gain " gives
// "gain".
juce::String elementIdOf (const juce::Component& control)
{
    return control.getName().removeCharacters ("@").trim();
}

/** Visits root, then each child with its whole subtree. Child lists are copied
    first because attaching moves controls while the walk runs. */
template <typename Visitor>
void walk (juce::Component* root, Visitor&& visit)
{
    visit (root);

    const auto children = root->getChildren();
    for (auto* child : children)
        walk (child, visit);
}

template <typename Control>
void attachAll (juce::Component* tree, juce::Component& artwork)
{
    walk (tree,
          [&artwork] (juce::Component* c)
          {
              auto* control = dynamic_cast<Control*> (c);
              if (control == nullptr)
                  return;

              const auto id = elementIdOf (*control);
              // A control with no name left has no element to look for and stays where it is in
              // the tree.
              if (id.isEmpty())
                  return;

              // Only Drawables count, because controls attached earlier already sit in the artwork
              // and may carry the same name as an element.
              auto* element = findDrawableByName (&artwork, id);
              if (element == nullptr)
                  VX_ASSERT (false);

              control->attach (artwork, element->getName());
          });
}

// Prefixes are not checked for, so a second run adds another: "gain" becomes "a_gain", then
// "a_a_gain" for the prefix "a_". A control prefixed before it is attached would be looked up
// under the prefixed name.
template <typename Control>
void prefixAll (juce::Component& artwork, const juce::String& prefix)
{
    walk (&artwork,
          [&prefix] (juce::Component* c)
          {
              if (auto* control = dynamic_cast<Control*> (c))
                  if (! control->getName().startsWith ("@"))
                      control->setName (prefix + control->getName());
          });
}

/** A Drawable neither takes clicks nor lets its children take them; open the
    way from the control up through its Drawable ancestors. */
void letClicksThroughDrawableAncestors (juce::Component& control)
{
    for (auto* p = control.getParentComponent(); dynamic_cast<juce::Drawable*> (p) != nullptr;
         p = p->getParentComponent())
        p->setInterceptsMouseClicks (false, true);
}

// The animator keeps one task per component, so a new fade on a component replaces the one still
// running on it.
juce::ComponentAnimator& animator()
{
    return juce::Desktop::getInstance().getAnimator();
}

void fadeIn (juce::Component* c)
{
    if (c == nullptr)
        return;

    // A component already fully shown is left alone; one caught partway through a fade starts
    // again from transparent.
    if (! c->isVisible() || c->getAlpha() != 1.0f)
    {
        c->setAlpha (0.0f);
        c->setVisible (true);
        animator().animateComponent (c, c->getBounds(), 1.0f, fadeMs, false, 1.0, 1.0);
    }
}

void fadeOut (juce::Component* c)
{
    if (c == nullptr)
        return;

    // The fade runs on a proxy, a snapshot that stands in for the component, so the component
    // itself can be hidden at once. Off screen there is nothing to fade, and only the hiding below
    // takes place.
    if (c->isShowing())
        animator().animateComponent (c, c->getBounds(), 0.0f, fadeMs, true, 1.0, 1.0);

    c->setVisible (false);
}
} // namespace

juce::Component* findChildByName (juce::Component* parent, const juce::String& name)
{
    for (auto* child : parent->getChildren())
    {
        if (child->getName() == name)
            return child;

        if (auto* found = findChildByName (child, name))
            return found;
    }

    return nullptr;
}

juce::Drawable* findDrawableByName (juce::Component* parent, const juce::String& name)
{
    for (auto* child : parent->getChildren())
    {
        // A component with the right name that is no Drawable is passed over, but its subtree is
        // still searched below.
        if (child->getName() == name)
            if (auto* drawable = dynamic_cast<juce::Drawable*> (child))
                return drawable;

        if (auto* found = findDrawableByName (child, name))
            return found;
    }

    return nullptr;
}

void attachControls (juce::Component* tree, juce::Component& artwork)
{
    attachAll<SVGSlider> (tree, artwork);
    attachAll<SVGLabel> (tree, artwork);
    attachAll<SVGButton> (tree, artwork);
}

void prefixControlNames (juce::Component& artwork, const juce::String& prefix)
{
    prefixAll<SVGSlider> (artwork, prefix);
    prefixAll<SVGLabel> (artwork, prefix);
    prefixAll<SVGButton> (artwork, prefix);
}

//==============================================================================
SVGSlider::SVGSlider (const juce::String& componentName)
    : juce::Slider (componentName)
{
    addListener (this);
    setLookAndFeel (this);
}

SVGSlider::~SVGSlider()
{
    // The look and feel is a base of this same object and is destroyed before the Slider base,
    // which must not be left pointing at it.
    setLookAndFeel (nullptr);
}

void SVGSlider::attach (juce::Component& artwork, const juce::String& elementName)
{
    auto* root = findChildByName (&artwork, elementName);
    VX_ASSERT (root);

    thumb = findChildByName (root, "thumb");
    VX_ASSERT (thumb);

    // The track spans the slider's sensitive area; the artwork always has one.
    auto* track = findChildByName (root, "track");
    VX_ASSERT (track);

    // Added last, the slider lies in front of the thumb and takes its clicks. Only the track's
    // size is used; the position is the element's origin.
    root->addChildComponent (this);
    setBounds (0, 0, track->getWidth(), track->getHeight());

    nearShadow = std::make_unique<PaperShadow> (thumb.get(), nearDropShadow);
    farShadow = std::make_unique<PaperShadow> (thumb.get(), farDropShadow);

    letClicksThroughDrawableAncestors (*this);
    // The first thumb placement waits for the message loop, so a range, style or value set later
    // in the same callback is already taken into account. Later value changes place the thumb
    // directly.
    triggerAsyncUpdate();
}

void SVGSlider::paint (juce::Graphics&) {}

void SVGSlider::sliderValueChanged (juce::Slider*)
{
    handleAsyncUpdate();
}

void SVGSlider::handleAsyncUpdate()
{
    VX_ASSERT (thumb);

    const bool isHorizontal = getSliderStyle() == LinearHorizontal;
    VX_ASSERT (isHorizontal || getSliderStyle() == LinearVertical);

    const auto thumbBounds = thumb->getBounds();
    const auto tw = thumbBounds.getWidth();
    const auto th = thumbBounds.getHeight();
    const auto p = valueToProportionOfLength (getValue());

    // Thumb and slider share a parent, so the slider's bounds are in the thumb's coordinates.
    if (isHorizontal)
    {
        // The thumb's centre travels between points half a thumb in from each end. With x 0, width
        // 100 and a thumb 20 wide, left is 10 and right 90, so a proportion of 0.25 puts the
        // centre at 30.
        const auto left = getX() + tw / 2;
        const auto right = getX() + getWidth() - tw / 2;
        thumb->setCentrePosition ((int)(p * (right - left) + left), thumbBounds.getY() + th / 2);
    }
    else
    {
        // Screen y grows downwards, so proportion 0 lies at the bottom. With y 0, height 100 and a
        // thumb 20 high, 0.25 gives 0.25 * (10 - 90) + 90 = 70.
        const auto top = getY() + th / 2;
        const auto bottom = getY() + getHeight() - th / 2;
        thumb->setCentrePosition (thumbBounds.getX() + tw / 2, (int)(p * (top - bottom) + bottom));
    }
}

juce::Slider::SliderLayout SVGSlider::getSliderLayout (juce::Slider& s)
{
    const bool isHorizontal = s.getSliderStyle() == LinearHorizontal;
    VX_ASSERT (isHorizontal || s.getSliderStyle() == LinearVertical);

    juce::Slider::SliderLayout layout;

    // The slider can be laid out before attach has found a thumb; the layout is then empty.
    if (thumb == nullptr)
        return layout;

    const auto w = getWidth();
    const auto h = getHeight();
    const auto tw = thumb->getWidth();
    const auto th = thumb->getHeight();

    // Must keep the same insets as handleAsyncUpdate, or the thumb drifts from the mouse. Width
    // 100 and thumb 20 give a span from 10 to 90. Halving before doubling keeps both ends equal
    // for odd thumbs, and jmax stops a track shorter than the thumb from giving a negative length.
    if (isHorizontal)
        layout.sliderBounds = { tw / 2, 0, juce::jmax (0, w - 2 * (tw / 2)), h };
    else
        layout.sliderBounds = { 0, th / 2, w, juce::jmax (0, h - 2 * (th / 2)) };

    return layout;
}

//==============================================================================
SVGButton::SVGButton (const juce::String& componentName)
    : juce::Button (componentName)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

SVGButton::~SVGButton() = default;

void SVGButton::attach (juce::Component& artwork, const juce::String& elementName)
{
    btnRoot = findDrawableByName (&artwork, elementName);
    VX_ASSERT (btnRoot);

    normal = findChildByName (btnRoot, "normal");
    down = findChildByName (btnRoot, "down");
    VX_ASSERT (normal);
    VX_ASSERT (down);

    nearShadow = std::make_unique<PaperShadow> (btnRoot.get(), nearDropShadow);
    farShadow = std::make_unique<PaperShadow> (btnRoot.get(), farDropShadow);

    // The button becomes a sibling of its element, not a child: the two share coordinates, so the
    // bounds carry over unchanged, and hiding the element does not hide the button.
    auto* parent = btnRoot->getParentComponent();
    parent->addChildComponent (this);
    setBounds (btnRoot->getBounds());

    letClicksThroughDrawableAncestors (*this);
}

void SVGButton::visibilityChanged()
{
    // Before attach there is no element, and the cast of a null pointer gives null.
    if (auto* root = dynamic_cast<juce::Drawable*> (btnRoot.get()))
        root->setVisible (isVisible());
}

void SVGButton::enablementChanged()
{
    setMouseCursor (isEnabled() ? juce::MouseCursor (juce::MouseCursor::PointingHandCursor) : juce::MouseCursor());
}

// Used as the notice that the button's state changed: it starts the fades and draws nothing.
// Whether "normal" is visible serves as the record of the state last shown.
void SVGButton::paintButton (juce::Graphics&, bool, bool shouldDrawButtonAsDown)
{
    auto* up = normal.get();

    if (up == nullptr || down == nullptr)
        return;

    // A toggle button that is on keeps its pressed look after the mouse is released.
    const bool pressed = shouldDrawButtonAsDown || (getClickingTogglesState() && getToggleState());

    // "normal" is hidden exactly when the pressed look is showing, so unequal flags mean the
    // picture already matches. Without this return, each repaint would restart the fades and queue
    // another repaint.
    if (pressed != up->isVisible())
        return;

    if (pressed)
    {
        if (up->isShowing())
            animator().animateComponent (up, up->getBounds(), 0.0f, fadeMs, true, 1.0, 1.0);

        up->setVisible (false);
    }
    else if (! up->isVisible() || up->getAlpha() != 1.0f)
    {
        // Made transparent before it is made visible, so it does not flash up at full strength
        // before the fade.
        if (up->getAlpha() != 0.0f)
            up->setAlpha (0.0f);

        up->setVisible (true);
        animator().animateComponent (up, up->getBounds(), 1.0f, fadeMs, false, 1.0, 1.0);
    }

    if (nearShadow != nullptr && farShadow != nullptr)
    {
        nearShadow->setShadow (pressed ? pressedNearDropShadow : nearDropShadow);
        farShadow->setShadow (pressed ? pressedFarDropShadow : farDropShadow);
    }

    // Asks for one more paint after this one has finished. If the state is unchanged by then, that
    // paint returns early and the chain ends. The button may be deleted before the message
    // arrives, hence the SafePointer.
    juce::MessageManager::callAsync (
        [safeThis = juce::Component::SafePointer<SVGButton> (this)]
        {
            if (safeThis != nullptr)
                safeThis->repaint();
        });
}

//==============================================================================
void SVGLabel::attach (juce::Component& artwork, const juce::String& elementName)
{
    auto* root = findChildByName (&artwork, elementName);
    VX_ASSERT (root);

    const auto bounds = root->getBounds();

    auto takeText = [this] (juce::Component* c)
    {
        if (auto* text = dynamic_cast<juce::DrawableText*> (c))
        {
            setText (text->getText(), juce::dontSendNotification);
            setColour (juce::Label::textColourId, text->getColour());
            setFont (text->getFont());
            setJustificationType (text->getJustification());
        }
    };

    // The element itself may be the text. If it holds several texts, each overwrites the one
    // before and the last visited wins.
    walk (root, takeText);

    auto* parent = root->getParentComponent();
    // Inserting at the element's own index keeps the label's place among the siblings. The element
    // is hidden, not deleted, so its text is not drawn twice.
    parent->addChildComponent (this, parent->getIndexOfChildComponent (root));
    root->setVisible (false);
    setBounds (bounds);
}

//==============================================================================
SVGLed::SVGLed (juce::Component& element, juce::Colour colour)
    : on (findChildByName (&element, "on"))
    , off (findChildByName (&element, "off"))
    , glowShadow (colour, 10, { 0, 0 })
{
    VX_ASSERT (on);
    VX_ASSERT (off);

    // "on" has to lie in front, since it fades in and out over "off".
    off->toBehind (on);

    // Two equal shadows add up to a darker one: alpha 0x4c is about 0.30, and two layers together
    // reach about 0.51.
    underShadow1 = std::make_unique<PaperShadow> (&element, farDropShadow);
    underShadow2 = std::make_unique<PaperShadow> (&element, farDropShadow);
    glow = std::make_unique<PaperShadow> (&element, glowShadow);

    // Comes last because setLit uses the glow, which was created at full colour and fades out from
    // here.
    setLit (false);
}

void SVGLed::setLit (bool lit)
{
    if (lit)
    {
        fadeIn (on);
        fadeOut (off);
        glow->setShadow (glowShadow);
    }
    else
    {
        fadeOut (on);
        fadeIn (off);
        // Only the alpha differs from the lit glow, so the fade changes its strength and not its
        // size or place. The cast picks the 8-bit overload of withAlpha; a plain 0 would be
        // ambiguous with the float one.
        glow->setShadow ({ glowShadow.colour.withAlpha ((juce::uint8)0), glowShadow.radius, glowShadow.offset });
    }
}
