// Helper of the end-to-end test: makes and reads the processor state blobs that
// the stand-alone wrapper keeps in its settings file, and renders the response
// that the app should give, offline through the same processor.
//
//   vantor_e2e_tool encode [--no-ui-state] ID=value ...   prints a state blob (base64)
//   vantor_e2e_tool decode BASE64                          prints the blob's tree as JSON
//   vantor_e2e_tool render BASE64 SECONDS OUT.f32 [BLOCK]  impulse response, 48 kHz / BLOCK
//                                                          (256); prints the reported latency

#include <DSP/VantorPluginProcessor.h>

#include <OfflineRender.h>

#include <iostream>

namespace
{
// Messages go to stderr, which leaves stdout to the result; callers pass the returned 2 on as the
// exit status.
int fail (const juce::String& message)
{
    std::cerr << message << std::endl;
    return 2;
}

int encode (const juce::StringArray& args)
{
    VantorAudioProcessor processor;
    auto withUiState = true;

    for (const auto& arg : args)
    {
        if (arg == "--no-ui-state")
        {
            withUiState = false;
            continue;
        }

        // Without a "=" the whole argument is taken as the ID and the value text is empty, which
        // reads as 0.
        auto* parameter = processor.parameters.getParameter (arg.upToFirstOccurrenceOf ("=", false, false));

        if (parameter == nullptr)
            return fail ("no parameter " + arg);

        const auto plain = arg.fromFirstOccurrenceOf ("=", false, false).getFloatValue();
        // Values arrive in the parameter's own units, while a parameter is set with a normalised
        // value, so its range maps the number to 0..1 first.
        parameter->setValueNotifyingHost (processor.parameters.getParameterRange (parameter->paramID).convertTo0to1 (plain));
    }

    juce::MemoryBlock blob;
    processor.getStateInformation (blob);

    if (! withUiState)
    {
        auto tree = juce::ValueTree::readFromData (blob.getData(), blob.getSize());
        tree.removeChild (tree.getChildWithName (VantorAudioProcessor::uiStateType), nullptr);
        blob.reset();
        // The stream may grow the block beyond what is written and trims it when destroyed, so the
        // blob is complete only after this scope, where it is encoded.
        juce::MemoryOutputStream stream (blob, false);
        tree.writeToStream (stream);
    }

    // JUCE's own base64 form, which starts with the byte count and a dot; fromBase64Encoding in
    // decode and render expects the same form.
    std::cout << blob.toBase64Encoding() << std::endl;
    return 0;
}

int decode (const juce::String& base64)
{
    juce::MemoryBlock blob;

    if (! blob.fromBase64Encoding (base64))
        return fail ("not base64");

    const auto tree = juce::ValueTree::readFromData (blob.getData(), blob.getSize());
    // Both objects are reference-counted: the property takes hold of params, and the juce::var
    // made for printing takes hold of root, so nothing is deleted by hand.
    auto* root = new juce::DynamicObject();
    auto* params = new juce::DynamicObject();
    root->setProperty ("type", tree.getType().toString());
    root->setProperty ("params", params);

    // An ID that occurs twice keeps its last value; children of other types are left out.
    for (const auto& child : tree)
    {
        if (child.hasType ("PARAM"))
            params->setProperty (child["id"].toString(), child["value"]);
        else if (child.hasType (VantorAudioProcessor::uiStateType))
            root->setProperty ("uiState", juce::var (child.createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())));
    }

    std::cout << juce::JSON::toString (juce::var (root), true) << std::endl;
    return 0;
}

int render (const juce::String& base64, double seconds, const juce::File& out, int blockSize)
{
    juce::MemoryBlock blob;

    if (! blob.fromBase64Encoding (base64))
        return fail ("not base64");

    auto latency = 0;
    const auto response = vantor::test::renderImpulseResponse (blob, 48000.0, blockSize, seconds, &latency);

    // An empty response stands for a failed render. It is tested before the output file is opened,
    // so an older file then stays as it was.
    if (response.getNumSamples() == 0)
        return fail ("the effect's reload did not finish");

    juce::FileOutputStream stream (out);

    if (! stream.openedOk())
        return fail ("cannot write " + out.getFullPathName());

    // FileOutputStream opens an existing file at its end, and truncate cuts at the current
    // position. Without the seek first, the new samples would follow the old ones.
    stream.setPosition (0);
    stream.truncate();

    // Interleaved little-endian float32, as numpy reads it.
    for (int i = 0; i < response.getNumSamples(); ++i)
        for (int c = 0; c < response.getNumChannels(); ++c)
            stream.writeFloat (response.getSample (c, i));

    std::cout << latency << std::endl;
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    auto result = 2;

    // StringArray gives an empty string for an index past its end, so a call without arguments
    // reaches the usage message. A bare "encode" is valid and prints the state of a new processor.
    if (args[0] == "encode")
        result = encode (juce::StringArray (args.begin() + 1, args.size() - 1));
    else if (args[0] == "decode" && args.size() == 2)
        result = decode (args[1]);
    else if (args[0] == "render" && (args.size() == 4 || args.size() == 5))
        result = render (args[1], args[2].getDoubleValue(), juce::File::getCurrentWorkingDirectory().getChildFile (args[3]), args.size() == 5 ? args[4].getIntValue() : 256);
    else
        result = fail ("usage: encode [--no-ui-state] ID=value... | decode BASE64 | render BASE64 SECONDS OUT.f32 [BLOCK]");

    // Has to run while framework is still alive, hence before the return.
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
