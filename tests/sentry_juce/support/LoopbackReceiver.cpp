#include "LoopbackReceiver.h"

#include <gtest/gtest.h>

namespace vx::test
{
LoopbackReceiver::LoopbackReceiver()
    : LoopbackReceiver (Options())
{
}

LoopbackReceiver::LoopbackReceiver (Options optionsToUse)
    : options (std::move (optionsToUse))
    , records (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("crash-receiver", ""))
{
    records.createDirectory();

    const juce::StringArray command{ "/usr/bin/python3",
                                     VANTOR_CRASH_RECEIVER,
                                     "--records",
                                     records.getFullPathName(),
                                     "--dsn",
                                     options.dsnTemplate,
                                     "--answer",
                                     options.answer,
                                     "--feedback-answer",
                                     options.feedbackAnswer,
                                     "--feedback-status",
                                     juce::String (options.feedbackStatus),
                                     "--lifetime",
                                     "300" };

    if (! process.start (command, juce::ChildProcess::wantStdOut))
    {
        ADD_FAILURE() << "the crash receiver did not start";
        return;
    }

    juce::String line;

    while (! line.containsChar ('\n'))
    {
        // One byte at a time: the framework's read waits for the whole buffer.
        char c = 0;

        if (process.readProcessOutput (&c, 1) != 1)
            break;

        line += juce::String::charToString (static_cast<juce::juce_wchar> (static_cast<unsigned char> (c)));
    }

    port = line.fromFirstOccurrenceOf ("PORT ", false, false).getIntValue();

    if (port <= 0)
        ADD_FAILURE() << "the crash receiver gave no port: " << line;
}

LoopbackReceiver::~LoopbackReceiver()
{
    process.kill();
    records.deleteRecursively();
}

juce::String LoopbackReceiver::getDsn() const
{
    return options.dsnTemplate.replace ("{port}", juce::String (port));
}

juce::Array<juce::var> LoopbackReceiver::getRequests() const
{
    juce::Array<juce::var> requests;

    for (int i = 0;; ++i)
    {
        const auto file = records.getChildFile ("request-" + juce::String (i) + ".json");

        if (! file.existsAsFile())
            return requests;

        requests.add (juce::JSON::parse (file));
    }
}

juce::Array<juce::var> LoopbackReceiver::waitForRequests (int count, int timeoutMs) const
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    for (;;)
    {
        auto requests = getRequests();

        if (requests.size() >= count || juce::Time::getMillisecondCounter() > end)
            return requests;

        juce::Thread::sleep (20);
    }
}

juce::StringArray LoopbackReceiver::getHeaders (const juce::var& request, const juce::String& name)
{
    juce::StringArray values;

    if (auto* headers = request["headers"].getArray())
        for (const auto& header : *headers)
            if (header[0].toString().equalsIgnoreCase (name))
                values.add (header[1].toString());

    return values;
}

juce::MemoryBlock LoopbackReceiver::getBody (const juce::var& request)
{
    juce::MemoryBlock body;
    juce::File (request["body_file"].toString()).loadFileAsData (body);
    return body;
}

juce::MemoryBlock LoopbackReceiver::getPartPayload (const juce::var& part)
{
    juce::MemoryBlock payload;
    juce::File (part["file"].toString()).loadFileAsData (payload);
    return payload;
}

int LoopbackReceiver::findClosedPort()
{
    juce::StreamingSocket socket;
    socket.createListener (0, "127.0.0.1");
    const auto port = socket.getBoundPort();
    socket.close();
    return port;
}

std::string toBytes (const juce::MemoryBlock& block)
{
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}
} // namespace vx::test
