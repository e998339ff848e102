/*
 * Checks how the processor saves its parameter tree as bytes and restores it, and how
 * StateBlobReader copes with blocks that are cut short or carry false counts. The ProcessorState
 * tests go through getStateInformation and setStateInformation, with toBlob and fromBlob supplying
 * JUCE's own encoding as the yardstick. The StateBlobReader tests call the reader directly, mostly
 * on bytes built by hand. Tests that look for lost or reset values call setSomeValues first, so
 * that a kept value can be told from a default.
 */
#include <DSP/StateBlobReader.h>
#include <DSP/VantorPluginProcessor.h>

#include <gtest/gtest.h>

namespace
{
juce::MemoryBlock toBlob (const juce::ValueTree& tree)
{
    juce::MemoryBlock blob;
    // False makes the stream write from the start of the block instead of appending.
    juce::MemoryOutputStream stream (blob, false);
    tree.writeToStream (stream);
    return blob;
}

juce::ValueTree fromBlob (const juce::MemoryBlock& blob)
{
    return juce::ValueTree::readFromData (blob.getData(), blob.getSize());
}

class ProcessorState : public ::testing::Test
{
protected:
    // Takes the value in the parameter's own units and converts it to the 0 to 1 range that JUCE
    // parameters use. Notifying the host also informs the listeners, through which the parameter
    // state learns of the change.
    void setPlain (VantorAudioProcessor& p, const juce::String& id, float plain)
    {
        auto* parameter = p.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    // Reads the parameter itself and not its copy in the tree, which can lag behind.
    float plain (VantorAudioProcessor& p, const juce::String& id)
    {
        auto* parameter = p.parameters.getParameter (id);
        return parameter->convertFrom0to1 (parameter->getValue());
    }

    juce::MemoryBlock save (VantorAudioProcessor& p)
    {
        juce::MemoryBlock blob;
        p.getStateInformation (blob);
        return blob;
    }

    void load (VantorAudioProcessor& p, const juce::MemoryBlock& blob)
    {
        p.setStateInformation (blob.getData(), (int)blob.getSize());
    }

    // Input, reverb, output and sound get values away from their defaults of 0, 0.5, 0 and 0, so a
    // reset shows up in the tests below.
    void setSomeValues (VantorAudioProcessor& p)
    {
        setPlain (p, "VantorOn", 0.0f);
        setPlain (p, "VantorFullWet", 1.0f);
        setPlain (p, "VantorInput", -12.5f);
        setPlain (p, "VantorReverb", 0.25f);
        setPlain (p, "VantorOutput", -3.0f);
        setPlain (p, "VantorSound", 10.0f);
    }

    const juce::StringArray ids{ "VantorOn", "VantorFullWet", "VantorInput", "VantorReverb", "VantorOutput", "VantorSound" };

    juce::ScopedJuceInitialiser_GUI framework;
    VantorAudioProcessor processor;
};

TEST_F (ProcessorState, AFreshStateDecodesToAStateTreeEndingInTheEditorSize)
{
    const auto tree = fromBlob (save (processor));

    EXPECT_EQ (tree.getType().toString(), "STATE");
    ASSERT_GT (tree.getNumChildren(), 0);
    // Looked up by position and not by name, because the editor size has to be the last child.
    const auto last = tree.getChild (tree.getNumChildren() - 1);
    EXPECT_EQ (last.getType().toString(), "uiState");
    EXPECT_EQ ((int)last["width"], -1);
    EXPECT_EQ ((int)last["height"], -1);
}

TEST_F (ProcessorState, TheBlockIsExactlyTheFrameworksEncodingOfTheTree)
{
    setSomeValues (processor);
    const auto blob = save (processor);

    // The tree is encoded after the save, so that parameter values which the save brought into the
    // tree are in both blocks.
    EXPECT_EQ (blob, toBlob (processor.parameters.state));
}

TEST_F (ProcessorState, SavingThenLoadingRestoresEveryParameterAndTheEditorSize)
{
    setSomeValues (processor);
    auto ui = processor.parameters.state.getChildWithName ("uiState");
    // A ValueTree is a handle to shared data, so this edits the processor's own state. The null
    // undo manager keeps the edit out of the undo history.
    ui.setProperty ("width", 780, nullptr);
    ui.setProperty ("height", 270, nullptr);
    const auto blob = save (processor);

    // A second processor starts from the defaults, so matching values can only have come from the
    // block.
    VantorAudioProcessor restored;
    load (restored, blob);

    for (const auto& id : ids)
        EXPECT_EQ (plain (restored, id), plain (processor, id)) << id;

    const auto restoredUi = restored.parameters.state.getChildWithName ("uiState");
    EXPECT_EQ ((int)restoredUi["width"], 780);
    EXPECT_EQ ((int)restoredUi["height"], 270);
}

TEST_F (ProcessorState, AValueSetJustBeforeSavingIsInTheSavedBlock)
{
    // The parameter state copies values into its tree from a timer that
    // cannot have run here.
    setPlain (processor, "VantorReverb", 0.9f);
    const auto tree = fromBlob (save (processor));

    EXPECT_NEAR ((float)tree.getChildWithProperty ("id", "VantorReverb")["value"], 0.9f, 1e-6f);
}

TEST_F (ProcessorState, SavingOverwritesTheDestinationInsteadOfAppending)
{
    juce::MemoryBlock blob ("leftover bytes", 14);
    processor.getStateInformation (blob);

    // Had the save appended, the block would still begin with the 14 old bytes.
    EXPECT_EQ (blob, toBlob (processor.parameters.state));
}

TEST_F (ProcessorState, BlocksThatHoldNoTreeChangeNothing)
{
    setSomeValues (processor);
    const auto before = save (processor);

    // No bytes, one zero byte and 64 zero bytes. A tree's encoding begins with its type name as a
    // zero-terminated string, so a leading zero means an empty name and thus no tree.
    const juce::MemoryBlock blobs[] = { {}, juce::MemoryBlock (1, true), juce::MemoryBlock (64, true) };
    for (const auto& blob : blobs)
    {
        load (processor, blob);
        EXPECT_EQ (save (processor), before) << blob.getSize() << " bytes";
    }

    processor.setStateInformation (nullptr, 0);
    // A negative size has to be caught while it is still an int: converted to an unsigned size, -5
    // would become a huge length.
    processor.setStateInformation (before.getData(), -5);
    EXPECT_EQ (save (processor), before);
}

TEST_F (ProcessorState, ATreeWithoutEditorSizeGetsOneAndATreeWithOneKeepsIt)
{
    juce::ValueTree without ("STATE");
    load (processor, toBlob (without));
    auto ui = processor.parameters.state.getChildWithName ("uiState");
    ASSERT_TRUE (ui.isValid());
    EXPECT_EQ ((int)ui["width"], -1);
    EXPECT_EQ ((int)ui["height"], -1);

    juce::ValueTree with ("STATE");
    with.appendChild (juce::ValueTree ("uiState", { { "width", 1200 }, { "height", 415 }, { "extra", "kept" } }), nullptr);
    load (processor, toBlob (with));
    // Fetched again because loading replaces the tree, and the earlier handle would still refer to
    // the old one.
    ui = processor.parameters.state.getChildWithName ("uiState");
    EXPECT_EQ ((int)ui["width"], 1200);
    EXPECT_EQ ((int)ui["height"], 415);
    EXPECT_EQ (ui["extra"].toString(), "kept");
    // The loaded uiState plus one child for each of the six parameters, which the loaded tree
    // lacked and the load added.
    EXPECT_EQ (processor.parameters.state.getNumChildren(), 7);
}

TEST_F (ProcessorState, ATreeOfAnotherTypeReplacesTheStateAndMissingParametersKeepTheirValues)
{
    setSomeValues (processor);

    juce::ValueTree other ("SOMETHING");
    other.appendChild (juce::ValueTree ("PARAM", { { "id", "VantorReverb" }, { "value", 0.75 } }), nullptr);
    load (processor, toBlob (other));

    EXPECT_EQ (processor.parameters.state.getType().toString(), "SOMETHING");
    EXPECT_FLOAT_EQ (plain (processor, "VantorReverb"), 0.75f);
    EXPECT_FLOAT_EQ (plain (processor, "VantorInput"), -12.5f);
    EXPECT_FLOAT_EQ (plain (processor, "VantorSound"), 10.0f);
    EXPECT_TRUE (processor.parameters.state.getChildWithName ("uiState").isValid());
    // The input parameter was not in the loaded tree; it keeps its value and also gets a child in
    // the new tree.
    EXPECT_TRUE (processor.parameters.state.getChildWithProperty ("id", "VantorInput").isValid());
}

TEST_F (ProcessorState, AParameterChildWithoutValueTakesTheDefault)
{
    setSomeValues (processor);

    juce::ValueTree tree ("STATE");
    tree.appendChild (juce::ValueTree ("PARAM", { { "id", "VantorOutput" } }), nullptr);
    load (processor, toBlob (tree));

    // The child exists but has no value, so the output goes from -3 to its default of 0. Without
    // any child it would keep its value, as the input does in the test above.
    EXPECT_FLOAT_EQ (plain (processor, "VantorOutput"), 0.0f);
}

TEST_F (ProcessorState, NonFiniteParameterValuesAreReadAsTheDefault)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    setSomeValues (processor);

    juce::ValueTree tree ("STATE");
    tree.appendChild (juce::ValueTree ("PARAM", { { "id", "VantorReverb" }, { "value", nan } }), nullptr);
    tree.appendChild (juce::ValueTree ("PARAM", { { "id", "VantorInput" }, { "value", -inf } }), nullptr);
    // The text form matters too, because JUCE's conversion from text to a number turns "nan" into
    // a real NaN.
    tree.appendChild (juce::ValueTree ("PARAM", { { "id", "VantorOutput" }, { "value", "nan" } }), nullptr);
    // Parameters are matched by the id property whatever the child's type, so this child also
    // takes effect: the sound goes from 10 to its default of 0.
    tree.appendChild (juce::ValueTree ("OTHER", { { "id", "VantorSound" }, { "value", nan } }), nullptr);
    load (processor, toBlob (tree));

    EXPECT_FLOAT_EQ (plain (processor, "VantorReverb"), 0.5f);
    // Minus infinity gives the default, not the low end of the range, which lies at or below the
    // -12.5 set before.
    EXPECT_FLOAT_EQ (plain (processor, "VantorInput"), 0.0f);
    EXPECT_FLOAT_EQ (plain (processor, "VantorOutput"), 0.0f);
    EXPECT_FLOAT_EQ (plain (processor, "VantorSound"), 0.0f);
}

// The reader replaces the framework's only where the framework's would trust
// a damaged count; on everything else both must agree.
TEST (StateBlobReader, ReadsEveryPrefixOfAValidBlockAsTheFrameworkDoes)
{
    // Holds text, integers of both widths, a double, a bool, a nested array, binary data and a
    // grandchild, so that the cuts below fall inside many kinds of value.
    juce::ValueTree tree ("STATE");
    tree.setProperty ("text", "some words", nullptr);
    tree.setProperty ("number", 42, nullptr);
    // Too large for 32 bits, so it is stored as a 64-bit integer.
    tree.setProperty ("big", (juce::int64)1 << 40, nullptr);
    tree.setProperty ("real", 2.5, nullptr);
    tree.setProperty ("yes", true, nullptr);
    tree.setProperty ("list", juce::Array<juce::var>{ 1, "two", juce::Array<juce::var>{ 3.0 } }, nullptr);
    tree.setProperty ("bytes", juce::var (juce::MemoryBlock ("\x01\x02\x03", 3)), nullptr);
    for (int i = 0; i < 3; ++i)
        tree.appendChild (juce::ValueTree ("PARAM", { { "id", "p" + juce::String (i) }, { "value", i * 0.5 } }), nullptr);
    tree.getChild (1).appendChild (juce::ValueTree ("uiState", { { "width", 5 } }), nullptr);

    const auto blob = toBlob (tree);
    // Runs from zero bytes up to and including the whole block.
    for (size_t size = 0; size <= blob.getSize(); ++size)
    {
        const auto ours = StateBlobReader::read (blob.getData(), size);
        const auto framework = juce::ValueTree::readFromData (blob.getData(), size);
        // Two invalid trees count as agreement; contents are compared only when both are valid.
        const auto same = ours.isValid() == framework.isValid() && (! ours.isValid() || ours.isEquivalentTo (framework));
        ASSERT_TRUE (same) << "prefix of " << size << " bytes\n"
                           << (ours.isValid() ? ours.toXmlString() : "invalid") << "\n"
                           << (framework.isValid() ? framework.toXmlString() : "invalid");
    }
}

// Appends the first byte of each int, which is the low byte on a little-endian machine, so values
// should stay within 0 to 255.
juce::MemoryBlock bytes (std::initializer_list<int> values)
{
    juce::MemoryBlock block;
    for (auto v : values)
        block.append (&v, 1);
    return block;
}

TEST (StateBlobReader, DamagedCountsAndSizesAreBoundedByTheBytesThatAreThere)
{
    struct Case
    {
        const char* what;
        juce::MemoryBlock blob;
        // In the first case, S has zero properties and claims 0x7fffffff (2147483647) children,
        // but the bytes P, 0, 0, 0 hold just one, so 1 is expected. The other cases are damaged
        // before any child is reached.
        int expectedChildren;
    };

    // "S\0", then a compressed int: its byte count, then little-endian bytes.
    const Case cases[] = {
        { "two billion children", bytes ({ 'S', 0, 0, 4, 0xff, 0xff, 0xff, 0x7f, 'P', 0, 0, 0 }), 1 },
        { "two billion properties", bytes ({ 'S', 0, 4, 0xff, 0xff, 0xff, 0x7f, 'a', 0, 1, 1 }), 0 },
        { "a binary value of two gigabytes", bytes ({ 'S', 0, 1, 1, 'a', 0, 4, 0xff, 0xff, 0xff, 0x7f, 8, 1, 2 }), 0 },
        { "an array of two billion elements", bytes ({ 'S', 0, 1, 1, 'a', 0, 1, 9, 7, 4, 0xff, 0xff, 0xff, 0x7f }), 0 },
    };

    for (const auto& c : cases)
    {
        const auto tree = StateBlobReader::read (c.blob.getData(), c.blob.getSize());
        // Damage further on must not discard the tree: what was read before it is kept.
        ASSERT_TRUE (tree.isValid()) << c.what;
        EXPECT_EQ (tree.getType().toString(), "S") << c.what;
        EXPECT_EQ (tree.getNumChildren(), c.expectedChildren) << c.what;
    }
}

TEST (StateBlobReader, NestingDeeperThanTheLimitEndsTheReadWithTheTreeSoFar)
{
    // A chain of single children, each "T\0", no properties, one child.
    juce::MemoryBlock blob;
    // Five bytes per level, a million in all. A reader that recursed once per level without a
    // limit would risk running out of stack here.
    for (int i = 0; i < 200000; ++i)
        blob.append ("T\0\0\1\1", 5);

    const auto tree = StateBlobReader::read (blob.getData(), blob.getSize());

    int depth = 0;
    for (auto node = tree; node.getNumChildren() > 0; node = node.getChild (0))
        ++depth;
    // The root counts as depth 0, so the tree holds maxDepth + 1 nodes along the chain.
    EXPECT_EQ (depth, StateBlobReader::maxDepth);
}

TEST_F (ProcessorState, AHostileBlockStillLeavesAnEditorSize)
{
    // X claims 2147483647 children, but the bytes end after a child name of "uiS". That is not
    // "uiState", so the load has to add the editor size itself.
    const auto blob = bytes ({ 'X', 0, 0, 4, 0xff, 0xff, 0xff, 0x7f, 'u', 'i', 'S', 0 });
    load (processor, blob);

    EXPECT_EQ (processor.parameters.state.getType().toString(), "X");
    EXPECT_TRUE (processor.parameters.state.getChildWithName ("uiState").isValid());
}
} // namespace
